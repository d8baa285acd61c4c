#!/usr/bin/env bash
# Runs each fuzz target for the given number of seconds (default 30) from its
# seed corpus and the reproducers of fixed faults; stops with a non-zero
# status on the first finding (crash, sanitizer report, hang, memory blow-up),
# whose input is kept in <build>/fuzz-findings/.
#   bash fuzz/run.sh [seconds] [build dir with the fuzz targets]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${2:-build-san}
targets=(param_file reflections atomic_table wave_functions command_file)

bash fuzz/make_corpus.sh
mkdir -p "$build"/fuzz-findings
status=0
for t in "${targets[@]}"; do
  exe="$build/fuzz/fuzz_$t"
  [ -x "$exe" ] || { echo "missing $exe (configure with -DZERNA_BUILD_FUZZ=ON)"; exit 1; }
  # The grown corpus stays in the build folder for the next run.
  work="$build/fuzz-corpus/$t"
  mkdir -p "$work"
  echo "=== fuzz_$t for ${seconds} s"
  start=$(date +%s)
  if ! "$exe" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=16384 \
      -print_final_stats=1 -artifact_prefix="$build/fuzz-findings/$t-" \
      "$work" fuzz/corpus/"$t" fuzz/reproducers/"$t" > "$build/fuzz-$t.log" 2>&1; then
    echo "FINDING in fuzz_$t: see $build/fuzz-$t.log and $build/fuzz-findings/"
    grep -E "ERROR|SUMMARY|runtime error|Test unit written" "$build/fuzz-$t.log" | head -20 || true
    status=1
  fi
  grep -E "stat::number_of_executed_units" "$build/fuzz-$t.log" | sed "s/^/    /" || true
  echo "    $(( $(date +%s) - start )) s"
done
exit $status
