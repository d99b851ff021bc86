# `talkwd regen` in a terminal with a real record manager: the window, exit 0
# and the screen as it was; exactly the expected keyword records in
# TALKEYWD.DAT; a second run refused with "TALKEYWD.DAT is not empty!" and 1;
# the fatal box and CATASTRO.TXT without the record manager (90) and for a
# missing TALKEYWD.DAT (BTRIEVE OPEN ERROR 12).
. "$(dirname "$0")/lib.sh" "$@"
TALKWD="$BUILD/talkwd/talkwd"
BUTIL="$BUILD/btrieve/butil"
HOST="$WORK/host"
mkdir -p "$HOST"
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$BUILD/btrieve/btrieve" /P:2048 > "$WORK/load.txt" 2>&1 || { cat "$WORK/load.txt"; exit 1; }
stop_manager() {
  [ -n "${PID:-}" ] && kill -CONT "$PID" 2>/dev/null
  "$BUTIL" -stop > /dev/null 2>&1 || true
  cleanup
}
trap stop_manager EXIT

# The record manager of this test: the btrieve process whose runtime
# directory is ours (several tests may run their own at once).
manager_pid() {
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$(readlink -f "$BUILD/btrieve/btrieve")" ] || continue
    tr '\0' '\n' 2>/dev/null < "$p/environ" | grep -qxF "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" &&
      { echo "${p#/proc/}"; return 0; }
  done
  return 1
}

cat > "$WORK/files.txt" <<'LIST'
A|GAMES|DOOM.ZIP|1991-01-01|14:05:30|K1=Modem|WHO=Sysop|K2=MODEM
P|UTILS|NEW.ZIP|1991-03-05|10:00:00|K1=Pending
A|GAMES|INDEX.|1991-01-01|00:00:00|K1=List
LIST
"$BUILD/tools/mkfiles" list "$WORK/files.txt" "$WORK/files.seq"
(
  cd "$HOST" &&
  "$BUTIL" -create TALFILES.DAT "$SRC/demo/talkwd/talfiles.des" &&
  "$BUTIL" -load "$WORK/files.seq" TALFILES.DAT &&
  "$BUTIL" -create TALKEYWD.DAT "$SRC/demo/talkwd/talkeywd.des"
) > "$WORK/setup.txt" 2>&1 || { cat "$WORK/setup.txt"; exit 1; }

# The run waits for Enter, so the record manager can be paused first: the
# program then stands still in its first record-manager call, with the window
# shown, until the manager goes on.
PID=$(manager_pid)
printf '%s\n' 'echo SCREEN-BEFORE-THE-RUN; read go; "$@"; rc=$?' \
  'echo PROGRAM-ENDED; read go; exit $rc' > "$WORK/paused.sh"
start_in "$HOST" sh "$WORK/paused.sh" "$TALKWD" regen
wait_for SCREEN-BEFORE-THE-RUN
kill -STOP "$PID"
keys Enter
check "window shown" wait_for "Regenerating Library Keywords"
screen > "$WORK/window.txt"
kill -CONT "$PID"
wait_for PROGRAM-ENDED 20 > /dev/null
screen > "$WORK/after.txt"
keys Enter
check "regen exit code" test "$(wait_exit 20)" = 0
check "window frame" grep -qF "┌─ Regenerating Library Keywords ──────┐" "$WORK/window.txt"
check "window bottom" grep -qF "└──────────────────────────────────────┘" "$WORK/window.txt"
check "screen as it was" grep -qx SCREEN-BEFORE-THE-RUN "$WORK/after.txt"
check "window gone" sh -c "! grep -q Regenerating '$WORK/after.txt'"

# A library large enough to watch the run: every file has K1=Modem and
# K2=MODEM. Once the lines show, the manager is paused again to read them.
mkdir "$WORK/big"
awk 'BEGIN { for (i = 1; i <= 20000; i++)
  printf "A|LIB%02d|F%07d.ZIP|1991-01-01|14:05:30|K1=Modem|K2=MODEM\n", i % 7, i }' \
  > "$WORK/big.txt"
"$BUILD/tools/mkfiles" list "$WORK/big.txt" "$WORK/big.seq"
(
  cd "$WORK/big" &&
  "$BUTIL" -create TALFILES.DAT "$SRC/demo/talkwd/talfiles.des" &&
  "$BUTIL" -load "$WORK/big.seq" TALFILES.DAT &&
  "$BUTIL" -create TALKEYWD.DAT "$SRC/demo/talkwd/talkeywd.des"
) > "$WORK/setup.txt" 2>&1 || { cat "$WORK/setup.txt"; exit 1; }
start_in "$WORK/big" sh "$WORK/paused.sh" "$TALKWD" regen
wait_for SCREEN-BEFORE-THE-RUN
keys Enter
check "duplicate lines shown" wait_for 'Duplicate keyword "MODEM"' 60
kill -STOP "$PID"
screen > "$WORK/lines.txt"
kill -CONT "$PID"
check "LIB/File lines shown" grep -qE 'LIB LIB0[0-6]     File F[0-9]{7}\.ZIP' "$WORK/lines.txt"
check "a duplicate under its file line" sh -c "grep -A1 -E 'LIB LIB0[0-6]     File F[0-9]{7}' \
  '$WORK/lines.txt' | grep -qF '     Duplicate keyword \"MODEM\"'"
wait_for PROGRAM-ENDED 120 > /dev/null
keys Enter
check "large rebuild exit code" test "$(wait_exit 20)" = 0

# An empty file database: the closing line, then the screen as it was.
mkdir "$WORK/empty"
(
  cd "$WORK/empty" &&
  "$BUTIL" -create TALFILES.DAT "$SRC/demo/talkwd/talfiles.des" &&
  "$BUTIL" -create TALKEYWD.DAT "$SRC/demo/talkwd/talkeywd.des"
) > "$WORK/setup.txt" 2>&1 || { cat "$WORK/setup.txt"; exit 1; }
start_in "$WORK/empty" sh "$WORK/paused.sh" "$TALKWD" regen
wait_for SCREEN-BEFORE-THE-RUN
keys Enter
wait_for PROGRAM-ENDED 20 > /dev/null
screen > "$WORK/after.txt"
keys Enter
check "empty library exit code" test "$(wait_exit 20)" = 0
check "empty library: screen as it was" grep -qx SCREEN-BEFORE-THE-RUN "$WORK/after.txt"
check "empty library: window gone" sh -c "! grep -q Regenerating '$WORK/after.txt'"

# The keyword records, byte for byte: 17-byte keyword, library and file name
# copied with their terminators; behind a terminator the bytes keep what the
# record before left there (INDEX. over DOOM.ZIP leaves its "P").
z() { printf '%*s' "$1" '' | tr ' ' '\0'; }
rec() {  # keyword lib name [name tail]
  printf '39,'; printf '%s' "$1"; z $((17 - ${#1}))
  printf '%s' "$2"; z $((9 - ${#2}))
  printf '%s' "$3"; if [ -n "${4:-}" ]; then printf '\0%s' "$4"; z $((12 - ${#3} - ${#4}))
  else z $((13 - ${#3})); fi
  printf '\r\n'
}
{
  rec doom.zip GAMES DOOM.ZIP
  rec "  4018 14:05:30" GAMES DOOM.ZIP
  rec modem GAMES DOOM.ZIP
  rec index. GAMES INDEX. P
  rec list GAMES INDEX. P
  printf '\032'
} > "$WORK/expected.seq"
(cd "$HOST" && "$BUTIL" -recover TALKEYWD.DAT "$WORK/saved.seq") > /dev/null 2>&1
check "stored keyword records" cmp "$WORK/expected.seq" "$WORK/saved.seq"

# A second run finds the file filled: the window and message stay. The pane
# is held open after the program ends, until Enter (a pane whose program has
# ended may miss the terminal's last output).
printf '%s\n' '"$@"; rc=$?; echo PROGRAM-ENDED; read go; exit $rc' > "$WORK/held.sh"
held() {  # DIR CMD...: runs CMD, keeps the pane in $WORK/pane.txt, gives the exit code
  start_in "$1" sh "$WORK/held.sh" "$2" "$3"
  wait_for PROGRAM-ENDED 20 > /dev/null
  screen > "$WORK/pane.txt"
  keys Enter
  wait_exit 20
}
check "not-empty exit code" test "$(held "$HOST" "$TALKWD" regen)" = 1
check "not-empty message" grep -qF "TALKEYWD.DAT is not empty!" "$WORK/pane.txt"
check "not-empty window stays" grep -qF "Regenerating Library Keywords" "$WORK/pane.txt"
cp "$WORK/saved.seq" "$WORK/saved-first.seq"
(cd "$HOST" && "$BUTIL" -recover TALKEYWD.DAT "$WORK/saved.seq") > /dev/null 2>&1
check "nothing inserted by the refused run" cmp -s "$WORK/saved-first.seq" "$WORK/saved.seq"

# A missing keyword file is the record manager's open error.
rm -f "$HOST/TALKEYWD.DAT"
check "open error exit code" test "$(held "$HOST" "$TALKWD" REGEN)" = 90
check "open error in the box" grep -qF 'BTRIEVE OPEN ERROR 12 ON FILE "TALKEYWD.DAT"' "$WORK/pane.txt"
check "open error logged" grep -qF 'BTRIEVE OPEN ERROR 12 ON FILE "TALKEYWD.DAT"' "$HOST/CATASTRO.TXT"

# Without the record manager.
mkdir -m 700 "$WORK/norm"
rm -f "$HOST/CATASTRO.TXT"
rc=$(export XDG_RUNTIME_DIR="$WORK/norm"; held "$HOST" "$TALKWD" Regen)
check "absent manager exit code" test "$rc" = 90
check "absent manager box" \
  grep -qF "Run BTRIEVE /P:2048 first, before running this program!" "$WORK/pane.txt"
check "absent manager logged" \
  grep -qF "Run BTRIEVE /P:2048 first, before running this program!" "$HOST/CATASTRO.TXT"
finish
