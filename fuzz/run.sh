#!/usr/bin/env bash
# Runs each fuzz target for the given number of seconds (default 30) from its
# seed corpus and the reproducers of fixed faults, FUZZ_JOBS targets at a
# time (default: the number of cores); fails on any finding (crash,
# sanitizer report, hang, memory blow-up), whose input is kept in
# <build>/fuzz-findings/.
#   bash fuzz/run.sh [seconds] [build dir with the fuzz targets]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${2:-build-san}
parallel=${FUZZ_JOBS:-$(nproc)}
targets=(param_file reflections atomic_table wave_functions command_file
         vz_param_file vz_atomic_table vz_wave_functions vz_answers vz_cube vz_xplor vz_plane_grid vz_reflections)

bash fuzz/make_corpus.sh "$build"
mkdir -p "$build"/fuzz-findings
for t in "${targets[@]}"; do
  [ -x "$build/fuzz/fuzz_$t" ] || { echo "missing $build/fuzz/fuzz_$t (configure with -DZERNA_BUILD_FUZZ=ON)"; exit 1; }
done

# One target: its grown corpus stays in the build folder for the next run.
fuzz_one() {
  local t=$1 work="$build/fuzz-corpus/$1" log="$build/fuzz-$1.log"
  mkdir -p "$work"
  if ! "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=16384 \
      -print_final_stats=1 -artifact_prefix="$build/fuzz-findings/$t-" \
      "$work" fuzz/corpus/"$t" fuzz/reproducers/"$t" > "$log" 2>&1; then
    echo "FINDING in fuzz_$t: see $log and $build/fuzz-findings/"
    grep -E "ERROR|SUMMARY|runtime error|Test unit written" "$log" | head -20 || true
    return 1
  fi
  echo "fuzz_$t: $(grep -E '^#[0-9]+.*DONE' "$log" | tail -1)"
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
