#!/usr/bin/env bash
# The multipolar recipe on a structure of your own, ammonium hydrogen
# maleate (simulated data, see README.md), in a temporary folder: import of
# the CIF, the spherical refinement with SHELXL-style weights and its
# re-weighting, the constraints and the databank, kappa, the multipoles
# order by order, kappa', then the deformation and residual maps of the
# anion's plane. Prints the figures of each step (docs/new-structure.md).
#
#   bash examples/hydrogen-maleate/run.sh
#
# The programs come from build/ (ZERNA_BUILD names another build folder; a
# relative one is taken from the top of the repository, not from the
# current folder) and run under a temporary HOME: a user's own zerna.ini is
# neither read nor rewritten. The folder of the run is printed at the end
# and kept.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "${ZERNA_BUILD:-build}" && pwd)
work=$(mktemp -d)
cp examples/hydrogen-maleate/*.inp examples/hydrogen-maleate/hydrogen-maleate.cif \
   examples/hydrogen-maleate/hydrogen-maleate.hkl data/TORVA2.txt "$work"/
export HOME="$work/home"
mkdir -p "$HOME"

. examples/steps.sh

# The agreement lines of a Zerna listing (those starting with >>>), one
# label each, in order.
agreements() {
  local file=$1
  shift
  awk -v labels="$(printf '%s|' "$@")" 'BEGIN { n = split(labels, name, "|") }
    /^>>>/ && k < n - 1 {
      split($0, v, " ")
      printf "%-28s R1(F) = %s %%   wR2(F^2) = %s %%   GoF = %s   (%s reflections)\n", name[++k], v[2], v[5], v[6], v[10]
    }' "$file"
}

# The warnings of a listing about kappa and kappa'.
kappa_warnings() {
  grep -A1 -E "^#### WARNING !!!!!!! KAPPA" "$1" | grep -v -E "^(####|--)" | sed "s/^/  $2: /" || true
}

echo "Working folder: $work"
step import "$build/import/Import2Zerna" "$work/hydrogen-maleate.cif" C hm_00.par
step spherical "$build/refine/Zerna" "$work/spherical.inp"
cp "$work/zerna.out" "$work/spherical.out"
step prepare "$build/refine/Zerna" "$work/prepare.inp"
cp "$work/zerna.out" "$work/prepare.out"
for s in kappa multipoles kprime; do
  step "$s" "$build/refine/Zerna" "$work/$s.inp"
  cp "$work/zerna.out" "$work/$s.out"
done
step deformation "$build/properties/VZerna" "$work/deformation.inp"
step residual "$build/properties/VZerna" "$work/residual.inp"

echo
echo "----- spherical atoms (spherical.out): SHELXL-style weights, then re-weighted"
agreements "$work/spherical.out" "weights of hm_00.par" "re-weighted"
echo
echo "----- the multipolar recipe, step by step (kappa.out, multipoles.out, kprime.out)"
agreements "$work/kappa.out" "spherical, weights 1/sigma^2" "Pval, kappa"
agreements "$work/multipoles.out" "+ dipoles, quadrupoles" "+ octupoles, hexadecapoles" "+ hydrogen bond dipoles"
agreements "$work/kprime.out" "+ kappa'"
echo
echo "----- kappa and kappa' of the final model (hm_05.par)"
awk '/^KAPPA/ { on = 1; next } on && /^ *$/ { exit }
  on { printf "set %2s  %-4s (%3s atoms)  kappa %.3f   kappa%s %.3f\n", $5, $8, $9 + 0, $1, "'"'"'", $2 }' "$work/hm_05.par"
echo "warnings about kappa or kappa' in the listings:"
for s in kappa multipoles kprime; do kappa_warnings "$work/$s.out" "$s"; done
echo
echo "----- deformation density in the anion's plane (deformation.grd, plot deformation.ps)"
grid_range "$work/deformation.grd"
echo
echo "----- residual density Fo - Fc in the anion's plane (residual.grd, plot residual.ps)"
grid_range "$work/residual.grd"
echo
echo "Results in $work"
