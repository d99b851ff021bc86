# What `talkwd regen` tells the operator on a library whose refused keywords
# fill far more than its window: without a terminal every "Duplicate ..."
# line on standard output under its file's line and one closing line with
# the counts; in a terminal the same closing line after the screen is put
# back; in both the whole list in TALKEYWD.LOG. The stored count is what
# TALKEYWD.DAT holds (butil -stat). A run whose record manager dies part-way
# prints no counts, ends with 90 and, in the log and on standard error, says
# how to recover; the recovery it names works.
. "$(dirname "$0")/lib.sh" "$@"
TALKWD="$BUILD/talkwd/talkwd"
BUTIL="$BUILD/btrieve/butil"
BTRIEVE="$BUILD/btrieve/btrieve"
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$BTRIEVE" /P:2048 > "$WORK/load.txt" 2>&1 || { cat "$WORK/load.txt"; exit 1; }
stop_manager() {
  [ -n "${RUN:-}" ] && kill -CONT "$RUN" 2>/dev/null
  "$BUTIL" -stop > /dev/null 2>&1 || true
  cleanup
}
trap stop_manager EXIT

# 3000 files, nine in ten approved; every one has K1=Modem and K2=MODEM, so
# each approved file stores three keywords and has one refused.
HOST="$WORK/host"
mkdir "$HOST"
awk 'BEGIN { for (i = 1; i <= 3000; i++)
  printf "%s|LIB%02d|F%07d.ZIP|1991-01-01|14:05:30|K1=Modem|K2=MODEM\n", (i % 10 ? "A" : "D"), i % 7, i }' \
  > "$WORK/big.txt"
"$BUILD/tools/mkfiles" list "$WORK/big.txt" "$WORK/big.seq"
fresh_keywords() {
  rm -f "$HOST/TALKEYWD.DAT" "$HOST/TALKEYWD.LOG"
  (cd "$HOST" && "$BUTIL" -create TALKEYWD.DAT "$SRC/demo/talkwd/talkeywd.des") > /dev/null
}
(
  cd "$HOST" &&
  "$BUTIL" -create TALFILES.DAT "$SRC/demo/talkwd/talfiles.des" &&
  "$BUTIL" -load "$WORK/big.seq" TALFILES.DAT
) > "$WORK/setup.txt" 2>&1 || { cat "$WORK/setup.txt"; exit 1; }
fresh_keywords
held() { (cd "$HOST" && "$BUTIL" -stat TALKEYWD.DAT) | sed -n 's/^Total Records = //p'; }
dos() { tr -d '\r' < "$1"; }
CLOSING="talkwd: 3000 files read, 8100 keywords stored, 2700 duplicates refused (listed in TALKEYWD.LOG)"

# The refused keywords as the window shows them: each approved file's line
# with its one duplicate under it.
awk -F'|' '$1 == "A" { printf "LIB %-8s  File %s\n     Duplicate keyword \"MODEM\"\n", $2, $3 }' \
  "$WORK/big.txt" > "$WORK/expected.txt"

# Without a terminal.
(cd "$HOST" && "$TALKWD" regen > "$WORK/out.txt" 2> "$WORK/err.txt" < /dev/null)
check "no terminal: exit code" test $? = 0
check "no terminal: file holds what is said" test "$(held)" = 8100
head -n -1 "$WORK/out.txt" > "$WORK/out-lines.txt"
check "no terminal: every refused keyword under its file" cmp "$WORK/expected.txt" "$WORK/out-lines.txt"
check "no terminal: closing line" test "$(tail -n 1 "$WORK/out.txt")" = "$CLOSING"
check "no terminal: nothing on standard error" test ! -s "$WORK/err.txt"
dos "$HOST/TALKEYWD.LOG" > "$WORK/log.txt"
check "log: first line" grep -qE '^talkwd regen [0-9]{2}-[A-Z]{3}-[0-9]{2} [0-9:]{8}: keywords refused by TALKEYWD.DAT$' \
  "$WORK/log.txt"
sed '1,2d;$d' "$WORK/log.txt" > "$WORK/log-lines.txt"
check "log: every refused keyword" cmp "$WORK/expected.txt" "$WORK/log-lines.txt"
check "log: what a missing closing line means" test "$(sed -n 2p "$WORK/log.txt")" = \
  '(without a closing line of counts the run did not finish: empty TALKEYWD.DAT with "butil -empty TALKEYWD.DAT" and run "talkwd regen" again)'
check "log: closing counts" test "$(tail -n 1 "$WORK/log.txt")" = \
  "talkwd: 3000 files read, 8100 keywords stored, 2700 duplicates refused"

# A reader that stops early (`| head`, a pager left at once) does not stop the
# rebuild: it ends well, every keyword stored, the log whole.
fresh_keywords
(cd "$HOST" && "$TALKWD" regen < /dev/null 2> "$WORK/err.txt" | head -n 2 > "$WORK/head.txt"; \
  echo "${PIPESTATUS[0]}" > "$WORK/rc.txt")
check "reader gone: exit code" test "$(cat "$WORK/rc.txt")" = 0
check "reader gone: the lines it read" test "$(cat "$WORK/head.txt")" = "$(head -n 2 "$WORK/expected.txt")"
check "reader gone: file filled" test "$(held)" = 8100
dos "$HOST/TALKEYWD.LOG" | sed '1,2d;$d' > "$WORK/log-lines.txt"
check "reader gone: log whole" cmp "$WORK/expected.txt" "$WORK/log-lines.txt"

# In a terminal: the pane is held open after the program ends, so the lines
# it leaves on the terminal can be read.
fresh_keywords
printf '%s\n' '"$@"; rc=$?; echo PROGRAM-ENDED; read go; exit $rc' > "$WORK/held.sh"
start_in "$HOST" sh "$WORK/held.sh" "$TALKWD" regen
wait_for PROGRAM-ENDED 60 > /dev/null
screen -J > "$WORK/pane.txt"
keys Enter
check "terminal: exit code" test "$(wait_exit 20)" = 0
check "terminal: closing line after the screen is back" grep -qxF "$CLOSING" "$WORK/pane.txt"
check "terminal: the window is gone" sh -c "! grep -q 'Regenerating\|Duplicate' '$WORK/pane.txt'"
check "terminal: closing line last" test "$(grep -v '^$' "$WORK/pane.txt" | tail -n 2 | head -n 1)" = "$CLOSING"
dos "$HOST/TALKEYWD.LOG" | sed '1,2d;$d' > "$WORK/log-lines.txt"
check "terminal: log has every refused keyword" cmp "$WORK/expected.txt" "$WORK/log-lines.txt"
check "terminal: file holds what is said" test "$(held)" = 8100
# Run again in the terminal: refused, the window kept, and below it how to go on.
start_in "$HOST" sh "$WORK/held.sh" "$TALKWD" regen
wait_for PROGRAM-ENDED 20 > /dev/null
screen -J > "$WORK/pane.txt"
keys Enter
check "terminal, not empty: exit code" test "$(wait_exit 20)" = 1
check "terminal, not empty: the window kept" grep -qF "TALKEYWD.DAT is not empty!" "$WORK/pane.txt"
check "terminal, not empty: how to go on, below it" sh -c "grep -A3 -F '└──' '$WORK/pane.txt' | \
  grep -qF 'talkwd: TALKEYWD.DAT is not empty; to rebuild it, empty it with \"butil -empty TALKEYWD.DAT\"'"

# The record manager dies part-way: the run is held still once it has begun
# refusing keywords, the manager is killed, and the run goes on.
fresh_keywords
(cd "$HOST" && exec "$TALKWD" regen > "$WORK/out.txt" 2> "$WORK/err.txt" < /dev/null) &
RUN=$!
i=0
while ! grep -q Duplicate "$WORK/out.txt" 2>/dev/null && [ "$i" -lt 400 ]; do sleep 0.05; i=$((i + 1)); done
kill -STOP "$RUN"
kill -9 "$(cat "$XDG_RUNTIME_DIR/btrieve/pid")"
kill -CONT "$RUN"
wait "$RUN"
rc=$?
RUN=
check "manager died: fatal exit code" test "$rc" = 90
check "manager died: no counts claimed" sh -c "! grep -q 'keywords stored' '$WORK/out.txt'"
check "manager died: the error in CATASTRO.TXT" grep -qE 'BTRIEVE [A-Z-]+ ERROR 20 ON FILE "TAL(KEYWD|FILES)\.DAT"' \
  "$HOST/CATASTRO.TXT"
check "manager died: recovery on standard error" grep -qF \
  'TALKEYWD.DAT may hold part of the keywords: empty it with "butil -empty TALKEYWD.DAT" and run "talkwd regen" again' \
  "$WORK/err.txt"
check "manager died: the log closes with the recovery" sh -c \
  "tr -d '\r' < '$HOST/TALKEYWD.LOG' | tail -n 1 | grep -q '^talkwd: the rebuild did not finish.*butil -empty TALKEYWD.DAT'"
# What the log lists before its closing line is what standard output said
# before the fatal-error report (the screen's rows, at exit).
dos "$HOST/TALKEYWD.LOG" | sed '1,2d;$d' > "$WORK/log-lines.txt"
grep -E '^(LIB |     Duplicate)' "$WORK/out.txt" > "$WORK/out-lines.txt"
check "manager died: the log lists the refusals said" cmp "$WORK/log-lines.txt" "$WORK/out-lines.txt"
check "manager died: some were said" grep -q '^     Duplicate' "$WORK/out-lines.txt"

# The recovery named: reload, empty, run again.
"$BTRIEVE" /P:2048 > /dev/null
(cd "$HOST" && "$BUTIL" -empty TALKEYWD.DAT) > "$WORK/empty.txt" 2>&1
check "recovery: butil -empty" test $? = 0
check "recovery: file empty" test "$(held)" = 0
(cd "$HOST" && "$TALKWD" regen > "$WORK/out.txt" 2> "$WORK/err.txt" < /dev/null)
check "recovery: rebuild exit code" test $? = 0
check "recovery: counts" test "$(tail -n 1 "$WORK/out.txt")" = "$CLOSING"
check "recovery: file holds what is said" test "$(held)" = 8100

# A second run is refused, and says how to go on.
(cd "$HOST" && "$TALKWD" regen > "$WORK/out.txt" 2> "$WORK/err.txt" < /dev/null)
check "not empty: exit code" test $? = 1
check "not empty: the window's message" grep -qF "TALKEYWD.DAT is not empty!" "$WORK/out.txt"
check "not empty: how to go on" grep -qF 'empty it with "butil -empty TALKEYWD.DAT"' "$WORK/err.txt"
check "not empty: the last run's log kept" test "$(dos "$HOST/TALKEYWD.LOG" | tail -n 1)" = \
  "talkwd: 3000 files read, 8100 keywords stored, 2700 duplicates refused"
finish
