#!/usr/bin/env bash
# The properties program on the main job's result: refines L-alanine as
# scripts/run-example.sh does (examples/first-run, in a temporary folder),
# then runs VZerna on the refined model with the shipped command file
# examples/first-run/crit.inp (CRIT: critical points of the static total
# density of the molecule, every kind) and prints each bond critical point
# and the Poincare-Hopf count. Both programs run under a temporary HOME whose
# zerna.ini names data/zerna.tab and data/WAVEF: a user's own zerna.ini is
# neither read nor rewritten. ZERNA_BUILD names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
build=$(cd "${ZERNA_BUILD:-build}" && pwd)
work=$(mktemp -d)
cp -r examples/first-run/. "$work"/
cp data/zerna.tab data/WAVEF "$work"/
export HOME="$work/home"
mkdir -p "$HOME/.config/zerna"
printf 'FILE  TABL  %s\nFILE  WAVE  %s\n' "$top/data/zerna.tab" "$top/data/WAVEF" > "$HOME/.config/zerna/zerna.ini"

echo "----- refinement of examples/first-run (listing $work/zerna.out)"
"$build/refine/Zerna" "$work/zerna.inp" > "$work/zerna.console"
refined=$(head -n 1 "$work/crit.inp")
if [ ! -f "$work/$refined" ]; then
  echo "the refinement did not write $refined: see $work/zerna.out" >&2
  exit 1
fi
echo "refined model: $work/$refined"

echo "----- VZerna $work/crit.inp (listing $work/vzerna.out, points and paths in $work/cp.dat)"
"$build/properties/VZerna" "$work/crit.inp" > "$work/vzerna.console"

# The listing's table of bond points: label, residue and name of both
# atoms, distances, rho, Laplacian, the three eigenvalues, ellipticity,
# type; repeats of a point found from another start are marked Redundant.
echo
awk '
  /\(3,-1\)/ && !/Redundant/ && $1 ~ /^cp[0-9]+$/ {
    if (!shown) {
      printf "%-6s %-12s %12s %15s %12s\n", "CP", "bond", "rho (e/A^3)", "Lapl (e/A^5)", "ellipticity"
      shown = 1
    }
    printf "%-6s %-12s %12s %15s %12s\n", $1, $3 "-" $5, $9, $10, $14
  }
  /Poincare-Hopf/ { ph = $0 }
  END { print ""; sub(/^ +/, "", ph); print ph }' "$work/vzerna.out"
