#!/usr/bin/env bash
# Builds the optimised server and runs it on the project's sample data in data/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake --preset release "${launcher[@]}" >/dev/null
cmake --build --preset release -j "$(nproc)"
cd data
exec ../build/release/vaq2server "$@"
