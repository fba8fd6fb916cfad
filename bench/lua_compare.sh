#!/usr/bin/env bash
# Compares the bytecode machine with the Lua 5.4 interpreter on the three loops
# of bench_script_loops (a counting loop, mixed integer/real arithmetic, a loop
# calling a function with one argument), Lua running them over global
# variables. Prints the time per loop iteration of both and the ratio
# machine/Lua; exits 1 when a ratio is above 1.0.
#
#   bench/lua_compare.sh        (build the release preset's bench_script_loops first)
#
# Installs the Debian package lua5.4 when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${VAQ2_BENCH_LOOPS:-$PWD/build/release/bench/bench_script_loops}
[ -x "$bench" ] || { echo "no benchmark at $bench: cmake --preset release && cmake --build --preset release --target bench_script_loops" >&2; exit 1; }

if ! command -v lua5.4 >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -q lua5.4 >/dev/null 2>&1 || { apt-get update -q >/dev/null && apt-get install -y -q lua5.4 >/dev/null; }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same loops, 100000 iterations a run, best of several runs; N, i, n, x and
# Next are globals, as script variables live in the symbol table.
cat >"$work/loops.lua" <<'EOF'
N = 100000
local function best(run)
  local t = math.huge
  for _ = 1, 30 do
    local s = os.clock()
    run()
    local e = os.clock() - s
    if e < t then t = e end
  end
  return t * 1e9 / N
end
function Next(a) return a + 1 end
local loops = {
  counting = function()
    i = 0
    while i < N do
      i = i + 1
    end
  end,
  arithmetic = function()
    i = 0; n = 0; x = 0.0
    while i < N do
      n = (n + i * 3) // 2 - 1
      x = x * 0.5 + i / 4.0
      i = i + 1
    end
  end,
  call = function()
    i = 0; n = 0
    while i < N do
      n = Next(i)
      i = i + 1
    end
  end,
}
for _, name in ipairs({"counting", "arithmetic", "call"}) do
  print(string.format("%s %.3f", name, best(loops[name])))
end
EOF
lua5.4 "$work/loops.lua" >"$work/lua.txt"

"$bench" --benchmark_filter='BM_Machine_' --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$work/machine.json" 2>/dev/null

python3 - "$work/machine.json" "$work/lua.txt" <<'EOF'
import json, sys
machine = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        name = b["run_name"].split("_")[-1].lower()
        machine[name] = b["ns/iter"] * 1e9  # the counter is in seconds
lua = {}
for line in open(sys.argv[2]):
    name, ns = line.split()
    lua[name] = float(ns)
ok = True
print(f"{'loop':<12}{'machine ns/iter':>17}{'lua ns/iter':>13}{'machine/lua':>13}")
for name in ("counting", "arithmetic", "call"):
    m, l = machine.get(name), lua.get(name)
    if m is None or l is None:
        print(f"{name:<12} missing figures"); ok = False; continue
    ratio = m / l
    ok = ok and ratio <= 1.0
    print(f"{name:<12}{m:>17.2f}{l:>13.2f}{ratio:>13.2f}")
print(("PASS" if ok else "FAIL") + ": target is machine/lua <= 1.0 on each loop")
sys.exit(0 if ok else 1)
EOF
