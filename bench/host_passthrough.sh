#!/usr/bin/env bash
# How much qel-host slows a script down: 100 MB of ordinary text and 100 MB of colour
# escapes written by cat to its terminal, under qel-host, under `script -qfc` (a
# pass-through pseudo-terminal that keeps no model) and in a detached tmux pane, all of
# 80 x 25, in the same run; the outer terminal is /dev/null for the first two, and tmux
# draws to no client. Then the host's read-back latency at 80 x 25. Goals: qel-host
# within 2 x script and no slower than tmux; a read-back under 10 ms.
#
#   bench/host_passthrough.sh          builds into build/ (BUILD_DIR=... for another)
#   RUNS=3 bench/host_passthrough.sh   the best of three runs of each (default 1)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-build}
runs=${RUNS:-1}
command -v tmux >/dev/null || { echo "host_passthrough: needs tmux (scripts/ensure-tools.sh installs it)" >&2; exit 1; }
command -v script >/dev/null || { echo "host_passthrough: needs script (util-linux)" >&2; exit 1; }
"$root/scripts/build.sh" "$build" >/dev/null
host="$root/$build/qel-host"
latency="$root/$build/bench/host_readback_latency"

work=$(mktemp -d)
socket="$work/tmux"
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
size=100000000
# yes ends by SIGPIPE once head has had enough.
{ yes 'an ordinary line of text, the kind a build or a log writes, seventy-odd chars' || true; } |
  head -c $size >"$work/plain"
{ yes $'\e[31mred \e[1;42mbold on green\e[0m \e[38;5;208m256\e[0m \e[38;2;10;200;30mrgb\e[0m plain words' || true; } |
  head -c $size >"$work/colour"

seconds() { # command...: wall seconds of one run
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
best() { # command...: the least of $runs runs
  local least="" t
  for _ in $(seq "$runs"); do
    t=$(seconds "$@")
    if [ -z "$least" ] || [ "$(echo "$t < $least" | bc)" = 1 ]; then least=$t; fi
  done
  printf '%.2f' "$least"
}
under_host() { COLUMNS=80 LINES=25 "$host" cat "$1" </dev/null >/dev/null; }
under_script() { script -qfc "stty cols 80 rows 25; cat $1" /dev/null </dev/null >/dev/null; }
under_tmux() {
  tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 "cat $1; tmux -S $socket wait-for -S done"
  tmux -S "$socket" wait-for done
  tmux -S "$socket" kill-server 2>/dev/null || true
}

printf '%-8s %10s %10s %10s %14s %14s\n' "100 MB" qel-host script tmux "host/script" "host/tmux"
for kind in plain colour; do
  h=$(best under_host "$work/$kind")
  s=$(best under_script "$work/$kind")
  t=$(best under_tmux "$work/$kind")
  printf '%-8s %9ss %9ss %9ss %14.2f %14.2f\n' "$kind" "$h" "$s" "$t" "$(echo "$h / $s" | bc -l)" "$(echo "$h / $t" | bc -l)"
done

"$host" "$latency" "$work/latency" </dev/null >/dev/null || true
if read -r median p95 worst <"$work/latency" 2>/dev/null && [ -n "${worst:-}" ]; then
  printf 'read-back at 80 x 25, 200 requests: median %s ms, 95th percentile %s ms, worst %s ms\n' "$median" "$p95" "$worst"
else
  echo "read-back: $(cat "$work/latency" 2>/dev/null || echo 'no figures')"
fi
