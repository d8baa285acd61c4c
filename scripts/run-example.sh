#!/usr/bin/env bash
# Runs the suite's main job on the shipped example: a multipolar refinement
# of L-alanine (examples/first-run) in a temporary folder, then prints the
# R factors of every refinement cycle and the final ones from the listing.
set -euo pipefail
cd "$(dirname "$0")/.."
ex=examples/first-run
work=$(mktemp -d)
cp -r "$ex"/. "$work"/
cp data/zerna.tab data/WAVEF "$work"/
./build/refine/Zerna "$work/zerna.inp"

listing="$work/zerna.out"
echo
echo "----- R factors (%) of each cycle, from the listing $listing"
awk '
  /Refinement Step No :/ { step = $NF }
  /CYCLE :/             { cycle = $4 "/" $6 }
  /^\(%\)  RF/          { head = 1; next }
  head && /^>>>/        { final = $0; head = 0; next }
  head && /^>>/ {
    if (!shown) { printf "%5s %7s %8s %8s %8s %8s %8s %6s\n", "step", "cycle", "R1(F)", "wR2(F)", "R(I)", "wR2(I)", "GoF", "Nobs"; shown = 1 }
    printf "%5s %7s %8s %8s %8s %8s %8s %6s\n", step, cycle, $2, $3, $4, $5, $6, $10
    head = 0; next
  }
  { head = 0 }
  END {
    if (final != "") {
      split(final, f, " ")
      printf "\nFinal agreement:  R1(F) = %s %%   wR2(F) = %s %%   wR2(I) = %s %%   GoF = %s   (%s reflections)\n", f[2], f[3], f[5], f[6], f[10]
    }
  }' "$listing"
echo "Refined parameter file: $(ls "$work"/alanine_*.par | sort | tail -n 1)"
