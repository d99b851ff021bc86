#!/bin/bash
# The record manager killed with SIGKILL while `talkwd regen` fills its
# accelerated TALKEYWD.DAT, run from cron (no terminal): talkwd does not end
# as if it had rebuilt the index, but with the fatal error (90) and its line
# in CATASTRO.TXT; a new manager opens the file, which holds a sound prefix
# of the keyword records and no more than talkwd inserted.
. "$(dirname "$0")/lib.sh" "$@"
TALKWD="$BUILD/talkwd/talkwd"
BUTIL="$BUILD/btrieve/butil"
HOST="$WORK/host"
mkdir -p "$HOST"
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
trap '"$BUTIL" -stop >/dev/null 2>&1 || true; cleanup' EXIT
"$BUILD/btrieve/btrieve" /P:2048 > "$WORK/load.txt" 2>&1 || { cat "$WORK/load.txt"; exit 1; }

# Every file gives three keyword records: its name, its date/time, MODEM.
awk 'BEGIN { for (i = 1; i <= 60000; i++)
  printf "A|LIB%02d|F%07d.ZIP|1991-01-01|14:05:30|K1=Modem\n", i % 7, i }' > "$WORK/files.txt"
"$BUILD/tools/mkfiles" list "$WORK/files.txt" "$WORK/files.seq"
(
  cd "$HOST" &&
  "$BUTIL" -create TALFILES.DAT "$SRC/demo/talkwd/talfiles.des" &&
  "$BUTIL" -load "$WORK/files.seq" TALFILES.DAT &&
  "$BUTIL" -create TALKEYWD.DAT "$SRC/demo/talkwd/talkeywd.des"
) > "$WORK/setup.txt" 2>&1 || { cat "$WORK/setup.txt"; exit 1; }

count() { sqlite3 "$HOST/TALKEYWD.DAT" 'SELECT count(*) FROM rm_record' 2>/dev/null || echo 0; }
(cd "$HOST" && exec "$TALKWD" regen) < /dev/null > "$WORK/regen.txt" 2>&1 &
regen=$!
# Killed once a first batch of keyword records is committed.
for _ in $(seq 600); do [ "$(count)" -gt 0 ] && break; sleep 0.02; done
committed=$(count)
check "a batch was committed before the kill" [ "$committed" -gt 0 ]
kill -KILL "$(cat "$XDG_RUNTIME_DIR/btrieve/pid")"
wait "$regen"; rc=$?
check "talkwd ends with the fatal error" [ "$rc" -eq 90 ]
check "and says which call failed" grep -qE 'BTRIEVE [A-Z-]+ ERROR 20 ON FILE "TAL(KEYWD|FILES)\.DAT"' "$HOST/CATASTRO.TXT"
check "the box reaches the operator" grep -q 'ERROR 20 ON FILE' "$WORK/regen.txt"

"$BUILD/btrieve/btrieve" /P:2048 > /dev/null
out=$(cd "$HOST" && "$BUTIL" -stat TALKEYWD.DAT)
held=$(sed -n 's/^Total Records = //p' <<<"$out")
check "a new manager opens the file" [ -n "$held" ]
check "which holds at least what was seen committed" [ "${held:-0}" -ge "$committed" ]
check "and no more than three records a file" [ "${held:-0}" -le 180000 ]
check "the file is a sound SQLite database" [ "$(sqlite3 "$HOST/TALKEYWD.DAT" 'PRAGMA integrity_check')" = ok ]
# The records it holds are the first ones talkwd inserted, in order: the last
# keyword record is that of a file no later than the first missing one.
(cd "$HOST" && "$BUTIL" -recover TALKEYWD.DAT "$WORK/keys.seq") > /dev/null
check "its records come in the order they were inserted" \
  awk 'BEGIN { RS = "\r\n" } /F[0-9]{7}\.ZIP/ { match($0, /F[0-9]{7}/); n = substr($0, RSTART + 1, 7) + 0
       if (n < last) bad = 1; last = n } END { exit bad }' "$WORK/keys.seq"
finish
