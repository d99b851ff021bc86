#!/bin/sh
# Reads through the record manager (get-equal, get-next, step-next; the
# platform hand-over to a resident btrieve) against raw SQLite doing the same
# reads in one transaction, and prints the microseconds per read and the
# ratio of each (goal: at most 2x), on one CPU, two and all: `taskset` for
# the manager, the program and the raw SQLite program alike, each CPU set
# with a manager of its own. Best of RUNS runs per side, taken in turn.
# Usage: run.sh BUILD_DIR [RECORDS]   (RUNS=n sets the runs per side, 3;
# BENCH_CPU=n the first CPU of the one- and two-CPU sets, 0)
set -e
BUILD=$(cd "${1:-build}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
N=${2:-200000}
RUNS=${RUNS:-3}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/rmread.XXXXXX")
trap 'for d in "$WORK"/run-*; do [ -d "$d" ] && XDG_RUNTIME_DIR="$d" "$BUILD/btrieve/butil" -stop >/dev/null 2>&1 || true; done; rm -rf "$WORK"' EXIT
cd "$WORK"
# best (lowest) time per column
best() { awk -v c="$1" 'NR == 1 || $c < m { m = $c } END { printf "%.2f", m }' "$2"; }
echo "records:          $N (39 bytes, unique zstring key of 17), best of $RUNS runs per side; load average $(cut -d' ' -f1-3 /proc/loadavg)"
. "$HERE/../cpusets.sh"
sets=$(cpu_sets)
for cpus in $sets; do
  count=$(taskset -c "$cpus" nproc)
  export XDG_RUNTIME_DIR="$WORK/run-$count"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  taskset -c "$cpus" "$BUILD/btrieve/btrieve" /P:2048 >/dev/null
  : > sqlite.times
  : > manager.times
  for i in $(seq "$RUNS"); do
    taskset -c "$cpus" "$BUILD/bench/rmread/rmread" sqlite "$N" "$WORK/plain.db" >> sqlite.times
    rm -f READS.DAT READS.DAT-wal READS.DAT-shm
    taskset -c "$cpus" "$BUILD/bench/rmread/rmread" manager "$N" READS.DAT >> manager.times
  done
  "$BUILD/btrieve/butil" -stop >/dev/null 2>&1 || true
  for c in 1 2 3; do
    name=$(echo "get-equal get-next step-next" | cut -d' ' -f"$c")
    m=$(best "$c" manager.times)
    s=$(best "$c" sqlite.times)
    awk -v n="$name" -v m="$m" -v s="$s" -v k="$count" -v set="$cpus" \
      'BEGIN { printf "on %3d CPU(s) (%s): %-10s manager %6.2f us, raw SQLite in one transaction %6.2f us: ratio %.2fx (goal 2x)\n", k, set, n, m, s, m / s }'
  done
  echo "on $(printf %3d "$count") CPU(s) ($cpus): hand-over alone (a version call through the manager): $(best 4 manager.times) us"
done
