#!/usr/bin/env bash
# Makes the example examples/hydrogen-maleate: the true model and the
# starting CIF (scripts/make_maleate_models.py), then the reflection file
# hydrogen-maleate.hkl simulated from the true model by the suite's own
# structure-factor code with counting noise, to sin(theta)/lambda = 1.0 A^-1.
# Needs the built library (bash scripts/build.sh, or the build folder named
# by ZERNA_BUILD). Deterministic.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZERNA_BUILD:-build}
ex=examples/hydrogen-maleate
/usr/bin/python3 scripts/make_maleate_models.py
[ -f "$build/refine/libzerna_refine.a" ] || bash scripts/build.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -O2 -Irefine -I. scripts/simulate_reflections.cpp \
    -Wl,--start-group "$build/refine/libzerna_refine.a" "$build/refine/libzerna_axes.a" "$build/Lib/libzerna_lib.a" \
    -Wl,--end-group -lopenblas -pthread -o "$work/simulate"
cp data/zerna.tab data/WAVEF data/asf_Kissel.dat "$ex/true.par" "$work"/
"$work/simulate" "$work" true.par 1.0 20261228 > "$ex/hydrogen-maleate.hkl"
echo "$ex/hydrogen-maleate.hkl: $(wc -l < "$ex/hydrogen-maleate.hkl") reflections"
