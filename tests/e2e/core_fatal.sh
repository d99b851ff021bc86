# The fatal-error path in a real terminal (tmux at 80 x 25): the box with the
# date, time and message stays on the terminal after exit with "Unexpected
# exit, no recovery method supplied..." below the message, CATASTRO.TXT holds
# the line in DOS text mode, exit code 90; out of memory waits for a key; a
# fatal error while the report is made ends with 80 and the reboot notice; a
# message-file error shows and logs the file and the last message read.
. "$(dirname "$0")/lib.sh" "$@"
PROG="$BUILD/tests/progs/fatalbox"
MCV="$BUILD/tools/mcv"
ESC=$(printf '\033')
CR=$(printf '\r')
HOST="$WORK/host"

has() { printf '%s\n' "$1" | grep -qF -- "$2"; }
lacks() { ! printf '%s\n' "$1" | grep -qF -- "$2"; }
matches() { printf '%s\n' "$1" | grep -qE -- "$2"; }
fresh_host() { rm -rf "$HOST"; mkdir -p "$HOST"; }
lacks_re() { ! printf '%s\n' "$1" | grep -qE -- "$2"; }
# The rows stay readable after exit, printed from the first non-blank one (and
# the pane's closing note may scroll the top one into the history), so after
# exit the pane is read with its history and rows are found relative to the
# box: box_row N is row N of the box (0 to 8).
after() { screen -S -30; }
box_row() {
  top=$(after | grep -n -m1 -F -- "█▀▀▀▀▀▀▀▀▀" | cut -d: -f1)
  [ -n "$top" ] && after | sed -n "$((top + $1))p"
}
log_lines() { wc -l < "$HOST/CATASTRO.TXT" | tr -d ' '; }

# CATASTRO, with the clock started at a known moment.
fresh_host
start_in "$HOST" faketime -f "'@2026-03-05 14:03:22'" "$PROG" catastro DISK C: IS FULL
check "catastro ends with 90" test "$(wait_exit)" = 90
check "box top stays" has "$(box_row 0)" "       █▀▀▀▀▀▀▀▀"
check "box bottom stays" has "$(box_row 8)" "       █▄▄▄▄▄▄▄▄"
check "date and time in the box" matches "$(box_row 2)" "^       █ █  05-MAR-26 14:03:2[2-4] +█ █$"
check "message in the box" matches "$(box_row 3)" "^       █ █  DISK C: IS FULL +█ █$"
check "exit notice below it" matches "$(box_row 6)" "^       █ █  Unexpected exit, no recovery method supplied\.\.\. +█ █$"
check "the program's own screen stays" has "$(after)" "fatalbox: catastro"
check "one log line, CR LF" test "$(log_lines)" = 1
check "log line" matches "$(cat "$HOST/CATASTRO.TXT")" "^05-MAR-26 14:03:2[2-4] DISK C: IS FULL${CR}\$"

# A second error appends.
start_in "$HOST" "$PROG" catastro AGAIN
check "second run ends with 90" test "$(wait_exit)" = 90
check "log appended" test "$(log_lines)" = 2
check "second line" matches "$(sed -n 2p "$HOST/CATASTRO.TXT")" "^[0-9]{2}-[A-Z]{3}-[0-9]{2} [0-9:]{8} AGAIN${CR}\$"

# Out of memory: the box without blinking, the advice, a wait for a key.
fresh_host
start_in "$HOST" env VELTO_PALETTE=terminal "$PROG" memory
check "memory report waits" wait_for "<< Press any key to proceed >>"
S=$(screen -e)
check "frame yellow on magenta" has "$S" "${ESC}[93m${ESC}[45m█▀▀▀"
check "inner frame on red" has "$S" "${ESC}[41m█▀▀▀"
check "no blinking" lacks "$S" "${ESC}[5m"
check "advice" has "$(box_row 4)" "Please either reduce your memory requirements"
check "advice 2" has "$(box_row 5)" "or install more memory, and try again."
sleep 0.3
check "still waiting for the key" test ! -s "$WORK/rc"
keys Enter
check "memory ends with 90" test "$(wait_exit)" = 90
check "exit notice over the prompt" has "$(box_row 6)" "█ █  Unexpected exit, no recovery method supplied..."
check "memory logged" matches "$(cat "$HOST/CATASTRO.TXT")" "^[0-9]{2}-[A-Z]{3}-[0-9]{2} [0-9:]{8} There is not enough memory to continue\.${CR}\$"

# A fatal error raised while the first one is being reported.
fresh_host
start_in "$HOST" "$PROG" nested
check "nested ends with 80" test "$(wait_exit)" = 80
check "reboot notice" has "$(after)" "►►► YOU SHOULD REBOOT YOUR COMPUTER ◄◄◄"
check "first error shown" has "$(box_row 3)" "FIRST ERROR"
check "only the first error logged" test "$(log_lines)" = 1
check "first error logged" has "$(cat "$HOST/CATASTRO.TXT")" " FIRST ERROR"

# A message-file error: the context line names the file and the last message.
fresh_host
printf '%s\n' '0: zero' '1: <<END' 'first line' 'second line' 'END' > "$HOST/test.src"
"$MCV" build "$HOST/test.src" "$HOST/test.mcv"
start_in "$HOST" "$PROG" message test.mcv 5
check "message error ends with 90" test "$(wait_exit)" = 90
check "message 1 was read" has "$(after)" "message 1: first line"
check "range error in the box" has "$(box_row 3)" "RAWMSG: MSG NO. 5 OUT OF RANGE IN test.mcv"
check "context in the box" matches "$(box_row 4)" "^       █ █  ,MSG:test.mcv/1 +█ █$"
check "context logged" test "$(sed -n 2p "$HOST/CATASTRO.TXT")" = ",MSG:test.mcv/1${CR}"

# Monochrome: the box is bright on black, the frame still blinks.
fresh_host
start_in "$HOST" env NO_COLOR=1 "$PROG" memory
check "mono memory report" wait_for "<< Press any key to proceed >>"
S=$(screen -e)
check "mono: no colours" lacks_re "$S" "${ESC}\[(3[0-7]|4[0-7]|9[0-7])m"
check "mono: bright frame" has "$S" "${ESC}[1m█▀▀▀"
keys Enter
check "mono ends with 90" test "$(wait_exit)" = 90

# SPR: a result of 80 characters is fatal, logged whole.
fresh_host
start_in "$HOST" "$PROG" spr
check "spr ends with 90" test "$(wait_exit)" = 90
D=0123456789012345678901234567890123456789
check "spr logged whole" has "$(cat "$HOST/CATASTRO.TXT")" "SPR OVERSIZE: \"$D$D\""

finish
