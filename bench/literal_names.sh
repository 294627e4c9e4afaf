#!/usr/bin/env bash
# The time qel-sim takes to reach its first view over a long list of file names
# without wildcards, each looked up in a folder of 10,000 files, beside the time for
# '*' over the same folder. Every name but the last names nothing there, so each one
# is looked up before the first view; the last names the folder's last file, which is
# viewed and quit at once (Alt-L Alt-M).
#
#   bench/literal_names.sh [COUNT]     COUNT names (default 100000); builds qel-sim
#                                      into build/ (BUILD_DIR=... for another)
#
# The names reach qel-sim as its arguments, so they must fit in the kernel's limit on
# a program's arguments and environment (ARG_MAX, commonly 2 MiB): each costs its bytes,
# a closing zero and a pointer. A COUNT that does not fit is cut to what does, and said.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-build}
count=${1:-100000}
files=10000
runs=3

cmake -S "$root" -B "$root/$build" >/dev/null
cmake --build "$root/$build" -j "${JOBS:-6}" --target qel-sim >/dev/null
sim="$root/$build/qel-sim"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/folder"
cd "$work/folder"
printf 'a line of the last file\n' > "$work/line"
seq -f 'f%05g' 0 $((files - 1)) | xargs touch
last=$(printf 'f%05g' $((files - 1)))
cp "$work/line" "$last"

# The room the arguments have: the limit, less the environment and the fixed
# arguments, with a margin for the kernel's own bookkeeping.
limit=$(getconf ARG_MAX)
environment=$(env | awk '{ bytes += length($0) + 1 + 8 } END { print bytes + 0 }')
room=$((limit - environment - 4096))
nameBytes=$((7 + 1 + 8))  # "m000000", its zero, its pointer
if [ $((count * nameBytes)) -gt "$room" ]; then
  fitting=$((room / nameBytes))
  echo "literal_names: $count names ($((count * nameBytes)) bytes) exceed ARG_MAX $limit; measuring $fitting"
  count=$fitting
fi
[ "$count" -ge 1 ] && [ "$count" -le 1000000 ] || { echo "literal_names: 1 to 1000000 names" >&2; exit 1; }

names=()
while IFS= read -r name; do names+=("$name"); done < <(seq -f 'm%06g' 0 $((count - 2)))
names+=("$last")

# run LABEL FIRST ARGS...: the best of the runs' wall-clock times, after checking that
# the run reached the view of FIRST and ended with status 0.
run() {
  local label=$1 first=$2 best="" start end took
  shift 2
  for _ in $(seq 1 "$runs"); do
    start=$(date +%s%N)
    "$sim" --keys 'Alt-L Alt-M' --dump "$work/dump" "$@"
    end=$(date +%s%N)
    grep -q '^status exit 0$' "$work/dump" || { echo "literal_names: $label did not exit 0" >&2; exit 1; }
    grep -q "^QEL $first " "$work/dump" || { echo "literal_names: $label did not view $first" >&2; exit 1; }
    took=$(((end - start) / 1000))
    if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
  done
  awk -v label="$label" -v us="$best" 'BEGIN { printf "%-34s %9.3f s\n", label, us / 1e6 }'
}

echo "qel-sim to the first view, $files files in the folder, best of $runs:"
run "$count names without wildcards" "$last" "${names[@]}"
run "'*' over the same folder" f00000 '*'
