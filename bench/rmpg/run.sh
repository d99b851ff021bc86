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
PGBIN=/usr/lib/postgresql/15/bin
WORK=$(mktemp -d "${TMPDIR:-/tmp}/rmpgbench.XXXXXX")
PGDIR=$(mktemp -d "${TMPDIR:-/tmp}/rmpgbench-server.XXXXXX")  # apart: the server's user must reach it
[ "$(id -u)" = 0 ] && chown nobody:nogroup "$PGDIR"
as_server() { if [ "$(id -u)" = 0 ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; else "$@"; fi; }
as_server "$PGBIN/initdb" -D "$PGDIR/data" -U rm -A trust --locale=C --no-sync --no-instructions > "$WORK/initdb.txt" 2>&1 ||
  { cat "$WORK/initdb.txt" >&2; exit 1; }
PGARGS="-D $PGDIR/data -k $PGDIR -c listen_addresses= -c unix_socket_permissions=0700"
if [ "$(id -u)" = 0 ]; then
  setpriv --reuid=nobody --regid=nogroup --clear-groups "$PGBIN/postgres" $PGARGS > "$PGDIR/log" 2>&1 &
else
  "$PGBIN/postgres" $PGARGS > "$PGDIR/log" 2>&1 &
fi
PGPID=$!
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
trap '"$BUILD/btrieve/butil" -stop >/dev/null 2>&1 || true; kill -INT $PGPID 2>/dev/null; wait $PGPID 2>/dev/null; rm -rf "$WORK" "$PGDIR"' EXIT
until "$PGBIN/pg_isready" -q -h "$PGDIR" -U rm; do sleep 0.1; done
CONN="host=$PGDIR user=rm dbname=postgres"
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
