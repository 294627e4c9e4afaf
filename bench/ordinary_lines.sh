#!/usr/bin/env bash
# Writes 20,000 lines of words, 20 to 78 characters long, the same every run: the long
# file of ordinary lines the terminal benchmarks view.
#
#   bench/ordinary_lines.sh > FILE
awk 'BEGIN {
  srand(1);
  split("the of and to in is it that for on was with as by at from this an be are or " \
        "line file page screen text viewer store chunk window memory terminal key row", w, " ");
  for (n = 1; n <= 20000; n++) {
    len = 20 + int(rand() * 59); s = "";
    while (length(s) < len) s = s (s == "" ? "" : " ") w[1 + int(rand() * 42)];
    print substr(s, 1, len);
  }
}'
