#!/bin/sh
# PRINTF's formatter and character output against the C library: the same
# 2,000,000 formatted lines through PRINTF into a scrolling window on a screen
# image, and through snprintf into a buffer copied into the image (the
# baseline), in CPU time. Best of RUNS (3) each, taken in turn, so that a busy
# machine hurts both alike. Usage: run.sh BUILD_DIR [CALLS]
set -e
BUILD=$(cd "${1:-build}" && pwd)
BIN="$BUILD/bench/screen/bench_printf"
N=${2:-2000000}
RUNS=${RUNS:-3}
[ -x "$BIN" ] || { echo "bench screen: $BIN not built" >&2; exit 1; }
best() { sort -n | tail -1; }
engine=""
libc=""
for i in $(seq "$RUNS"); do
  engine="$engine $("$BIN" printf "$N" </dev/null)"
  libc="$libc $("$BIN" snprintf "$N" </dev/null)"
done
E=$(echo $engine | tr ' ' '\n' | best)
L=$(echo $libc | tr ' ' '\n' | best)
awk -v n="$N" -v e="$E" -v l="$L" -v runs="$RUNS" 'BEGIN {
  printf "%d lines of 5 conversions, best of %d runs\n", n, runs
  printf "snprintf (baseline): %.0f lines/s\n", l
  printf "PRINTF:              %.0f lines/s, %.2f x the baseline time\n", e, l / e
}'
