#!/usr/bin/env bash
# Configures and builds the suite in build/ (Release).
set -euo pipefail
cd "$(dirname "$0")/.."
# Ninja keeps every core busy to the end of the build (make leaves them idle
# between a target's steps); an existing build/ keeps the generator it has.
gen=()
if [ ! -f build/CMakeCache.txt ] && command -v ninja >/dev/null; then gen=(-G Ninja); fi
cmake -S . -B build "${gen[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
