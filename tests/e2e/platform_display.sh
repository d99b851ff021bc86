# The re-made PC's display in a real terminal (tmux at 80 x 25): colours,
# blink and code page 437 glyphs reach the terminal, NO_COLOR gives the
# monochrome rendering, keys arrive as PC codes (also when TERM is wrong),
# the bell rings the terminal's bell, the cursor hides and shows,
# the rows stay on the terminal after exit, a pipe gets plain UTF-8 rows, a
# job in the background is not stopped, and a small terminal is told what
# size it needs. The EGA colours on 256-colour and direct-colour terminals
# (also those that announce direct colour beside a 256-colour type),
# cursor shapes as they change, the locale's character set, the Esc delay,
# and terminals that cannot be used.
. "$(dirname "$0")/lib.sh" "$@"
PROG="$BUILD/tests/progs/colorwin"
ESC=$(printf '\033')

has() { printf '%s\n' "$1" | grep -qF -- "$2"; }
lacks() { ! printf '%s\n' "$1" | grep -qE -- "$2"; }
key_shows() { keys "$1"; wait_for "Key: $2" 5 >/dev/null; }

# The terminal's own 16 colours: attributes as SGR on the cells of the pane.
start_in "$WORK" env VELTO_PALETTE=terminal "$PROG"
check "window drawn" wait_for "Colour window"
S=$(screen -e)
check "bright white on blue" has "$S" "${ESC}[97m${ESC}[44m║ Bright white on blue"
check "blink, bright yellow on red" has "$S" "${ESC}[5m${ESC}[93m${ESC}[41mBlinking yellow on red"
check "green, bright red, cyan on magenta" has "$S" "${ESC}[32m${ESC}[40mGreen"
check "bright red" has "$S" "${ESC}[91m${ESC}[40mBright red"
check "cyan on magenta" has "$S" "${ESC}[36m${ESC}[45mCyan on magenta"
T=$(screen)
check "pinned and control-range glyphs" has "$T" "Glyphs: ► ◄ ß µ ε ☺ ☻ ⌂ █░▒▓"
check "double frame" has "$T" "╔═══════════════════ Colour window ═══"
check "cursor where the program put it" \
  test "$(tm display -p -t t '#{cursor_x},#{cursor_y},#{cursor_flag}')" = "12,13,1"
check "F1" key_shows F1 3B00
check "Home" key_shows Home 4700
check "End" key_shows End 4F00
check "Up" key_shows Up 4800
check "PgDn" key_shows NPage 5100
check "Del" key_shows DC 5300
check "Shift-Tab" key_shows BTab 0F00
check "F10" key_shows F10 4400
check "Enter" key_shows Enter 1C0D
check "Backspace" key_shows BSpace 0E08
check "letter" key_shows z 2C7A
check "no bell yet" test "$(tm display -p -t t '#{window_bell_flag}')" = 0
check "b" key_shows b 3062
check "bell reaches the terminal" test "$(tm display -p -t t '#{window_bell_flag}')" = 1
cursor_shown() { test "$(tm display -p -t t '#{cursor_flag}')" = "$1"; }
check "h" key_shows h 2368
check "hidden cursor" cursor_shown 0
check "u" key_shows u 1675
check "underline cursor shown" cursor_shown 1
keys Escape
check "Esc ends with 0" test "$(wait_exit)" = 0
T=$(screen)
check "rows stay after exit" has "$T" "║ Bright white on blue"
check "glyphs stay after exit" has "$T" "Glyphs: ► ◄ ß µ ε"
check "last key row stays" has "$T" "Key: 011B"
S=$(screen -e)
check "rows stay with their colours" has "$S" "${ESC}[97m${ESC}[44m║ Bright white on blue"
check "blink stays after exit" has "$S" "${ESC}[5m${ESC}[93m${ESC}[41mBlinking yellow on red"

# The EGA colours on a 256-colour terminal: the nearest of its 6 x 6 x 6 cube
# and grey ramp (brown AA5500 is 130, not the theme's dark yellow).
start_in "$WORK" env -u COLORTERM "$PROG"
check "cube: window drawn" wait_for "Colour window"
S=$(screen -e)
check "cube: bright white on blue" has "$S" "${ESC}[38;5;231m${ESC}[48;5;19m║ Bright white on blue"
check "cube: brown" has "$S" "${ESC}[38;5;130m${ESC}[48;5;16mBrown"
check "cube: white is grey 248" has "$S" "${ESC}[38;5;248m${ESC}[48;5;16mNormal"
check "cube: blink, yellow on red" has "$S" "${ESC}[5m${ESC}[38;5;227m${ESC}[48;5;124mBlinking"
keys Escape
check "cube: ends with 0" test "$(wait_exit)" = 0
check "cube: rows stay with their colours" \
  has "$(screen -e)" "${ESC}[38;5;130m${ESC}[48;5;16mBrown"

# A terminal type that takes 24-bit colour (RGB): the EGA colours exactly.
mkdir -p "$WORK/terminfo"
cat > "$WORK/direct.src" <<'EOF_TI'
velto-direct|tmux with direct colour,
	RGB, colors#0x1000000, pairs#0x10000,
	setaf=\E[%?%p1%{8}%<%t3%p1%d%e38;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%d%;m,
	setab=\E[%?%p1%{8}%<%t4%p1%d%e48;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%d%;m,
	use=tmux-256color,
EOF_TI
tic -x -o "$WORK/terminfo" "$WORK/direct.src"
start_in "$WORK" env TERMINFO="$WORK/terminfo" TERM=velto-direct "$PROG"
check "direct: window drawn" wait_for "Colour window"
S=$(screen -e)
check "direct: bright white on blue" \
  has "$S" "${ESC}[38;2;255;255;255m${ESC}[48;2;0;0;170m║ Bright white on blue"
check "direct: brown" has "$S" "${ESC}[38;2;170;85;0m${ESC}[40mBrown"
check "direct: cyan on magenta" has "$S" "${ESC}[38;2;0;170;170m${ESC}[48;2;170;0;170mCyan"
keys Escape
check "direct: ends with 0" test "$(wait_exit)" = 0

# A 256-colour type whose terminal announces direct colour, by COLORTERM or by
# the Tc flag of its terminfo: the EGA colours exactly all the same, in the
# very bytes sent, while running and in the rows left at exit.
cat > "$WORK/tc.src" <<'EOF_TI'
velto-tc|xterm with the Tc flag,
	Tc, use=xterm-256color,
EOF_TI
tic -x -o "$WORK/terminfo" "$WORK/tc.src"
for how in "COLORTERM=truecolor TERM=xterm-256color" "COLORTERM=24bit TERM=tmux-256color" \
           "-u COLORTERM TERMINFO=$WORK/terminfo TERM=velto-tc"; do
  start_recorded "$WORK" env $how "$PROG"
  how=$(printf '%s' "$how" | sed 's#TERMINFO=[^ ]* ##')  # its name in the checks
  check "$how: window drawn" wait_for "Colour window"
  check "$how: brown sent as 24-bit colour" recorded '\033[38;2;170;85;0m'
  check "$how: blue sent as 24-bit colour" recorded '\033[48;2;0;0;170m'
  check "$how: bright yellow sent as 24-bit colour" recorded '\033[38;2;255;255;85m'
  S=$(screen -e)
  check "$how: brown shown" has "$S" "${ESC}[38;2;170;85;0m${ESC}[48;2;0;0;0mBrown"
  check "$how: bright white on blue shown" \
    has "$S" "${ESC}[38;2;255;255;255m${ESC}[48;2;0;0;170m║ Bright white on blue"
  check "$how: blink, yellow on red shown" \
    has "$S" "${ESC}[5m${ESC}[38;2;255;255;85m${ESC}[48;2;170;0;0mBlinking"
  keys Escape
  check "$how: ends with 0" test "$(wait_exit)" = 0
  check "$how: rows stay in 24-bit colour" \
    has "$(screen -e)" "${ESC}[38;2;170;85;0m${ESC}[48;2;0;0;0mBrown"
  check "$how: rows at exit recorded" recorded 'Key: 011B'
  check "$how: no 256-colour number sent" test "$(grep -c '[34]8;5;' "$WORK/bytes")" = 0
done
# GNU screen passes COLORTERM on from the terminal it runs in, but its own
# types take no 24-bit colour: the cube's colours there (tmux, which says so
# in TMUX, takes 24-bit colour under the same types).
start_recorded "$WORK" env -u TMUX COLORTERM=truecolor TERM=screen-256color "$PROG"
check "screen, COLORTERM: window drawn" wait_for "Colour window"
keys Escape
check "screen, COLORTERM: ends with 0" test "$(wait_exit)" = 0
check "screen, COLORTERM: brown from the cube" recorded '\033[38;5;130m'
check "screen, COLORTERM: no 24-bit colour" test "$(grep -c '[34]8;2;' "$WORK/bytes")" = 0
start_recorded "$WORK" env COLORTERM=truecolor TERM=screen-256color "$PROG"
check "screen type in tmux, COLORTERM: window drawn" wait_for "Colour window"
check "screen type in tmux, COLORTERM: brown as 24-bit colour" recorded '\033[38;2;170;85;0m'
keys Escape
check "screen type in tmux, COLORTERM: ends with 0" test "$(wait_exit)" = 0
# The terminal's own theme and monochrome stay as they are under COLORTERM.
start_recorded "$WORK" env COLORTERM=truecolor VELTO_PALETTE=terminal "$PROG"
check "COLORTERM, theme: window drawn" wait_for "Colour window"
keys Escape
check "COLORTERM, theme: ends with 0" test "$(wait_exit)" = 0
check "COLORTERM, theme: the theme's brown" recorded '\033[33m\033[40mBrown'
check "COLORTERM, theme: no 24-bit colour" test "$(grep -c '[34]8;2;' "$WORK/bytes")" = 0
start_recorded "$WORK" env COLORTERM=truecolor NO_COLOR=1 "$PROG"
check "COLORTERM, mono: window drawn" wait_for "Colour window"
keys Escape
check "COLORTERM, mono: ends with 0" test "$(wait_exit)" = 0
check "COLORTERM, mono: bright frame" recorded '\033[1m\342\225\221 Bright white on blue'
check "COLORTERM, mono: no colours" \
  test "$(grep -cE '\[(3[0-7]|4[0-7]|9[0-7])m|[34]8;[25];' "$WORK/bytes")" = 0

# Cursor shapes reach the terminal with the frame they belong to, not at exit.
start_recorded "$WORK" "$PROG"
check "shapes: window drawn" wait_for "Colour window"
check "shapes: half block as a steady block" recorded '\033[2 q'
check "shapes: h" key_shows h 2368
check "shapes: u" key_shows u 1675
check "shapes: underline as it is set" recorded '\033[4 q'
keys Escape
check "shapes: ends with 0" test "$(wait_exit)" = 0

# A locale whose character set is not UTF-8: not one byte above 7Fh; boxes
# in the terminal's line-drawing set, other glyphs as plain ASCII.
start_recorded "$WORK" env LC_ALL=C "$PROG"
check "C locale: window drawn" wait_for "Colour window"
check "C locale: line drawing switched on" recorded '\016'
check "C locale: frame in line drawing" wait_for "lqqqqqqqqqqqqqqqqqqq Colour window qqq"
check "C locale: plain glyphs" wait_for "Glyphs: + , B u e o o ^ 0a"
keys Escape
check "C locale: ends with 0" test "$(wait_exit)" = 0
check "C locale: rows at exit recorded" recorded 'Key: 011B'
check "C locale: only ASCII sent" test "$(tr -d '\000-\177' < "$WORK/bytes" | wc -c)" -eq 0
check "C locale: rows stay in line drawing" has "$(screen)" "Glyphs: + , B u e o o ^ 0a"
# VELTO_UTF8=1: the terminal takes UTF-8 whatever the locale says.
start_recorded "$WORK" env LC_ALL=C VELTO_UTF8=1 "$PROG"
check "forced UTF-8: glyphs" wait_for "Glyphs: ► ◄ ß µ ε ☺ ☻ ⌂ █░▒▓"
check "forced UTF-8: sent as UTF-8" recorded '\342\225\224'
keys Escape
check "forced UTF-8: ends with 0" test "$(wait_exit)" = 0

# The Esc delay: ESCDELAY (ms) lets ESC O P typed by hand arrive as F1; by
# default an Esc alone is the Esc key at once.
start_in "$WORK" env ESCDELAY=3000 "$PROG"
check "ESCDELAY: window drawn" wait_for "Colour window"
keys Escape; sleep 0.3; keys O; sleep 0.3; keys P
check "ESCDELAY: Esc O P by hand is F1" wait_for "Key: 3B00" 5
# A form terminfo does not know here (the console's F2), decoded by our own.
keys Escape; sleep 0.3; keys '['; sleep 0.3; keys '['; sleep 0.3; keys B
check "ESCDELAY: Esc [ [ B by hand is F2" wait_for "Key: 3C00" 5
keys Escape
check "ESCDELAY: a lone Esc still ends" test "$(wait_exit)" = 0
start_in "$WORK" "$PROG"
check "default delay: window drawn" wait_for "Colour window"
keys Escape; sleep 0.3; keys O; sleep 0.3; keys P
check "default delay: Esc alone ends" test "$(wait_exit)" = 0

# A terminal that cannot be used: said on standard error, status 2, nothing run.
unusable() {
  printf '%s\n' "$1 '${3:-$PROG}' 2> '$WORK/err'" > "$WORK/unusable.sh"
  start_in "$WORK" sh "$WORK/unusable.sh"
  test "$(wait_exit)" = 2 && test "$(cat "$WORK/err")" = "$2"
}
check "TERM=dumb" unusable "TERM=dumb" "colorwin: cannot use terminal type 'dumb'"
check "unknown TERM" unusable "TERM=velto-unknown" "colorwin: cannot use terminal type 'velto-unknown'"
check "no TERM" unusable "unset TERM;" "colorwin: cannot use the terminal: TERM is not set"
check "nothing drawn" lacks "$(screen)" "Colour window"
exit_status_kept() {
  printf '%s\n' "TERM=dumb '$BUILD/tests/progs/exitcode' 7 2> '$WORK/err'" > "$WORK/exitcode.sh"
  start_in "$WORK" sh "$WORK/exitcode.sh"
  test "$(wait_exit)" = 7 && test ! -s "$WORK/err"
}
check "a program that never used the display keeps its status" exit_status_kept
check "talplrpt on TERM=dumb" \
  unusable "TERM=dumb" "talplrpt: cannot use terminal type 'dumb'" "$BUILD/talplrpt/talplrpt"
check "talplrpt: nothing written" test ! -e "$WORK/TALPLRPT.TXT" -a ! -e "$WORK/CATASTRO.TXT"

# Monochrome: no colours, but bright, blink, reverse and underline.
start_in "$WORK" env NO_COLOR=1 "$PROG"
check "mono window drawn" wait_for "Colour window"
S=$(screen -e)
check "mono: no colours" lacks "$S" "${ESC}\[(3[0-7]|4[0-7]|9[0-7])m"
check "mono: bright frame" has "$S" "${ESC}[1m║ Bright white on blue"
check "mono: bright blinking" has "$S" "${ESC}[5mBlinking yellow on red"
check "mono: underline for foreground 1" has "$S" "${ESC}[0;4m${ESC}[39m${ESC}[49mUnderlined on mono"
check "mono: reverse for 70h" has "$S" "${ESC}[0;7m${ESC}[39m${ESC}[49mReverse"
keys Escape
check "mono ends with 0" test "$(wait_exit)" = 0
check "mono: rows stay bright after exit" has "$(screen -e)" "${ESC}[1m║ Bright white on blue"

# A terminal of 8 colours: bright foregrounds as bold with the base colour.
start_in "$WORK" env TERM=screen "$PROG"
check "8 colours: window drawn" wait_for "Colour window"
S=$(screen -e)
check "8 colours: no bright colour numbers" lacks "$S" "${ESC}\[9[0-7]m"
check "8 colours: bold frame" has "$S" "${ESC}[1m${ESC}[44m║ Bright white on blue"
check "8 colours: bright red as red" has "$S" "${ESC}[31m${ESC}[40mBright red"
check "8 colours: blink" has "$S" "${ESC}[5m${ESC}[33m${ESC}[41mBlinking"
keys Escape
check "8 colours: ends with 0" test "$(wait_exit)" = 0

# A TERM that does not fit the terminal: Home and End come raw and are decoded.
start_in "$WORK" env TERM=xterm-256color "$PROG"
check "wrong TERM: window drawn" wait_for "Colour window"
check "wrong TERM: Home" key_shows Home 4700
check "wrong TERM: End" key_shows End 4F00
check "wrong TERM: F1" key_shows F1 3B00
keys Escape
check "wrong TERM: ends with 0" test "$(wait_exit)" = 0

# A pipe: nothing drawn while running, plain UTF-8 rows at exit.
start_in "$WORK" sh -c "'$PROG' | cat > '$WORK/piped.txt'"
sleep 0.5
check "pipe: nothing drawn while running" test -z "$(screen | tr -d ' \n')"
keys Escape
check "pipe: ends with 0" test "$(wait_exit)" = 0
P=$(cat "$WORK/piped.txt")
check "pipe: first row is the frame" sh -c "head -n 1 '$WORK/piped.txt' | grep -q '^          ╔═══'"
check "pipe: glyph row" has "$P" "║ Glyphs: ► ◄ ß µ ε ☺ ☻ ⌂ █░▒▓                             ║"
check "pipe: no escape bytes" lacks "$P" "$ESC"
check "pipe: key row last" test "$(tail -n 1 "$WORK/piped.txt")" = "            Key: 011B"
check "pipe: rows from frame to key row" test "$(wc -l < "$WORK/piped.txt")" -eq 19
check "pipe: plain rows" has "$P" "║ Green Bright red Cyan on magenta Brown"

# Without any input: every read is Esc, so the program ends by itself.
"$PROG" < /dev/null > "$WORK/noinput.txt"
check "end of input ends the wait" test $? -eq 0
check "end of input: rows written" grep -qF "Key: 011B" "$WORK/noinput.txt"

# A job in the background, its output in a file: it reads no keys from the
# terminal (every read is Esc) instead of being stopped for touching it.
start_in "$WORK" env PS1='$ ' bash --norc -i
check "background: shell ready" wait_for '$' 5
keys "'$PROG' > '$WORK/bg.txt' & wait \$!; echo background-rc=\$?" Enter
check "background: ends by itself" wait_for "background-rc=0" 10
check "background: rows written" grep -qF "Key: 011B" "$WORK/bg.txt"
keys "exit" Enter

# A small terminal is told what it needs, whole at any size; the program keeps
# running, keys typed meanwhile are dropped, Ctrl-C still ends it.
start_in "$WORK" "$PROG"
check "small: window drawn" wait_for "Colour window"
tm resize-window -t t -x 60 -y 20
check "small: told the size it needs" wait_for "needs a terminal of at least 80 x 25" 5
check "small: told its own size" wait_for "This one is 60 x 20" 5
check "small: told keys wait" wait_for "Ctrl-C ends the program." 5
keys F2
tm resize-window -t t -x 40 -y 10
check "small 40 x 10: the size needed, whole" wait_for "least 80 x 25 characters." 5
check "small 40 x 10: its own size, whole" wait_for "This one is 40 x 10: please make it" 5
keys Enter
tm resize-window -t t -x 80 -y 25
check "small: back at full size" wait_for "Press keys; Esc ends." 5
check "small: keys typed while small were dropped" lacks "$(screen)" "Key: "
keys F3
check "small: keys act again" wait_for "Key: 3D00" 5
tm resize-window -t t -x 40 -y 10
check "small again" wait_for "least 80 x 25 characters." 5
keys C-c
pane_dead() { test "$(tm display -p -t t '#{pane_dead}')" = 1; }
check "small: Ctrl-C ends it" wait_until pane_dead

# The poll utility at 80 x 24: Enter typed behind the notice writes no report.
H="$WORK/host"
mkdir -p "$H"
"$BUILD/tools/mcv" build "$SRC/tests/talplrpt/fixtures-menu/talpolls.src" "$H/talpolls.mcv" >/dev/null
cp "$SRC/tests/talplrpt/fixtures-menu/talprsps.txt" "$H/"
start_in "$H" "$BUILD/talplrpt/talplrpt"
check "80 x 24: menu drawn" wait_for "Generate a report to disk"
tm resize-window -t t -x 80 -y 24
check "80 x 24: notice" wait_for "This one is 80 x 24" 5
keys Enter
tm resize-window -t t -x 80 -y 25
check "80 x 24: menu back" wait_for "Generate a report to disk" 5
keys Escape
check "80 x 24: Esc ends with 0" test "$(wait_exit)" = 0
check "80 x 24: no report written unseen" test ! -e "$H/TALPLRPT.TXT"

finish
