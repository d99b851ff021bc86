#!/bin/sh
# The record manager on PostgreSQL against libpq alone, in the same run on
# the same private server (Unix socket, as nobody under root): inserts
# (accelerated), get-equal and get-next per second, and their ratios to libpq
# doing the same inserts and look-ups directly.
# Usage: run.sh BUILD_DIR [RECORDS]   (RUNS=n sets the runs per side, 3)
set -e
BUILD=$(cd "${1:-build}" && pwd)
N=${2:-50000}
RUNS=${RUNS:-3}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/rmpgbench.XXXXXX")
. "$(dirname "$0")/../pgserver.sh"
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
trap '"$BUILD/btrieve/butil" -stop >/dev/null 2>&1 || true; stop_pg_server; rm -rf "$WORK"' EXIT
mkdir "$WORK/host"
cd "$WORK/host"
"$BUILD/btrieve/btrieve" /P:2048 "--store=$CONN" --root="$WORK/host" > /dev/null
: > direct.rates
: > manager.rates
for i in $(seq "$RUNS"); do
  "$BUILD/bench/rmpg/rmpgbench" direct "$CONN" "$N" >> direct.rates
  "$BUILD/bench/rmpg/rmpgbench" manager "$N" "RUN$i.DAT" >> manager.rates
done
# Best of the runs, column by column.
best() { awk -v c="$2" '$c > m { m = $c } END { print m }' "$1"; }
echo "records:          $N (39 bytes, unique zstring key of 17), best of $RUNS runs, PostgreSQL on a Unix socket"
for col in 1 2 3; do
  case $col in 1) what="inserts";; 2) what="get-equal";; 3) what="get-next";; esac
  d=$(best direct.rates $col)
  m=$(best manager.rates $col)
  awk -v w="$what" -v m="$m" -v d="$d" 'BEGIN { printf "%-10s manager %8d/s   libpq %8d/s   ratio %5.1f%% (goal 33%%)\n", w, m, d, 100 * m / d }'
done
echo "(libpq: inserts as one binary COPY in one transaction, one prepared select per record; get-next against prepared key-range queries of 1000 rows)"
