# A host moved to PostgreSQL: a private server (Unix socket only, run as
# nobody when the test runs as root); `talkwd regen` against a manager on it
# gives the same TALKEYWD.DAT (butil -save) as against SQLite
# files; butil -copy moves files to the database and back with the same
# specification (butil -stat) and records; a load refusing a password on the
# command line; a file outside the host directory refused.
. "$(dirname "$0")/lib.sh" "$@"
TALKWD="$BUILD/talkwd/talkwd"
BUTIL="$BUILD/btrieve/butil"
BTRIEVE="$BUILD/btrieve/btrieve"
PGBIN=/usr/lib/postgresql/15/bin

# The server. It fails the test with the reason when it cannot start.
PGDIR=$(mktemp -d /tmp/velto-pg.XXXXXX)
as_server() { if [ "$(id -u)" = 0 ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; else "$@"; fi; }
[ "$(id -u)" = 0 ] && chown nobody:nogroup "$PGDIR"
if ! as_server "$PGBIN/initdb" -D "$PGDIR/data" -U rm -A trust -E UTF8 --locale=C --no-sync --no-instructions \
    > "$WORK/initdb.txt" 2>&1; then
  echo "FAIL: initdb cannot make a cluster (is postgresql installed?):" >&2
  cat "$WORK/initdb.txt" >&2
  rm -rf "$PGDIR"
  exit 1
fi
PGARGS="-D $PGDIR/data -k $PGDIR -c listen_addresses= -c unix_socket_permissions=0700 -c fsync=off"
if [ "$(id -u)" = 0 ]; then
  setpriv --reuid=nobody --regid=nogroup --clear-groups "$PGBIN/postgres" $PGARGS > "$PGDIR/log" 2>&1 &
else
  "$PGBIN/postgres" $PGARGS > "$PGDIR/log" 2>&1 &
fi
PGPID=$!
CONN="host=$PGDIR user=rm dbname=postgres"
n=0
until "$PGBIN/pg_isready" -q -h "$PGDIR" -U rm; do
  n=$((n + 1))
  if [ "$n" -gt 300 ] || ! kill -0 "$PGPID" 2>/dev/null; then
    echo "FAIL: postgres does not start:" >&2
    cat "$PGDIR/log" >&2
    kill "$PGPID" 2>/dev/null
    rm -rf "$PGDIR"
    exit 1
  fi
  sleep 0.1
done

export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
stop_all() {
  "$BUTIL" -stop > /dev/null 2>&1 || true
  kill -INT "$PGPID" 2>/dev/null && wait "$PGPID" 2>/dev/null
  rm -rf "$PGDIR"
  cleanup
}
trap stop_all EXIT
wait_unloaded() {
  n=0
  while [ -S "$XDG_RUNTIME_DIR/btrieve/socket" ] && [ "$n" -lt 200 ]; do sleep 0.05; n=$((n + 1)); done
}
unload() { "$BUTIL" -stop > /dev/null && wait_unloaded; }

# One library, set up in two host directories.
awk 'BEGIN { for (i = 1; i <= 3000; i++)
  printf "A|LIB%02d|F%06d.ZIP|1991-01-01|14:05:30|K1=Modem%d|K2=GAME%d|WHO=Sysop\n", i % 7, i, i % 50, i % 13 }' \
  > "$WORK/lib.txt"
"$BUILD/tools/mkfiles" list "$WORK/lib.txt" "$WORK/lib.seq"
setup() {
  mkdir -p "$1" && cd "$1" &&
  "$BUTIL" -create TALFILES.DAT "$SRC/demo/talkwd/talfiles.des" > /dev/null &&
  "$BUTIL" -load "$WORK/lib.seq" TALFILES.DAT > /dev/null &&
  "$BUTIL" -create TALKEYWD.DAT "$SRC/demo/talkwd/talkeywd.des" > /dev/null &&
  "$TALKWD" regen < /dev/null > "$WORK/regen-$2.txt" 2>&1 &&
  "$BUTIL" -save TALKEYWD.DAT "$WORK/save-$2.seq" > /dev/null &&
  "$BUTIL" -stat TALKEYWD.DAT > "$WORK/stat-$2.txt" &&
  cd "$WORK"
}

"$BTRIEVE" /P:2048 > /dev/null || exit 1
check "regen on SQLite" setup "$WORK/sqlite-host" sqlite
unload

check "a password on the command line is refused" sh -c \
  "! '$BTRIEVE' /P:2048 '--store=$CONN password=secret' --root='$WORK' 2> '$WORK/pw.txt'"
check "it says where the password goes" grep -q PGPASSFILE "$WORK/pw.txt"
check "an unreachable database is said" sh -c \
  "! '$BTRIEVE' /P:2048 '--store=host=$WORK/nowhere user=rm dbname=postgres' --root='$WORK' 2> '$WORK/down.txt'"
check "with the reason" grep -q "the store cannot be used" "$WORK/down.txt"

mkdir -p "$WORK/pg-host"
check "load on PostgreSQL" "$BTRIEVE" /P:2048 "--store=$CONN" --root="$WORK/pg-host"
check "regen on PostgreSQL" setup "$WORK/pg-host" pg
check "the same regen output" cmp "$WORK/regen-sqlite.txt" "$WORK/regen-pg.txt"
check "the same TALKEYWD.DAT" cmp "$WORK/save-sqlite.seq" "$WORK/save-pg.seq"
check "the same specification and counts" cmp "$WORK/stat-sqlite.txt" "$WORK/stat-pg.txt"
mkdir -p "$WORK/elsewhere"
check "a file outside the host directory is refused" sh -c \
  "cd '$WORK/elsewhere' && '$BUTIL' -stat TALKEYWD.DAT 2>&1 | grep -q 'status 11'"
unload

# Moving the host: SQLite files into the database and back.
cd "$WORK/sqlite-host"
check "copy into a directory the host lacks is refused" sh -c \
  "! '$BUTIL' -copy TALFILES.DAT pg:MOVED/TALFILES.DAT '--store=$CONN' --root='$WORK/sqlite-host' 2> '$WORK/nodir.txt'"
check "as status 25" grep -q "status 25" "$WORK/nodir.txt"
mkdir -p "$WORK/sqlite-host/MOVED"
check "copy to PostgreSQL" "$BUTIL" -copy TALFILES.DAT pg:MOVED/TALFILES.DAT "--store=$CONN" --root="$WORK/sqlite-host" \
  > "$WORK/copy.txt" 2>&1
check "copy tells the count" grep -qx "3000 records were copied from TALFILES.DAT to pg:MOVED/TALFILES.DAT." "$WORK/copy.txt"
check "copy refuses an existing file" sh -c "! '$BUTIL' -copy TALFILES.DAT pg:moved/talfiles.dat '--store=$CONN' --root='$WORK/sqlite-host' 2> '$WORK/exists.txt'"
check "as status 59" grep -q "status 59" "$WORK/exists.txt"
check "copy back to SQLite" "$BUTIL" -copy pg:moved/TALFILES.DAT BACK.DAT "--store=$CONN" --root="$WORK/sqlite-host" > /dev/null
"$BTRIEVE" /P:2048 > /dev/null
"$BUTIL" -stat TALFILES.DAT > "$WORK/stat-orig.txt"
"$BUTIL" -stat BACK.DAT > "$WORK/stat-back.txt"
"$BUTIL" -save TALFILES.DAT "$WORK/orig.seq" > /dev/null
"$BUTIL" -save BACK.DAT "$WORK/back.seq" > /dev/null
unload
# The first line of -stat names the file.
same_stat() { [ "$(tail -n +2 "$1")" = "$(tail -n +2 "$2")" ] && grep -q "Total Records = 3000" "$2"; }
check "the same specification back" same_stat "$WORK/stat-orig.txt" "$WORK/stat-back.txt"
check "the same records back" cmp "$WORK/orig.seq" "$WORK/back.seq"
"$BTRIEVE" /P:2048 "--store=$CONN" --root="$WORK/sqlite-host" > /dev/null
"$BUTIL" -stat MOVED/TALFILES.DAT > "$WORK/stat-moved.txt"
"$BUTIL" -save moved/talfiles.dat "$WORK/moved.seq" > /dev/null
check "-stat the same in the database" same_stat "$WORK/stat-orig.txt" "$WORK/stat-moved.txt"
check "the records in the database" cmp "$WORK/orig.seq" "$WORK/moved.seq"
unload
cd "$WORK"
finish
