#!/usr/bin/env bash
# Find and Scan on nine shapes of file, each beside `grep -c -F` and `rg -c -F` (Scan)
# and the same with -i (Find) on the same file in the same run:
#
#   log     ordinary log lines of about 88 bytes, LF ends
#   crlf    the same with CR LF ends
#   tabbed  lines of 30 to 60 bytes, one word in ten a tab
#   long    lines of 1,800 to 2,200 bytes (cut at 253 when shown)
#   lf      LF alone: one empty line a byte
#   mixed   lines of 0 to 3,000 bytes, each with its own density of tabs
#   binary  random bytes with no line end
#   sparse  a hole: zero bytes the file system never stored, no line end
#   huge    one line of words and tabs the whole file long
#   (the last four end in one LF and the last line)
#
# For each, the text on the file's last line (and nowhere else) and a text that is
# absent: qel-sim's whole-process time as MB/s and its peak resident size, grep's and
# rg's MB/s, QEL's speed over each, the processor seconds per GiB each spent (qel-sim
# reads ahead on threads of its own, so its processor time is more than its wall time;
# rg's columns show - where it is not installed), and the bytes the search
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
shapes=${QEL_BENCH_SHAPES:-log crlf tabbed long lf mixed binary sparse huge}
runs=${QEL_BENCH_RUNS:-3}

cmake -S "$root" -B "$root/$build" >/dev/null
cmake --build "$root/$build" -j "${QEL_JOBS:-4}" --target qel-sim search_shapes_tool >/dev/null
sim="$root/$build/qel-sim"
tool="$root/$build/bench/search_shapes_tool"
[ -x "$tool" ] || { echo "search_shapes: $tool was not built (Google Benchmark missing?)" >&2; exit 1; }
mkdir -p "$dir"

present="checksum mismatch in journal"
absent="checksum mismatch in archive"
last_text="2024-03-31 23:59:59.999 ERROR [main-00] checksum mismatch in journal, giving up"

# Each round runs qel-sim, grep and rg (where installed) once each, in an order that
# turns round by one place a round, so that none of them always runs first; each
# command's figures are then the median over the rounds of its wall time and of its
# processor time (every thread's, user and system), and the largest peak resident size
# among them. On a machine that other work shares, the median of rotated rounds says
# more than the fastest run, and processor time more than wall time.
# rounds NAMES... -- then each command as "MOST ARGS..." in the arrays cmd_<name>;
# sets wall_<name>, cpu_<name>, rss_<name>.
rounds() {
  local names=("$@") n=${#names[@]} k j name line most
  local median='{v[NR]=$1} END{print v[int((NR+1)/2)]}'
  declare -A walls cpus
  for name in "${names[@]}"; do walls[$name]=""; cpus[$name]=""; eval "rss_$name=0"; done
  for k in $(seq 0 $((runs - 1))); do
    for j in $(seq 0 $((n - 1))); do
      name=${names[$(((j + k) % n))]}
      eval "most=\${cmd_$name[0]}; set -- \"\${cmd_$name[@]:1}\""
      line=$("$tool" run -- "$@")
      [ "$(awk '{print $6}' <<<"$line")" -le "$most" ] || { echo "search_shapes: failed: $*" >&2; exit 1; }
      walls[$name]="${walls[$name]} $(awk '{print $2}' <<<"$line")"
      cpus[$name]="${cpus[$name]} $(awk '{print $8}' <<<"$line")"
      local r; r=$(awk '{print $4}' <<<"$line")
      eval "[ $r -gt \$rss_$name ] && rss_$name=$r || true"
    done
  done
  for name in "${names[@]}"; do
    eval "wall_$name=$(tr ' ' '\n' <<<"${walls[$name]}" | grep . | sort -g | awk "$median")"
    eval "cpu_$name=$(tr ' ' '\n' <<<"${cpus[$name]}" | grep . | sort -g | awk "$median")"
  done
}

mbs() { awk -v b="$size" -v s="$1" 'BEGIN{printf "%.0f", b / s / 1e6}'; }

have_rg=0
if command -v rg >/dev/null; then
  have_rg=1
else
  echo "search_shapes: rg is not installed (Debian's ripgrep; scripts/ensure-tools.sh installs it): its columns show -" >&2
fi
# Processor seconds per GiB searched.
per_gib() { awk -v c="$1" -v b="$size" 'BEGIN{printf "%.3f", c * 1073741824 / b}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", (b > 0 ? a / b : 0)}'; }

printf '%-7s %-5s %-7s %8s %8s %8s %6s %6s %8s %8s %8s %9s %14s %10s\n' shape cmd text qel_MB/s grep_MB/s rg_MB/s \
  /grep /rg qel_cpu grep_cpu rg_cpu rss_KiB bytes_read "read/file"
echo "(MB/s: medians of $runs rotated rounds; /grep and /rg: QEL's speed over theirs; *_cpu: processor seconds per GiB)"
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
    rg_flags=(-c -F)
    if [ "$cmd" = find ]; then key=f; grep_flags=(-c -F -i); rg_flags=(-c -F -i); fi
    for which in last absent; do
      text=$present; want=1; ended=last-line
      if [ "$which" = absent ]; then text=$absent; want=0; ended=no-match; fi
      # The run as qel-sim makes it, then its dump checked: the last page, the file's
      # last line on it.
      dump="$dir/$shape-$cmd-$which.dump"
      "$sim" "$file" --keys "$key '$text' Enter" --dump "$dump" >/dev/null
      grep -qF "$last_text" "$dump" || { echo "search_shapes: $shape $cmd $which: not on the last page" >&2; exit 1; }
      count=$(LC_ALL=C grep "${grep_flags[@]}" -- "$text" "$file" || true)
      [ "$count" = "$want" ] || { echo "search_shapes: grep counted $count in $file" >&2; exit 1; }
      cmd_qel=(0 "$sim" "$file" --keys "$key '$text' Enter" --dump /dev/null)
      cmd_grep=(1 env LC_ALL=C grep "${grep_flags[@]}" -- "$text" "$file")
      names=(qel grep)
      if [ "$have_rg" = 1 ]; then
        # rg prints no count for a file it finds nothing in.
        count=$(rg "${rg_flags[@]}" -- "$text" "$file" || true)
        [ "${count:-0}" = "$want" ] || { echo "search_shapes: rg counted $count in $file" >&2; exit 1; }
        cmd_rg=(1 rg "${rg_flags[@]}" -- "$text" "$file")
        names+=(rg)
      fi
      rounds "${names[@]}"
      counted=$("$tool" reads "$cmd" "$text" "$file")
      grep -q "ended $ended" <<<"$counted" || { echo "search_shapes: $shape $cmd $which: $counted" >&2; exit 1; }
      bytes=$(awk '{print $2}' <<<"$counted")
      q=$(mbs "$wall_qel"); g=$(mbs "$wall_grep"); r=- qr=- rc=-
      if [ "$have_rg" = 1 ]; then r=$(mbs "$wall_rg"); qr=$(ratio "$q" "$r"); rc=$(per_gib "$cpu_rg"); fi
      printf '%-7s %-5s %-7s %8s %8s %8s %6s %6s %8s %8s %8s %9s %14s %10s\n' "$shape" "$cmd" "$which" "$q" "$g" "$r" \
        "$(ratio "$q" "$g")" "$qr" "$(per_gib "$cpu_qel")" "$(per_gib "$cpu_grep")" "$rc" "$rss_qel" "$bytes" \
        "$(awk -v b="$bytes" -v s="$size" 'BEGIN{printf "%.3f%s", b / s, (b > s + 1048576) ? " over" : ""}')"
    done
  done
done
