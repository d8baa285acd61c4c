#!/usr/bin/env bash
# Makes the example examples/hydrogen-maleate: the true model and the
# starting CIF (scripts/make_maleate_models.py), then the reflection file
# hydrogen-maleate.hkl simulated from the true model by the suite's own
# structure-factor code with counting noise, to sin(theta)/lambda = 1.0 A^-1.
# Needs the built library (bash scripts/build.sh, or the build folder named
# by ZERNA_BUILD). Deterministic.
set -euo pipefail
cd "$(dirname "$0")/.."
/usr/bin/python3 scripts/make_maleate_models.py
bash scripts/simulate_example.sh examples/hydrogen-maleate true.par hydrogen-maleate.hkl 1.0 20261228
