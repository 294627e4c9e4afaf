#!/usr/bin/env bash
# How fast qel takes in standard input for a view, beside `cat > file` on the same
# input in the same run: 1 GiB of text lines (QEL_BENCH_MIB=... for another size) read
# from a file through a pipe, into TMPDIR. qel runs in a tmux pane of 80 x 25 with
# Alt-L Alt-M typed ahead, so that it quits as soon as its view opens; its time is
# from the start of the pipeline to its exit, and its peak resident size is GNU time's.
# Each is the best of three runs.
#
#   bench/stdin_copy.sh              builds into build/ (BUILD_DIR=... for another)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-build}
mib=${QEL_BENCH_MIB:-1024}
command -v tmux >/dev/null || { echo "stdin_copy: needs tmux" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "stdin_copy: needs GNU time (Debian's time)" >&2; exit 1; }
"$root/scripts/build.sh" "$build" >/dev/null
qel="$root/$build/qel"

work=$(mktemp -d "${TMPDIR:-/tmp}/qel-stdin-bench.XXXXXX")
socket="$work/tmux"
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
export TMPDIR="$work"

{ seq 1 1000000000 || true; } | head -c "$((mib * 1024 * 1024))" > "$work/input"
size=$(stat -c %s "$work/input")

now() { date +%s.%N; }
best() { sort -n | head -1; }

cat_times=()
for _ in 1 2 3; do
  start=$(now)
  cat "$work/input" | cat > "$work/copy"
  end=$(now)
  cat_times+=("$(echo "$end - $start" | bc -l)")
  rm -f "$work/copy"
done
cat_best=$(printf '%s\n' "${cat_times[@]}" | best)

qel_times=()
rss=()
for run in 1 2 3; do
  rm -f "$work/times" "$work/rss"
  tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "cd '$work'; export TMPDIR='$work'; s=\$(date +%s.%N); cat input | /usr/bin/time -f %M -o rss '$qel' -; e=\$(date +%s.%N); echo \"\$s \$e\" > times"
  tmux -S "$socket" send-keys -t 0 M-l M-m
  for _ in $(seq 1 600); do [ -s "$work/times" ] && break; sleep 0.1; done
  [ -s "$work/times" ] || { echo "stdin_copy: qel did not finish run $run" >&2; exit 1; }
  read -r start end < "$work/times"
  qel_times+=("$(echo "$end - $start" | bc -l)")
  rss+=("$(cat "$work/rss")")
  tmux -S "$socket" kill-server 2>/dev/null || true
done
qel_best=$(printf '%s\n' "${qel_times[@]}" | best)
rss_peak=$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)

rate() { echo "scale=0; $size / $1 / 1048576" | bc -l; }
printf 'input: %d bytes through a pipe, best of 3\n' "$size"
printf '%-28s %8.3f s  %6d MiB/s\n' "cat > file" "$cat_best" "$(rate "$cat_best")"
printf '%-28s %8.3f s  %6d MiB/s  peak RSS %d kB\n' "qel - (copy, view, quit)" "$qel_best" "$(rate "$qel_best")" "$rss_peak"
printf 'qel / cat speed: %.2f (at least 0.50 wanted)\n' "$(echo "$cat_best / $qel_best" | bc -l)"
