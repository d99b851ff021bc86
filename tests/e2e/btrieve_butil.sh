#!/bin/bash
# The record manager from a shell, as an operator runs it: load btrieve,
# create a file from a description, load, recover (a byte-identical round
# trip in physical order), save (along a key), stat, clone, refusals with
# their status and the record's real line, and unload.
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

# 300 records of 39 bytes: a 17-byte zstring key and 22 bytes running through
# every byte value, a CR LF inside one of them.
nul10=$(printf '\\0%.0s' 1 2 3 4 5 6 7 8 9 10)
octal=()
for v in $(seq 0 255); do octal[v]=$(printf '\\%03o' "$v"); done
seqrec() {
  local i=$1 body="" j
  for j in $(seq 0 21); do body="$body${octal[(i * 7 + j) % 256]}"; done
  [ "$i" -eq 5 ] && body="\\r\\n${body:8}"  # two escapes of four characters replaced
  printf "39,kw%05d$nul10$body\r\n" $((299 - i))
}
for i in $(seq 0 299); do seqrec "$i"; done > in.seq
printf '\032' >> in.seq
for i in $(seq 299 -1 0); do seqrec "$i"; done > keyorder.seq  # the same records by key
printf '\032' >> keyorder.seq
out=$("$BIN/butil" -load in.seq talkeywd.dat); rc=$?
check "butil -load" [ "$rc" -eq 0 ]
check "butil -load counts" grep -q "^300 records were loaded" <<<"$out"
check "butil -recover" "$BIN/butil" -recover TalKeywd.Dat out.seq
check "the round trip is byte-identical" cmp -s in.seq out.seq
out=$("$BIN/butil" -save TALKEYWD.DAT bykey.seq); rc=$?
check "butil -save" [ "$rc" -eq 0 ]
check "butil -save counts" [ "$out" = "300 records were saved to bykey.seq." ]
check "butil -save writes along key 0" cmp -s keyorder.seq bykey.seq
check "butil -save /K:0 is the same" "$BIN/butil" -save TALKEYWD.DAT bykey0.seq /K:0
check "the same file" cmp -s keyorder.seq bykey0.seq
err=$("$BIN/butil" -save TALKEYWD.DAT nokey.seq /K:1 2>&1); rc=$?
check "a save along a key the file lacks fails" [ "$rc" -eq 1 ]
check "and says so" grep -q "has no key 1.*status 6" <<<"$err"
check "and writes nothing" [ ! -e nokey.seq ]
check "nor leaves a temporary file" [ -z "$(ls | grep butil-)" ]
ln -s real.seq link.seq
check "a save to a link" "$BIN/butil" -recover TALKEYWD.DAT link.seq
check "writes through the link" cmp -s in.seq real.seq
check "and leaves the link a link" [ -L link.seq ]
out=$("$BIN/butil" -stat TALKEYWD.DAT)
check "butil -stat shows the record count" grep -q "Total Records = 300" <<<"$out"
check "butil -stat shows the key" grep -Eq "^ +0 +1 +1 +17 zstring" <<<"$out"
check "butil -clone" "$BIN/butil" -clone EMPTY.DAT TALKEYWD.DAT
check "the clone is empty" grep -q "Total Records = 0" <<<"$("$BIN/butil" -stat empty.dat)"

err=$("$BIN/butil" -load in.seq talkeywd.dat 2>&1); rc=$?
check "a second load is refused" [ "$rc" -ne 0 ]
check "with the status in words" grep -q "status 5 (duplicate key value)" <<<"$err"
# Record 7 follows two that hold a line end (an LF byte in record 5, CR LF
# in record 6): it starts on line 9.
{ seqrec 298; seqrec 297; seqrec 296; seqrec 295; seqrec 294; seqrec 5; seqrec 0; } > dup.seq
"$BIN/butil" -create DUP.DAT keywd.des >/dev/null
seqrec 0 > one.seq
"$BIN/butil" -load one.seq DUP.DAT >/dev/null
err=$("$BIN/butil" -load dup.seq DUP.DAT 2>&1); rc=$?
check "a refused record after one holding a line end" [ "$rc" -eq 1 ]
check "is named with its number and its real line and byte" \
  grep -q "record 7 (line 9, byte 264) of dup.seq was refused by DUP.DAT; 6 records before it were loaded" <<<"$err"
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

# SIGTERM unloads it as butil -stop does; so does removing its socket.
# (an ended manager may stay a zombie where nobody reaps orphans)
ended() { [ ! -e "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }
gone() { for _ in $(seq 100); do ended "$1" && return 0; sleep 0.05; done; return 1; }
"$BIN/btrieve" /P:2048 >/dev/null
pid=$(cat "$XDG_RUNTIME_DIR/btrieve/pid")
kill -TERM "$pid"
check "SIGTERM unloads it" gone "$pid"
check "and takes the socket away" [ ! -e "$XDG_RUNTIME_DIR/btrieve/socket" ]
"$BIN/btrieve" /P:2048 >/dev/null
pid=$(cat "$XDG_RUNTIME_DIR/btrieve/pid")
rm "$XDG_RUNTIME_DIR/btrieve/socket"
check "a manager without its socket ends" gone "$pid"
out=$("$BIN/btrieve" /P:2048); rc=$?
check "and a new one loads" grep -q "Record manager loaded" <<<"$out"
finish
