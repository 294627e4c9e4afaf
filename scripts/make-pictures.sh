#!/usr/bin/env bash
# Makes the README's pictures (docs/pictures/*.png) again with qel-sim --png: the viewer
# on a log after a find, the about screen, and the menu picker over a script's items.
# The files viewed sit in a folder of fixed name with fixed times, so the header shows
# the same path, size and date on every run.
#   scripts/make-pictures.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" --target qel-sim >/dev/null
sim="$root/build/qel-sim"
out="$root/docs/pictures"
mkdir -p "$out"
work=/tmp/qel-pictures
rm -rf "$work"
mkdir -p "$work/logs"
trap 'rm -rf "$work"' EXIT
cd "$work/logs"

# A service's log of a night, with one failure to find.
{
  for hour in 00 01 02 03; do
    for minute in 05 17 29 41 53; do
      printf '2027-01-02 %s:%s:00  backup   INFO   copied %d files to /srv/backup/daily\n' \
        "$hour" "$minute" $((1000 + 10#$hour * 60 + 10#$minute))
      printf '2027-01-02 %s:%s:30  mirror   INFO   mirror in step, 0 bytes behind\n' "$hour" "$minute"
    done
  done
  printf '2027-01-02 04:05:00  backup   ERROR  /srv/backup is full: 0 bytes free of 2 TB\n'
  printf '2027-01-02 04:05:01  backup   INFO   the daily copy is kept for tomorrow\n'
  for minute in 17 29 41 53; do
    printf '2027-01-02 04:%s:00  mirror   INFO   mirror in step, 0 bytes behind\n' "$minute"
  done
} >night.log
touch -d '2027-01-02 04:55' night.log
"$sim" night.log --keys "F 'error' Enter" --png "$out/viewer.png" >/dev/null
"$sim" night.log --keys 'F1' --png "$out/about.png" >/dev/null

# What a script wrote before asking for a choice; the highlight moved to the second item.
{
  echo 'screen'
  echo '$ ./backup-menu.sh'
  echo
  echo '     Backup the home folder'
  echo '     Restore from the last backup'
  echo '     Quit'
  echo
  echo ' Choose with the arrows or the first letter, then Enter.'
} >menu.screen
"$sim" --screen menu.screen --tail '*5 2 30 3' --keys 'Down' --png "$out/menu.png" >/dev/null
echo "wrote docs/pictures/viewer.png, about.png and menu.png"
