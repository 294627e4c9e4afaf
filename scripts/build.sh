#!/usr/bin/env bash
# Configures and builds one tree: scripts/build.sh DIR [cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${1:-}" ]; then
  echo "usage: scripts/build.sh DIR [cmake options...]" >&2
  exit 2
fi
dir=$1
shift
# CMAKE_BUILD_PARALLEL_LEVEL, where set, limits the jobs, as it would for cmake itself.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
cmake -S "$root" -B "$root/$dir" "$@" >/dev/null
cmake --build "$root/$dir" -j "$jobs"
