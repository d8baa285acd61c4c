#!/usr/bin/env bash
# Makes the test structures of tests/data/special-positions: the CIFs of
# four made-up structures with atoms on special positions (a molecule on the
# mirror of P n m a, a nickel complex on the inversion centre of P 21/c,
# xenon on a two-fold axis of F d d d beside water, carbon dioxide along the
# three-fold axes of P a -3),
# their "true" parameter files (the CIF imported by Import2Zerna, with an
# invented deformation density) and the reflections simulated from them by
# the suite's own structure-factor code with counting noise
# (scripts/simulate_reflections.cpp). Needs the built programs and library
# (bash scripts/build.sh, or the build folder named by ZERNA_BUILD).
# Deterministic; the names given (pnma p21c co2) are made again, all when
# none is given.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(cd "${ZERNA_BUILD:-build}" && pwd)
out=$root/tests/data/special-positions
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -O2 -Irefine -I. scripts/simulate_reflections.cpp \
    -Wl,--start-group "$build/refine/libzerna_refine.a" "$build/refine/libzerna_axes.a" "$build/Lib/libzerna_lib.a" \
    -Wl,--end-group -lopenblas -pthread -o "$work/simulate"
cp data/zerna.tab data/WAVEF data/asf_Kissel.dat "$work"/
for name in ${*:-pnma p21c fddd co2}; do
  # The small cubic cell of co2 has few reflections: it goes further out.
  case $name in pnma) seed=72 smax=0.9 ;; p21c) seed=73 smax=0.9 ;; fddd) seed=74 smax=0.9 ;;
    co2) seed=74 smax=1.2 ;; *) echo "unknown structure $name" >&2; exit 2 ;; esac
  /usr/bin/python3 scripts/make_special_positions.py cif "$name" "$out/$name.cif"
  cp "$out/$name.cif" "$work"/
  (cd "$work" && HOME="$work" "$build/import/Import2Zerna" "$work/$name.cif" C "${name}_00.par" > /dev/null)
  /usr/bin/python3 scripts/make_special_positions.py deform "$work/${name}_00.par" "$out/${name}_true.par"
  cp "$out/${name}_true.par" "$work/true.par"
  "$work/simulate" "$work" true.par $smax $seed > "$out/$name.hkl"
  echo "$out/$name.hkl: $(wc -l < "$out/$name.hkl") reflections"
done
