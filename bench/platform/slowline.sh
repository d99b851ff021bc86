#!/bin/sh
# A slow line: `talkwd regen` of 30,000 file records in a terminal whose line
# takes 7,000 bytes a second (a 56 kbit/s line, a congested ssh; the test
# program tests/progs/ptyline), against the same run without a terminal (the
# baseline). Goal: at most 1.2 x, in every one of RUNS pairs of runs (the two
# kinds taking turns). The terminal run's time includes what the line still
# sends once the program has ended.
#   sh bench/platform/slowline.sh BUILD_DIR [FILES] [BYTES_PER_SECOND] [RUNS]
set -e
BUILD=$(cd "${1:-build}" && pwd)
SRC=$(cd "$(dirname "$0")/../.." && pwd)
COUNT=${2:-30000}
RATE=${3:-7000}
RUNS=${4:-3}
LINE="$BUILD/tests/progs/ptyline"
[ -x "$LINE" ] || { echo "bench slowline: $LINE not built (tests off?)" >&2; exit 1; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/slowline-bench.XXXXXX")
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$WORK/host"
BUTIL="$BUILD/btrieve/butil"
done_bench() { "$BUTIL" -stop > /dev/null 2>&1 || true; rm -rf "$WORK"; }
trap done_bench EXIT

now() { date +%s.%N; }
fresh_keywords() {
  rm -f TALKEYWD.DAT*
  "$BUTIL" -create TALKEYWD.DAT "$SRC/demo/talkwd/talkeywd.des" > /dev/null
}

"$BUILD/tools/mkfiles" sample "$COUNT" "$WORK/files.seq" 7 5
"$BUILD/btrieve/btrieve" /P:2048 > /dev/null
cd "$WORK/host"
"$BUTIL" -create TALFILES.DAT "$SRC/demo/talkwd/talfiles.des" > /dev/null
"$BUTIL" -load "$WORK/files.seq" TALFILES.DAT > /dev/null

worst=0
run=1
while [ "$run" -le "$RUNS" ]; do
  fresh_keywords
  t0=$(now)
  "$BUILD/talkwd/talkwd" regen > "$WORK/plain.out" 2>&1 < /dev/null || {
    echo "talkwd regen failed:"; cat "$WORK/plain.out"; exit 1; }
  t1=$(now)
  fresh_keywords
  t2=$(now)
  TERM=xterm-256color "$LINE" "$RATE" -- "$BUILD/talkwd/talkwd" regen > "$WORK/line.out" 2>&1 < /dev/null || {
    echo "talkwd regen on the slow line failed:"; tail -c 2000 "$WORK/line.out"; exit 1; }
  t3=$(now)
  bytes=$(wc -c < "$WORK/line.out")
  worst=$(awk -v a="$t0" -v b="$t1" -v c="$t2" -v d="$t3" -v files="$COUNT" -v rate="$RATE" \
      -v bytes="$bytes" -v run="$run" -v worst="$worst" 'BEGIN {
    plain = b - a; line = d - c
    printf "talkwd regen, %d files, run %d: without a terminal (baseline) %.2f s; terminal at %d bytes/s %.2f s, %d bytes sent, %.2f x the baseline\n", files, run, plain, rate, line, bytes, line / plain > "/dev/stderr"
    print (line / plain > worst ? line / plain : worst)
  }')
  run=$((run + 1))
done 2>&1
printf "talkwd regen at %d bytes/s of terminal, worst of %d runs: %.2f x the baseline (goal: at most 1.2)\n" "$RATE" "$RUNS" "$worst"
