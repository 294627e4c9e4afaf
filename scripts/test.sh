#!/usr/bin/env bash
# Builds and runs every test: the suite as built normally, the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the suite on a build whose wide scans
# take only their portable form, and each fuzz target for a fixed number of iterations
# under clang's libFuzzer, from its committed seeds. Any failure, a fuzz target's first
# sanitizer report included, fails the whole.
#   scripts/test.sh [tests|sanitize|portable|fuzz]...   (every stage when none is named)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# CTEST_PARALLEL_LEVEL, where set, limits the tests run at once (and the build's jobs go
# by CMAKE_BUILD_PARALLEL_LEVEL, as in scripts/build.sh).
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
stages=("$@")
[ "${#stages[@]}" -gt 0 ] || stages=(tests sanitize portable fuzz)
for stage in "${stages[@]}"; do
  case $stage in
    tests | sanitize | portable | fuzz) ;;
    *)
      echo "usage: scripts/test.sh [tests|sanitize|portable|fuzz]..." >&2
      exit 2
      ;;
  esac
done
wanted() { [[ " ${stages[*]} " == *" $1 "* ]]; }
"$root/scripts/ensure-tools.sh"
# Every build here fails on a warning; scripts/run.sh's build of the program only warns.
strict=(-DQEL_WARNINGS_AS_ERRORS=ON)

if wanted tests; then
  echo "== tests"
  "$root/scripts/build.sh" build "${strict[@]}"
  ctest --test-dir "$root/build" --output-on-failure -j "$jobs"
fi

if wanted sanitize; then
  echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  "$root/scripts/build.sh" build-asan "${strict[@]}" -DQEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  # qel, qel-sim and qel-host run inside tmux panes and pseudo-terminals in the
  # end-to-end tests, where what they write to stderr is seen by no one: every
  # sanitized process writes its report into a file of its own here instead, and any
  # file found afterwards fails the stage, whether or not a test noticed.
  reports="$root/build-asan/sanitizer-reports"
  rm -rf "$reports"
  mkdir -p "$reports"
  status=0
  ASAN_OPTIONS=detect_leaks=1:log_path="$reports/asan":log_exe_name=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path="$reports/ubsan":log_exe_name=1 \
    ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" || status=$?
  if [ -n "$(ls -A "$reports")" ]; then
    for report in "$reports"/*; do
      echo "== $report"
      cat "$report"
    done
    echo "sanitizer reports in $reports" >&2
    exit 1
  fi
  [ "$status" = 0 ] || exit "$status"
fi

if wanted portable; then
  echo "== tests with the wide scans in their portable form only"
  "$root/scripts/build.sh" build-portable "${strict[@]}" -DQEL_PORTABLE_STEPS=ON
  ctest --test-dir "$root/build-portable" --output-on-failure -j "$jobs"
fi

if wanted fuzz; then
  echo "== fuzz targets"
  "$root/scripts/build.sh" build-fuzz "${strict[@]}" -DQEL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
  ctest --test-dir "$root/build-fuzz" --output-on-failure -j "$jobs"
fi
