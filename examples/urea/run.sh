#!/usr/bin/env bash
# Urea on its measured X-ray data (data/sources/diffraction/urea), every
# atom on a special position of P -4 21 m, in a temporary folder: import of
# the CIF, the site relations (PREP CONS FIXY), the spherical refinement,
# the local symmetries (PREP CONS SYMP) and the multipolar refinement.
# Prints the figures of each step.
#
#   bash examples/urea/run.sh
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
cp examples/urea/*.inp "$work"/
cp data/sources/diffraction/urea/urea.cif data/sources/diffraction/urea/urea.hkl "$work"/
export HOME="$work/home"
mkdir -p "$HOME"

. examples/steps.sh

echo "Working folder: $work"
step import "$build/import/Import2Zerna" "$work/urea.cif" C urea_00.par
step spherical "$build/refine/Zerna" "$work/spherical.inp"
cp "$work/zerna.out" "$work/spherical.out"
step multipolar "$build/refine/Zerna" "$work/multipolar.inp"
cp "$work/zerna.out" "$work/multipolar.out"

echo
echo "----- sites of the atoms (spherical.out): order of the site symmetry, relations"
grep "site symmetry of order" "$work/spherical.out" | sed 's/^ *//'
echo
echo "----- site relations written by PREP CONS FIXY (CONSTRAIN)"
grep "^POINTS" "$work/CONSTRAIN"
echo
echo "----- refinements (listings spherical.out, multipolar.out)"
agreement spherical "$work/spherical.out"
agreement multipolar "$work/multipolar.out"
echo "published independent-atom refinement: R1 = 3.98 % (all 1022 reflections), 2.85 % (803 with I > 2 sigma)"
grep -h "diverged" "$work/spherical.console" "$work/multipolar.console" || echo "no refinement diverged"
echo
echo "----- local symmetries written by PREP CONS SYMP (CONSTRAIN)"
grep "^SYMPLM" "$work/CONSTRAIN"
echo
echo "----- the refined model (urea_02.par): positions and Uij on their sites"
awk '/^ATOM / { name = $3; x = $6; y = $7; z = $8; next }
  name != "" && /^(UANI|UISO)/ {
    printf "%-3s x %9s  y %9s  z %9s   %s\n", name, x, y, z, $0
    name = ""
  }' "$work/urea_02.par"
echo
echo "Results in $work"
