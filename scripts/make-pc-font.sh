#!/usr/bin/env bash
# Makes the PC font the simulator draws its pictures in, frontends/sim/pc_font.cpp, from
# the VGA console fonts of Debian's console-setup-linux (fetched as a package file with
# apt-get download and unpacked into a folder of its own; nothing is installed):
# FullGreek-VGA16 first, which has all but four of the PC's characters and draws the
# pointers of 10h and 11h as the PC does, then Uni2-VGA16 for those four (å, ì, Å, ò).
#   scripts/make-pc-font.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
chmod 755 "$work"  # apt-get download fetches as its own user
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download console-setup-linux >/dev/null)
dpkg-deb -x "$work"/console-setup-linux_*.deb "$work/package"
fonts="$work/package/usr/share/consolefonts"
cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" --target make_pc_font >/dev/null
"$root/build/make_pc_font" "$root/frontends/sim/pc_font.cpp" "$fonts/FullGreek-VGA16.psf.gz" "$fonts/Uni2-VGA16.psf.gz"
clang-format -i "$root/frontends/sim/pc_font.cpp"
echo "wrote frontends/sim/pc_font.cpp"
