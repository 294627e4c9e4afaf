#!/usr/bin/env bash
# Key to screen complete (Down, PgDn, Up, PgUp) and start-up to the first screen
# complete, through a pseudo-terminal of 80 x 25: qel beside `less -S` on the same
# file of 20,000 ordinary lines, in the same run (bench/key_latency.cpp does the timing).
#
#   bench/key_latency.sh [PRESSES]     builds into build/ (BUILD_DIR=... for another)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-build}
command -v less >/dev/null || { echo "key_latency: needs less" >&2; exit 1; }
"$root/scripts/build.sh" "$build" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 20,000 lines of words, 20 to 78 characters long, the same every run.
awk 'BEGIN {
  srand(1);
  split("the of and to in is it that for on was with as by at from this an be are or " \
        "line file page screen text viewer store chunk window memory terminal key row", w, " ");
  for (n = 1; n <= 20000; n++) {
    len = 20 + int(rand() * 59); s = "";
    while (length(s) < len) s = s (s == "" ? "" : " ") w[1 + int(rand() * 42)];
    print substr(s, 1, len);
  }
}' > "$work/words.txt"
"$root/$build/bench/key_latency" "$root/$build/qel" "$work/words.txt" "${1:-50}"
