#!/usr/bin/env bash
# The reference sets of critical points that the tests judge VZerna's
# searches against (properties/tests/data/crit-references), made anew by
# the independent search properties/tests/numpy_cps.py: run after changing a
# test model, zerna.tab, WAVEF or either numpy script. The tests search a
# set that is not stored themselves, minutes each.
#   bash scripts/make_crit_references.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
store=properties/tests/data/crit-references
rm -f "$store"/*.txt
NUMPY_CPS_STORE_WRITE=1 ctest --test-dir "$build" -j "$(nproc)" -R '^Crit(Models|Measured|HydrogenBonds)\.' --output-on-failure
ls "$store" | wc -l
