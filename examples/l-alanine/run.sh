#!/usr/bin/env bash
# The charge-density study of L-alanine on its measured X-ray data
# (data/sources/diffraction/l-alanine), in a temporary folder: import of
# the CIF, spherical and multipolar refinements with their CIF, critical
# points, the deformation map of the carboxylate plane and its plot, the
# dipole moment and the basin charges. Prints the figures of each step.
#
#   bash examples/l-alanine/run.sh          # the whole study
#   bash examples/l-alanine/run.sh crit     # up to the critical points
#
# The programs come from build/ (ZERNA_BUILD names another build folder; a
# relative one is taken from the top of the repository, not from the
# current folder) and run under a temporary HOME: a user's own zerna.ini is
# neither read nor rewritten. The folder of the run is printed at the end
# and kept.
set -euo pipefail
cd "$(dirname "$0")/../.."
last=${1:-all}
case "$last" in all | crit) ;; *) echo "usage: $0 [crit]" >&2; exit 2 ;; esac
build=$(cd "${ZERNA_BUILD:-build}" && pwd)
work=$(mktemp -d)
cp examples/l-alanine/*.inp "$work"/
cp data/sources/diffraction/l-alanine/l-alanine.cif data/sources/diffraction/l-alanine/l-alanine.hkl "$work"/
export HOME="$work/home"
mkdir -p "$HOME"

. examples/steps.sh

echo "Working folder: $work"
step import "$build/import/Import2Zerna" "$work/l-alanine.cif" C l-alanine_00.par
step spherical "$build/refine/Zerna" "$work/spherical.inp"
cp "$work/zerna.out" "$work/spherical.out"
step multipolar "$build/refine/Zerna" "$work/multipolar.inp"
cp "$work/zerna.out" "$work/multipolar.out"
step crit "$build/properties/VZerna" "$work/crit.inp"
cp "$work/vzerna.out" "$work/crit.out"

echo
echo "----- refinements (listings spherical.out, multipolar.out)"
agreement spherical "$work/spherical.out"
agreement multipolar "$work/multipolar.out"
echo "published independent-atom refinement: R1 = 3.04 % (all 2519 reflections)"
awk '/^ Number of variables +:/ { n = $NF } END { print "multipolar  variables of the last refinement: " n }' "$work/multipolar.out"

echo
echo "----- bond critical points of the static total density (crit.out, cp.dat)"
# The listing's table: label, residue and name of both atoms, distances,
# rho, Laplacian, the three eigenvalues, ellipticity, type; repeats of a
# point found from another start are marked Redundant.
awk '
  /\(3,-1\)/ && !/Redundant/ && $1 ~ /^cp[0-9]+$/ {
    if (!shown) {
      printf "%-6s %-8s %8s %12s %15s %12s\n", "CP", "bond", "d (A)", "rho (e/A^3)", "Lapl (e/A^5)", "ellipticity"
      shown = 1
    }
    printf "%-6s %-8s %8s %12s %15s %12s\n", $1, $3 "-" $5, $6, $9, $10, $14
  }
  /Poincare-Hopf/ { ph = $0 }
  END { print ""; sub(/^ +/, "", ph); print ph }' "$work/crit.out"
[ "$last" = crit ] && { echo; echo "Results in $work"; exit 0; }

step deformation "$build/properties/VZerna" "$work/deformation.inp"
cp "$work/vzerna.out" "$work/deformation.out"
step dipole "$build/properties/VZerna" "$work/dipole.inp"
cp "$work/vzerna.out" "$work/dipole.out"
step charges "$build/properties/VZerna" "$work/charges.inp"
cp "$work/vzerna.out" "$work/charges.out"

echo
echo "----- deformation density in the carboxylate plane O1 C3 O2 (deformation.grd, plot deformation.ps)"
grid_range "$work/deformation.grd"

echo
echo "----- dipole moment of the molecule, origin at its centre of mass (dipole.console, dipole.pdb)"
grep -E "module of total dipole +\[(eA|Debye)\]" "$work/dipole.console" | sed 's/^ *//'

echo
echo "----- atomic basin charges of the molecule, q = Z - N (charges.out)"
awk '
  BEGIN { z["H"] = 1; z["C"] = 6; z["N"] = 7; z["O"] = 8 }
  /Atomic basins/ { on = 1; next }
  on && /Unassigned density/ { on = 0 }
  on && ($1 in z) && NF >= 5 {
    printf "%-4s %9.3f e   basin %8.2f A^3\n", $2, z[$1] - $4, $5
    q += z[$1] - $4
  }
  /Integration at order 5  :/ { total = $6 }
  END { printf "sum  %9.3f e   (%s electrons integrated)\n", q, total }' "$work/charges.out"
echo
echo "Results in $work"
