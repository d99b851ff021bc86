# talplrpt -R on a response file of many read blocks (mkresp, 30,000 users):
# the report is the same byte for byte on one CPU and when the program may
# start no thread at all (a user at its process limit, as under a strict cron
# setup) as when its reading threads run; a bad line far from the end still ends with
# status 1 there.
. "$(dirname "$0")/lib.sh" "$@"
FIX="$SRC/tests/talplrpt/golden"
HOST="$WORK/host"
mkdir -p "$HOST"
"$BUILD/tools/mkresp" "$HOST/talprsps.txt" 30000 7 >/dev/null
cp "$FIX/TALPLRPT.SPC" "$HOST/"
"$BUILD/tools/mcv" build "$FIX/talpolls.src" "$HOST/talpolls.mcv" >/dev/null

run() {
  (cd "$HOST" && faketime '1994-03-05 14:07:00' "$@" </dev/null >/dev/null 2>&1)
}

run "$BUILD/talplrpt/talplrpt" -R
check "threads: exit status 0" [ $? -eq 0 ]
mv "$HOST/TALPLRPT.TXT" "$WORK/threads.txt"
check "threads: report of several pages" [ "$(tr -cd '\f' <"$WORK/threads.txt" | wc -c)" -ge 2 ]

# On one CPU the blocks are cut and counted by the program's own thread.
if command -v taskset >/dev/null; then
  run taskset -c "$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')" "$BUILD/talplrpt/talplrpt" -R
  check "one CPU: exit status 0" [ $? -eq 0 ]
  check "one CPU: same report" cmp "$HOST/TALPLRPT.TXT" "$WORK/threads.txt"
fi

if [ "$(id -u)" = 0 ] && command -v prlimit >/dev/null && command -v setpriv >/dev/null; then
  LONE=$(free_uid) || { echo "no free user ID"; exit 1; }
  chown -R "$LONE:$LONE" "$HOST"
  alone() {
    run prlimit --nproc=1:1 setpriv --reuid="$LONE" --regid="$LONE" --clear-groups "$BUILD/talplrpt/talplrpt" -R
  }
  alone
  check "no thread: exit status 0" [ $? -eq 0 ]
  check "no thread: same report" cmp "$HOST/TALPLRPT.TXT" "$WORK/threads.txt"

  # A line of three fields a third of the way into the file.
  lines=$(wc -l <"$HOST/talprsps.txt")
  awk -v at=$((lines / 3)) 'NR == at { print "POLL1   01 user\r" } { print }' "$HOST/talprsps.txt" >"$WORK/bad.txt"
  cp "$WORK/bad.txt" "$HOST/talprsps.txt"
  cp "$WORK/threads.txt" "$HOST/TALPLRPT.TXT"
  alone
  check "no thread, bad line: exit status 1" [ $? -eq 1 ]
  check "no thread, bad line: report untouched" cmp "$HOST/TALPLRPT.TXT" "$WORK/threads.txt"
  run "$BUILD/talplrpt/talplrpt" -R
  check "threads, bad line: exit status 1" [ $? -eq 1 ]
else
  echo "note: not root or no prlimit/setpriv: the run without threads is not tried"
fi
finish
