# talkwd's command line: the help on a terminal stays readable after the
# program ended, the same lines come as plain text through a pipe, and every
# other argument list ends at once with 0, printing and touching nothing.
. "$(dirname "$0")/lib.sh" "$@"
TALKWD="$BUILD/talkwd/talkwd"
mkdir -p "$WORK/host"
export XDG_RUNTIME_DIR="$WORK/norm"   # no record manager here
mkdir -m 700 "$XDG_RUNTIME_DIR"

cat > "$WORK/help.txt" <<'HELP'
Talvenor File Library Keyword Database Recovery Program
TALKWD            Display this help message
TALKWD REGEN      Regenerate the TALKEYWD.DAT database from TALFILES.DAT
                  (expects BTREIVE to be loaded and TALKEYWD.DAT to be empty)
HELP

# The pane is held open after the program ends, until Enter.
printf '%s\n' '"$@"; rc=$?; echo PROGRAM-ENDED; read go; exit $rc' > "$WORK/held.sh"
start_in "$WORK/host" sh "$WORK/held.sh" "$TALKWD"
wait_for PROGRAM-ENDED
screen > "$WORK/pane.txt"
keys Enter
check "help exit code" test "$(wait_exit)" = 0
while IFS= read -r line; do
  check "help line on the terminal: $line" grep -qxF -- "$line" "$WORK/pane.txt"
done < "$WORK/help.txt"
check "blank line after the title" \
  sh -c "grep -A1 -xF 'Talvenor File Library Keyword Database Recovery Program' '$WORK/pane.txt' | sed -n 2p | grep -qx ''"

(cd "$WORK/host" && "$TALKWD" | cat) > "$WORK/piped.txt"
sed 's/[[:space:]]*$//' "$WORK/piped.txt" | grep -v '^$' > "$WORK/piped-lines.txt"
check "help through a pipe" cmp -s "$WORK/piped-lines.txt" "$WORK/help.txt"

for args in "HELP" "REGEN NOW" "regen now later" "REGENX"; do
  # shellcheck disable=SC2086
  out=$(cd "$WORK/host" && "$TALKWD" $args; echo "rc=$?")
  check "talkwd $args prints nothing and ends with 0" test "$out" = "rc=0"
done
check "no file touched" test -z "$(ls -A "$WORK/host")"
finish
