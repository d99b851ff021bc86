# The slideshow in a real X window (Xvfb): screenshots show the title
# picture's colours, the prompt colour blinking through palette writes alone,
# the page flip to the menu on a key, and the end of the show on "5".
. "$(dirname "$0")/lib.sh" "$@"
SHOW="$BUILD/showcase/showcase"
IMGCONV="$BUILD/tools/imgconv/imgconv"
for tool in Xvfb xdotool import convert openbox xprop; do
  command -v "$tool" >/dev/null || { echo "gfx_window: $tool missing (scripts/install-deps)" >&2; exit 1; }
done
[ -x "$SHOW" ] && [ -x "$IMGCONV" ] || { echo "gfx_window: build showcase and imgconv first" >&2; exit 1; }

XPID=""
SPID=""
WMPID=""
stop_all() {
  [ -n "$SPID" ] && kill "$SPID" 2>/dev/null
  [ -n "$WMPID" ] && kill "$WMPID" 2>/dev/null
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null
  cleanup
}
trap stop_all EXIT

# A private X server; it reports the display number it took.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XPID=$!
i=0
while [ ! -s "$WORK/display" ] && [ "$i" -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
[ -s "$WORK/display" ] || { echo "gfx_window: Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$WORK/display")"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY
export SDL_AUDIODRIVER=dummy

# Pictures in the show's colours: the title's left half in magenta (entry 13,
# the blinking prompt colour), its right half yellow (3); the menu light red (1).
mkdir -p "$WORK/host"
cd "$WORK/host" || exit 1
convert -size 628x345 xc:'#FFFF55' -fill '#AA00AA' -draw 'rectangle 0,0 313,344' PNG24:title.png
convert -size 628x345 xc:'#FF5555' PNG24:menu.png
"$IMGCONV" to-img title.png demottl && "$IMGCONV" to-img menu.png demomen || exit 1

"$SHOW" </dev/null >"$WORK/show.out" 2>&1 &
SPID=$!

WIN=""
i=0
while [ -z "$WIN" ] && [ "$i" -lt 300 ]; do
  WIN=$(xdotool search --name 'The Velto BBS' 2>/dev/null | head -n 1)
  [ -z "$WIN" ] && sleep 0.1
  i=$((i + 1))
done
check "the show opens its window" [ -n "$WIN" ]
if [ -z "$WIN" ]; then
  cat "$WORK/show.out" >&2
  finish
  exit 1
fi

# colour_at X Y: the colour in the window at picture pixel (X, Y); the
# 640 x 350 picture fills the 4:3 window.
colour_at() {
  timeout 10 import -window "$WIN" "$WORK/shot.png" 2>/dev/null || return 1
  geometry=$(identify -format '%w %h' "$WORK/shot.png")
  w=${geometry% *}
  h=${geometry#* }
  convert "$WORK/shot.png" -format "%[hex:p{$(($1 * w / 640)),$(($2 * h / 350))}]" info: 2>/dev/null |
    cut -c1-6
}

# wait_colour X Y RRGGBB [SECONDS]: polls screenshots until the colour shows.
wait_colour() {
  limit=$((${4:-10} * 10)); n=0
  while [ "$n" -lt "$limit" ]; do
    [ "$(colour_at "$1" "$2")" = "$3" ] && return 0
    sleep 0.1; n=$((n + 1))
  done
  echo "at ($1, $2): $(colour_at "$1" "$2"), expected $3" >&2
  return 1
}

check "title: right half yellow" wait_colour 480 175 FFFF55
check "title: prompt colour magenta" wait_colour 160 175 AA00AA
check "title: prompt colour blinks to light magenta" wait_colour 160 175 FF55FF 3
check "title: and back to magenta" wait_colour 160 175 AA00AA 3
check "title: the page outside the picture in colour 0, white" wait_colour 4 2 FFFFFF

# A wider window keeps the 4:3 picture, centred between black bars, and
# nearest-pixel scaling adds no blended colours.
xdotool windowmove --sync "$WIN" 0 0 2>/dev/null
xdotool windowsize --sync "$WIN" 1000 500 2>/dev/null
window_at() {  # window_at X Y: the colour at window pixel (X, Y)
  timeout 10 import -window "$WIN" "$WORK/shot.png" 2>/dev/null &&
    convert "$WORK/shot.png" -format "%[hex:p{$1,$2}]" info: 2>/dev/null | cut -c1-6
}
wait_window() {
  n=0
  while [ "$n" -lt 50 ]; do
    [ "$(window_at "$1" "$2")" = "$3" ] && return 0
    sleep 0.1; n=$((n + 1))
  done
  echo "window ($1, $2): $(window_at "$1" "$2"), expected $3" >&2
  return 1
}
# 500 rows high: the picture is 666 x 500 from column 167
check "resized: black bar at the left" wait_window 80 250 000000
check "resized: black bar at the right" wait_window 920 250 000000
check "resized: the picture's right half inside" wait_window 700 250 FFFF55
check "resized: the page's white edge at the picture's left" wait_window 170 250 FFFFFF
colours=$(convert "$WORK/shot.png" -format '%k' info:)
check "resized: only the picture's own colours (got $colours)" [ "$colours" -le 4 ]
xdotool windowsize --sync "$WIN" 640 480 2>/dev/null

# Alt+Enter on a bare X server (no window manager, as in a kiosk): the whole
# screen shows the whole picture, scaled with its 4:3 shape kept, and a second
# Alt+Enter gives the window back with the whole picture in it again.
root_at() {  # root_at X Y: the colour at screen pixel (X, Y)
  timeout 10 import -window root "$WORK/root.png" 2>/dev/null &&
    convert "$WORK/root.png" -format "%[hex:p{$1,$2}]" info: 2>/dev/null | cut -c1-6
}
wait_root() {
  n=0
  while [ "$n" -lt 50 ]; do
    [ "$(root_at "$1" "$2")" = "$3" ] && return 0
    sleep 0.1; n=$((n + 1))
  done
  echo "screen ($1, $2): $(root_at "$1" "$2"), expected $3" >&2
  return 1
}
geometry() { xwininfo -id "$WIN" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
  /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'; }
before=$(geometry)
xdotool key --window "$WIN" alt+Return
# 1024 x 768 is 4:3: page (X, Y) is screen (X * 1.6, Y * 768 / 350)
check "full screen: the picture's right edge on the screen" wait_root 1016 384 FFFF55
check "full screen: its left half" wait_root 300 384 AA00AA
check "full screen: its bottom rows" wait_root 768 760 FFFF55
check "full screen: the window covers the screen" [ "$(geometry)" = "0 0 1024 768" ]
xdotool key --window "$WIN" alt+Return
check "back: the window where it was" sh -c "sleep 0.5; [ \"\$(xwininfo -id $WIN | awk '/Width:/{w=\$2} /Height:/{h=\$2} END{print w, h}')\" = '640 480' ]"
check "back: the picture's right edge in the window" wait_colour 636 175 FFFF55
check "back: its left half" wait_colour 160 175 AA00AA
after=$(geometry)
check "back: same place and size as before ($before, now $after)" [ "$after" = "$before" ]

xdotool windowfocus --sync "$WIN" 2>/dev/null
xdotool key --clearmodifiers space
check "a key flips to the menu page" wait_colour 160 175 FF5555
check "the menu fills the picture" wait_colour 480 175 FF5555

xdotool key --clearmodifiers 5
ended=1
i=0
while kill -0 "$SPID" 2>/dev/null && [ "$i" -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
kill -0 "$SPID" 2>/dev/null && ended=0
check "5 on the menu ends the show" [ "$ended" = 1 ]
check "its window is gone" [ -z "$(xdotool search --name 'The Velto BBS' 2>/dev/null)" ]
SPID=""

# The same under a window manager: Alt+Enter asks it for the whole screen,
# the second gives the framed window back.
openbox >"$WORK/wm.log" 2>&1 &
WMPID=$!
i=0
while ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && [ "$i" -lt 100 ]; do
  sleep 0.1; i=$((i + 1))
done
check "the window manager runs" xprop -root _NET_SUPPORTING_WM_CHECK
"$SHOW" </dev/null >"$WORK/show2.out" 2>&1 &
SPID=$!
WIN=$(timeout 10 xdotool search --sync --name 'The Velto BBS' | head -n 1)
check "managed: the show opens its window" [ -n "$WIN" ]
check "managed: the title on the window" wait_colour 480 175 FFFF55
before=$(geometry)
xdotool key --window "$WIN" alt+Return
check "managed full screen: the picture's right edge on the screen" wait_root 1016 384 FFFF55
check "managed full screen: its left half" wait_root 300 384 AA00AA
check "managed full screen: its bottom rows" wait_root 768 760 FFFF55
xdotool key --window "$WIN" alt+Return
check "managed back: the picture's right edge in the window" wait_colour 636 175 FFFF55
after=$(geometry)
check "managed back: same place and size as before ($before, now $after)" [ "$after" = "$before" ]
# 5 on the title moves on to the menu, where the next 5 ends the show
i=0
while kill -0 "$SPID" 2>/dev/null && [ "$i" -lt 40 ]; do
  xdotool key --window "$WIN" 5 2>/dev/null; sleep 0.25; i=$((i + 1))
done
check "managed: 5 ends the show" [ "$i" -lt 40 ]
SPID=""
kill "$WMPID" 2>/dev/null
finish
