#!/bin/sh
# Inserts 1,000,000 records of 39 bytes with one unique zstring key through
# the full program path (platform hand-over to a resident btrieve, accelerated
# mode) and through a plain SQLite program, and prints both rates and their
# ratio; then the same calls over the socket alone, to show what the
# shared-memory channel buys. Then, per CPU set (one CPU, two, all: `taskset`
# for the manager, the program and the plain SQLite program alike), the
# manager's rate against plain SQLite on the same CPUs, with a tenth of the
# records. Usage: run.sh BUILD_DIR [RECORDS]   (RUNS=n sets the runs per side, 3;
# BENCH_CPU=n the first CPU of the one- and two-CPU sets, 0)
set -e
BUILD=$(cd "${1:-build}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
N=${2:-1000000}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/rmbench.XXXXXX")
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
trap '"$BUILD/btrieve/butil" -stop >/dev/null 2>&1 || true; rm -rf "$WORK"' EXIT
"$BUILD/btrieve/btrieve" /P:2048 >/dev/null
cd "$WORK"
# Best of three runs each, taken in turn, so that a busy machine hurts both alike.
best() { sort -n | tail -1; }
RUNS=${RUNS:-3}
: > sqlite.rates
: > manager.rates
: > socket.rates
for i in $(seq "$RUNS"); do
  "$BUILD/bench/btrieve/rmbench" sqlite "$N" "$WORK/plain.db" >> sqlite.rates
  "$BUILD/bench/btrieve/rmbench" manager "$N" KEYWORDS.DAT >> manager.rates
  "$BUILD/bench/btrieve/rmbench" socket $((N / 10)) SOCKET.DAT >> socket.rates  # a tenth: it is slow
done
sqlite_rate=$(best < sqlite.rates)
manager_rate=$(best < manager.rates)
socket_rate=$(best < socket.rates)
echo "records:          $N (39 bytes, unique zstring key of 17), best of $RUNS runs, on all $(nproc) CPUs; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "plain SQLite:     $sqlite_rate inserts/s"
echo "record manager:   $manager_rate inserts/s (accelerated, through platform)"
awk -v m="$manager_rate" -v s="$sqlite_rate" 'BEGIN { printf "ratio:            %.1f%% of plain SQLite (goal 40%%)\n", 100 * m / s }'
awk -v m="$socket_rate" -v s="$sqlite_rate" 'BEGIN { printf "socket alone:     %s inserts/s, %.1f%% (the same calls, a tenth of the records, without the shared-memory channel)\n", m, 100 * m / s }'

# The same race on one CPU, two and all, each with a manager of its own
# loaded on those CPUs: a side that spins for the other on one CPU holds the
# processor the other needs.
"$BUILD/btrieve/butil" -stop >/dev/null 2>&1 || true
. "$HERE/../cpusets.sh"
sets=$(cpu_sets)
for cpus in $sets; do
  count=$(taskset -c "$cpus" nproc)
  export XDG_RUNTIME_DIR="$WORK/run-$count"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  taskset -c "$cpus" "$BUILD/btrieve/btrieve" /P:2048 >/dev/null
  : > sqlite.cpu
  : > manager.cpu
  for i in $(seq "$RUNS"); do
    taskset -c "$cpus" "$BUILD/bench/btrieve/rmbench" sqlite $((N / 10)) "$WORK/plain-$count.db" >> sqlite.cpu
    taskset -c "$cpus" "$BUILD/bench/btrieve/rmbench" manager $((N / 10)) "CPU$count.DAT" >> manager.cpu
  done
  "$BUILD/btrieve/butil" -stop >/dev/null 2>&1 || true
  s=$(best < sqlite.cpu)
  m=$(best < manager.cpu)
  awk -v m="$m" -v s="$s" -v c="$count" -v set="$cpus" 'BEGIN { printf "on %3d CPU(s) (%s): record manager %s inserts/s, plain SQLite %s: %.1f%% of plain SQLite (%.2fx its time)\n", c, set, m, s, 100 * m / s, s / m }'
done
