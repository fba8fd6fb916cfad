#!/usr/bin/env bash
# Installs the build and test tools that are missing, as Debian packages (Debian
# 12 or newer, as root or with sudo), then checks that cmake is new enough for
# the presets.
set -euo pipefail
need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v ninja >/dev/null 2>&1 || need+=(ninja-build)
command -v g++ >/dev/null 2>&1 || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
if [ "${VAQ2_NEED_CLANG:-0}" = 1 ]; then
  command -v clang++ >/dev/null 2>&1 || need+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-dev)
fi
# tools/test.sh checks the benchmarks' reports with it; the layers test runs it too.
command -v python3 >/dev/null 2>&1 || need+=(python3)
command -v ccache >/dev/null 2>&1 || need+=(ccache)
command -v ld.lld >/dev/null 2>&1 || need+=(lld)
# The stock server-query tool the query responders are tested against.
command -v quakestat >/dev/null 2>&1 || need+=(qstat)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  command -v apt-get >/dev/null 2>&1 \
    || { echo "deps.sh: missing ${need[*]}, and there is no apt-get: this set-up is for Debian 12 or newer" >&2; exit 1; }
  SUDO=""
  if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null 2>&1 \
      || { echo "deps.sh: installing ${need[*]} needs root: run as root or install sudo" >&2; exit 1; }
    SUDO=sudo
  fi
  $SUDO apt-get update -qq
  # ccache and lld are speed-ups only: carry on without them when they cannot
  # be had.
  required=()
  for p in "${need[@]}"; do [ "$p" = ccache ] || [ "$p" = lld ] || required+=("$p"); done
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" \
    || { [ ${#required[@]} -eq 0 ] || $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${required[@]}"; }
fi

# The presets need cmake 3.25 (Debian 12 ships it; older systems do not).
version=$(cmake --version | sed -n 's/^cmake version \([0-9][0-9.]*\).*/\1/p')
major=${version%%.*}
minor=${version#*.}; minor=${minor%%.*}
if [ -z "$version" ] || [ "$major" -lt 3 ] || { [ "$major" -eq 3 ] && [ "$minor" -lt 25 ]; }; then
  echo "deps.sh: cmake ${version:-of unknown version} is older than the 3.25 the presets need;" \
       "use Debian 12 or newer, or install a newer cmake first" >&2
  exit 1
fi
