# `talkwd regen` on a host directory whose disk fills up: every insert of the
# accelerated run is taken, but the commit at the close fails. The run must
# claim no counts (none would be what TALKEYWD.DAT holds), end with 90 and say
# how to recover; with room again, the recovery it names gives counts that
# are what the file holds. The full disk is a small tmpfs in a private mount
# namespace (root only; the test is skipped, status 77, where it cannot make
# one).
if [ -z "${TALKWD_PRIVATE_MOUNTS:-}" ]; then
  if [ "$(id -u)" != 0 ] || ! unshare -m true 2> /dev/null; then
    echo "skipped: a private tmpfs needs root and unshare"
    exit 77
  fi
  TALKWD_PRIVATE_MOUNTS=1 exec unshare -m bash "$0" "$@"
fi
. "$(dirname "$0")/lib.sh" "$@"
TALKWD="$BUILD/talkwd/talkwd"
BUTIL="$BUILD/btrieve/butil"
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
HOST="$WORK/host"
mkdir "$HOST"
mount -t tmpfs -o size=1m,mode=0700 tmpfs "$HOST" || { echo "cannot mount a tmpfs"; exit 1; }
"$BUILD/btrieve/btrieve" /P:2048 > "$WORK/load.txt" 2>&1 || { cat "$WORK/load.txt"; exit 1; }
stop_all() {
  "$BUTIL" -stop > /dev/null 2>&1 || true
  umount "$HOST" 2> /dev/null
  cleanup
}
trap stop_all EXIT
held() { (cd "$HOST" && "$BUTIL" -stat TALKEYWD.DAT) | sed -n 's/^Total Records = //p'; }

awk 'BEGIN { for (i = 1; i <= 3000; i++)
  printf "A|LIB%02d|F%07d.ZIP|1991-01-01|14:05:30|K1=Modem|K2=MODEM\n", i % 7, i }' > "$WORK/big.txt"
"$BUILD/tools/mkfiles" list "$WORK/big.txt" "$WORK/big.seq"
(
  cd "$HOST" &&
  "$BUTIL" -create TALFILES.DAT "$SRC/demo/talkwd/talfiles.des" &&
  "$BUTIL" -load "$WORK/big.seq" TALFILES.DAT &&
  "$BUTIL" -create TALKEYWD.DAT "$SRC/demo/talkwd/talkeywd.des"
) > "$WORK/setup.txt" 2>&1 || { cat "$WORK/setup.txt"; exit 1; }

(cd "$HOST" && "$TALKWD" regen > "$WORK/out.txt" 2> "$WORK/err.txt" < /dev/null)
rc=$?
check "disk full: fatal exit code" test "$rc" = 90
check "disk full: the record manager's error" grep -qE 'BTRIEVE [A-Z-]+ ERROR 2 ON FILE "TALKEYWD\.DAT"' \
  "$HOST/CATASTRO.TXT"
check "disk full: no counts claimed" sh -c "! grep -q 'keywords stored' '$WORK/out.txt' '$WORK/err.txt'"
check "disk full: how to recover" grep -qF \
  'TALKEYWD.DAT may hold part of the keywords: empty it with "butil -empty TALKEYWD.DAT" and run "talkwd regen" again' \
  "$WORK/err.txt"

# Room again: the recovery named.
mount -o remount,size=16m "$HOST"
(cd "$HOST" && "$BUTIL" -empty TALKEYWD.DAT) > "$WORK/empty.txt" 2>&1
check "room again: butil -empty" test $? = 0
(cd "$HOST" && "$TALKWD" regen > "$WORK/out.txt" 2> "$WORK/err.txt" < /dev/null)
check "room again: exit code" test $? = 0
check "room again: counts" test "$(tail -n 1 "$WORK/out.txt")" = \
  "talkwd: 3000 files read, 9000 keywords stored, 3000 duplicates refused (listed in TALKEYWD.LOG)"
check "room again: file holds what is said" test "$(held)" = 9000
finish
