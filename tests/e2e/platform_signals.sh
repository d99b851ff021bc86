# The terminal is put back when a program is interrupted, terminated or
# crashes: the full screen is left, the cursor shows, and line editing and
# echo work again, in a terminal (ncurses) and when the output is a pipe
# (keys read raw from the terminal).
. "$(dirname "$0")/lib.sh" "$@"
PROG="$BUILD/tests/progs/colorwin"

# run_until SIGNAL PIPE: starts colorwin (its output piped when PIPE is 1),
# ends it with SIGNAL (INT comes from Ctrl-C), records its exit status and the
# terminal's modes afterwards.
run_until() {
  sig=$1; pipe=$2
  rm -f "$WORK/pid" "$WORK/status" "$WORK/stty"
  out=""; [ "$pipe" = 1 ] && out=" | cat > /dev/null"
  cat > "$WORK/prog.sh" <<SCRIPT
{ sh -c 'echo \$\$ > "$WORK/pid"; exec "$PROG"'; echo \$? > "$WORK/status"; }$out
stty -a > "$WORK/stty.new" && mv "$WORK/stty.new" "$WORK/stty"
sleep 5  # a live pane, so that its cursor can be read
SCRIPT
  start_in "$WORK" sh "$WORK/prog.sh"
  if [ "$pipe" = 1 ]; then sleep 0.5; else wait_for "Colour window" >/dev/null || return 1; fi
  keys a  # the program is reading keys (its terminal modes are set)
  sleep 0.3
  if [ "$pipe" = 0 ]; then
    [ "$(tm display -p -t t '#{alternate_on}')" = 1 ] || { echo "not in full screen" >&2; return 1; }
  fi
  kill -s "$sig" "$(cat "$WORK/pid")"
  i=0
  while [ ! -s "$WORK/stty" ] && [ "$i" -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
}


status_is() { test "$(cat "$WORK/status" 2>/dev/null)" = "$1"; }
modes_back() { grep -qE '(^| )icanon( |$)' "$WORK/stty" && grep -qE '(^| )echo( |$)' "$WORK/stty"; }
screen_back() {
  test "$(tm display -p -t t '#{alternate_on},#{cursor_flag}')" = "0,1"
}

for case in "INT 130" "TERM 143" "SEGV 139" "ABRT 134" "HUP 129"; do
  set -- $case
  run_until "$1" 0
  check "$1: ends by the signal" status_is "$2"
  check "$1: line editing and echo back" modes_back
  check "$1: full screen left, cursor shown" screen_back
done

for case in "TERM 143" "INT 130"; do
  set -- $case
  run_until "$1" 1
  check "pipe, $1: ends by the signal" status_is "$2"
  check "pipe, $1: line editing and echo back" modes_back
done

finish
