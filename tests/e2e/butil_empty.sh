# `butil -empty FILE`: every record removed, the file itself kept (same
# inode, owner and mode, the same specification as a new file from its
# description, its unique keys still refusing repeats); refused with nothing
# removed while another program has the file open; clear errors for a
# missing file, an absent manager and a wrong command line.
. "$(dirname "$0")/lib.sh" "$@"
BUTIL="$BUILD/btrieve/butil"
TALKWD="$BUILD/talkwd/talkwd"
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$BUILD/btrieve/btrieve" /P:2048 > "$WORK/load.txt" 2>&1 || { cat "$WORK/load.txt"; exit 1; }
stop_manager() {
  [ -n "${RUN:-}" ] && kill -CONT "$RUN" 2>/dev/null
  "$BUTIL" -stop > /dev/null 2>&1 || true
  cleanup
}
trap stop_manager EXIT
HOST="$WORK/host"
mkdir "$HOST"
cd "$HOST"
held() { "$BUTIL" -stat "$1" | sed -n 's/^Total Records = //p'; }

# A keyword file filled by a rebuild of 2000 files.
awk 'BEGIN { for (i = 1; i <= 2000; i++)
  printf "A|LIB%02d|F%07d.ZIP|1991-01-01|14:05:30|K1=Modem|K2=Fast\n", i % 7, i }' > "$WORK/files.txt"
"$BUILD/tools/mkfiles" list "$WORK/files.txt" "$WORK/files.seq"
{
  "$BUTIL" -create TALFILES.DAT "$SRC/demo/talkwd/talfiles.des" &&
  "$BUTIL" -load "$WORK/files.seq" TALFILES.DAT &&
  "$BUTIL" -create TALKEYWD.DAT "$SRC/demo/talkwd/talkeywd.des" &&
  "$BUTIL" -create FRESH.DAT "$SRC/demo/talkwd/talkeywd.des" &&
  "$TALKWD" regen < /dev/null
} > "$WORK/setup.txt" 2>&1 || { cat "$WORK/setup.txt"; exit 1; }
check "filled" test "$(held TALKEYWD.DAT)" = 8000
chmod 640 TALKEYWD.DAT
before=$(stat -c '%i %a %u' TALKEYWD.DAT)

"$BUTIL" -empty TALKEYWD.DAT > "$WORK/out.txt" 2>&1
check "empty: exit code" test $? = 0
check "empty: says what it did" grep -qxF "8000 records were removed from TALKEYWD.DAT; its specification is kept." \
  "$WORK/out.txt"
check "empty: no record left" test "$(held TALKEYWD.DAT)" = 0
check "empty: the same file" test "$(stat -c '%i %a %u' TALKEYWD.DAT)" = "$before"
"$BUTIL" -stat TALKEYWD.DAT | sed 1d > "$WORK/stat-emptied.txt"
"$BUTIL" -stat FRESH.DAT | sed 1d > "$WORK/stat-fresh.txt"
check "empty: specification as created" cmp "$WORK/stat-fresh.txt" "$WORK/stat-emptied.txt"
# Its unique key still refuses a repeat: a second record equal to the first.
z() { head -c "$1" /dev/zero; }
record() { printf '39,modem'; z 12; printf GAMES; z 4; printf DOOM.ZIP; z 5; printf '\r\n'; }
{ record; record; printf '\032'; } > "$WORK/twice.seq"
"$BUTIL" -load "$WORK/twice.seq" TALKEYWD.DAT > "$WORK/out.txt" 2>&1
check "empty: unique key kept" grep -qF "status 5" "$WORK/out.txt"
check "empty: first of the two stored" test "$(held TALKEYWD.DAT)" = 1
"$BUTIL" -empty talkeywd.dat > "$WORK/out.txt" 2>&1
check "empty: name in any case, one record" grep -qxF \
  "1 record was removed from talkeywd.dat; its specification is kept." "$WORK/out.txt"
"$BUTIL" -empty TALKEYWD.DAT > "$WORK/out.txt" 2>&1
check "empty: an empty file" grep -qxF "0 records were removed from TALKEYWD.DAT; its specification is kept." \
  "$WORK/out.txt"

# Another program has the file open: a rebuild held part-way. Its output
# goes into a pipe that is read no further than its first line, so it cannot
# end (every file here has a refused keyword, far more text than a pipe holds).
awk 'BEGIN { for (i = 1; i <= 2000; i++)
  printf "A|LIB%02d|G%07d.ZIP|1991-01-01|14:05:30|K1=Modem|K2=MODEM\n", i % 7, i }' > "$WORK/dups.txt"
"$BUILD/tools/mkfiles" list "$WORK/dups.txt" "$WORK/dups.seq"
mkdir "$WORK/busy"
cd "$WORK/busy"
{
  "$BUTIL" -create TALFILES.DAT "$SRC/demo/talkwd/talfiles.des" &&
  "$BUTIL" -load "$WORK/dups.seq" TALFILES.DAT &&
  "$BUTIL" -create TALKEYWD.DAT "$SRC/demo/talkwd/talkeywd.des"
} > "$WORK/setup.txt" 2>&1 || { cat "$WORK/setup.txt"; exit 1; }
mkfifo "$WORK/pipe"
"$TALKWD" regen < /dev/null > "$WORK/pipe" 2>&1 &
RUN=$!
exec 3< "$WORK/pipe"
read -r first <&3
kill -STOP "$RUN"
check "in use: the rebuild has begun" test "$first" = "LIB LIB01     File G0000001.ZIP"
count=$(held TALKEYWD.DAT)
"$BUTIL" -empty TALKEYWD.DAT > "$WORK/out.txt" 2>&1
check "in use: exit code" test $? = 1
check "in use: says why" grep -qF "butil: TALKEYWD.DAT is open in another program; nothing was removed: status 85" \
  "$WORK/out.txt"
check "in use: nothing removed" test "$(held TALKEYWD.DAT)" = "$count"
kill -CONT "$RUN"
cat <&3 > /dev/null
exec 3<&-
wait "$RUN"
check "in use: the rebuild ends well" test $? = 0
RUN=
check "in use: the rebuild's records all there" test "$(held TALKEYWD.DAT)" = 6000
cd "$HOST"

# Errors.
"$BUTIL" -empty NOPE.DAT > "$WORK/out.txt" 2>&1
check "missing file: exit code" test $? = 1
check "missing file: message" grep -qF "butil: cannot open NOPE.DAT: status 12" "$WORK/out.txt"
check "missing file: not created" test ! -e NOPE.DAT
for args in "-empty" "-empty A.DAT B.DAT"; do
  # shellcheck disable=SC2086
  "$BUTIL" $args > /dev/null 2>&1
  check "command line '$args': exit code 2" test $? = 2
done
"$BUTIL" -stop > /dev/null
"$BUTIL" -empty TALKEYWD.DAT > "$WORK/out.txt" 2>&1
check "no manager: exit code" test $? = 1
check "no manager: message" grep -qF "the record manager is not loaded" "$WORK/out.txt"
finish
