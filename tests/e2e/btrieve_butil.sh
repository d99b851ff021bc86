#!/bin/bash
# The record manager from a shell, as an operator runs it: load btrieve,
# create a file from a description, load, save (a byte-identical round trip),
# stat, clone, refusals with their status, and unload.
. "$(dirname "$0")/lib.sh" "$@"
BIN="$BUILD/btrieve"
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
stop_manager() { "$BIN/butil" -stop >/dev/null 2>&1 || true; }
trap 'stop_manager; cleanup' EXIT
cd "$WORK"

out=$("$BIN/btrieve" /P:2048 /M:64 /F:20); rc=$?
check "btrieve loads" [ "$rc" -eq 0 ]
check "btrieve says it is loaded" grep -q "Record manager loaded" <<<"$out"
out=$("$BIN/btrieve" /P:2048); rc=$?
check "a second load says already loaded" grep -q "already loaded" <<<"$out"
check "the runtime directory is private" [ "$(stat -c %a "$XDG_RUNTIME_DIR/btrieve")" = 700 ]

cat > keywd.des <<'DES'
record=39 variable=n key=1 page=1024
position=1 length=17 duplicates=n modifiable=n type=zstring segment=n
DES
check "butil -create" "$BIN/butil" -create TALKEYWD.DAT keywd.des

# 300 records with every byte value somewhere, a CR LF inside one of them.
python3 - <<'PY'
import struct
out = bytearray()
for i in range(300):
    key = ("kw%05d" % (299 - i)).encode().ljust(17, b"\0")
    body = bytes((i * 7 + j) % 256 for j in range(22))
    if i == 5: body = b"\r\n" + body[2:]
    rec = key + body
    out += b"%d," % len(rec) + rec + b"\r\n"
out += b"\x1a"
open("in.seq", "wb").write(out)
PY
out=$("$BIN/butil" -load in.seq talkeywd.dat); rc=$?
check "butil -load" [ "$rc" -eq 0 ]
check "butil -load counts" grep -q "^300 records were loaded" <<<"$out"
check "butil -save" "$BIN/butil" -save TalKeywd.Dat out.seq
check "the round trip is byte-identical" cmp -s in.seq out.seq
out=$("$BIN/butil" -stat TALKEYWD.DAT)
check "butil -stat shows the record count" grep -q "Total Records = 300" <<<"$out"
check "butil -stat shows the key" grep -Eq "^ +0 +1 +1 +17 zstring" <<<"$out"
check "butil -clone" "$BIN/butil" -clone EMPTY.DAT TALKEYWD.DAT
check "the clone is empty" grep -q "Total Records = 0" <<<"$("$BIN/butil" -stat empty.dat)"

err=$("$BIN/butil" -load in.seq talkeywd.dat 2>&1); rc=$?
check "a second load is refused" [ "$rc" -ne 0 ]
check "with the status in words" grep -q "status 5 (duplicate key value)" <<<"$err"
err=$("$BIN/butil" -stat missing.dat 2>&1); rc=$?
check "stat of a missing file fails" [ "$rc" -ne 0 ]
check "and says status 12" grep -q "status 12 (file not found)" <<<"$err"
printf 'record=39 key=1 page=1000\n' > bad.des
err=$("$BIN/butil" -create BAD.DAT bad.des 2>&1); rc=$?
check "a wrong description is refused" [ "$rc" -ne 0 ]
check "with its line" grep -q "line 1: page=1000" <<<"$err"
check "and nothing is created" [ ! -e BAD.DAT ]
printf '3,abc\r\n9,de\r\n' > bad.seq
err=$("$BIN/butil" -load bad.seq empty.dat 2>&1); rc=$?
check "a wrong sequential file is refused" [ "$rc" -ne 0 ]
check "with its line and nothing loaded" grep -q "line 2.*nothing was loaded" <<<"$err"
check "the clone is still empty" grep -q "Total Records = 0" <<<"$("$BIN/butil" -stat EMPTY.DAT)"

out=$("$BIN/butil" -stop); rc=$?
check "butil -stop" [ "$rc" -eq 0 ]
check "the socket is gone" [ ! -e "$XDG_RUNTIME_DIR/btrieve/socket" ]
err=$("$BIN/butil" -stat TALKEYWD.DAT 2>&1); rc=$?
check "butil without a manager fails" [ "$rc" -ne 0 ]
check "with status 20" grep -q "status 20" <<<"$err"
check "the file is a sound SQLite database" [ "$(sqlite3 TALKEYWD.DAT 'PRAGMA integrity_check')" = ok ]
finish
