#!/usr/bin/env bash
# Makes the shipped example examples/first-run: the L-alanine parameter
# files (true model with deformation density, spherical starting model) and
# the reflection file alanine.hkl simulated from the true model by the
# suite's own structure-factor code with counting noise.
# Needs the built library (bash scripts/build.sh, or the build folder named
# by ZERNA_BUILD). Deterministic.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZERNA_BUILD:-build}
/usr/bin/python3 scripts/make_alanine_models.py
[ -f "$build/refine/libzerna_refine.a" ] || bash scripts/build.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -O2 -Irefine -I. scripts/simulate_reflections.cpp \
    -Wl,--start-group "$build/refine/libzerna_refine.a" "$build/refine/libzerna_axes.a" "$build/Lib/libzerna_lib.a" \
    -Wl,--end-group -lopenblas -pthread -o "$work/simulate"
cp data/zerna.tab data/WAVEF data/asf_Kissel.dat examples/first-run/true.par "$work"/
"$work/simulate" "$work" true.par 1.0 20240617 > examples/first-run/alanine.hkl
echo "examples/first-run/alanine.hkl: $(wc -l < examples/first-run/alanine.hkl) reflections"
