#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; then the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer and a short run of
# each fuzz target (scripts/sanitize.sh; ZERNA_SKIP_SANITIZE=1 skips it).
# A failure of the plain tests still lets the sanitized checks run, so that
# one run reports everything; the status is non-zero if anything failed.
# Each stage's time goes to ZERNA_STAGE_LOG when it is set (scripts/stages.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stages.sh
stage "install" bash scripts/install-deps.sh
stage "build (gcc)" bash scripts/build.sh
status=0
stage "tests" ctest --test-dir build --output-on-failure -j"$(nproc)" || status=1
if [ "${ZERNA_SKIP_SANITIZE:-0}" != 1 ]; then
  bash scripts/sanitize.sh || status=1
fi
exit $status
