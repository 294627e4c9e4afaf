#!/usr/bin/env bash
# Installs the build and test tools that are missing, from Debian's packages. A fresh
# machine of ours has them all; this keeps a bare one working too.
set -euo pipefail
missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)
command -v clang++ >/dev/null || missing+=(clang)
# The format test runs clang-format over the tracked sources.
command -v clang-format >/dev/null || missing+=(clang-format)
[ -e /usr/lib/x86_64-linux-gnu/cmake/GTest ] || [ -e /usr/lib/cmake/GTest ] || missing+=(libgtest-dev)
[ -e /usr/lib/x86_64-linux-gnu/cmake/benchmark ] || [ -e /usr/lib/cmake/benchmark ] || missing+=(libbenchmark-dev)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a >/dev/null 2>&1 || missing+=(libclang-rt-dev)
# qel-host keeps its model of the screen with libvterm, found through pkg-config.
command -v pkg-config >/dev/null || missing+=(pkg-config)
[ -e /usr/include/vterm.h ] || missing+=(libvterm-dev)
# qel-sim writes its pictures with libpng (and zlib, which libpng-dev brings).
[ -e /usr/include/png.h ] || missing+=(libpng-dev)
# The Debian package is made by cpack, which reads the programs' dependencies with
# dpkg-shlibdeps; the package test lists it with dpkg-deb.
command -v dpkg-shlibdeps >/dev/null || missing+=(dpkg-dev)
if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
# The terminal front end's tests run qel in a real tmux pane and read the screen back
# inside tmux and GNU screen; where they cannot be installed, those tests say so and are
# skipped.
multiplexers=()
command -v tmux >/dev/null || multiplexers+=(tmux)
command -v screen >/dev/null || multiplexers+=(screen)
if [ "${#multiplexers[@]}" -gt 0 ]; then
  echo "installing: ${multiplexers[*]}"
  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${multiplexers[@]}" >/dev/null; } ||
    echo "could not install ${multiplexers[*]}: the tests that need them are skipped"
fi
# One test types Alt keys into a stock xterm on a virtual X server; where these cannot
# be installed, it says so and is skipped.
desktop=()
command -v Xvfb >/dev/null || desktop+=(xvfb)
command -v xterm >/dev/null || desktop+=(xterm)
command -v xdotool >/dev/null || desktop+=(xdotool)
if [ "${#desktop[@]}" -gt 0 ]; then
  echo "installing: ${desktop[*]}"
  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${desktop[@]}" >/dev/null; } ||
    echo "could not install ${desktop[*]}: the test in a stock xterm is skipped"
fi
# bench/search_shapes.sh shows ripgrep's figures beside QEL's and grep's; where it
# cannot be installed, the benchmark says so and leaves them out.
if ! command -v rg >/dev/null; then
  echo "installing: ripgrep"
  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ripgrep >/dev/null; } ||
    echo "could not install ripgrep: bench/search_shapes.sh leaves its figures out"
fi
