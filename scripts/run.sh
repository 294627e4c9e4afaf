#!/usr/bin/env bash
# Builds qel and views the files given (README.md when none are), or runs the batch
# command given: scripts/run.sh [FILESPEC...] | scripts/run.sh '*F'
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure-tools.sh"
"$root/scripts/build.sh" build >/dev/null
if [ "$#" -eq 0 ]; then set -- "$root/README.md"; fi
exec "$root/build/qel" "$@"
