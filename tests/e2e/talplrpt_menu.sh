# talplrpt's main menu, questionnaire picker and template editor, driven in a
# real terminal (tmux, 80 x 25) on a small host directory: the menus and their
# keys, a full editing run and the report it tallies, Esc and the help window,
# colour question texts, refused characters, a questionnaire without
# questions, a directory where TALPLRPT.SPC cannot be written, and the
# monochrome display.
. "$(dirname "$0")/lib.sh" "$@"
export LC_ALL=C.UTF-8  # the pane's rows are cut by characters
# the read-only host below must be writable again for the clean-up
trap 'chmod -R u+w "$WORK" 2>/dev/null; cleanup' EXIT

PROG=$BUILD/talplrpt/talplrpt
MCV=$BUILD/tools/mcv
FIX=$SRC/tests/talplrpt/fixtures-menu

# host NAME: a fresh host directory with talpolls.mcv and talprsps.txt.
host() {
  dir=$WORK/$1
  mkdir -p "$dir"
  "$MCV" build "$FIX/talpolls.src" "$dir/talpolls.mcv" >/dev/null || exit 1
  cp "$FIX/talprsps.txt" "$dir/"
  echo "$dir"
}

# gone TEXT [SECONDS]: waits until TEXT has left the pane.
gone() {
  text=$1; limit=${2:-10}; i=0
  while [ "$i" -lt $((limit * 20)) ]; do
    screen | grep -qF -- "$text" || return 0
    sleep 0.05; i=$((i + 1))
  done
  echo "still on the screen: $text" >&2
  screen >&2
  return 1
}

# row N: line N (0 to 24) of the pane.
row() { screen | sed -n "$(($1 + 1))p"; }
# cells ROW COLUMN WIDTH: that many characters of the row (columns from 0).
cells() { line=$(row "$1"); printf '%s\n' "${line:$2:$3}"; }
# field: the template being edited (row 21, columns 6 to 73), trailing blanks cut.
field() { cells 21 6 68 | sed 's/ *$//'; }
shows() { screen | grep -qF -- "$1"; }
# settle WANT CMD...: waits until CMD prints WANT (the screen may still be drawing).
settle() {
  want=$1; shift; i=0
  while [ "$i" -lt 100 ]; do
    [ "$("$@")" = "$want" ] && return 0
    sleep 0.05; i=$((i + 1))
  done
  echo "wanted [$want], got [$("$@")]" >&2
  return 1
}
# shows_sgr REGEX: the pane with its SGR attributes matches the extended regex.
ESC=$(printf '\033')
shows_sgr() { screen -e | grep -Eq -- "$1"; }
no_colours() { ! shows_sgr "\[([0-9]+;)*([34][0-7]|9[0-7]|10[0-7])(;[0-9]+)*m"; }
row_has() { row "$1" | grep -qF -- "$2"; }
same_file() { cmp -s "$1" "$2"; }
menu_up() { wait_for "Poll/Questionnaire Reporting Utility" && gone "Current Questionnaire"; }
to_editor() {  # from the main menu to the questionnaire picked by KEYS
  keys Down Enter && wait_for "Pick one to configure" && keys "$@" &&
    wait_for "Current Questionnaire"
}

# --- The menus: Esc in the picker goes back, Esc at the main menu ends.
H=$(host menus)
start_in "$H" env VELTO_PALETTE=terminal "$PROG"
check "main menu shown" wait_for "Poll/Questionnaire Reporting Utility"
check "first choice on row 19" row_has 19 "│Generate a report to disk│"
check "second choice on row 20" row_has 20 "│Configure report template│"
check "the highlighted choice in yellow on grey" shows_sgr "93m${ESC}\[47mGenerate a report to disk"
check "the other in yellow on blue" shows_sgr "93mConfigure report template"
keys Down Enter
check "picker lists the questionnaires" wait_for "Pick one to configure"
names() { for r in 8 9 10; do cells $r 28 8; done | tr '\n' /; }
check "names in list order" settle "SURVEY  /EMPTYQ  /Customer/" names
keys Escape
check "Esc in the picker: main menu again" gone "Pick one to configure"
check "main menu still there" shows "Poll/Questionnaire Reporting Utility"
keys Escape
check "Esc at the main menu ends with 0" test "$(wait_exit)" = 0
check "the screen as it was" gone "Poll/Questionnaire Reporting Utility" 2
check "no template file written" test ! -e "$H/TALPLRPT.SPC"

# --- The main menu explodes the first time and is drawn at once afterwards.
# The program's clock runs ten times slower, so that each step of an explosion
# stays on the terminal for a tenth of a second. While the window grows, its
# top right corner moves up through rows 5 to 13; drawn at once it never does.
# menu_growth: "grew" or "at once" when the main menu is complete, else "none".
menu_growth() {
  grew=0; i=0
  while [ "$i" -lt 400 ]; do
    pane=$(screen)
    printf '%s\n' "$pane" | sed -n 6,14p | grep -qF '┐' && grew=1
    if printf '%s\n' "$pane" | sed -n 5p | grep -qF '┌─ Poll/Questionnaire Reporting Utility' &&
       printf '%s\n' "$pane" | sed -n 23p | grep -qF '└────'; then
      if [ "$grew" = 1 ]; then echo grew; else echo "at once"; fi
      return
    fi
    sleep 0.02; i=$((i + 1))
  done
  echo none
}
H=$(host explode)
printf '%s\n' 'exec faketime -f "+0 x0.1" "$@"' > "$WORK/slow.sh"
start_in "$H" sh "$WORK/slow.sh" "$PROG"
check "the first main menu explodes" test "$(menu_growth)" = grew
to_editor Enter >/dev/null
wait_for "Do you like the board?" >/dev/null
keys Escape
check "after the editor it is drawn at once" test "$(menu_growth)" = "at once"
keys Escape
check "ends with 0" test "$(wait_exit 20)" = 0

# --- Generate from the main menu: the report is written and the program ends.
start_in "$H" "$PROG"
wait_for "Poll/Questionnaire Reporting Utility" >/dev/null
keys Enter
check "generating ends with 0" test "$(wait_exit 20)" = 0
check "report written" test -s "$H/TALPLRPT.TXT"

# --- A full editing run: forward, back, to the end; the file; the report.
H=$(host full)
start_in "$H" env VELTO_PALETTE=terminal "$PROG"
wait_for "Poll/Questionnaire Reporting Utility" >/dev/null
check "editor on the first question" to_editor Enter
check "question text shown" wait_for "Do you like the board?"
check "name right-aligned in the top line" settle "  SURVEY" cells 0 26 8
check "question number in the top line" settle " 1" cells 0 75 2
check "colour sequences of the question take effect" shows_sgr "93mDo you like the board\?${ESC}\[37m"
check "its second line at the window's left column" settle "│ Answer yes or no." cells 3 0 19
keys -l 'y* n* *'
keys NPage
check "PgDn: question 2" wait_for "What is your favourite colour?"
check "question 2's field is empty" settle "" field
keys -l 'blue red'
keys PPage
check "PgUp: back to question 1" wait_for "Do you like the board?"
check "question 1 kept its template" settle "y* n* *" field
keys Enter
check "Enter: question 2" wait_for "What is your favourite colour?"
check "question 2 kept its template" settle "blue red" field
keys Enter
check "question 3" wait_for "Pick a number from one to ten."
keys PPage
wait_for "What is your favourite colour?" >/dev/null
keys NPage NPage
check "past the last question: Template Created!" wait_for "Template Created!"
check "with its line" wait_for "You may now generate a report with this template!"
printf 'SURVEY  01 y* n* *\r\nSURVEY  02 blue red\r\n' > "$WORK/expected.spc"
check "TALPLRPT.SPC holds the two templates" same_file "$H/TALPLRPT.SPC" "$WORK/expected.spc"
keys Space
check "a key: main menu again" menu_up
check "Template Created! gone" gone "Template Created!"
keys Escape
check "ends with 0" test "$(wait_exit)" = 0
(cd "$H" && "$PROG" -R </dev/null >/dev/null 2>&1)
check "the report tallies with the templates" \
  grep -qF "SURVEY   01   y* ...........    0( 0%)    2(100)    1(50%)    1(50%)     2(50%)" "$H/TALPLRPT.TXT"
check "n* entry" grep -qF "              n* ...........    1(50%)    0( 0%)    0( 0%)    1(50%)     1(25%)" "$H/TALPLRPT.TXT"
check "* entry" grep -qF "              * ............    1(50%)    0( 0%)    1(50%)    0( 0%)     1(25%)" "$H/TALPLRPT.TXT"
check "question 2 counts blue under its template" \
  grep -qF "SURVEY   02   blue ........." "$H/TALPLRPT.TXT"

# --- Esc while editing, the help window, Esc on the help.
H=$(host help)
printf 'SURVEY  01 y*\r\n' > "$H/TALPLRPT.SPC"
cp "$H/TALPLRPT.SPC" "$WORK/before.spc"
start_in "$H" "$PROG"
wait_for "Poll/Questionnaire Reporting Utility" >/dev/null
to_editor Enter >/dev/null
check "the template loaded from the file" settle "y*" field
keys -l 'zz'
keys F1
check "F1 shows the help" wait_for "Template Creation Help"
check "help text" wait_for "Magna^Carta (used in a history question)"
keys x
check "any key: help gone" gone "Template Creation Help"
check "the same field with its text" settle "y*zz" field
check "the question behind it again" wait_for "Do you like the board?"
keys Escape
check "Esc while editing: main menu" menu_up
check "no Template Created!" test -z "$(screen | grep -F 'Template Created!')"
check "file untouched after Esc" same_file "$H/TALPLRPT.SPC" "$WORK/before.spc"
to_editor Enter >/dev/null
check "Esc put the slot back" settle "y*" field
keys -l 'q'
keys F1
wait_for "Template Creation Help" >/dev/null
keys Escape
check "Esc on the help ends the editor" menu_up
check "file untouched after Esc on the help" same_file "$H/TALPLRPT.SPC" "$WORK/before.spc"
to_editor Enter >/dev/null
check "the slot kept as typed before the help" settle "y*q" field
keys Escape
menu_up >/dev/null
keys Escape
check "ends with 0 after the help runs" test "$(wait_exit)" = 0

# --- Only printable ASCII goes into a template; a questionnaire without questions.
H=$(host chars)
start_in "$H" "$PROG"
wait_for "Poll/Questionnaire Reporting Utility" >/dev/null
to_editor Enter >/dev/null
keys C-a
keys -l 'é'
keys -l '~'
keys C-e Tab
keys -l 'a'
check "control and high characters do nothing" settle "~a" field
keys Enter Enter Enter
wait_for "Template Created!" >/dev/null
printf 'SURVEY  01 ~a\r\n' > "$WORK/expected.spc"
check "the file holds only the printable text" same_file "$H/TALPLRPT.SPC" "$WORK/expected.spc"
keys Space
menu_up >/dev/null
rm -f "$H/TALPLRPT.SPC"
keys Down Enter
wait_for "Pick one to configure" >/dev/null
keys Down Enter
check "no question 1: Template Created! at once" wait_for "Template Created!"
check "the file rewritten from the table" same_file "$H/TALPLRPT.SPC" "$WORK/expected.spc"
keys Space
menu_up >/dev/null
keys Escape
check "ends with 0" test "$(wait_exit)" = 0

# --- A directory where TALPLRPT.SPC cannot be written.
H=$(host readonly)
printf 'SURVEY  01 old\r\n' > "$H/TALPLRPT.SPC"
cp "$H/TALPLRPT.SPC" "$WORK/before.spc"
mkdir -p "$WORK/bin" && cp "$PROG" "$WORK/bin/talplrpt"
chmod 755 "$WORK" "$WORK/bin" "$WORK/bin/talplrpt"
chmod 444 "$H/TALPLRPT.SPC"
chmod 555 "$H"
if [ "$(id -u)" = 0 ]; then
  # root writes anywhere: run as nobody to meet the permissions
  start_in "$H" setpriv --reuid=65534 --regid=65534 --clear-groups "$WORK/bin/talplrpt"
else
  start_in "$H" "$WORK/bin/talplrpt"
fi
wait_for "Poll/Questionnaire Reporting Utility" >/dev/null
to_editor Enter >/dev/null
check "read-only file loaded" settle "old" field
keys -l ' new'
keys Enter Enter Enter
check "the save fails: error window" wait_for "Can't write TALPLRPT.SPC!"
check "not reported as created" test -z "$(screen | grep -F 'Template Created!')"
check "the error window waits for a key" wait_for "<< Hit any key >>"
keys Space
check "a key: main menu, not the end" menu_up
check "the old file unchanged" same_file "$H/TALPLRPT.SPC" "$WORK/before.spc"
to_editor Enter >/dev/null
check "the templates still in memory" settle "old new" field
keys Escape
menu_up >/dev/null
keys Escape
check "ends with 0" test "$(wait_exit)" = 0
chmod 755 "$H"

# --- The monochrome display.
H=$(host mono)
start_in "$H" env NO_COLOR=1 "$PROG"
wait_for "Poll/Questionnaire Reporting Utility" >/dev/null
check "monochrome: titles in reverse video" shows_sgr "7m(${ESC}\[[0-9;]*m)* Poll/Questionnaire Reporting Utility "
check "monochrome: the highlighted choice in reverse video" shows_sgr "7m(${ESC}\[[0-9;]*m)*Generate a report to disk"
check "monochrome: no colours" no_colours
to_editor Enter >/dev/null
check "monochrome editor" wait_for "Do you like the board?"
check "monochrome: still no colours in the editor" no_colours
keys -l 'abc'
wait_for "abc" >/dev/null
check "monochrome: the field is edited in reverse video" shows_sgr "7m(${ESC}\[[0-9;]*m)*abc "
keys Escape
menu_up >/dev/null
keys Escape
check "ends with 0" test "$(wait_exit)" = 0

finish
