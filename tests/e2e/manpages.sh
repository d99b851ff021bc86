# The manual pages and the programs' own help: every page renders without a
# warning from mandoc or groff; every program page has the sections an
# operator looks for and names every setting the programs read; the pages
# keep up with the programs (butil's commands, the record manager's status
# numbers, the message-source example); --help and --version answer on
# standard output with status 0 and one version, the build's.
. "$(dirname "$0")/lib.sh" "$@"
MAN="$SRC/man"

# section PAGE NAME: the source lines of section NAME of PAGE.
section() { awk -v want=".Sh $2" '/^\.Sh /{on = ($0 == want); next} on' "$1"; }

for page in "$MAN"/*.[1-8]; do
  pg=${page##*/}
  mandoc -T lint -W warning "$page" > "$WORK/lint.txt" 2>&1
  lrc=$?
  check "$pg: mandoc -T lint finds no warning" sh -c "[ $lrc = 0 ] && [ ! -s '$WORK/lint.txt' ]" ||
    cat "$WORK/lint.txt" >&2
  groff -ww -z -mandoc "$page" > "$WORK/groff.txt" 2>&1
  check "$pg: groff -ww renders it without a warning" test ! -s "$WORK/groff.txt" ||
    cat "$WORK/groff.txt" >&2
  MANWIDTH=80 man --warnings -l "$page" > "$WORK/man.txt" 2> "$WORK/man-err.txt"
  check "$pg: man -l renders it without a warning" sh -c "[ -s '$WORK/man.txt' ] && [ ! -s '$WORK/man-err.txt' ]" ||
    cat "$WORK/man-err.txt" >&2
  section "$page" NAME > "$WORK/name.txt"
  check "$pg: its NAME is its file name" grep -qixF ".Nm ${pg%.*}" "$WORK/name.txt"
done

# Program pages: the sections, and every setting of the environment.
for prog in talkwd talkwd-nightly talplrpt showcase btrieve butil mcv imgconv; do
  page="$MAN/$prog.1"
  check "$prog has a page" test -f "$page" || continue
  for s in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS"; do
    check "$prog.1 has $s" grep -qxF ".Sh $s" "$page"
  done
  section "$page" ENVIRONMENT > "$WORK/env.txt"
  for v in NO_COLOR TERM VELTO_PALETTE VELTO_UTF8 ESCDELAY XDG_RUNTIME_DIR; do
    check "$prog.1 ENVIRONMENT names $v" grep -qw "$v" "$WORK/env.txt"
  done
  section "$page" "EXIT STATUS" | grep -c '^\.It [0-9]' > "$WORK/rows.txt"
  check "$prog.1 has an exit-status table" test "$(cat "$WORK/rows.txt")" -ge 2
done
for prog in talplrpt showcase; do
  check "$prog.1 has KEYS" grep -qxF ".Sh KEYS" "$MAN/$prog.1"
done
for prog in talkwd talplrpt; do
  section "$MAN/$prog.1" ENVIRONMENT > "$WORK/env.txt"
  check "$prog.1 ENVIRONMENT names the locale" grep -qw LANG "$WORK/env.txt"
done
section "$MAN/talplrpt.1" KEYS > "$WORK/keys.txt"
check "talplrpt.1 tells how to reach F1 where the terminal keeps it" grep -qw ESCDELAY "$WORK/keys.txt"
check "showcase.1 documents Alt+Enter" grep -qF "Alt+Enter" "$MAN/showcase.1"
check "btrieve.1 documents lingering" grep -qF "loginctl enable\\-linger" "$MAN/btrieve.1"
for rule in '$XDG_RUNTIME_DIR/btrieve' '/run/user/UID/btrieve' '/tmp/btrieve-UID'; do
  check "btrieve.1 gives the runtime rule: $rule" grep -qF "$rule" "$MAN/btrieve.1"
done

# Every status number the record manager has a text for is explained.
grep -o 'case [0-9]*:' "$SRC/btrieve/statustext.cpp" | tr -dc '0-9\n' > "$WORK/statuses.txt"
check "the record manager has status texts" test -s "$WORK/statuses.txt"
section "$MAN/btrieve.1" "STATUS NUMBERS" > "$WORK/table.txt"
while read -r n; do
  awk -v row=".It $n" 'found { print; exit } $0 == row { found = 1 }' "$WORK/table.txt" > "$WORK/meaning.txt"
  check "btrieve.1 explains status $n" grep -qv '^\.' "$WORK/meaning.txt"
done < "$WORK/statuses.txt"
check "talkwd.1 explains BTRIEVE OPEN ERROR 12" grep -qF "BTRIEVE OPEN ERROR 12" "$MAN/talkwd.1"

# Every command butil's usage lists is in its page's SYNOPSIS.
"$BUILD/btrieve/butil" --help | grep -o 'butil -[a-z]*' | sort -u > "$WORK/commands.txt"
check "butil --help lists commands" test -s "$WORK/commands.txt"
section "$MAN/butil.1" SYNOPSIS > "$WORK/synopsis.txt"
while read -r _ cmd; do
  check "butil.1 SYNOPSIS has $cmd" grep -qxE "\.Fl ${cmd#-}( .*)?" "$WORK/synopsis.txt"
done < "$WORK/commands.txt"

# The example of the message source builds, and lists back as written.
awk '/^\.Sh EXAMPLES/{on = 1; next} /^\.Sh /{on = 0} on && /^\.Bd/{lit = 1; next} on && /^\.Ed/{lit = 0} lit' \
  "$MAN/mcv-source.5" | sed 's/\\e/\\/g' > "$WORK/example.src"
"$BUILD/tools/mcv" build "$WORK/example.src" "$WORK/example.mcv" > "$WORK/mcv.txt" 2>&1
check "the mcv-source(5) example builds" test $? = 0 || cat "$WORK/mcv.txt" >&2
"$BUILD/tools/mcv" list "$WORK/example.mcv" > "$WORK/listed.txt" 2>&1
check "its message 14 is the question the page says" grep -qxF "14: Do you use a modem? (yes/no)" "$WORK/listed.txt"

# --help and --version: standard output, status 0, nothing on standard error.
VERSION=$(sed -n 's/^project(velto_utilities VERSION \([0-9.]*\) .*/\1/p' "$SRC/CMakeLists.txt")
check "the build has a version" test -n "$VERSION"
while read -r prog path; do
  for opt in --help --version; do
    "$BUILD/$path" "$opt" > "$WORK/out.txt" 2> "$WORK/err.txt"
    rc=$?
    check "$prog $opt: status 0 (got $rc)" test "$rc" = 0
    check "$prog $opt: on standard output" test -s "$WORK/out.txt"
    check "$prog $opt: nothing on standard error" test ! -s "$WORK/err.txt"
  done
  "$BUILD/$path" --help | head -1 > "$WORK/first.txt"
  check "$prog --help starts with its usage" grep -q "^usage: $prog " "$WORK/first.txt"
  check "$prog --version is the build's version" \
    test "$("$BUILD/$path" --version)" = "$prog (The Velto BBS utilities) $VERSION"
done <<'LIST'
btrieve btrieve/btrieve
butil btrieve/butil
mcv tools/mcv
LIST
"$BUILD/tools/imgconv/imgconv" --help > "$WORK/out.txt"
rc=$?
check "imgconv --help: status 0 (got $rc)" test "$rc" = 0
check "imgconv --help: its usage on standard output" grep -q '^usage: imgconv' "$WORK/out.txt"
finish
