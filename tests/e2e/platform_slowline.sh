# A slow line between the terminal and the program (tests/progs/ptyline): the
# program never waits for its screen, not even on a line that takes nothing,
# and on a slow line the screen ends exactly as on a fast line, both its last
# frame and what it leaves on the terminal at exit.
. "$(dirname "$0")/lib.sh" "$@"
LINE=$BUILD/tests/progs/ptyline
SCROLL=$BUILD/tests/progs/scroller
TICK=$BUILD/tests/progs/ticker

# The pane stays alive after the program, so that tmux takes in everything
# the line still sends; "$WORK/held" holds the exit status once it ended.
printf '%s\n' "\"\$@\"; echo \$? > '$WORK/held'; exec sleep 600" > "$WORK/hold.sh"
held() { test -s "$WORK/held"; }
ended_with() { held && grep -qx "$1" "$WORK/held"; }
start_held() { rm -f "$WORK/held"; start_in "$WORK" sh "$WORK/hold.sh" "$@"; }

# settled TEXT: the pane shows TEXT and has stopped changing.
settled() {
  wait_for "$1" 60 > /dev/null || return 1
  _prev=""; _n=0
  while [ "$_n" -lt 120 ]; do
    _now=$(screen -e)
    [ "$_now" = "$_prev" ] && return 0
    _prev=$_now; sleep 0.5; _n=$((_n + 1))
  done
  return 1
}

start_held "$SCROLL" 20000 "$WORK/fast.done" key
check "fast line: last frame" settled "End of lines"
FAST=$(screen -e)
keys Enter
check "fast line: ends" wait_until held
check "fast line: ends with 0" test "$(cat "$WORK/held")" = 0
check "fast line: closing screen" settled "End of lines"
FAST_CLOSING=$(screen -e)

start_held "$LINE" 7000 -- "$SCROLL" 20000 "$WORK/slow.done" key
check "slow line: the work is done" wait_until test -e "$WORK/slow.done"
check "slow line: last frame" settled "End of lines"
check "slow line: the screen ends exactly as on a fast line" test "$(screen -e)" = "$FAST"
keys Enter
check "slow line: ends" wait_until held
check "slow line: ends with 0" test "$(cat "$WORK/held")" = 0
check "slow line: closing screen" settled "End of lines"
check "slow line: it closes exactly as on a fast line" test "$(screen -e)" = "$FAST_CLOSING"

# A frozen line: the work is still done; the program ends once the line
# takes its screen, and what it had not taken by then (seconds of frames) is
# dropped without a trace on the screen it closes with: the same as the
# program's without a line and without a wait for a key.
start_held "$SCROLL" 300000 "$WORK/quick.done"
check "fast line without a key: ends with 0" wait_until ended_with 0
check "fast line without a key: closing screen" settled "End of lines"
QUICK_CLOSING=$(screen -e)

start_held "$LINE" 0 --until "$WORK/frozen.done" -- "$SCROLL" 300000 "$WORK/frozen.done"
check "frozen line: the work is done" wait_until test -e "$WORK/frozen.done"
check "frozen line: the program then ends with 0" wait_until ended_with 0
check "frozen line: closing screen" settled "End of lines"
check "frozen line: it closes exactly as without a line" test "$(screen -e)" = "$QUICK_CLOSING"

# A fast line that declares the usual 38400 baud (some 3,840 bytes a second)
# takes far more, and its account learns it from lines written ahead of its
# rate that the kernel still took: after some seconds of frames of some 450
# bytes each, a second with 60 due brings them all, not the 8 or so its
# declared speed lets through. The frames are counted by the marks each one
# sent (one in ten may repeat the last one's and go uncounted); at least 20
# is far below what comes.
frames_seen() {
  TERM=xterm-256color "$LINE" 1000000000 -- "$TICK" 12000 1000 > "$WORK/tick.out" 2>&1 < /dev/null ||
    return 1
  grep -oE '0000|1111|2222|3333|4444|5555|6666|7777|8888|9999' "$WORK/tick.out" | wc -l
}
FRAMES=$(frames_seen)
echo "fast line: $FRAMES frames counted in the 13th second"
check "fast line: a second brings at least 20 frames" test "${FRAMES:-0}" -ge 20

finish
