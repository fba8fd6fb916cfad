#!/usr/bin/env bash
# Load and soak benchmark: a dedicated server (Bind127.0.0.1, maxplayers 32)
# and 32 headless clients (Bind127.0.0.11 ... 127.0.0.42) on loopback, every
# session losing 5 % of what it sends ("lo ploss 50" in each networkconfig.cfg,
# so loss both ways), for a bounded time; then a 33rd client that must be
# refused with "Server full:(0+32/32)"; then SIGTERM to all and a bounded wait
# for every exit.
#
#   bench/soak.sh [--short | --soak | --seconds N] [--clients N] [--leave-gap S]
#                 [--playback STEM] [--keep]
#       (default 300 s of full server; --short 60 s; --soak 1800 s; --clients
#       sets the player limit and the number of clients, default 32; the
#       clients are stopped all at once, or S seconds apart with --leave-gap;
#       --playback makes every client play the recording STEM, for example
#       recordings/walkfire: they spawn, walk and fire)
#   Build the release preset first (vaq2server and vaq2_data).
#
# The bots send no input, so the server's idle kick ("autokick") is off: the
# run is about connections, not the idle rule. The measured time starts once
# all 32 players are in. Reported: players still
# connected, drops (departure reasons, bad-connection warnings, resends,
# losses, dropped game messages by reason), server RSS every 10 s (first,
# peak, last; growth after the first minute), tick lateness p50/p99/max
# (VAQ2_TICK_LAG_LOG) over the measured time, processor time of the server and
# of the clients, and the machine's load; with --playback also the spawns and
# respawns (a player's second and later accepted spawns) and the server's kill
# lines counted by kind. Beside them a control process sleeps
# to the same 30 Hz deadlines and records its own lateness: what the machine's
# scheduler adds, whatever the server does. Targets: nobody dropped, RSS growth
# after the first minute under 5 %, p99 lateness under 4 ms, the 33rd client
# refused, every process ended by SIGTERM with status 0. Exits 1 when one is
# missed.
#
# Everything runs in a temporary directory (one run directory per process,
# linking the data root's entries); it is removed after a passing run and kept,
# with its path printed, after a failing one or with --keep. Ports are taken
# at run time from the free loopback ports.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=300
keep=0
players=32
leave_gap=0
playback=()
while [ $# -gt 0 ]; do
  case "$1" in
    --short) seconds=60 ;;
    --soak) seconds=1800 ;;
    --seconds)
      [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] && [ "$2" -ge 10 ] || { echo "soak.sh: --seconds needs a number of at least 10" >&2; exit 2; }
      seconds=$2
      shift ;;
    --clients)
      [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] && [ "$2" -ge 1 ] && [ "$2" -le 32 ] || { echo "soak.sh: --clients needs a number from 1 to 32" >&2; exit 2; }
      players=$2
      shift ;;
    --leave-gap)
      [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+(\.[0-9]+)?$ ]] || { echo "soak.sh: --leave-gap needs seconds" >&2; exit 2; }
      leave_gap=$2
      shift ;;
    --playback)
      [ $# -ge 2 ] && [[ "$2" =~ ^[A-Za-z0-9_/]+$ ]] || { echo "soak.sh: --playback needs a recording stem" >&2; exit 2; }
      playback=(Playback:"$2")
      shift ;;
    --keep) keep=1 ;;
    *) echo "usage: bench/soak.sh [--short | --soak | --seconds N] [--clients N] [--leave-gap S] [--playback STEM] [--keep]" >&2; exit 2 ;;
  esac
  shift
done

binary=${VAQ2_SERVER:-$PWD/build/release/vaq2server}
data_root=${VAQ2_DATA_ROOT:-$PWD/build/release/data}
[ -x "$binary" ] || { echo "no server at $binary: cmake --preset release && cmake --build --preset release --target vaq2server vaq2_data" >&2; exit 1; }
[ -d "$data_root" ] || { echo "no data root at $data_root: cmake --build --preset release --target vaq2_data" >&2; exit 1; }
command -v python3 >/dev/null || { echo "soak.sh needs python3" >&2; exit 1; }

server_address=127.0.0.1
client_address() { echo "127.0.0.$((10 + $1))"; }  # client 1 .. 33

work=$(mktemp -d -t vaq2soak.XXXXXX)
declare -A pid=()
cleanup() {
  local name
  for name in "${!pid[@]}"; do kill -KILL "${pid[$name]}" 2>/dev/null || true; done
  if [ "${keep_work:-0}" = 1 ] || [ "$keep" = 1 ]; then
    echo "run directory kept: $work"
  else
    rm -rf "$work"
  fi
}
keep_work=1  # until the run has been judged
trap cleanup EXIT
trap 'exit 130' INT TERM

# A free UDP port on the server address, and one free on every client address
# (the clients' search port "clport").
read -r server_port client_port < <(python3 - "$server_address" $(for i in $(seq 1 $((players + 1))); do client_address "$i"; done) <<'EOF'
import socket, sys
server, clients = sys.argv[1], sys.argv[2:]
def bound(address, port=0):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((address, port))
    return s
held = [bound(server)]
server_port = held[0].getsockname()[1]
for _ in range(50):
    first = bound(clients[0])
    port = first.getsockname()[1]
    trial = [first]
    try:
        trial += [bound(a, port) for a in clients[1:]]
    except OSError:
        for s in trial: s.close()
        continue
    held += trial
    print(server_port, port)
    break
else:
    sys.exit("no UDP port free on every client address")
for s in held: s.close()
EOF
)
[ -n "${client_port:-}" ] || { echo "soak.sh: could not find free loopback ports" >&2; exit 1; }

# One run directory per process: links to the data root's entries and its
# session directory "session" with its networkconfig.cfg.
make_run_dir() {
  local dir=$work/$1 entry
  mkdir -p "$dir/session"
  for entry in "$data_root"/*; do ln -s "$(realpath "$entry")" "$dir/$(basename "$entry")"; done
  printf '%s\r\n' "${@:2}" >"$dir/session/networkconfig.cfg"
}
make_run_dir srv "lo maxplayers $players" "lo ploss 50" "lo public 0" "lo autokick 0" "lo svport $server_port" "lo clport $client_port"
for i in $(seq 1 $((players + 1))); do
  make_run_dir "$(printf 'bot%02d' "$i")" "lo ploss 50" "lo clport $client_port"
done

# Starts the server binary in a run directory; its pid is the server's own.
start() {
  local name=$1
  shift
  (cd "$work/$name" && exec "$@" >"$work/$name/out.txt" 2>&1) &
  pid[$name]=$!
}
start_client() {
  local name
  name=$(printf 'bot%02d' "$1")
  start "$name" "$binary" IP$server_address Port$server_port Player"$(printf 'Bot%02d' "$1")" SessionDirsession Bind"$(client_address "$1")" "${playback[@]}"
}
alive() { kill -0 "$1" 2>/dev/null; }
server_log=$work/srv/session/Multiplayer.log
joined() {
  local n
  n=$(grep -c "created locally" "$server_log" 2>/dev/null) || true
  echo "${n:-0}"
}
sample() {  # elapsed seconds, server RSS kB, server CPU ticks, clients' CPU ticks
  local rss cpu clients=0 name
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/${pid[srv]}/status")
  cpu=$(awk '{ print $14 + $15 }' "/proc/${pid[srv]}/stat")
  for name in "${!pid[@]}"; do
    [ "$name" = srv ] && continue
    [ -r "/proc/${pid[$name]}/stat" ] && clients=$((clients + $(awk '{ print $14 + $15 }' "/proc/${pid[$name]}/stat")))
  done
  echo "$1 $rss $cpu $clients $(cut -d' ' -f1-3 /proc/loadavg)" >>"$work/samples.txt"
}
fail() { echo "soak.sh: $*" >&2; exit 1; }

cat /proc/loadavg >"$work/load_start.txt"
start srv env VAQ2_TICK_LAG_LOG="$work/lag.txt" "$binary" Level101 Bind$server_address Port$server_port SessionDirsession
# The server is up when its log says so (bounded).
for _ in $(seq 1 200); do
  grep -q "Consoled created\|Deleted loading screen" "$server_log" 2>/dev/null && break
  alive "${pid[srv]}" || fail "the server ended at start-up (see $work/srv)"
  sleep 0.1
done
grep -q "Deleted loading screen" "$server_log" 2>/dev/null || fail "the server did not finish loading within 20 s"

echo "server on $server_address:$server_port, clients' port $client_port, $players clients joining..."
for i in $(seq 1 "$players"); do
  start_client "$i"
  sleep 0.2
done
for _ in $(seq 1 900); do
  [ "$(joined)" -ge "$players" ] && break
  alive "${pid[srv]}" || fail "the server ended while the clients joined"
  sleep 0.1
done
[ "$(joined)" -ge "$players" ] || fail "only $(joined) of $players clients joined within 90 s (see $work)"
wc -l <"$work/lag.txt" >"$work/lag_start.txt" 2>/dev/null || echo 0 >"$work/lag_start.txt"
echo "all $players joined; measuring for $seconds s"

# The control: lateness of a bare 30 Hz sleeper over the measured time.
python3 - "$work/control.txt" "$seconds" <<'CONTROL' &
import sys, time
path, seconds = sys.argv[1], int(sys.argv[2])
period = 1.0 / 30
start = time.monotonic()
late = []
for tick in range(1, int(seconds * 30) + 1):
    deadline = start + tick * period
    while (now := time.monotonic()) < deadline: time.sleep(deadline - now)
    late.append(int((time.monotonic() - deadline) * 1e6))
with open(path, "w") as f: f.write("\n".join(map(str, late)) + "\n")
CONTROL
pid[control]=$!
start_time=$(date +%s)
sample 0
next=10
while :; do
  now=$(($(date +%s) - start_time))
  [ "$now" -ge "$seconds" ] && break
  alive "${pid[srv]}" || fail "the server ended during the run (see $work)"
  if [ "$now" -ge "$next" ]; then
    sample "$now"
    next=$((next + 10))
  fi
  sleep 0.5
done
sample "$(($(date +%s) - start_time))"
wc -l <"$work/lag.txt" >"$work/lag_end.txt"
for _ in $(seq 1 300); do alive "${pid[control]}" || break; sleep 0.1; done
kill -KILL "${pid[control]}" 2>/dev/null || true
wait "${pid[control]}" 2>/dev/null || true
unset "pid[control]"

# The 33rd client must be refused and stop by itself.
full=$((players + 1))
fullname=$(printf 'bot%02d' "$full")  # as start_client names it
start_client "$full"
for _ in $(seq 1 600); do
  alive "${pid[$fullname]}" || break
  sleep 0.1
done
if alive "${pid[$fullname]}"; then
  echo "the 33rd client did not stop within 60 s" >"$work/full_status.txt"
  kill -TERM "${pid[$fullname]}" 2>/dev/null || true
else
  wait "${pid[$fullname]}" && echo "exit 0" >"$work/full_status.txt" || echo "exit $?" >"$work/full_status.txt"
fi
unset "pid[$fullname]"
sample "$(($(date +%s) - start_time))"
wc -l <"$server_log" >"$work/server_log_end.txt"
wc -l <"$work/srv/session/MultiMonitor.log" >"$work/server_monitor_end.txt"
cat /proc/loadavg >"$work/load_end.txt"

# SIGTERM to all: the clients first, so that they leave a running server.
for name in $(printf '%s\n' "${!pid[@]}" | sort); do
  [ "$name" = srv ] && continue
  kill -TERM "${pid[$name]}" 2>/dev/null || true
  [ "$leave_gap" = 0 ] || sleep "$leave_gap"
done
sleep 1
kill -TERM "${pid[srv]}" 2>/dev/null || true
deadline=$(($(date +%s) + 40))
: >"$work/exits.txt"
for name in $(printf '%s\n' "${!pid[@]}" | sort); do
  while alive "${pid[$name]}" && [ "$(date +%s)" -lt "$deadline" ]; do sleep 0.1; done
  if alive "${pid[$name]}"; then
    echo "$name running" >>"$work/exits.txt"
    kill -KILL "${pid[$name]}" 2>/dev/null || true
  else
    status=0
    wait "${pid[$name]}" || status=$?
    echo "$name $status" >>"$work/exits.txt"
  fi
  unset "pid[$name]"
done

result=0
python3 - "$work" "$players" "$seconds" <<'EOF' || result=$?
import glob, os, re, statistics, sys
work, players, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def read(path):
    try:
        with open(path, errors="replace") as f: return f.read()
    except OSError: return ""
def lines(path, limit=None):
    text = read(path).splitlines()
    return text if limit is None else text[:limit]
failures = []

load_start, load_end = read(f"{work}/load_start.txt").split()[:3], read(f"{work}/load_end.txt").split()[:3]
print(f"machine: {os.cpu_count()} cores, load average at start {' '.join(load_start)}, at end {' '.join(load_end)}")

# Who joined and who left before the stop.
srv_log = f"{work}/srv/session/Multiplayer.log"
srv_mon = f"{work}/srv/session/MultiMonitor.log"
log_end = int(read(f"{work}/server_log_end.txt") or 0)
mon_end = int(read(f"{work}/server_monitor_end.txt") or 0)
before = lines(srv_log, log_end)
created = sum("created locally" in l for l in before)
removed = [l for l in before if "Client_Deletehandler: Removing" in l]
reasons = {}
for l in lines(srv_mon, mon_end):
    m = re.match(r"(mp/(kicked|left|lost|shutdown|idling|goneunknown))\b", l)
    if m: reasons[m.group(1)] = reasons.get(m.group(1), 0) + 1
connected = created - len(removed)
print(f"players: {created} joined, {connected} still connected at the stop, {len(removed)} dropped"
      + (f" ({', '.join(f'{k} {v}' for k, v in sorted(reasons.items()))})" if reasons else ""))
if connected != players or removed: failures.append("players dropped")
# Play: spawns per player (every one after a player's first is a respawn)
# and the server's kill lines by kind (the line with its players taken out).
spawns = {}
kills = {}
for l in before:
    m = re.search(r"Server: Accepting spawn from\[(\d+)\]", l)
    if m: spawns[m.group(1)] = spawns.get(m.group(1), 0) + 1
    m = re.search(r"Server: Kill \[-?\d+\]\[[^\]]*\] (.*)$", l)
    if m:
        kind = re.sub(r" ?\[-?\d+\]\[[^\]]*\]", "", m.group(1)).strip() or "(none)"
        kills[kind] = kills.get(kind, 0) + 1
respawns = sum(n - 1 for n in spawns.values())
print(f"spawns: {sum(spawns.values())} by {len(spawns)} players, respawns {respawns}"
      + (f" (most by one player {max(spawns.values()) - 1})" if spawns else ""))
print(f"kills: {sum(kills.values())}" + (": " + ", ".join(f"{k} {v}" for k, v in sorted(kills.items(), key=lambda kv: -kv[1])) if kills else ""))
bad = sum("Connection not good" in l for l in before)
warnings = {}
for l in before:
    m = re.match(r"\[[\d:]+\]   (IDLE|PING|PLOSS|GOUT) : now (-?\d+)", l)
    if m: warnings.setdefault(m.group(1), []).append(int(m.group(2)))
print(f"bad-connection checks failed: {bad}" + "".join(f"; {k} worst {max(v)}" for k, v in warnings.items()))

# Transport and message counters: the server's and the clients' logs.
def traffic(path):
    re_sum = out_sum = err = 0
    drops = {}
    for l in lines(path):
        m = re.search(r"out \[all (\d+)\]\[new \d+\]\[re (\d+)\]\[ack \d+\]\[ext \d+\]\[ok \d+\]\[err (\d+)\]", l)
        if m:
            out_sum += int(m.group(1)); re_sum += int(m.group(2)); err += int(m.group(3))
        m = re.search(r"Dropped messages: (.*)", l)
        if m:
            for k, v in re.findall(r"(\w+) (\d+)", m.group(1)): drops[k] = drops.get(k, 0) + int(v)
    return out_sum, re_sum, err, drops
s_out, s_re, s_err, s_drops = traffic(srv_log)
c_out = c_re = c_err = 0
c_drops = {}
bots = sorted(glob.glob(f"{work}/bot*/session/Multiplayer.log"))
for b in bots[:players]:
    o, r, e, d = traffic(b)
    c_out += o; c_re += r; c_err += e
    for k, v in d.items(): c_drops[k] = c_drops.get(k, 0) + v
def pct(a, b): return 100.0 * a / b if b else 0.0
print(f"server sends: {s_out}, resends {s_re} ({pct(s_re, s_out):.1f} %), send errors {s_err}")
print(f"client sends: {c_out}, resends {c_re} ({pct(c_re, c_out):.1f} %), send errors {c_err}")
print("messages dropped, server: " + (", ".join(f"{k} {v}" for k, v in s_drops.items() if v) or "none")
      + "; clients: " + (", ".join(f"{k} {v}" for k, v in c_drops.items() if v) or "none"))
# Packet loss and ping as the server's last player list gave them.
last_list = []
for l in before:
    if "--Players" in l: last_list = []
    m = re.match(r"\[[\d:]+\]    \[(-?\d+)\]\[([\d.]+)\]\[\d+\]m \[(-?\d+)\]msIdle gout\[(\d+)\] gin\[(\d+)\] b\[(\d+)\]", l)
    if m: last_list.append(tuple(float(x) for x in m.groups()))
if last_list:
    col = lambda i: [r[i] for r in last_list]
    print(f"last player list ({len(last_list)}): ping ms min/median/max {min(col(0)):.0f}/{statistics.median(col(0)):.0f}/{max(col(0)):.0f}, "
          f"loss % {min(col(1)):.1f}/{statistics.median(col(1)):.1f}/{max(col(1)):.1f}, gout max {max(col(3)):.0f}, "
          f"bandwidth {min(col(5)):.0f}..{max(col(5)):.0f}")
# The server's traffic counters as its last report (at the stop) gave them.
for name in ("RECEIVE", "SEND"):
    block, inside = [], False
    for l in lines(srv_log):
        if f"-----{name}-----" in l: block, inside = [], True
        elif inside:
            m = re.search(r"\[(....)\] count=\s*(\d+)", l)
            r = re.search(r"MESSAGES\s+\[#\d+\] \[ave.size ([\d.]+) \] \[([\d.]+) /sec\]", l)
            if m: block.append(f"{m.group(1)} {m.group(2)}")
            elif r: block.append(f"({r.group(2)}/s, {r.group(1)} bytes average)")
            elif "Period:" in l: inside = False
    if block: print(f"server {name.lower()} counter at the stop: " + ", ".join(block))
other = {}
for pattern in ("Late network", "High input", "Reducing b for", "Capping bandwidth", "TrafficControl", "Server reducing bandwidth",
                "No client found", "Unannounced", "Server_PopFreeNID failed", "Time synch changed",
                "No server response", "LOSTCONNECTION"):
    n = sum(pattern in l for l in before)
    c = sum(sum(pattern in l for l in lines(b)) for b in bots[:players])
    if n or c: other[pattern] = (n, c)
if other: print("log lines (server/clients): " + "; ".join(f'"{k}" {n}/{c}' for k, (n, c) in other.items()))

# Memory and processor time.
samples = [l.split() for l in lines(f"{work}/samples.txt")]
rss = [(int(s[0]), int(s[1])) for s in samples]
hz = os.sysconf("SC_CLK_TCK")
if rss:
    peak = max(r for _, r in rss)
    print(f"server RSS kB every 10 s ({len(rss)} samples): first {rss[0][1]}, peak {peak}, last {rss[-1][1]}")
    step = 1 if len(rss) <= 60 else 6
    print(f"  series{' (every minute)' if step > 1 else ''}: " + " ".join(str(r) for _, r in rss[::step]))
    base = next((r for t, r in rss if t >= 60), None)
    if base and rss[-1][0] >= 90:
        growth = pct(rss[-1][1] - base, base)
        print(f"  growth after the first minute: {growth:+.2f} % (from {base} kB)")
        if growth >= 5.0: failures.append("RSS grew 5 % or more after the first minute")
    t0, t1 = int(samples[0][0]), int(samples[-2][0]) if len(samples) > 1 else 1
    srv_cpu = (int(samples[-2][2]) - int(samples[0][2])) / hz
    cl_cpu = (int(samples[-2][3]) - int(samples[0][3])) / hz
    span = max(t1 - t0, 1)
    print(f"processor time over {span} s: server {srv_cpu:.1f} s ({100 * srv_cpu / span:.1f} % of a core), "
          f"{players} clients {cl_cpu:.1f} s ({100 * cl_cpu / span / players:.2f} % of a core each)")
    print("  load average during the run: " + " ".join(s[4] for s in samples[::max(1, len(samples) // 10)]))

# Tick lateness over the measured time.
lag_lines = lines(f"{work}/lag.txt")
a, b = int(read(f"{work}/lag_start.txt") or 0), int(read(f"{work}/lag_end.txt") or len(lag_lines))
lag = sorted(int(l.split()[1]) for l in lag_lines[a:b] if len(l.split()) == 2)
def report(name, lag):
    def q(p): return lag[min(len(lag) - 1, max(0, int(p * len(lag) + 0.999999) - 1))]
    over = lambda us: sum(x > us for x in lag)
    print(f"{name} us over {len(lag)} ticks ({len(lag) / max(seconds, 1):.1f}/s): p50 {q(0.5)}, p90 {q(0.9)}, p99 {q(0.99)}, "
          f"max {lag[-1]}; over 4 ms {over(4000)}, over 20 ms {over(20000)}")
    return q(0.99)
control = sorted(int(l) for l in lines(f"{work}/control.txt") if l.strip())
if lag:
    p99 = report("tick lateness", lag)
    control_p99 = report("  control sleeper lateness", control) if control else 0
    if p99 >= 4000:
        failures.append("p99 tick lateness 4 ms or more"
                        + (" (so is the control's: the machine is busy)" if control_p99 >= 4000 else ""))
else:
    failures.append("no tick lateness recorded")

# The 33rd client.
full_log = read(f"{work}/bot{players + 1:02d}/session/Multiplayer.log")
full_status = read(f"{work}/full_status.txt").strip()
full_line = f"Server full:(0+{players}/{players})"
print(f"client {players + 1} (one too many): {'logged' if full_line in full_log else 'did NOT log'} \"{full_line}\", {full_status}")
if full_line not in full_log or full_status != "exit 0": failures.append(f"client {players + 1} was not refused as full")

# The stop.
exits = [l.split() for l in lines(f"{work}/exits.txt")]
not_zero = [e for e in exits if e[1] != "0"]
no_answer = sum("did not respond to client destroy" in read(b) for b in bots[:players])
print(f"stop: {len(exits)} processes, {len(exits) - len(not_zero)} ended with status 0"
      + (f"; others: {' '.join(f'{n}={s}' for n, s in not_zero)}" if not_zero else "")
      + f"; clients whose leave went unanswered (they quit after 5 s): {no_answer}")
if not_zero: failures.append("a process did not end with status 0 after SIGTERM")
noisy = [p for p in sorted(glob.glob(f"{work}/*/out.txt")) if re.search(r"(?i)error|fatal|assert|sanitizer", read(p))]
warned = [p for p in sorted(glob.glob(f"{work}/*/warninglog.txt")) if read(p).strip()]
if noisy: print("errors on standard output: " + " ".join(os.path.basename(os.path.dirname(p)) for p in noisy)); failures.append("errors printed")
if warned: print("warning logs: " + " ".join(os.path.basename(os.path.dirname(p)) for p in warned))

print(("FAIL: " + "; ".join(failures)) if failures else "PASS: nobody dropped, RSS growth < 5 %, p99 lateness < 4 ms, one too many refused, clean stop")
sys.exit(1 if failures else 0)
EOF
[ "$result" = 0 ] && keep_work=0
exit "$result"
