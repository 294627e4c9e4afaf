#!/usr/bin/env bash
# The bytes written to the terminal for one Down, one PgDn, one Right and one End on a
# long file of ordinary lines, and on the same kind of file in UTF-8 (one word in four
# with an accented letter, a dash or a euro sign), drawn as text under QEL_CHARSET=utf-8
# and, for comparison, as PC glyphs under QEL_CHARSET=cp437; by qel and by `less -S` (in
# a UTF-8 locale) on the same file in the same run:
# each key pressed on the program's first screen, in a tmux pane of 80 x 25 whose
# output (what the program wrote to its pty) is recorded with pipe-pane. Also how many
# writes each of qel's keys took, where strace is there to count them.
#
#   bench/terminal_bytes.sh            builds into build/ (BUILD_DIR=... for another)
#   PANE_ROWS=24 bench/terminal_bytes.sh   the same in a pane of 80 x 24, where qel shows
#                                          the page's rows 1 to 24 (the goals stay 80 x 25's)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-build}
rows=${PANE_ROWS:-25}

missing=()
command -v tmux >/dev/null || missing+=(tmux)
command -v less >/dev/null || missing+=(less)
command -v strace >/dev/null || missing+=(strace)
if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null ||
    echo "could not install ${missing[*]}"
fi
command -v tmux >/dev/null || { echo "terminal_bytes: needs tmux" >&2; exit 1; }
command -v less >/dev/null || { echo "terminal_bytes: needs less" >&2; exit 1; }
"$root/scripts/build.sh" "$build" >/dev/null
qel="$root/$build/qel"

work=$(mktemp -d)
socket="$work/tmux"
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

"$root/bench/ordinary_lines.sh" > "$work/long.txt"

# Lines of the same kind with UTF-8 words among them, characters of two and three bytes:
# each line ends after its last whole word (awk counts bytes, and a cut word would be
# no UTF-8), so every line is well-formed UTF-8 text.
awk 'BEGIN {
  srand(1);
  n = split("the of and to in is it that for on was with as by at from this an be are or " \
        "line file page screen text viewer store chunk window memory terminal key row " \
        "caf\303\251 na\303\257ve \303\274ber d\303\251j\303\240 \342\200\224 " \
        "r\303\251sum\303\251 se\303\261or \303\251t\303\251 f\303\274r \342\202\254", w, " ");
  for (line = 1; line <= 20000; line++) {
    len = 20 + int(rand() * 59); s = "";
    for (;;) {
      t = s (s == "" ? "" : " ") w[1 + int(rand() * n)];
      if (length(t) > len) break;
      s = t;
    }
    print s;
  }
}' > "$work/utf8.txt"

# Waits until the file has not grown for a while; prints its size.
settle() {
  local file=$1 before=-1 now
  for _ in $(seq 1 100); do
    sleep 0.15
    now=$(stat -c %s "$file" 2>/dev/null || echo 0)
    if [ "$now" = "$before" ]; then echo "$now"; return; fi
    before=$now
  done
  echo "$now"
}

# measure NAME COMMAND KEY: the bytes the program writes for KEY (a tmux key name)
# pressed on its first screen, in a session of its own.
measure() {
  local name=$1 command=$2 key=$3
  local out="$work/$name.out"
  : > "$out"
  tmux -S "$socket" -u -f /dev/null new-session -d -x 80 -y "$rows" -c "$work" -s "$name" "$command; sleep 600"
  sleep 0.5
  tmux -S "$socket" pipe-pane -O -t "$name" "cat >> '$out'"
  local before after
  before=$(settle "$out")
  tmux -S "$socket" send-keys -t "$name" "$key"
  after=$(settle "$out")
  tmux -S "$socket" kill-session -t "$name"
  echo "$((after - before))"
}

# How many writes to the terminal followed the one key read from it, up to the wait for
# the next key, in a trace of qel made with -y (each descriptor with its path).
writes_after_key() {
  awk '
    /^read\([0-9]+<\/dev\/tty/ { if ($NF + 0 > 0) keys++ }
    /^poll\(/ { if (keys) done = 1 }
    /^write\([0-9]+<\/dev\/tty/ { if (keys && !done) count++ }
    END { print count + 0 }' "$1"
}

# Each view: the file, and the charset qel draws it under. "pc437" is the UTF-8 file with
# every byte its PC glyph, as it was drawn before UTF-8 rows, for comparison.
declare -A view_file=([long]=long [utf8]=utf8 [pc437]=utf8)
declare -A view_charset=([long]=cp437 [utf8]=utf-8 [pc437]=cp437)
declare -A qel_bytes qel_writes less_bytes
for view in long utf8 pc437; do
  file=${view_file[$view]}
  for key in Down PgDn Right End; do
    tmux_key=$key
    [ "$key" = PgDn ] && tmux_key=NPage
    trace="$work/qel-$view-$key.trace"
    run="LC_ALL=C.UTF-8 QEL_CHARSET=${view_charset[$view]}"
    if command -v strace >/dev/null; then
      qel_bytes[$view-$key]=$(measure "qel-$view-$key" "$run strace -y -o '$trace' -e trace=read,write,poll -e signal=none '$qel' $file.txt" "$tmux_key")
      qel_writes[$view-$key]=$(writes_after_key "$trace")
    else
      qel_bytes[$view-$key]=$(measure "qel-$view-$key" "$run '$qel' $file.txt" "$tmux_key")
      qel_writes[$view-$key]=-
    fi
    less_key=$tmux_key
    [ "$key" = End ] && less_key=G
    # less sees the same file whatever qel's charset: measured once for each file.
    if [ -z "${less_bytes[$file-$key]:-}" ]; then
      less_bytes[$file-$key]=$(measure "less-$file-$key" "LC_ALL=C.UTF-8 less -S $file.txt" "$less_key")
    fi
  done
done

printf '%-12s %10s %10s %14s %6s\n' key "qel bytes" "qel writes" "less -S bytes" goal
for view in long utf8 pc437; do
  file=${view_file[$view]}
  for key in Down PgDn Right End; do
    case $key in Down) goal=99 ;; PgDn) goal=1397 ;; Right) goal=805 ;; End) goal=1474 ;; esac
    # UTF-8 text: within 10 % of the same key on the plain file, and below less.
    if [ "$view" = utf8 ]; then
      goal=$(( qel_bytes[long-$key] * 11 / 10 ))
      [ "${less_bytes[$file-$key]}" -lt "$goal" ] && goal=${less_bytes[$file-$key]}
    fi
    [ "$view" = pc437 ] && goal=-
    printf '%-12s %10s %10s %14s %6s\n' "$view $key" "${qel_bytes[$view-$key]}" "${qel_writes[$view-$key]}" \
      "${less_bytes[$file-$key]}" "$goal"
  done
done
