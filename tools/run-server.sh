#!/usr/bin/env bash
# Builds the optimised server and runs it on the project's sample data.
#
#   tools/run-server.sh [--run-dir DIR] [server options...]
#
# The server hosts the sample mission (option Level101) unless a "Level"
# option is given: the network configuration's map list is not read yet.
#
# The build makes the server's data root, build/release/data, from data/. The
# server runs in a run directory (build/release/run, or DIR) holding links to
# the data root's entries, so what it writes (warninglog.txt, session
# directories, saved profiles) stays there and never lands in the checkout.
# Unless a "SessionDir" option is given, the server's session directory is
# "session" inside the run directory: the options file, the network
# configuration it rewrites and its logs go there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd -P)
cd "$root"
run_dir=$root/build/release/run
if [ "${1:-}" = --run-dir ]; then
  [ $# -ge 2 ] && [ -n "$2" ] || { echo "run-server.sh: --run-dir needs a directory" >&2; exit 1; }
  run_dir=$2
  shift 2
fi
run_dir=$(realpath -m -- "$run_dir")
case "$run_dir/" in
  "$root/build/"*) ;;
  "$root/"*)
    echo "run-server.sh: $run_dir is inside the checkout; give a directory under build/ or outside it" >&2
    exit 1 ;;
esac

bash tools/deps.sh
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake --preset release "${launcher[@]}" >/dev/null
cmake --build --preset release -j "$(nproc)" --target vaq2server vaq2_data

data_root=$root/build/release/data
mkdir -p "$run_dir"
# Links left to entries the data root no longer has go; the rest are made anew.
find "$run_dir" -maxdepth 1 -xtype l -delete
shopt -s nullglob
for entry in "$data_root"/*; do
  link=$run_dir/$(basename "$entry")
  if [ -L "$link" ] || [ ! -e "$link" ]; then
    ln -sfn "$entry" "$link"
  else
    echo "run-server.sh: $link is not a link to the data root; it is kept" >&2
  fi
done
session=(SessionDirsession)
for arg in "$@"; do
  # Options match a token that begins with their name, in any case.
  case "${arg,,}" in sessiondir* | \"sessiondir*) session=() ;; esac
done
[ ${#session[@]} -eq 0 ] || mkdir -p "$run_dir/session"
cd "$run_dir"
level=(Level101)
for option in "$@"; do
  case "${option,,}" in level*) level=() ;; esac
done
exec "$root/build/release/vaq2server" "${session[@]}" "${level[@]}" "$@"
