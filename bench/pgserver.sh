# Sourced by the PostgreSQL benchmarks after WORK is made: starts a private
# server in a directory of its own (apart from WORK: the server's user must
# reach it), on a Unix socket of mode 0700 only, as nobody where the
# benchmark runs as root, since the server refuses root. Sets PGBIN, PGDIR,
# PGPID and CONN; stop_pg_server stops it and removes its directory.
PGBIN=/usr/lib/postgresql/15/bin
PGDIR=$(mktemp -d "${TMPDIR:-/tmp}/bench-server.XXXXXX")
[ "$(id -u)" = 0 ] && chown nobody:nogroup "$PGDIR"
as_server() { if [ "$(id -u)" = 0 ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; else "$@"; fi; }
as_server "$PGBIN/initdb" -D "$PGDIR/data" -U rm -A trust --locale=C --no-sync --no-instructions > "$WORK/initdb.txt" 2>&1 ||
  { cat "$WORK/initdb.txt" >&2; rm -rf "$PGDIR"; exit 1; }
PGARGS="-D $PGDIR/data -k $PGDIR -c listen_addresses= -c unix_socket_permissions=0700"
if [ "$(id -u)" = 0 ]; then  # not through as_server: PGPID must be the server's own
  setpriv --reuid=nobody --regid=nogroup --clear-groups "$PGBIN/postgres" $PGARGS > "$PGDIR/log" 2>&1 &
else
  "$PGBIN/postgres" $PGARGS > "$PGDIR/log" 2>&1 &
fi
PGPID=$!
stop_pg_server() { kill -INT $PGPID 2>/dev/null; wait $PGPID 2>/dev/null; rm -rf "$PGDIR"; }
until "$PGBIN/pg_isready" -q -h "$PGDIR" -U rm; do
  kill -0 $PGPID 2>/dev/null || { echo "the PostgreSQL server did not start:" >&2; cat "$PGDIR/log" >&2; rm -rf "$PGDIR"; exit 1; }
  sleep 0.1
done
CONN="host=$PGDIR user=rm dbname=postgres"
