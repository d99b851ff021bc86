# talplrpt -R in a real terminal (tmux, 80 x 25): the "Reading Data" and
# "Generating Report" windows while it works, and every error end: a missing
# response file, a bad response line and a bad template show the error
# window with their message, wait for a key and end with status 1 with the
# previous TALPLRPT.TXT untouched; a missing talpolls.mcv is the fatal box
# with status 90; a directory the program may not write shows "Can't open".
. "$(dirname "$0")/lib.sh" "$@"
export LC_ALL=C.UTF-8
PROG=$BUILD/talplrpt/talplrpt
FIX=$SRC/tests/talplrpt/golden

# host NAME: a host directory with the fixture's files and an old report.
host() {
  dir=$WORK/$1
  mkdir -p "$dir"
  "$BUILD/tools/mcv" build "$FIX/talpolls.src" "$dir/talpolls.mcv" >/dev/null || exit 1
  cp "$FIX/talprsps.txt" "$FIX/TALPLRPT.SPC" "$dir/"
  printf 'old report\r\n' >"$dir/TALPLRPT.TXT"
  echo "$dir"
}
running() { [ ! -s "$WORK/rc" ]; }
old_report() { [ "$(cat "$1/TALPLRPT.TXT")" = "$(printf 'old report\r')" ]; }

# error_end NAME MESSAGE: the error window with MESSAGE waits for a key, then
# the program ends with status 1 leaving the old report.
error_end() {
  check "$1: error window" wait_for "$2"
  check "$1: title" wait_for "Error!" 1
  check "$1: key prompt" wait_for "<< Hit any key >>" 1
  sleep 0.3
  check "$1: waits for a key" running
  keys Enter
  check "$1: status 1" [ "$(wait_exit 10)" = 1 ]
  check "$1: old report kept" old_report "$dir"
}

# The progress windows. A FIFO in place of TALPLRPT.SPC holds the program
# where it opens the file (once for the table at start-up, once more for the
# report), and a FIFO in place of the old report holds it where it opens
# that before writing the new one.
dir=$(host windows)
rm "$dir/TALPLRPT.SPC" "$dir/TALPLRPT.TXT"
mkfifo "$dir/TALPLRPT.SPC" "$dir/TALPLRPT.TXT"
start_in "$dir" "$PROG" -R
timeout 10 sh -c "cat '$FIX/TALPLRPT.SPC' > '$dir/TALPLRPT.SPC'"
check "Reading Data window" wait_for "Reading Data"
check "Reading Data text on row 10" sh -c "tmux -S '$TMUX_SOCK' capture-pane -p -t t | sed -n 11p | grep -q '^ *. *Reading *.'"
timeout 10 sh -c "cat '$FIX/TALPLRPT.SPC' > '$dir/TALPLRPT.SPC'"
check "Generating Report window" wait_for "Generating Report"
check "Please wait" wait_for "Please wait..." 1
timeout 10 sh -c ": > '$dir/TALPLRPT.TXT'"
check "windows run: status 0" [ "$(wait_exit 10)" = 0 ]
check "windows run: report written" [ -f "$dir/TALPLRPT.TXT" ] && grep -q "POLLS AND QUESTIONNAIRES REPORT" "$dir/TALPLRPT.TXT"
check "screen put back" sh -c "! tmux -S '$TMUX_SOCK' capture-pane -p -t t | grep -q 'Generating'"

dir=$(host missing-responses)
rm "$dir/talprsps.txt"
start_in "$dir" "$PROG" -R
error_end "missing talprsps.txt" "Can't open talprsps.txt!"

dir=$(host bad-line)
printf '\r\nPOLL1   01 onlyauser\r\n' >>"$dir/talprsps.txt"
start_in "$dir" "$PROG" -R
error_end "bad response line" "Bad TALPRSPS.TXT file!"

dir=$(host bad-template)
printf 'POLL1   21 y* n*\r\n' >>"$dir/TALPLRPT.SPC"
start_in "$dir" "$PROG" -R
error_end "bad template" "Bad template file!"

# A directory the program may not write: run as an ordinary user (root may
# write anywhere).
dir=$(host read-only)
chmod 555 "$dir"
chmod 711 "$WORK"
if [ "$(id -u)" = 0 ]; then
  start_in "$dir" setpriv --reuid=65534 --regid=65534 --clear-groups "$PROG" -R
else
  start_in "$dir" "$PROG" -R
fi
error_end "read-only directory" "Can't open TALPLRPT.TXT!"
chmod 755 "$dir"

# Without a terminal (cron): the window's message on standard error, status 1.
dir=$(host unattended)
printf 'POLL1   21 y* n*\r\n' >>"$dir/TALPLRPT.SPC"
(cd "$dir" && "$PROG" -R </dev/null >"$WORK/cron.out" 2>"$WORK/cron.err")
check "unattended: status 1" [ $? = 1 ]
check "unattended: message on stderr" grep -qx "talplrpt: Bad template file!" "$WORK/cron.err"
check "unattended: old report kept" old_report "$dir"

# No talpolls.mcv: the fatal box of the message files, status 90.
dir=$(host no-questionnaires)
rm "$dir/talpolls.mcv"
start_in "$dir" "$PROG" -R
check "fatal box" wait_for "OPNMSG: CAN'T OPEN \"talpolls.mcv\" FOR INPUT"
check "fatal: status 90" [ "$(wait_exit 10)" = 90 ]
check "fatal: logged" grep -q "OPNMSG: CAN'T OPEN" "$dir/CATASTRO.TXT"
check "fatal: old report kept" old_report "$dir"
finish
