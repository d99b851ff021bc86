#!/bin/sh
# The keyword rebuild on the demo host: loads the record manager when it is
# not loaded, creates TALFILES.DAT from talkwd/talfiles.des and fills it with
# a few hundred sample file records (tools/mkfiles), creates an empty
# TALKEYWD.DAT from talkwd/talkeywd.des, runs `talkwd regen`, shows what was
# stored, and unloads the record manager again if it loaded it.
#   sh demo/10-talkwd.sh BUILD_DIR HOST_DIR
set -e
BIN=$(cd "$1" && pwd)
HOST=$(cd "$2" && pwd)
DESC=$(cd "$(dirname "$0")/talkwd" && pwd)
BTRIEVE="$BIN/btrieve/btrieve"
BUTIL="$BIN/btrieve/butil"
TALKWD="$BIN/talkwd/talkwd"

echo "== talkwd: the help"
(cd "$HOST" && "$TALKWD")

echo "== the record manager"
answer=$("$BTRIEVE" /P:2048)
echo "$answer"
case $answer in
  *already*) loaded_here=0 ;;
  *) loaded_here=1 ;;
esac
unload() { [ "$loaded_here" = 1 ] && "$BUTIL" -stop || true; }
trap unload EXIT

cd "$HOST"
rm -f TALFILES.DAT TALKEYWD.DAT talfiles.seq
echo "== TALFILES.DAT: 300 sample file records in 8 libraries"
"$BIN/tools/mkfiles" sample 300 talfiles.seq 1991 3
"$BUTIL" -create TALFILES.DAT "$DESC/talfiles.des"
"$BUTIL" -load talfiles.seq TALFILES.DAT
echo "== TALKEYWD.DAT: empty"
"$BUTIL" -create TALKEYWD.DAT "$DESC/talkeywd.des"

echo "== talkwd regen"
set +e
"$TALKWD" regen
rc=$?
set -e
echo "talkwd regen ended with exit code $rc"
echo "== butil -stat TALKEYWD.DAT"
"$BUTIL" -stat TALKEYWD.DAT
[ "$rc" = 0 ]
