#!/usr/bin/env bash
# How much qel-host slows a script down: 100 MB of ordinary text and 100 MB of colour
# escapes written by cat to its terminal, under qel-host, under `script -qfc` (a
# pass-through pseudo-terminal that keeps no model) and in a detached tmux pane, all of
# 80 x 25, in the same run; the outer terminal is /dev/null for the first two, and tmux
# draws to no client. Then the processor time and peak resident sizes of qel-host (and
# of its model's process) beside script's over both, typing latency beside script's
# (bench/host_typing_latency.cpp), and the host's read-back latency at 80 x 25. Goals:
# qel-host no slower than script, in no more processor time, each of its processes at
# most 4 MB at its peak, typing as quick as script's; a read-back under 1 ms.
#
#   bench/host_passthrough.sh          builds into build/ (BUILD_DIR=... for another)
#   RUNS=3 bench/host_passthrough.sh   the best of three runs of each (default 1), and
#                                      the median of three rounds of processor time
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

# Processor time and peak resident sizes over the same 200 MB (both kinds), as the
# command sees them when cat is done: of the process it runs under (qel-host, or
# script) and that process's other children (qel-host's model), each its user and
# system time (cat's own is left out: it is the same work on both sides) and its peak
# (VmHWM). The median of $runs rounds, qel-host and script in turn in each.
cat >"$work/measure.sh" <<'MEASURE'
cat "$1"
parent=$PPID
tick=$(getconf CLK_TCK)
report() { # name pid
  printf '%s %s %s\n' "$1" "$(awk '/^VmHWM/ {print $2}' /proc/$2/status)" \
    "$(awk -v tick="$tick" '{print ($14 + $15) / tick}' /proc/$2/stat)"
}
{
  report parent "$parent"
  for child in $(cat /proc/$parent/task/*/children); do
    [ "$child" = "$$" ] || report "$(cat /proc/$child/comm)" "$child"
  done
} >>"$2"
MEASURE
for _ in $(seq "$runs"); do
  for kind in plain colour; do
    COLUMNS=80 LINES=25 "$host" sh "$work/measure.sh" "$work/$kind" "$work/host-$kind" </dev/null >/dev/null
    script -qfc "stty cols 80 rows 25; sh $work/measure.sh $work/$kind $work/script-$kind" /dev/null \
      </dev/null >/dev/null
  done
done
# The median over the rounds of a column (2: peak, 3: seconds) of the lines of a name.
median_of() { # file column name
  awk -v column="$2" -v name="$3" '$1 == name {print $column}' "$1" | sort -n |
    awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}
for kind in plain colour; do
  host_s=$(median_of "$work/host-$kind" 3 parent)
  model_s=$(median_of "$work/host-$kind" 3 qel-host-model)
  script_s=$(median_of "$work/script-$kind" 3 parent)
  printf '%-8s processor seconds: qel-host %s + its model %s = %.2f, script %s (%.2f x)\n' "$kind" "$host_s" \
    "$model_s" "$(echo "$host_s + $model_s" | bc -l)" "$script_s" "$(echo "($host_s + $model_s) / $script_s" | bc -l)"
done
cat "$work"/host-* >"$work/host-all"
cat "$work"/script-* >"$work/script-all"
most() { awk -v name="$2" '$1 == name && $2 > m {m = $2} END {print m + 0}' "$1"; }
printf 'peak resident kB: qel-host %s, its model %s; script %s\n' "$(most "$work/host-all" parent)" \
  "$(most "$work/host-all" qel-host-model)" "$(most "$work/script-all" parent)"

"$root/$build/bench/host_typing_latency" "$host"
# script against itself: how far the ratio above can stray from 1.00 by chance.
"$root/$build/bench/host_typing_latency" script

"$host" "$latency" "$work/latency" </dev/null >/dev/null || true
if read -r median p95 worst <"$work/latency" 2>/dev/null && [ -n "${worst:-}" ]; then
  printf 'read-back at 80 x 25, 200 requests: median %s ms, 95th percentile %s ms, worst %s ms\n' "$median" "$p95" "$worst"
else
  echo "read-back: $(cat "$work/latency" 2>/dev/null || echo 'no figures')"
fi
