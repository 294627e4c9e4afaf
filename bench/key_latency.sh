#!/usr/bin/env bash
# Key to screen complete (Down, PgDn, Up, PgUp, End, Home) and start-up to the first
# screen complete, through a pseudo-terminal of 80 x 25: qel beside `less -S` on the same
# file of ordinary lines (those of ordinary_lines.sh, repeated to FILE_MIB MiB, 1024 by
# default), in the same run; each program is sent the keys a stock xterm sends it in the
# modes it sets (bench/key_latency.cpp does the timing).
#
#   bench/key_latency.sh [PRESSES]     builds into build/ (BUILD_DIR=... for another)
#   FILE_MIB=16 bench/key_latency.sh   on a file of 16 MiB
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-build}
mib=${FILE_MIB:-1024}
command -v less >/dev/null || { echo "key_latency: needs less" >&2; exit 1; }
"$root/scripts/build.sh" "$build" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/bench/ordinary_lines.sh" > "$work/words.txt"
# The 20,000 lines, over and over, cut at the size asked for (cat ends by SIGPIPE).
{ while cat "$work/words.txt"; do :; done || true; } | head -c $((mib * 1048576)) > "$work/lines.txt"
"$root/$build/bench/key_latency" "$root/$build/qel" "$work/lines.txt" "${1:-50}"
