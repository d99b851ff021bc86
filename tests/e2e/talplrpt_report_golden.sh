# talplrpt -R on the fixture host of tests/talplrpt/golden: the report must
# equal the hand-checked TALPLRPT.TXT byte for byte (CR LF line ends, form
# feeds, the date and time of the frozen clock in every page header), without
# a terminal as from cron, and then once more in a terminal.
. "$(dirname "$0")/lib.sh" "$@"
FIX="$SRC/tests/talplrpt/golden"
HOST="$WORK/host"
mkdir -p "$HOST"
cp "$FIX/talprsps.txt" "$FIX/TALPLRPT.SPC" "$HOST/"
"$BUILD/tools/mcv" build "$FIX/talpolls.src" "$HOST/talpolls.mcv" >/dev/null

(cd "$HOST" && faketime '1994-03-05 14:07:00' "$BUILD/talplrpt/talplrpt" -R </dev/null >"$WORK/out")
check "exit status 0 without a terminal" [ $? -eq 0 ]
check "report equals the fixture" cmp "$HOST/TALPLRPT.TXT" "$FIX/TALPLRPT.TXT"
check "nothing left on the screen" [ ! -s "$WORK/out" ]

# In a terminal, as an operator starts it; the lower-case form works too.
rm -f "$HOST/TALPLRPT.TXT"
# (start_in splits its arguments at blanks: the clock goes in a script.)
printf '%s\n' "exec faketime '1994-03-05 14:07:00' '$BUILD/talplrpt/talplrpt' -r" >"$WORK/frozen.sh"
start_in "$HOST" sh "$WORK/frozen.sh"
check "exit status 0 in a terminal" [ "$(wait_exit 20)" = 0 ]
check "same report in a terminal" cmp "$HOST/TALPLRPT.TXT" "$FIX/TALPLRPT.TXT"
check "no temporary file left" [ "$(ls -A "$HOST" | wc -l)" -eq 4 ]
finish
