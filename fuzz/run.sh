#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the libFuzzer targets of fuzz/.
#
#   fuzz/run.sh replay BUILD_DIR   every target over its corpus (fuzz/corpus/<target>/), then a
#                                  short bounded run of each (FUZZ_REPLAY_SECONDS, 20 s)
#   fuzz/run.sh long BUILD_DIR     every target for FUZZ_SECONDS (1800 s), FUZZ_WORKERS processes
#                                  per target (a quarter of the CPUs), all targets at once;
#                                  prints the executions counted
#
# BUILD_DIR is configured with clang and the fuzz targets when it holds no build yet, and the
# targets are built in it. New corpus entries and crash reproducers go to a scratch folder
# (FUZZ_SCRATCH, default BUILD_DIR/fuzz-scratch), never into fuzz/corpus/; each run first
# clears the reproducers of the run before. A reproducer that shows a fault is copied into
# fuzz/corpus/<target>/ by hand, so that every replay runs it.
# Exit status: 0 when no target crashed, leaked, hung or ran out of memory, else 1.
set -euo pipefail

usage() {
  echo "usage: $0 replay|long BUILD_DIR" >&2
  exit 2
}
[ $# -eq 2 ] || usage
mode=$1
build=$(mkdir -p "$2" && cd "$2" && pwd)
case $mode in replay | long) ;; *) usage ;; esac

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
targets=(config key_file sets_conf string_split statuscache provision tool rooted)
scratch=${FUZZ_SCRATCH:-$build/fuzz-scratch}

# Longest input of each target: room for every section of its input layout.
max_len() {
  case $1 in
    config) echo 8192 ;;
    key_file) echo 4096 ;;
    sets_conf) echo 2048 ;;
    string_split) echo 1024 ;;
    statuscache) echo 4096 ;;
    provision) echo 8192 ;;
    tool) echo 16384 ;;
    rooted) echo 2048 ;;
  esac
}

options() {  # target
  local t=$1
  local opts=(-max_len="$(max_len "$t")" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
  [ -f "$here/dict/$t.dict" ] && opts+=(-dict="$here/dict/$t.dict")
  echo "${opts[@]}"
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRESOLUTION_BUILD_FUZZ=ON -DRESOLUTION_SANITIZE=address -DRESOLUTION_BUILD_TESTS=OFF \
    -DRESOLUTION_BUILD_BENCH=OFF -DRESOLUTION_BUILD_TOOLS=OFF >/dev/null
fi
if ! grep -q '^RESOLUTION_BUILD_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "$build is not a fuzz build: configure it with CC=clang CXX=clang++ -DRESOLUTION_BUILD_FUZZ=ON" >&2
  exit 2
fi
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

# Reproducers (crash-*, leak-*, timeout-*, oom-*) that a target left; prints them.
report_artifacts() {  # target
  local dir=$scratch/$1/artifacts found=1
  for f in "$dir"/*; do
    [ -e "$f" ] || continue
    echo "  $1: reproducer $f"
    found=0
  done
  return $found
}

executions() {  # log files...
  sed -n 's/^stat::number_of_executed_units: *//p' "$@" | awk '{ s += $1 } END { print s + 0 }'
}

# Each fuzzer process makes its sandbox below TMPDIR; one that crashed leaves it behind.
export TMPDIR=$scratch/tmp
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"

status=0

run_replay() {
  local seconds=${FUZZ_REPLAY_SECONDS:-20}
  for t in "${targets[@]}"; do
    local bin=$build/fuzz/fuzz_$t corpus=$here/corpus/$t work=$scratch/$t
    mkdir -p "$work/corpus" "$work/artifacts"
    rm -f "$work"/artifacts/*
    local log=$work/replay.log
    echo "== fuzz_$t: corpus replay"
    # shellcheck disable=SC2046
    if ! (cd "$work" && "$bin" $(options "$t") -artifact_prefix="$work/artifacts/" -runs=0 \
          "$corpus" >"$log" 2>&1); then
      tail -n 40 "$log"
      echo "fuzz_$t: a corpus entry fails (log: $log)"
      status=1
      continue
    fi
    echo "== fuzz_$t: ${seconds} s of fuzzing"
    log=$work/bounded.log
    # shellcheck disable=SC2046
    if ! (cd "$work" && "$bin" $(options "$t") -artifact_prefix="$work/artifacts/" \
          -max_total_time="$seconds" "$work/corpus" "$corpus" >"$log" 2>&1); then
      tail -n 40 "$log"
      echo "fuzz_$t: found a fault (log: $log)"
      report_artifacts "$t" || true
      status=1
      continue
    fi
    echo "   $(executions "$log") executions"
  done
}

run_long() {
  local seconds=${FUZZ_SECONDS:-1800}
  local cpus
  cpus=$(nproc)
  local workers=${FUZZ_WORKERS:-$(( cpus / 4 > 0 ? cpus / 4 : 1 ))}
  local pids=()
  for t in "${targets[@]}"; do
    local bin=$build/fuzz/fuzz_$t corpus=$here/corpus/$t work=$scratch/$t
    mkdir -p "$work/corpus" "$work/artifacts" "$work/logs"
    rm -f "$work"/logs/*.log "$work"/artifacts/*
    for ((w = 0; w < workers; ++w)); do
      # shellcheck disable=SC2046
      (cd "$work" && exec "$bin" $(options "$t") -artifact_prefix="$work/artifacts/" \
        -max_total_time="$seconds" "$work/corpus" "$corpus" >"$work/logs/$w.log" 2>&1) &
      pids+=($!)
    done
  done
  echo "fuzzing ${#targets[@]} targets with $workers processes each for $seconds s"
  for pid in "${pids[@]}"; do
    wait "$pid" || status=1
  done
  for t in "${targets[@]}"; do
    local work=$scratch/$t
    echo "fuzz_$t: $(executions "$work"/logs/*.log) executions," \
      "$(find "$work/corpus" -type f | wc -l) new corpus entries in $work/corpus"
    if report_artifacts "$t"; then status=1; fi
  done
}

case $mode in
  replay) run_replay ;;
  long) run_long ;;
esac

if [ $status -ne 0 ]; then
  echo "fuzz/run.sh $mode: FAILED (copy each reproducer into fuzz/corpus/<target>/ once it is understood)"
fi
exit $status
