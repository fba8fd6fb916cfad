#!/usr/bin/env bash
# Compares the bytecode machine with the Lua 5.4 interpreter on the loops of
# bench_script_loops (a counting loop, mixed integer/real arithmetic, a loop
# calling a script function with one argument, and loops calling a C function
# with a computed argument and with two arguments). Lua runs each loop twice:
# over global variables, as script variables live in the symbol table, and
# over locals. Prints the time per loop iteration, the ratios machine/Lua and
# interpreter/machine; exits 1 when a ratio machine/Lua over globals is above 1.0.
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

# The same loops, 100000 iterations a run, best of several runs; the global
# forms keep N, i, n, s, x and the functions in globals, the local forms in locals.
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
abs = math.abs
max = math.max
local globals = {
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
  abs = function()
    i = 0; s = 0
    while i < N do
      s = s + abs(i - 50000)
      i = i + 1
    end
  end,
  max = function()
    i = 0; s = 0
    while i < N do
      s = s + max(i - 50000, 7)
      i = i + 1
    end
  end,
}
local locals = {
  counting = function()
    local i, N = 0, N
    while i < N do
      i = i + 1
    end
  end,
  arithmetic = function()
    local i, n, x, N = 0, 0, 0.0, N
    while i < N do
      n = (n + i * 3) // 2 - 1
      x = x * 0.5 + i / 4.0
      i = i + 1
    end
  end,
  call = function()
    local i, n, N, Next = 0, 0, N, Next
    while i < N do
      n = Next(i)
      i = i + 1
    end
  end,
  abs = function()
    local i, s, N, abs = 0, 0, N, math.abs
    while i < N do
      s = s + abs(i - 50000)
      i = i + 1
    end
  end,
  max = function()
    local i, s, N, max = 0, 0, N, math.max
    while i < N do
      s = s + max(i - 50000, 7)
      i = i + 1
    end
  end,
}
for _, name in ipairs({"counting", "arithmetic", "call", "abs", "max"}) do
  print(string.format("%s %.3f %.3f", name, best(globals[name]), best(locals[name])))
end
EOF
lua5.4 "$work/loops.lua" >"$work/lua.txt"

"$bench" --benchmark_filter='BM_(Machine|Interpreter)_' --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$work/machine.json" 2>/dev/null

python3 - "$work/machine.json" "$work/lua.txt" <<'EOF'
import json, sys
machine, interpreter = {}, {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        parts = b["run_name"].split("_")
        table = machine if parts[1] == "Machine" else interpreter
        table[parts[-1].lower()] = b["ns/iter"] * 1e9  # the counter is in seconds
lua, luaLocal = {}, {}
for line in open(sys.argv[2]):
    name, ns, nsLocal = line.split()
    lua[name] = float(ns)
    luaLocal[name] = float(nsLocal)
ok = True
worstLocal = 0.0
print(f"{'loop':<12}{'machine':>9}{'lua':>9}{'m/lua':>8}{'lua local':>11}{'m/local':>9}{'interp':>9}{'i/m':>7}   (ns/iter)")
for name in ("counting", "arithmetic", "call", "abs", "max"):
    m, l, ll, i = machine.get(name), lua.get(name), luaLocal.get(name), interpreter.get(name)
    if m is None or l is None or ll is None or i is None:
        print(f"{name:<12} missing figures"); ok = False; continue
    ratio = m / l
    ok = ok and ratio <= 1.0
    worstLocal = max(worstLocal, m / ll)
    print(f"{name:<12}{m:>9.2f}{l:>9.2f}{ratio:>8.2f}{ll:>11.2f}{m / ll:>9.2f}{i:>9.2f}{i / m:>7.2f}")
print(("PASS" if ok else "FAIL") + ": target is machine/lua <= 1.0 on each loop over globals")
print(f"over locals the worst machine/lua is {worstLocal:.2f} (next target: 1.5)")
sys.exit(0 if ok else 1)
EOF
