#!/usr/bin/env bash
# Builds the programs and makes the Debian package of them, build/qel_<version>_<arch>.deb:
# qel, qel-host and qel-sim in /usr/bin, the manual pages and the README, with the
# libraries they need declared (read by dpkg-shlibdeps, from Debian's dpkg-dev).
#   scripts/package.sh            then: apt install ./build/qel_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure-tools.sh"
"$root/scripts/build.sh" build
cd "$root/build"
rm -f qel_*.deb
cpack -G DEB >/dev/null
ls "$root"/build/qel_*.deb
