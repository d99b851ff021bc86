#!/bin/sh
# The keyword rebuild on PostgreSQL: 100,000 file records with about five
# keyword entries each; `talkwd regen` without a terminal through a record
# manager whose files are in a private PostgreSQL server (Unix socket, as
# nobody under root), against the same keyword rows stored by libpq alone
# with one binary COPY in one transaction, into a table with the keys of
# TALKEYWD.DAT, on the same server in the same run. Prints both times, best
# of the runs, and their ratio (goal: the rebuild within 3x).
#   sh bench/regenpg/run.sh BUILD_DIR [FILES]   (RUNS=n sets the runs per side, 3)
set -e
BUILD=$(cd "${1:-build}" && pwd)
SRC=$(cd "$(dirname "$0")/../.." && pwd)
COUNT=${2:-100000}
RUNS=${RUNS:-3}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/regenpg.XXXXXX")
. "$(dirname "$0")/../pgserver.sh"
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
BUTIL="$BUILD/btrieve/butil"
trap '"$BUTIL" -stop >/dev/null 2>&1 || true; stop_pg_server; rm -rf "$WORK"' EXIT
now() { date +%s.%N; }

"$BUILD/tools/mkfiles" sample "$COUNT" "$WORK/files.seq" 7 5
mkdir "$WORK/host"
"$BUILD/btrieve/btrieve" /P:2048 "--store=$CONN" --root="$WORK/host" > /dev/null

# Each run in a directory of its own below the host directory, with its own
# TALFILES.DAT and an empty TALKEYWD.DAT.
: > "$WORK/regen.times"
: > "$WORK/direct.times"
for i in $(seq "$RUNS"); do
  mkdir "$WORK/host/run$i"
  cd "$WORK/host/run$i"
  "$BUTIL" -create TALFILES.DAT "$SRC/demo/talkwd/talfiles.des" > /dev/null
  "$BUTIL" -load "$WORK/files.seq" TALFILES.DAT > /dev/null
  "$BUTIL" -create TALKEYWD.DAT "$SRC/demo/talkwd/talkeywd.des" > /dev/null
  t0=$(now)
  "$BUILD/talkwd/talkwd" regen > "$WORK/regen.out" 2>&1 < /dev/null || {
    echo "talkwd regen failed:"; cat "$WORK/regen.out"; exit 1; }
  t1=$(now)
  "$BUILD/bench/regenpg/bench_talkwd_pg" "$WORK/files.seq" "$CONN" > "$WORK/direct.out"
  t2=$(now)
  echo "$t0 $t1" | awk '{ printf "%.3f\n", $2 - $1 }' >> "$WORK/regen.times"
  echo "$t1 $t2" | awk '{ printf "%.3f\n", $2 - $1 }' >> "$WORK/direct.times"
done
rows=$(cut -d' ' -f1 "$WORK/direct.out")
stored=$("$BUTIL" -stat TALKEYWD.DAT | sed -n 's/.*Total Records = *\([0-9]*\).*/\1/p' | head -1)
regen=$(sort -n "$WORK/regen.times" | head -1)
direct=$(sort -n "$WORK/direct.times" | head -1)
awk -v regen="$regen" -v plain="$direct" -v rows="$rows" -v stored="$stored" -v files="$COUNT" -v runs="$RUNS" 'BEGIN {
  printf "file records:            %d, best of %d runs, PostgreSQL on a Unix socket\n", files, runs
  printf "keyword records stored:  %s (talkwd), %d (libpq)\n", stored, rows
  printf "talkwd regen:            %.2f s, %.0f keyword records/s\n", regen, stored / regen
  printf "libpq binary COPY:       %.2f s, %.0f keyword records/s\n", plain, rows / plain
  printf "ratio (regen / libpq):   %.2f (goal: at most 3)\n", regen / plain
}'
