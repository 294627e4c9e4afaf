#!/usr/bin/env bash
# Find and Scan on five shapes of file, each beside `grep -c -F` (Scan) and
# `grep -c -F -i` (Find) on the same file in the same run:
#
#   log     ordinary log lines of about 88 bytes, LF ends
#   crlf    the same with CR LF ends
#   tabbed  lines of 30 to 60 bytes, one word in ten a tab
#   long    lines of 1,800 to 2,200 bytes (cut at 253 when shown)
#   lf      LF alone: one empty line a byte
#
# For each, the text on the file's last line (and nowhere else) and a text that is
# absent: qel-sim's whole-process time as MB/s and its peak resident size, grep's
# MB/s, the ratio, the processor seconds each spent (qel-sim reads ahead on threads of
# its own, so its processor time is more than its wall time), and the bytes the search
# read through the file reader (counted by search_shapes_tool over the viewer's own
# search command), with "over" where they are more than the file and 1 MiB. Every
# qel-sim run is checked to end on the file's last page, with the last line on the
# screen; every counted run to end on the last line (present) or on no match (absent).
#
#   bench/search_shapes.sh                  1 GiB files in $QEL_BENCH_DIR (default /tmp)
#   QEL_BENCH_BYTES=100000000 bench/search_shapes.sh    smaller files
#   QEL_BENCH_SHAPES="log lf" QEL_BENCH_RUNS=5 ...       some shapes, median of 5
#   BUILD_DIR=build-x                       another build tree (default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-build}
size=${QEL_BENCH_BYTES:-1073741824}
dir=${QEL_BENCH_DIR:-/tmp}/qel-shapes
shapes=${QEL_BENCH_SHAPES:-log crlf tabbed long lf}
runs=${QEL_BENCH_RUNS:-3}

cmake -S "$root" -B "$root/$build" >/dev/null
cmake --build "$root/$build" -j "${QEL_JOBS:-8}" --target qel-sim search_shapes_tool >/dev/null
sim="$root/$build/qel-sim"
tool="$root/$build/bench/search_shapes_tool"
[ -x "$tool" ] || { echo "search_shapes: $tool was not built (Google Benchmark missing?)" >&2; exit 1; }
mkdir -p "$dir"

present="checksum mismatch in journal"
absent="checksum mismatch in archive"
last_text="2024-03-31 23:59:59.999 ERROR [main-00] checksum mismatch in journal, giving up"

# The median of $runs runs of a command that exits with at most $1 (grep -c exits 1
# on no match), the largest peak resident size among them and the median processor
# time, every thread's, user and system: "seconds max_rss_kib cpu_seconds". On a machine
# that other work shares, the median says more than the fastest run.
median_of() {
  local most=$1 times="" cpus="" rss=0 line s r
  shift
  for _ in $(seq 1 "$runs"); do
    line=$("$tool" run -- "$@")
    s=$(awk '{print $2}' <<<"$line")
    r=$(awk '{print $4}' <<<"$line")
    [ "$(awk '{print $6}' <<<"$line")" -le "$most" ] || { echo "search_shapes: failed: $*" >&2; exit 1; }
    times="$times $s"
    cpus="$cpus $(awk '{print $8}' <<<"$line")"
    [ "$r" -gt "$rss" ] && rss=$r
  done
  local median='{v[NR]=$1} END{print v[int((NR+1)/2)]}'
  echo "$(tr ' ' '\n' <<<"$times" | grep . | sort -g | awk "$median") $rss" \
    "$(tr ' ' '\n' <<<"$cpus" | grep . | sort -g | awk "$median")"
}

mbs() { awk -v b="$size" -v s="$1" 'BEGIN{printf "%.0f", b / s / 1e6}'; }

printf '%-7s %-5s %-8s %10s %10s %6s %8s %8s %9s %14s %10s\n' shape cmd text qel_MB/s grep_MB/s ratio qel_cpu grep_cpu \
  rss_KiB bytes_read "read/file"
for shape in $shapes; do
  file="$dir/$shape-$size.txt"
  if [ ! -f "$file" ] || [ "$(stat -c %s "$file")" != "$size" ]; then
    echo "making $file" >&2
    "$tool" make "$shape" "$size" "$file.partial"
    mv "$file.partial" "$file"
  fi
  cat "$file" >/dev/null  # page cache warm
  for cmd in scan find; do
    key=s
    grep_flags=(-c -F)
    if [ "$cmd" = find ]; then key=f; grep_flags=(-c -F -i); fi
    for which in last absent; do
      text=$present; want=1; ended=last-line
      if [ "$which" = absent ]; then text=$absent; want=0; ended=no-match; fi
      # The run as qel-sim makes it, then its dump checked: the last page, the file's
      # last line on it.
      dump="$dir/$shape-$cmd-$which.dump"
      "$sim" "$file" --keys "$key '$text' Enter" --dump "$dump" >/dev/null
      grep -qF "$last_text" "$dump" || { echo "search_shapes: $shape $cmd $which: not on the last page" >&2; exit 1; }
      read -r qs rss qc < <(median_of 0 "$sim" "$file" --keys "$key '$text' Enter" --dump /dev/null)
      count=$(LC_ALL=C grep "${grep_flags[@]}" -- "$text" "$file" || true)
      [ "$count" = "$want" ] || { echo "search_shapes: grep counted $count in $file" >&2; exit 1; }
      read -r gs _ gc < <(median_of 1 env LC_ALL=C grep "${grep_flags[@]}" -- "$text" "$file")
      counted=$("$tool" reads "$cmd" "$text" "$file")
      grep -q "ended $ended" <<<"$counted" || { echo "search_shapes: $shape $cmd $which: $counted" >&2; exit 1; }
      bytes=$(awk '{print $2}' <<<"$counted")
      q=$(mbs "$qs"); g=$(mbs "$gs")
      printf '%-7s %-5s %-8s %10s %10s %6s %8s %8s %9s %14s %10s\n' "$shape" "$cmd" "$which" "$q" "$g" \
        "$(awk -v q="$q" -v g="$g" 'BEGIN{printf "%.2f", q / g}')" "$qc" "$gc" "$rss" "$bytes" \
        "$(awk -v b="$bytes" -v s="$size" 'BEGIN{printf "%.3f%s", b / s, (b > s + 1048576) ? " over" : ""}')"
    done
  done
done
