#!/usr/bin/env bash
# Measures an idle dedicated server hosting the sample mission (Level101): the
# share of one core it takes and how late its logic ticks start after their
# deadlines.
#
#   bench/idle_server.sh [seconds]        (default 30; build the release preset first)
#
# The server runs on a copy of the release build's data root (build/release/data)
# for the given time and is then stopped with SIGTERM. /usr/bin/time gives its processor time; the tick lag log
# (VAQ2_TICK_LAG_LOG: one line per tick, "<tick> <microseconds late>") gives the
# lateness. Targets: under 0.3% of one core, 99th percentile under 2 ms. Exits 1
# when a target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
binary=${VAQ2_SERVER:-$PWD/build/release/vaq2server}
[ -x "$binary" ] || { echo "no server at $binary: cmake --preset release && cmake --build --preset release" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data_root=${VAQ2_DATA_ROOT:-$PWD/build/release/data}
[ -d "$data_root" ] && cp -r "$data_root/." "$work/"

status=0
(cd "$work" && VAQ2_TICK_LAG_LOG="$work/lag.txt" /usr/bin/time -f '%U %S %e' -o "$work/time.txt" \
    timeout --preserve-status -s TERM "$seconds" "$binary" Level101) || status=$?
if [ "$status" -ne 0 ]; then
  echo "the server ended with status $status" >&2
  exit 1
fi

read -r user sys real <"$work/time.txt"
ticks=$(wc -l <"$work/lag.txt")
sort -n -k2,2 "$work/lag.txt" | awk -v user="$user" -v sys="$sys" -v real="$real" -v n="$ticks" '
  { lag[NR] = $2 }
  function pct(p,   i) { i = int(p * n + 0.999999); if (i < 1) i = 1; if (i > n) i = n; return lag[i] }
  END {
    cpu = (user + sys) * 100 / real
    p99 = pct(0.99)
    printf "run %.1f s, %d ticks (%.2f per second)\n", real, n, n / real
    printf "cpu %.2f%% of one core (user %.2f s, system %.2f s)\n", cpu, user, sys
    printf "tick lag us: p50 %d, p90 %d, p99 %d, max %d\n", pct(0.5), pct(0.9), p99, lag[n]
    ok = (cpu < 0.3 && p99 < 2000)
    print (ok ? "PASS" : "FAIL") ": targets are cpu < 0.3% and p99 lag < 2000 us"
    exit ok ? 0 : 1
  }'
