#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; then the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer and a short run of
# each fuzz target (scripts/sanitize.sh; ZERNA_SKIP_SANITIZE=1 skips it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
if [ "${ZERNA_SKIP_SANITIZE:-0}" != 1 ]; then
  bash scripts/sanitize.sh
fi
