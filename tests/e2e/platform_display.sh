# The re-made PC's display in a real terminal (tmux at 80 x 25): colours,
# blink and code page 437 glyphs reach the terminal, NO_COLOR gives the
# monochrome rendering, keys arrive as PC codes (also when TERM is wrong),
# the bell rings the terminal's bell, the cursor hides and shows,
# the rows stay on the terminal after exit, a pipe gets plain UTF-8 rows, a
# job in the background is not stopped, and a small terminal is told what
# size it needs.
. "$(dirname "$0")/lib.sh" "$@"
PROG="$BUILD/tests/progs/colorwin"
ESC=$(printf '\033')

has() { printf '%s\n' "$1" | grep -qF -- "$2"; }
lacks() { ! printf '%s\n' "$1" | grep -qE -- "$2"; }
key_shows() { keys "$1"; wait_for "Key: $2" 5 >/dev/null; }

# Colour: attributes as SGR on the cells of the pane.
start_in "$WORK" "$PROG"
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

# A small terminal is told what it needs; the program keeps running.
start_in "$WORK" "$PROG"
check "small: window drawn" wait_for "Colour window"
tm resize-window -t t -x 60 -y 20
check "small: told the size it needs" wait_for "needs a terminal of at least 80 x 25" 5
check "small: told its own size" wait_for "This one is 60 x 20" 5
keys F2
tm resize-window -t t -x 80 -y 25
check "small: back at full size" wait_for "Key: 3C00" 5
keys Escape
check "small: ends with 0" test "$(wait_exit)" = 0

finish
