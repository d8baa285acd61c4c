#!/usr/bin/env bash
# Makes the shipped example examples/first-run: the L-alanine parameter
# files (true model with deformation density, spherical starting model) and
# the reflection file alanine.hkl simulated from the true model by the
# suite's own structure-factor code with counting noise.
# Needs the built library (bash scripts/build.sh, or the build folder named
# by ZERNA_BUILD). Deterministic.
set -euo pipefail
cd "$(dirname "$0")/.."
/usr/bin/python3 scripts/make_alanine_models.py
bash scripts/simulate_example.sh examples/first-run true.par alanine.hkl 1.0 20240617
