#!/usr/bin/env bash
# Runs each fuzz target (every fuzz/fuzz_<name>.cpp) for the given number of
# seconds (default 30) from its seed corpus and the reproducers of fixed
# faults, FUZZ_JOBS targets at a time (default: the number of cores); fails
# on any finding (crash, sanitizer report, hang, memory blow-up), whose
# input is kept in <build>/fuzz-findings/. Each target's line gives its
# inputs run and its rate.
#   bash fuzz/run.sh [seconds] [build dir with the fuzz targets]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${2:-build-san}
parallel=${FUZZ_JOBS:-$(nproc)}
# In a short run the plain schedule gets further: the entropic one spends
# a third of each input on its feature counts.
schedule=
[ "$seconds" -le 120 ] && schedule=-entropic=0
# Each target runs on one thread: OpenBLAS's own pool would only spin
# beside it, on the cores the other targets use.
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1
# No allocation stacks and a small quarantine: a quarter less time per
# input, every fault still caught; a finding's input, rerun alone with the
# defaults, gives the full report.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=0:quarantine_size_mb=16}
targets=()
for f in fuzz/fuzz_*.cpp; do
  t=${f#fuzz/fuzz_}
  targets+=("${t%.cpp}")
done

bash fuzz/make_corpus.sh "$build"
mkdir -p "$build"/fuzz-findings
for t in "${targets[@]}"; do
  [ -x "$build/fuzz/fuzz_$t" ] || { echo "missing $build/fuzz/fuzz_$t (configure with -DZERNA_BUILD_FUZZ=ON)"; exit 1; }
done

# One target: its grown corpus stays in the build folder for the next run.
fuzz_one() {
  local t=$1 work="$build/fuzz-corpus/$1" log="$build/fuzz-$1.log"
  mkdir -p "$work"
  local seeds=()
  for d in fuzz/corpus/"$t" fuzz/reproducers/"$t"; do [ -d "$d" ] && seeds+=("$d"); done
  # -reload=0: no other process adds to a target's corpus, so it is not
  # read again every second.
  if ! "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=16384 $schedule -reload=0 \
      -print_final_stats=1 -artifact_prefix="$build/fuzz-findings/$t-" \
      "$work" "${seeds[@]}" > "$log" 2>&1; then
    echo "FINDING in fuzz_$t: see $log and $build/fuzz-findings/"
    grep -E "ERROR|SUMMARY|runtime error|Test unit written" "$log" | head -20 || true
    return 1
  fi
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "fuzz_$t: ${runs:-?} inputs in ${seconds} s ($(( ${runs:-0} / seconds )) a second)"
}

status=0
pids=()
for t in "${targets[@]}"; do
  fuzz_one "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
