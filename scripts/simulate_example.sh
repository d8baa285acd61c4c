#!/usr/bin/env bash
# Simulated reflections of an example from its true model, by the suite's
# own structure-factor code (scripts/simulate_reflections.cpp) with counting
# noise:
#
#   bash scripts/simulate_example.sh <example folder> <true model> <reflection file> <smax> <seed>
#
# writes <example folder>/<reflection file>. Needs the built library (bash
# scripts/build.sh, or the build folder named by ZERNA_BUILD).
# Deterministic. Used by simulate_first_run.sh and simulate_maleate.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 5 ] || { echo "usage: $0 <example folder> <true model> <reflection file> <smax> <seed>" >&2; exit 2; }
ex=$1 model=$2 out=$3 smax=$4 seed=$5
build=${ZERNA_BUILD:-build}
[ -f "$build/refine/libzerna_refine.a" ] || bash scripts/build.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -O2 -Irefine -I. scripts/simulate_reflections.cpp \
    -Wl,--start-group "$build/refine/libzerna_refine.a" "$build/refine/libzerna_axes.a" "$build/Lib/libzerna_lib.a" \
    -Wl,--end-group -lopenblas -pthread -o "$work/simulate"
cp data/zerna.tab data/WAVEF data/asf_Kissel.dat "$ex/$model" "$work"/
"$work/simulate" "$work" "$model" "$smax" "$seed" > "$ex/$out"
echo "$ex/$out: $(wc -l < "$ex/$out") reflections"
