# The slideshow in a real window on a virtual X display: the title, the menu
# and a slide of each topic on screen with their colours and typed text, keys
# sent to the window (pick a topic, skip the typing, Esc back, 5 to end), the
# unattended show moving on by itself, and no display ending at once, silently,
# with exit code 2.
. "$(dirname "$0")/lib.sh" "$@"
SHOW="$BUILD/showcase/showcase"
HOST="$WORK/host"
mkdir -p "$HOST"
cp "$BUILD"/pictures/*.img "$HOST"/

# A private X display.
for n in 91 92 93 94 95 96 97 98 99; do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { DISP=":$n"; break; }
done
Xvfb "$DISP" -screen 0 800x600x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB=$!
trap 'kill $SHOW_PID 2>/dev/null; kill $XVFB 2>/dev/null; cleanup' EXIT
i=0
while ! xdpyinfo -display "$DISP" >/dev/null 2>&1 && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
export DISPLAY="$DISP" SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER

# The window shows the 640 x 350 page at 640 x 480: a page row y is window row
# y * 480 / 350.
pixel() {  # pixel SHOT X Y: the colour at page (X, Y) as #RRGGBB
  convert "$1" -crop "1x1+$2+$(($3 * 480 / 350))" -depth 8 txt:- | tail -n 1 | grep -o '#[0-9A-F]\{6\}'
}
white_in() {  # white_in SHOT X Y W H: white pixels in a page rectangle
  y=$(($3 * 480 / 350)); h=$(($5 * 480 / 350))
  convert "$1" -crop "$4x$h+$2+$y" +repage -fill black +opaque '#FFFFFF' -fill white -opaque '#FFFFFF' \
    -format '%[fx:round(mean*w*h)]' info:
}
shot() { sleep 0.6; import -window "$WIN" "$WORK/$1.png"; }
is() { [ "$1" = "$2" ] || { echo "  got $1, wanted $2" >&2; return 1; }; }
more_than() { [ "$1" -gt "$2" ] || { echo "  got $1, wanted more than $2" >&2; return 1; }; }
send() { xdotool key --window "$WIN" "$@"; }
running() { kill -0 "$SHOW_PID" 2>/dev/null; }

# Driven by keys.
(cd "$HOST" && exec "$SHOW") >"$WORK/out.txt" 2>&1 &
SHOW_PID=$!
WIN=$(timeout 10 xdotool search --sync --name "The Velto BBS" | head -n 1)
check "window opened" test -n "$WIN"
shot title
check "title frame in blue" is "$(pixel "$WORK/title.png" 13 30)" "#0000AA"
check "title inner frame in light blue" is "$(pixel "$WORK/title.png" 22 30)" "#5555FF"
check "title: the white mat at the right, as at the left" is "$(pixel "$WORK/title.png" 634 30)$(pixel "$WORK/title.png" 5 30)" "#FFFFFF#FFFFFF"
check "title lamp in red" is "$(pixel "$WORK/title.png" 96 225)" "#AA0000"
check "title lamp in green" is "$(pixel "$WORK/title.png" 126 225)" "#00AA00"
send space
shot menu
check "menu item box in blue" is "$(pixel "$WORK/menu.png" 74 94)" "#0000AA"
check "menu heading in yellow" more_than "$(convert "$WORK/menu.png" -crop 600x40+20+25 +repage \
  -fill black +opaque '#FFFF55' -fill white -opaque '#FFFF55' -format '%[fx:round(mean*w*h)]' info:)" 50
for topic in 1 2 3 4; do
  send "$topic"
  sleep 0.3
  send space  # the rest of the text at once
  shot "topic$topic"
  send Escape
  shot "back$topic"
  check "Esc from topic $topic shows the menu" is "$(pixel "$WORK/back$topic.png" 74 94)" "#0000AA"
done
check "topic 1: feature icons" is "$(pixel "$WORK/topic1.png" 71 250)" "#FFFF55"
check "topic 1: typed text" more_than "$(white_in "$WORK/topic1.png" 27 16 560 176)" 1000
check "topic 2: class boxes" is "$(pixel "$WORK/topic2.png" 40 310)" "#AAAAAA"
check "topic 2: typed text" more_than "$(white_in "$WORK/topic2.png" 27 16 560 112)" 800
check "topic 3: the host PC's screen" is "$(pixel "$WORK/topic3.png" 75 40)" "#0000AA"
check "topic 3: typed text" more_than "$(white_in "$WORK/topic3.png" 27 100 560 160)" 800
check "topic 4: support box" is "$(pixel "$WORK/topic4.png" 500 160)" "#0000AA"
check "topic 4: typed text" more_than "$(white_in "$WORK/topic4.png" 27 16 560 80)" 500
send 5
i=0; while running && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
check "5 ends the show" test "$i" -lt 100
wait "$SHOW_PID"; RC=$?
check "exit code 0" is "$RC" 0
check "nothing printed" test ! -s "$WORK/out.txt"

# Unattended: the menu follows the title by itself; keys 5 end it.
(cd "$HOST" && exec "$SHOW" /a 1) >"$WORK/out2.txt" 2>&1 &
SHOW_PID=$!
WIN=$(timeout 10 xdotool search --sync --name "The Velto BBS" | head -n 1)
sleep 1.4
import -window "$WIN" "$WORK/auto.png"
check "unattended: the menu or topic 1 after the title" \
  test "$(pixel "$WORK/auto.png" 22 30)" != "#5555FF" -o "$(pixel "$WORK/auto.png" 74 94)" = "#0000AA"
i=0; while running && [ $i -lt 40 ]; do send 5 2>/dev/null; sleep 0.25; i=$((i + 1)); done
check "unattended show ended by 5" test "$i" -lt 40
wait "$SHOW_PID"

# Started away from its pictures and without any sound device: it says which
# picture file is missing and where it looked, once each, and nothing else (no
# complaints of the sound library); Esc still ends it.
EMPTY="$WORK/empty"
mkdir -p "$EMPTY" "$WORK/runtime"
chmod 700 "$WORK/runtime"
(cd "$EMPTY" && exec env -u SDL_AUDIODRIVER XDG_RUNTIME_DIR="$WORK/runtime" "$SHOW") \
  >"$WORK/out3.txt" 2>&1 &
SHOW_PID=$!
WIN=$(timeout 10 xdotool search --sync --name "The Velto BBS" | head -n 1)
i=0; while [ "$(grep -c 'demomen2.img' "$WORK/out3.txt")" -lt 1 ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
send Escape
i=0; while running && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
check "no pictures: Esc ends the show" test "$i" -lt 100
wait "$SHOW_PID"
check "no pictures: the title's left part is named with the places looked in" \
  grep -qx "showcase: picture file demottl1.img: No such file or directory in $EMPTY, not found in .*/velto/showcase either" "$WORK/out3.txt"
check "no pictures: one line for each of the four files of the title and the menu" \
  is "$(wc -l <"$WORK/out3.txt")" 4
check "no sound device: nothing from the sound library" test "$(grep -c -i 'alsa' "$WORK/out3.txt")" = 0

# No display at all: ends at once, prints nothing, exit code 2.
OUT=$(cd "$HOST" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 10 "$SHOW" 2>&1)
RC=$?
check "no display: exit code 2" is "$RC" 2
check "no display: silent" test -z "$OUT"
SHOW_PID=
finish
