#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; then the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer and a short run of
# each fuzz target (scripts/sanitize.sh; ZERNA_SKIP_SANITIZE=1 skips it).
# A failure of the plain tests still lets the sanitized checks run, so that
# one run reports everything; the status is non-zero if anything failed.
# Each stage's time goes to ZERNA_STAGE_LOG when it is set (scripts/stages.sh).
# No test may change, add or remove a file of the source tree (the examples,
# the data, the tests' own inputs): the tree is compared before and after.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stages.sh

# Checksums of the source tree's files, build folders, seed corpora and
# python caches left out.
tree_sums() {
  find . \( -path ./build -o -path './build-*' -o -path ./fuzz/corpus -o -path ./.git -o -name __pycache__ \) -prune \
    -o -type f ! -name '*.pyc' -print0 | sort -z | xargs -0 md5sum
}

stage "install" bash scripts/install-deps.sh
stage "build (gcc)" bash scripts/build.sh
before=$(mktemp)
trap 'rm -f "$before"' EXIT
tree_sums > "$before"
status=0
stage "tests" ctest --test-dir build --output-on-failure -j"$(nproc)" || status=1
if [ "${ZERNA_SKIP_SANITIZE:-0}" != 1 ]; then
  bash scripts/sanitize.sh || status=1
fi
if ! tree_sums | diff "$before" - > /dev/null; then
  echo "The tests changed files of the source tree:"
  tree_sums | diff "$before" - | sed -n 's/^[<>] *[0-9a-f]*  //p' | sort -u
  status=1
fi
exit $status
