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
failed_log=Testing/Temporary/LastTestsFailed.log
rm -f "build/$failed_log" "build-san/$failed_log"
stage "tests" ctest --test-dir build --output-on-failure -j"$(nproc)" || status=1
if [ "${ZERNA_SKIP_SANITIZE:-0}" != 1 ]; then
  bash scripts/sanitize.sh || status=1
fi
# The failures again at the end, where a CI record's tail shows them: the
# plain ones, if few, run once more alone (whether they fail again tells a
# flaky test from a broken one; the status stays failed), then every name.
failed=""
for b in build build-san; do
  if [ -s "$b/$failed_log" ]; then failed+="Failed in $b:"$'\n'"$(sed 's/^/  /' "$b/$failed_log")"$'\n'; fi
done
if [ -s "build/$failed_log" ] && [ "$(wc -l < "build/$failed_log")" -le 20 ]; then
  echo "The failed plain tests once more, one at a time:"
  ctest --test-dir build --rerun-failed --output-on-failure -j1 || true
fi
printf '%s' "$failed"
if ! tree_sums | diff "$before" - > /dev/null; then
  echo "The tests changed files of the source tree:"
  tree_sums | diff "$before" - | sed -n 's/^[<>] *[0-9a-f]*  //p' | sort -u
  status=1
fi
exit $status
