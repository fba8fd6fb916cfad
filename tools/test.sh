#!/usr/bin/env bash
# Builds and runs every test: unit tests under ASan+UBSan, the optimised server and
# benchmarks (built, not run), and each fuzz target for a short bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
VAQ2_NEED_CLANG=1 bash tools/deps.sh
jobs=$(nproc)
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

cmake --preset asan "${launcher[@]}" >/dev/null
cmake --build --preset asan -j "$jobs"
cmake --preset release "${launcher[@]}" >/dev/null
cmake --build --preset release -j "$jobs"
cmake --preset fuzz "${launcher[@]}" >/dev/null
cmake --build --preset fuzz -j "$jobs"

secs=${VAQ2_FUZZ_SECONDS:-15}
for f in build/fuzz/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f"); name=${name#fuzz_}
  corpus=$(mktemp -d)
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
  echo "fuzzing $name for ${secs}s"
  "$f" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 "$corpus" >"$corpus.log" 2>&1 \
    || { tail -n 60 "$corpus.log"; exit 1; }
  rm -rf "$corpus" "$corpus.log"
done
# Every test program also passes run whole, all its tests in one process.
for t in build/asan/tests/test_*; do
  [ -f "$t" ] && [ -x "$t" ] || continue
  echo "running $(basename "$t") whole"
  run=$(mktemp -d)
  (cd "$run" && "$root/$t" >"$run.log" 2>&1) || { tail -n 60 "$run.log"; exit 1; }
  rm -rf "$run" "$run.log"
done
# The unit tests run last so that their summary closes the output.
ctest --preset asan -j "$jobs"
