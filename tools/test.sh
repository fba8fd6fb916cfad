#!/usr/bin/env bash
# Builds and runs every test: the unit tests in the optimised g++ build that
# ships (results depend on optimisation and the rounding mode), each test in a
# process of its own and each program whole, all its tests in one process; then
# every program whole again under ASan+UBSan in the clang build that also makes
# the fuzz targets (one sanitised build serves both, which keeps a cold run
# short), every benchmark program once briefly (its figures are not kept: a
# benchmark that fails or finds its work did nothing fails the run), and each
# fuzz target for a short bounded time. Running the sanitised tests one
# process each as well would double the longest part of a run on two cores
# for little that the other passes miss.
# Nothing is written into the checkout outside build/: crash files and scratch
# directories go to temporary directories.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# The seconds each phase took are printed at the end, also when a phase fails,
# so a slow phase is seen at once.
run_start=$EPOCHREALTIME
phase_names=()
phase_secs=()
phase_name=""
phase_start=""
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }
phase_end() {
  [ -n "$phase_name" ] || return 0
  phase_names+=("$phase_name")
  phase_secs+=("$(elapsed "$phase_start" "$EPOCHREALTIME")")
  phase_name=""
}
phase() { phase_end; phase_name=$1; phase_start=$EPOCHREALTIME; }
print_phases() {
  local status=$? i failed=$phase_name
  # A run that stops ends what it started beside its phase.
  [ -z "${whole_pid:-}" ] || kill "$whole_pid" 2>/dev/null || true
  [ -z "${bench_pid:-}" ] || kill "$bench_pid" 2>/dev/null || true
  [ -z "${ctest_pid:-}" ] || kill "$ctest_pid" 2>/dev/null || true
  rm -f "${whole_log:-}" "${whole_time:-}" "${bench_log:-}" "${ctest_log:-}"
  [ -z "${test_tmp:-}" ] || rm -rf "$test_tmp"
  phase_end
  echo
  echo "seconds per phase:"
  for i in "${!phase_names[@]}"; do
    printf '  %-36s %8s%s\n' "${phase_names[$i]}" "${phase_secs[$i]}" \
      "$([ "$status" -ne 0 ] && [ "${phase_names[$i]}" = "$failed" ] && echo "  (failed)")"
  done
  printf '  %-36s %8s\n' "total" "$(elapsed "$run_start" "$EPOCHREALTIME")"
}
trap print_phases EXIT
# A stopped run marks the phase it stopped in.
trap 'exit 130' INT
trap 'exit 143' TERM

phase "tools check"
VAQ2_NEED_CLANG=1 bash tools/deps.sh
jobs=$(nproc)
# Test programs spend much of their time waiting on real server and client
# processes and sockets, so twice as many run at once as there are cores.
test_lanes=$((jobs * 2))
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# Most tests copy the sample data into a temporary directory of their own:
# on a file system in memory that costs a fraction of what it does on a disk
# (no journal, no discards on delete). Used when one has room to spare.
test_tmp=""
if [ -d /dev/shm ] && [ -w /dev/shm ] &&
   [ "$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')" -gt 1048576 ] 2>/dev/null; then
  test_tmp=$(mktemp -d /dev/shm/vaq2-tests-XXXXXX) || test_tmp=""
fi
tests_tmpdir=${test_tmp:-${TMPDIR:-/tmp}}

# A build must be free of warnings; its output is kept to check that.
build_clean() {
  local log status=0
  log=$(mktemp)
  cmake --preset "$1" "${launcher[@]}" >/dev/null || { rm -f "$log"; return 1; }
  cmake --build --preset "$1" -j "$jobs" 2>&1 | tee "$log" || status=$?
  if [ "$status" -ne 0 ]; then rm -f "$log"; echo "the $1 build failed"; return 1; fi
  if grep -q "warning:" "$log"; then
    grep -A3 "warning:" "$log" | head -n 40; echo "the $1 build has warnings"; rm -f "$log"; return 1
  fi
  rm -f "$log"
}
phase "release build (g++)"
build_clean release || exit 1

# Runs fn on each item, lanes at once (the variable lanes, else one a core),
# and fails the run after the running ones end when any failed: fn prints its
# own failure.
run_pool() {
  local fn=$1 running=0 failed=0 item limit=${lanes:-$jobs}
  shift
  for item in "$@"; do
    if [ "$running" -ge "$limit" ]; then wait -n || failed=1; running=$((running - 1)); fi
    [ "$failed" -eq 0 ] || break
    "$fn" "$item" &
    running=$((running + 1))
  done
  while [ "$running" -gt 0 ]; do wait -n || failed=1; running=$((running - 1)); done
  [ "$failed" -eq 0 ] || exit 1
}

# Runs a test program whole, from a scratch working directory, for at most
# VAQ2_WHOLE_SECONDS (default 2400): a program still running then is stopped
# (killed 10 s later) and fails the run. Only a hang guard: the longest
# sanitised program took 12 minutes on two cores that others kept busy.
whole_secs=${VAQ2_WHOLE_SECONDS:-2400}
whole_one() {
  local t=$1 run status=0
  echo "running $t whole"
  run=$(mktemp -d)
  (cd "$run" && TMPDIR=$tests_tmpdir timeout -k 10 "$whole_secs" "$root/$t" >"$run.log" 2>&1) || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$run.log"
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then echo "$(basename "$t") did not end within ${whole_secs}s"; fi
    echo "$t failed"
    return 1
  fi
  rm -rf "$run" "$run.log"
}
# The longest programs start first, so that the last to start are short: the
# process tests (mostly waiting on real server and client processes), then the
# others largest first.
run_whole() {
  local programs=() t
  for t in $(ls -S "build/$1/tests/"test_*_process 2>/dev/null) $(ls -S "build/$1/tests/"test_*); do
    [ -f "$t" ] && [ -x "$t" ] || continue
    [[ " ${programs[*]} " == *" $t "* ]] || programs+=("$t")
  done
  run_pool whole_one "${programs[@]}"
}
# Test programs mostly wait on processes and sockets, so each build's programs
# run whole beside the next processor-bound step, which takes the idle cores:
# the optimised ones beside the clang build, the sanitised ones beside the fuzz
# targets, which run at a lower priority (a target fuzzes for a fixed time, so
# it only tries fewer inputs). The build keeps the usual priority: on a machine
# kept busy by others a lowered one would all but stop it.
whole_log=$(mktemp)
whole_time=$(mktemp)
start_whole() {
  ( start=$EPOCHREALTIME; status=0
    lanes=$test_lanes run_whole "$1" >"$whole_log" 2>&1 || status=$?
    elapsed "$start" "$EPOCHREALTIME" >"$whole_time"; exit "$status" ) &
  whole_pid=$!
}
end_whole() {
  local status=0
  wait "$whole_pid" || status=$?
  whole_pid=""
  cat "$whole_log"
  echo "$1 programs whole: $(cat "$whole_time" 2>/dev/null) s"
  [ "$status" -eq 0 ] || { echo "a $1 program failed run whole"; exit 1; }
}
# Every benchmark program once, for a minimal time each (those of a fixed
# count run it; VAQ2_BENCH_BRIEF shortens the match paced in real time), from
# a scratch directory, for at most 300 s (a hang guard). A program that fails,
# or a benchmark that reports an error or skips itself, fails the run: a
# benchmark checks that its work was done. One program at a time, beside the
# fuzz build; the reports are checked together at the end (one interpreter
# start instead of fifty).
bench_one() {
  local b=$1 name run status=0
  name=$(basename "$b")
  run=$(mktemp -d)
  (cd "$run" && TMPDIR=$tests_tmpdir VAQ2_BENCH_BRIEF=1 timeout -k 10 300 "$root/$b" --benchmark_min_time=0.01 \
      --benchmark_out="$bench_reports/$name.json" --benchmark_out_format=json >"$run.log" 2>&1) || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$run.log"
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then echo "$name did not end within 300 s"; fi
    echo "$name failed its brief run"
  fi
  rm -rf "$run" "$run.log"
  return "$status"
}
bench_log=$(mktemp)
start_benches() {
  local programs=() b
  for b in build/release/bench/bench_*; do [ -f "$b" ] && [ -x "$b" ] && programs+=("$b"); done
  ( start=$EPOCHREALTIME
    [ "${#programs[@]}" -gt 0 ] || { echo "no benchmark program was built"; exit 1; }
    bench_reports=$(mktemp -d)
    trap 'rm -rf "$bench_reports"' EXIT
    lanes=1 run_pool bench_one "${programs[@]}"
    python3 "$root/tools/bench_check.py" "$bench_reports"/*.json || exit 1
    echo "benchmark programs run briefly: ${#programs[@]} in $(elapsed "$start" "$EPOCHREALTIME") s" ) >"$bench_log" 2>&1 &
  bench_pid=$!
}
end_benches() {
  local status=0
  wait "$bench_pid" || status=$?
  bench_pid=""
  cat "$bench_log"
  [ "$status" -eq 0 ] || { echo "a benchmark failed its brief run"; exit 1; }
}
phase "fuzz build (clang, ASan+UBSan), release programs whole and benchmarks briefly beside it"
start_whole release
start_benches
build_clean fuzz || exit 1
end_benches
end_whole release

# Fifty-odd targets share the run's time budget: a short smoke run each. The
# limit on one input only catches a hang: it is wall time, and on a machine
# kept busy by others a target at a lowered priority may take a minute over an
# input that opens the whole sample game.
secs=${VAQ2_FUZZ_SECONDS:-5}
fuzz_one() {
  local f=$1 name corpus artifacts
  name=$(basename "$f"); name=${name#fuzz_}
  corpus=$(mktemp -d)
  artifacts=$(mktemp -d)
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
  echo "fuzzing $name for ${secs}s"
  (cd "$artifacts" && "$root/$f" -max_total_time="$secs" -timeout=600 -rss_limit_mb=2048 -print_final_stats=0 \
      -artifact_prefix="$artifacts/" "$corpus" >"$corpus.log" 2>&1) \
    || { tail -n 60 "$corpus.log"; echo "fuzz_$name failed; crash files are in $artifacts"; return 1; }
  rm -rf "$corpus" "$corpus.log" "$artifacts"
}
targets=()
for f in build/fuzz/fuzz/fuzz_*; do [ -x "$f" ] && targets+=("$f"); done
# The release tests one per process run beside them too: the fuzz targets take
# only the processor time the tests leave, so a run on two cores is not made
# longer by a phase of its own for them.
phase "fuzz targets (${#targets[@]}, ${secs}s each), sanitised programs whole and release tests one per process beside them"
start_whole fuzz
ctest_log=$(mktemp)
TMPDIR=$tests_tmpdir ctest --preset release -j "$test_lanes" >"$ctest_log" 2>&1 &
ctest_pid=$!
fuzz_status=0
( renice -n 10 -p $BASHPID >/dev/null; run_pool fuzz_one "${targets[@]}" ) || fuzz_status=$?
end_whole sanitised
ctest_status=0
wait "$ctest_pid" || ctest_status=$?
ctest_pid=""
# The test-by-test run's summary closes the output (the phase times follow it).
cat "$ctest_log"
rm -f "$ctest_log"
[ "$fuzz_status" -eq 0 ] || exit 1
[ "$ctest_status" -eq 0 ] || { echo "a release test failed run one per process"; exit 1; }
