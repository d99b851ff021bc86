#!/bin/sh
# The keyword rebuild against plain SQLite: 100,000 file records with about
# five keyword entries each; `talkwd regen` without a terminal through the
# record manager, then the same keyword rows inserted by a plain SQLite
# program in one transaction with the same unique index. Prints both rates
# and their ratio (goal: the rebuild within 3x of the plain insert).
#   sh bench/talkwd/run.sh BUILD_DIR [FILES]
set -e
BUILD=$(cd "${1:-build}" && pwd)
SRC=$(cd "$(dirname "$0")/../.." && pwd)
COUNT=${2:-100000}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/talkwd-bench.XXXXXX")
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$WORK/host"
BUTIL="$BUILD/btrieve/butil"
done_bench() { "$BUTIL" -stop > /dev/null 2>&1 || true; rm -rf "$WORK"; }
trap done_bench EXIT

now() { date +%s.%N; }

"$BUILD/tools/mkfiles" sample "$COUNT" "$WORK/files.seq" 7 5
"$BUILD/btrieve/btrieve" /P:2048 > /dev/null
cd "$WORK/host"
"$BUTIL" -create TALFILES.DAT "$SRC/demo/talkwd/talfiles.des" > /dev/null
"$BUTIL" -load "$WORK/files.seq" TALFILES.DAT > /dev/null
"$BUTIL" -create TALKEYWD.DAT "$SRC/demo/talkwd/talkeywd.des" > /dev/null

t0=$(now)
"$BUILD/talkwd/talkwd" regen > "$WORK/regen.out" 2>&1 < /dev/null || {
  echo "talkwd regen failed:"; cat "$WORK/regen.out"; exit 1; }
t1=$(now)
"$BUILD/bench/talkwd/bench_talkwd_sqlite" "$WORK/files.seq" "$WORK/plain.db" > "$WORK/plain.out"
t2=$(now)
rows=$(cut -d' ' -f1 "$WORK/plain.out")
stored=$("$BUTIL" -stat TALKEYWD.DAT | sed -n 's/.*Total Records = *\([0-9]*\).*/\1/p' | head -1)
awk -v a="$t0" -v b="$t1" -v c="$t2" -v rows="$rows" -v stored="$stored" -v files="$COUNT" 'BEGIN {
  regen = b - a; plain = c - b
  printf "file records:            %d\n", files
  printf "keyword records stored:  %s (talkwd), %d (plain SQLite)\n", stored, rows
  printf "talkwd regen:            %.2f s, %.0f keyword records/s\n", regen, stored / regen
  printf "plain SQLite insert:     %.2f s, %.0f keyword records/s\n", plain, rows / plain
  printf "ratio (regen / plain):   %.2f (goal: at most 3)\n", regen / plain
}'
