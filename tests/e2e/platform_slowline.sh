# A slow line between the terminal and the program (tests/progs/ptyline): the
# program never waits for its screen, not even on a line that takes nothing,
# and at 7,000 bytes a second the screen ends exactly as on a fast line.
. "$(dirname "$0")/lib.sh" "$@"
LINE=$BUILD/tests/progs/ptyline
SCROLL=$BUILD/tests/progs/scroller

# A frozen line: the work is still done; the program ends once the line
# takes its screen.
TERM=tmux-256color "$LINE" 0 --until "$WORK/frozen.done" -- \
  "$SCROLL" 300000 "$WORK/frozen.done" > /dev/null 2>&1 < /dev/null &
line=$!
check "frozen line: the work is done" wait_until test -e "$WORK/frozen.done"
[ -e "$WORK/frozen.done" ] || kill "$line" 2>/dev/null
wait "$line"
check "frozen line: the program then ends with 0" test $? = 0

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

start_in "$WORK" "$SCROLL" 20000 "$WORK/fast.done" key
check "fast line: last frame" settled "End of lines"
FAST=$(screen -e)
keys Enter
check "fast line: ends with 0" test "$(wait_exit)" = 0

start_in "$WORK" "$LINE" 7000 -- "$SCROLL" 20000 "$WORK/slow.done" key
check "slow line: the work is done" wait_until test -e "$WORK/slow.done"
check "slow line: last frame" settled "End of lines"
check "slow line: the screen ends exactly as on a fast line" test "$(screen -e)" = "$FAST"
keys Enter
check "slow line: ends with 0" test "$(wait_exit)" = 0

finish
