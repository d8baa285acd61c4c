#!/usr/bin/env bash
# Runs the suite's main job on the shipped example and prints its summary.
set -euo pipefail
cd "$(dirname "$0")/.."
ex=examples/first-run
work=$(mktemp -d)
cp -r "$ex"/. "$work"/
./build/refine/Zerna "$work/zerna.inp"
echo "----- listing: $work/zerna.out"
tail -n 20 "$work/zerna.out" 2>/dev/null || true
