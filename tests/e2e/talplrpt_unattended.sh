# talplrpt where nobody watches the screen, or the host is short of things:
# an error with standard output redirected from a terminal ends without
# waiting for a key; a menu run without a terminal that ends before any key
# was read is a wrong command line (status 2, said on standard error), while
# an Esc really typed ends it as before; too little memory ends through the
# out-of-memory error window (status 1), never an abort; two report runs at
# once in one directory both succeed.
. "$(dirname "$0")/lib.sh" "$@"
export LC_ALL=C.UTF-8
PROG=$BUILD/talplrpt/talplrpt
FIX=$SRC/tests/talplrpt/golden

host() {
  dir=$WORK/$1
  mkdir -p "$dir"
  "$BUILD/tools/mcv" build "$FIX/talpolls.src" "$dir/talpolls.mcv" >/dev/null || exit 1
  cp "$FIX/talprsps.txt" "$FIX/TALPLRPT.SPC" "$dir/"
  echo "$dir"
}

# Standard output into a file from a terminal: nothing can be drawn, so the
# error window does not wait (standard input stays the terminal); its
# message goes to standard error.
dir=$(host redirected)
rm "$dir/talprsps.txt"
start_in "$dir" sh -c "'$PROG -R > run.log 2> err.log'"
check "redirected: ends without a key, status 1" [ "$(wait_exit 10)" = 1 ]
check "redirected: message on stderr" grep -qx "talplrpt: Can't open talprsps.txt!" "$dir/err.log"

# The menu without a terminal.
dir=$(host menu)
for args in /R --report ""; do
  (cd "$dir" && "$PROG" $args </dev/null >"$WORK/menu.out" 2>"$WORK/menu.err")
  check "menu '$args' at end of input: status 2" [ $? = 2 ]
  check "menu '$args': said on stderr" grep -qx \
    "talplrpt: no terminal: the menu ended at once; use -R for the report" "$WORK/menu.err"
done
(cd "$dir" && printf '\033' | "$PROG" >"$WORK/menu.out" 2>"$WORK/menu.err")
check "menu left with a typed Esc: status 0" [ $? = 0 ]
check "menu left with a typed Esc: nothing on stderr" [ ! -s "$WORK/menu.err" ]
check "menu: no report written" [ ! -e "$dir/TALPLRPT.TXT" ]

# Too little memory: a limit on the address space that the start-up fits
# in and the response reader's buffers do not.
dir=$(host memory)
oom=0
for kb in 8000 10000 12000; do
  (cd "$dir" && ulimit -v $kb && exec "$PROG" -R </dev/null >/dev/null 2>"$WORK/oom.err")
  rc=$?
  check "memory $kb KB: no abort (status $rc)" [ "$rc" = 0 -o "$rc" = 1 -o "$rc" = 90 ]
  if [ "$rc" = 1 ]; then
    check "memory $kb KB: the out-of-memory message" grep -qx "talplrpt: OUT OF MEMORY ERROR!" "$WORK/oom.err"
    oom=$((oom + 1))
  fi
done
check "memory: some limit ends through the out-of-memory error" [ "$oom" -ge 1 ]

# Two runs at once, 30 times: both succeed, and the report is whole.
dir=$(host twice)
failed=0
for i in $(seq 30); do
  (cd "$dir" && "$PROG" -R </dev/null >/dev/null 2>&1) & a=$!
  (cd "$dir" && "$PROG" -R </dev/null >/dev/null 2>&1) & b=$!
  wait $a || failed=$((failed + 1))
  wait $b || failed=$((failed + 1))
done
check "two at once: every run succeeded ($failed failed)" [ "$failed" = 0 ]
check "two at once: the report is whole" grep -q "POLLS AND QUESTIONNAIRES REPORT" "$dir/TALPLRPT.TXT"
check "two at once: no temporary file left" [ "$(ls "$dir" | grep -c '~')" = 0 ]
finish
