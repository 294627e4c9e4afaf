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
"$root/bench/ordinary_lines.sh" > "$work/words.txt"
"$root/$build/bench/key_latency" "$root/$build/qel" "$work/words.txt" "${1:-50}"
