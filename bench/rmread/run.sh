#!/bin/sh
# Reads through the record manager (get-equal, get-next, step-next; the
# platform hand-over to a resident btrieve) against raw SQLite doing the same
# reads in one transaction, and prints the microseconds per read and the
# ratio of each (goal: at most 2x). Best of RUNS runs per side, taken in turn.
# Usage: run.sh BUILD_DIR [RECORDS]   (RUNS=n sets the runs per side, 3)
set -e
BUILD=$(cd "${1:-build}" && pwd)
N=${2:-200000}
RUNS=${RUNS:-3}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/rmread.XXXXXX")
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
trap '"$BUILD/btrieve/butil" -stop >/dev/null 2>&1 || true; rm -rf "$WORK"' EXIT
"$BUILD/btrieve/btrieve" /P:2048 >/dev/null
cd "$WORK"
: > sqlite.times
: > manager.times
for i in $(seq "$RUNS"); do
  "$BUILD/bench/rmread/rmread" sqlite "$N" "$WORK/plain.db" >> sqlite.times
  rm -f READS.DAT READS.DAT-wal READS.DAT-shm
  "$BUILD/bench/rmread/rmread" manager "$N" READS.DAT >> manager.times
done
# best (lowest) time per column
best() { awk -v c="$1" 'NR == 1 || $c < m { m = $c } END { printf "%.2f", m }' "$2"; }
echo "records:          $N (39 bytes, unique zstring key of 17), best of $RUNS runs, $(nproc) CPUs"
for c in 1 2 3; do
  name=$(echo "get-equal get-next step-next" | cut -d' ' -f"$c")
  m=$(best "$c" manager.times)
  s=$(best "$c" sqlite.times)
  awk -v n="$name" -v m="$m" -v s="$s" \
    'BEGIN { printf "%-10s manager %6.2f us, raw SQLite in one transaction %6.2f us: ratio %.2fx (goal 2x)\n", n, m, s, m / s }'
done
echo "hand-over alone (a version call through the manager): $(best 4 manager.times) us"
