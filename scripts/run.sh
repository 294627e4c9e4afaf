#!/usr/bin/env bash
# Builds qel and qel-host (only those and what they need, not the tests or benchmarks)
# into build/, where a script's line at its top finds qel-host once build/ is on PATH,
# and views the files given (README.md when none are), or runs the batch command given:
# scripts/run.sh [FILESPEC...] | scripts/run.sh '*F'
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure-tools.sh"
# CMAKE_BUILD_PARALLEL_LEVEL, where set, limits the jobs, as in scripts/build.sh.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
if [ ! -f "$root/build/CMakeCache.txt" ]; then
  echo "configuring $root/build (the first build takes a minute or so)" >&2
fi
# A warning does not stop a user's build, even in a tree scripts/test.sh built strictly.
cmake -S "$root" -B "$root/build" -DQEL_WARNINGS_AS_ERRORS=OFF >/dev/null
# The build's own progress, on standard error: standard output may be a script's.
cmake --build "$root/build" --target qel qel-host -j "$jobs" >&2
if [ "$#" -eq 0 ]; then set -- "$root/README.md"; fi
exec "$root/build/qel" "$@"
