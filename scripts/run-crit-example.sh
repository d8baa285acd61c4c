#!/usr/bin/env bash
# The properties program on a measured charge density: the worked example
# examples/l-alanine up to its critical points. In a temporary folder it
# imports the CIF of L-alanine at 23 K, refines spherical and then
# multipolar atoms against the measured reflections and runs VZerna with
# the example's crit.inp (CRIT: critical points of the static total
# density of the molecule, every kind); it prints the agreement of both
# refinements, each bond critical point and the Poincare-Hopf count.
# The programs run under a temporary HOME: a user's own zerna.ini is
# neither read nor rewritten. ZERNA_BUILD names another build folder.
set -euo pipefail
exec bash "$(dirname "$0")/../examples/l-alanine/run.sh" crit
