# The nightly rebuild as cron runs it: installed by `make install` beside
# the programs, started with cron's bare environment for a demo host. It
# loads the record manager when none is loaded (and unloads it again), or
# uses the loaded one (and leaves it loaded); it empties TALKEYWD.DAT, runs
# `talkwd regen` and prints the closing counts, which are what the file
# holds. Every failure ends with status 1 and a line that says why.
. "$(dirname "$0")/lib.sh" "$@"
INST="$WORK/inst"
cmake --install "$BUILD" --prefix "$INST" > "$WORK/install.txt" 2>&1 || { cat "$WORK/install.txt"; exit 1; }
NIGHTLY="$INST/bin/talkwd-nightly"
BUTIL="$INST/bin/butil"
check "installed beside the programs" test -x "$NIGHTLY" -a -x "$INST/bin/talkwd" -a -x "$BUTIL"
RUNDIR="$WORK/run"
mkdir -m 700 "$RUNDIR"
export XDG_RUNTIME_DIR="$RUNDIR"
trap '"$BUTIL" -stop > /dev/null 2>&1; cleanup' EXIT
# cron's environment: no PATH to the programs, no terminal.
cron() { env -i HOME="$WORK" LOGNAME=root SHELL=/bin/sh PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$RUNDIR" \
  "$NIGHTLY" "$@" < /dev/null; }
held() { (cd "$HOST" && "$BUTIL" -stat TALKEYWD.DAT) | sed -n 's/^Total Records = //p'; }

# The demo host: 300 sample files, a keyword file left full by an earlier
# rebuild (so the nightly run must empty it first).
HOST="$WORK/host dir"
mkdir "$HOST"
"$INST/bin/btrieve" /P:2048 > /dev/null
(
  cd "$HOST" &&
  "$BUILD/tools/mkfiles" sample 300 talfiles.seq 1991 3 &&
  "$BUTIL" -create TALFILES.DAT "$SRC/demo/talkwd/talfiles.des" &&
  "$BUTIL" -load talfiles.seq TALFILES.DAT &&
  "$BUTIL" -create TALKEYWD.DAT "$SRC/demo/talkwd/talkeywd.des" &&
  "$INST/bin/talkwd" regen < /dev/null
) > "$WORK/setup.txt" 2>&1 || { cat "$WORK/setup.txt"; exit 1; }
full=$(held)
check "the keyword file starts full" test "$full" -gt 300
"$BUTIL" -stop > /dev/null

# No manager loaded: the run loads it, and unloads it at the end.
cron "$HOST" > "$WORK/out.txt" 2> "$WORK/err.txt"
check "unloaded: exit code" test $? = 0
check "unloaded: nothing on standard error" test ! -s "$WORK/err.txt"
"$INST/bin/btrieve" /P:2048 > "$WORK/load.txt"
check "unloaded: the manager was not left loaded" grep -qF "Record manager loaded" "$WORK/load.txt"
stored=$(held)
check "unloaded: one closing line with the counts the file holds" test "$(cat "$WORK/out.txt")" = \
  "$HOST: talkwd: 300 files read, $stored keywords stored, $(tr -d '\r' < "$HOST/TALKEYWD.LOG" | grep -c '^     Duplicate') duplicates refused (listed in TALKEYWD.LOG)"
check "unloaded: the same keywords as the earlier rebuild" test "$stored" = "$full"

# A manager already loaded: used, and left loaded.
cron "$HOST" > "$WORK/out.txt" 2> "$WORK/err.txt"
check "loaded: exit code" test $? = 0
check "loaded: counts" grep -qF "$HOST: talkwd: 300 files read, $full keywords stored" "$WORK/out.txt"
check "loaded: manager still loaded" test "$(held)" = "$full"

# Failures, each with its reason; the manager the run loaded is unloaded.
"$BUTIL" -stop > /dev/null
mv "$HOST/TALFILES.DAT" "$HOST/TALFILES.OLD"
cron "$HOST" > "$WORK/out.txt" 2> "$WORK/err.txt"
check "rebuild fails: exit code" test $? = 1
check "rebuild fails: reason" grep -qF \
  "talkwd-nightly: $HOST: talkwd regen ended with status 90, a fatal error: " "$WORK/err.txt"
check "rebuild fails: the record manager's error" grep -qF 'BTRIEVE OPEN ERROR 12 ON FILE "TALFILES.DAT"' \
  "$WORK/err.txt"
check "rebuild fails: no counts" test ! -s "$WORK/out.txt"
"$INST/bin/btrieve" /P:2048 > "$WORK/load.txt"
check "rebuild fails: manager unloaded" grep -qF "Record manager loaded" "$WORK/load.txt"
mv "$HOST/TALFILES.OLD" "$HOST/TALFILES.DAT"

mv "$HOST/TALKEYWD.DAT" "$HOST/TALKEYWD.OLD"
cron "$HOST" > "$WORK/out.txt" 2> "$WORK/err.txt"
check "empty fails: exit code" test $? = 1
check "empty fails: reason" grep -qF \
  "talkwd-nightly: $HOST: TALKEYWD.DAT was not emptied: butil: cannot open TALKEYWD.DAT: status 12" "$WORK/err.txt"
check "empty fails: manager left loaded" test "$(cd "$HOST" && "$BUTIL" -stat TALFILES.DAT | grep -c Total)" = 1
mv "$HOST/TALKEYWD.OLD" "$HOST/TALKEYWD.DAT"

# The next night's run after the failures rebuilds in full.
cron "$HOST" > "$WORK/out.txt" 2> "$WORK/err.txt"
check "next night: exit code" test $? = 0
check "next night: counts" grep -qF "$HOST: talkwd: 300 files read, $full keywords stored" "$WORK/out.txt"

# The directory locked by another nightly run.
flock "$HOST" sh -c "env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR='$RUNDIR' '$NIGHTLY' '$HOST' \
  > '$WORK/out.txt' 2> '$WORK/err.txt' < /dev/null; echo \$? > '$WORK/rc.txt'"
check "locked: exit code" test "$(cat "$WORK/rc.txt")" = 1
check "locked: reason" grep -qF "another nightly rebuild is running in this directory" "$WORK/err.txt"
check "locked: nothing emptied" test "$(held)" = "$full"

cron "$WORK/nowhere" > /dev/null 2> "$WORK/err.txt"
check "no host directory: exit code" test $? = 1
check "no host directory: reason" grep -qF "talkwd-nightly: $WORK/nowhere: cannot enter the host directory" \
  "$WORK/err.txt"
cron > /dev/null 2> "$WORK/err.txt"
check "no argument: exit code 2" test $? = 2
check "no argument: usage" grep -qF "usage: talkwd-nightly HOST_DIR" "$WORK/err.txt"
finish
