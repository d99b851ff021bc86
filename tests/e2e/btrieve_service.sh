# The record manager as a systemd user service: the installed unit passes
# `systemd-analyze verify` (its btrieve and its manual page found); the
# foreground manager tells the service manager it is ready only once
# programs are answered, writes to standard error (the journal) where it
# listens and why it cannot start, and SIGTERM (the service's stop) commits
# every file, also the accelerated writes a program still holds open.
. "$(dirname "$0")/lib.sh" "$@"
BTRIEVE="$BUILD/btrieve/btrieve"
BUTIL="$BUILD/btrieve/butil"
PROGS="$BUILD/tests/progs"
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
MANAGER=""
stop_all() {
  [ -n "$MANAGER" ] && kill "$MANAGER" 2>/dev/null
  "$BUTIL" -stop > /dev/null 2>&1 || true
  exec 3>&- 2>/dev/null
  cleanup
}
trap stop_all EXIT

# wait_gone PID SECONDS: waits for the process to end; its status in $WORK/status.
wait_gone() {
  i=0
  while kill -0 "$1" 2>/dev/null && [ "$i" -lt $(($2 * 20)) ]; do sleep 0.05; i=$((i + 1)); done
  ! kill -0 "$1" 2>/dev/null
}

# -- the unit, installed as make install writes it, with the btrieve it
# starts and the manual page it names (the directories' own install scripts:
# the build's install manifest stays as the operator's last install left it)
for dir in btrieve man packaging; do
  cmake -DCMAKE_INSTALL_PREFIX="$WORK/usr" -P "$BUILD/$dir/cmake_install.cmake" > /dev/null
done
UNIT="$WORK/usr/lib/systemd/user/btrieve.service"
check "the unit is installed in the user-unit directory" test -f "$UNIT"
check "the unit starts the installed btrieve in the foreground" \
  grep -qxF "ExecStart=$WORK/usr/bin/btrieve --foreground" "$UNIT"
MANPATH="$WORK/usr/share/man" systemd-analyze verify "$UNIT" > "$WORK/verify.txt" 2>&1
vrc=$?
check "systemd-analyze verify passes (got $vrc), saying nothing" \
  sh -c "[ $vrc = 0 ] && [ ! -s '$WORK/verify.txt' ]" || cat "$WORK/verify.txt" >&2

# -- start and readiness
rm -f "$WORK/notify.sock"
"$PROGS/notifywait" "$WORK/notify.sock" 30 > "$WORK/notify.txt" &
LISTENER=$!
i=0; while [ ! -S "$WORK/notify.sock" ] && [ "$i" -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
NOTIFY_SOCKET="$WORK/notify.sock" "$BTRIEVE" --foreground > "$WORK/out.txt" 2> "$WORK/err.txt" &
MANAGER=$!
wait "$LISTENER"
check "the foreground manager says READY=1" test $? = 0
check "its status names the socket" grep -qxF "STATUS=Listening on $XDG_RUNTIME_DIR/btrieve/socket" "$WORK/notify.txt"
# Ready means answered: the very first call after READY=1 is served.
mkdir "$WORK/host"
(cd "$WORK/host" && "$BUTIL" -create TALKEYWD.DAT "$SRC/demo/talkwd/talkeywd.des") > "$WORK/create.txt" 2>&1
check "a program is answered at once after READY=1" grep -qF "was created" "$WORK/create.txt"
check "standard error says where it listens" \
  grep -qF "btrieve: record manager loaded, listening on $XDG_RUNTIME_DIR/btrieve/socket, page size 1024 (pid $MANAGER)" "$WORK/err.txt"

# -- stop: SIGTERM while a program holds 3000 accelerated inserts uncommitted
mkfifo "$WORK/hold"
(cd "$WORK/host" && exec "$PROGS/rmhold" TALKEYWD.DAT 3000 < "$WORK/hold" > "$WORK/hold.txt" 2>&1) &
HOLDER=$!
exec 3> "$WORK/hold"
i=0; while ! grep -q inserted "$WORK/hold.txt" 2>/dev/null && [ "$i" -lt 600 ]; do sleep 0.05; i=$((i + 1)); done
check "the holder inserted its records" grep -qxF "inserted 3000" "$WORK/hold.txt" || cat "$WORK/hold.txt" >&2
kill -TERM "$MANAGER"
wait "$MANAGER"
rc=$?
MANAGER=""
check "SIGTERM ends the foreground manager with status 0 (got $rc)" test "$rc" = 0
check "standard error says every file was committed" \
  grep -qxF "btrieve: every file committed and closed; record manager unloaded (ended by Terminated)" "$WORK/err.txt"
check "nothing on standard output" test ! -s "$WORK/out.txt"
exec 3>&-
wait "$HOLDER" 2>/dev/null
"$BTRIEVE" /P:2048 > /dev/null
(cd "$WORK/host" && "$BUTIL" -stat TALKEYWD.DAT) > "$WORK/stat.txt" 2>&1
check "all 3000 acknowledged records are in the file after the stop" grep -qxF "Total Records = 3000" "$WORK/stat.txt" ||
  cat "$WORK/stat.txt" >&2
"$BUTIL" -stop > /dev/null

# -- a manager that cannot start says why, on standard error
chmod 755 "$XDG_RUNTIME_DIR/btrieve"
"$BTRIEVE" --foreground > "$WORK/out2.txt" 2> "$WORK/err2.txt"
rc=$?
# 2 when the probe refuses the directory before the manager starts, 1 when
# the manager itself finds it unusable: either way it did not start.
check "an unusable runtime directory ends the foreground manager with 1 or 2 (got $rc)" \
  sh -c "[ $rc = 1 ] || [ $rc = 2 ]"
check "and standard error names the directory" grep -qF "$XDG_RUNTIME_DIR/btrieve" "$WORK/err2.txt" ||
  cat "$WORK/err2.txt" >&2
chmod 700 "$XDG_RUNTIME_DIR/btrieve"
finish
