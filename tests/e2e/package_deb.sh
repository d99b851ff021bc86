# The Debian package and the install targets. `cpack -G DEB` builds the
# package with its dependencies computed from the binaries; lintian finds no
# error or warning in it; dpkg installs it into a scratch root, where it
# holds the programs, pages, unit, pictures, descriptions and documents; and
# the installed talkwd and talplrpt -R, run on the demo host with the
# installed btrieve, butil and mcv, make the same keyword file and report as
# the build's own programs. `cmake --install --strip` strips what it
# installs, and the uninstall script removes exactly what was installed.
. "$(dirname "$0")/lib.sh" "$@"
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
stop_manager() {
  "$BUILD/btrieve/butil" -stop > /dev/null 2>&1 || true
  cleanup
}
trap stop_manager EXIT
PROGRAMS="btrieve butil imgconv mcv showcase talkwd talplrpt"

# -- install-strip and uninstall, into a staging directory
STAGE="$WORK/stage"
mkdir -p "$STAGE/usr/local/bin"
echo "not ours" > "$STAGE/usr/local/bin/other"
DESTDIR="$STAGE" cmake --install "$BUILD" --prefix /usr/local --strip > /dev/null
cp "$BUILD/install_manifest.txt" "$WORK/manifest.txt"
for p in $PROGRAMS; do
  file -b "$STAGE/usr/local/bin/$p" > "$WORK/file.txt"
  check "install --strip: $p is stripped" sh -c "grep -q ', stripped' '$WORK/file.txt'" || cat "$WORK/file.txt" >&2
done
DESTDIR="$STAGE" cmake -DMANIFEST="$WORK/manifest.txt" -DPREFIX=/usr/local -P "$SRC/cmake/uninstall.cmake" > /dev/null
find "$STAGE" -type f > "$WORK/left.txt"
check "uninstall leaves only the file that was not ours" test "$(cat "$WORK/left.txt")" = "$STAGE/usr/local/bin/other"
check "uninstall removes our own directories" test ! -e "$STAGE/usr/local/share/velto"
check "uninstall keeps the shared directories" test -d "$STAGE/usr/local/share/man/man1"

# -- the package
(cd "$BUILD" && cpack -G DEB -B "$WORK/cpack") > "$WORK/cpack.txt" 2>&1
check "cpack builds the package" test $? = 0 || cat "$WORK/cpack.txt" >&2
DEB=$(ls "$WORK"/cpack/*.deb 2>/dev/null | head -1)
check "there is one .deb" test -f "$DEB" || { finish; exit 1; }
dpkg-deb -f "$DEB" Depends | tr ',' '\n' | awk '{print $1}' > "$WORK/depends.txt"
for lib in libsqlite3-0 libsdl2-2.0-0 libncursesw6 libpng16-16 libsystemd0 libstdc++6 libc6; do
  check "Depends names $lib (computed from the binaries)" grep -qxF "$lib" "$WORK/depends.txt"
done
lintian --allow-root "$DEB" > "$WORK/lintian.txt" 2>&1
grep -E '^[EW]: ' "$WORK/lintian.txt" > "$WORK/lintian-bad.txt"
check "lintian finds no error or warning" test ! -s "$WORK/lintian-bad.txt" || cat "$WORK/lintian-bad.txt" >&2

# -- installed by dpkg into a scratch root
ROOT="$WORK/root"
mkdir -p "$ROOT/var/lib/dpkg/info" "$ROOT/var/lib/dpkg/updates"
: > "$ROOT/var/lib/dpkg/status"
# --path-include: a host whose dpkg leaves out documents and manual pages (slim
# images) must still install them here, where they are checked.
dpkg --root="$ROOT" --force-depends --force-not-root --path-include="*" -i "$DEB" > "$WORK/dpkg.txt" 2>&1
check "dpkg --root installs it" test $? = 0 || cat "$WORK/dpkg.txt" >&2
dpkg --root="$ROOT" -s velto-utilities 2>/dev/null | grep -q '^Status: install ok installed'
check "dpkg knows it as installed" test $? = 0
for p in $PROGRAMS talkwd-nightly; do
  check "/usr/bin/$p" test -x "$ROOT/usr/bin/$p"
  check "the manual page of $p" test -f "$ROOT/usr/share/man/man1/$p.1.gz"
done
for page in "$SRC"/man/*.5; do
  check "the manual page ${page##*/}" test -f "$ROOT/usr/share/man/man5/${page##*/}.gz"
done
check "the user unit starts /usr/bin/btrieve" \
  grep -qxF "ExecStart=/usr/bin/btrieve --foreground" "$ROOT/usr/lib/systemd/user/btrieve.service"
for f in README.md LICENSE copyright changelog.gz; do
  check "/usr/share/doc/velto-utilities/$f" test -f "$ROOT/usr/share/doc/velto-utilities/$f"
done
for f in "$BUILD"/pictures/*.img; do
  cmp -s "$f" "$ROOT/usr/share/velto/showcase/${f##*/}" || echo "${f##*/}"
done > "$WORK/pictures.txt"
check "every picture of the build is installed" test ! -s "$WORK/pictures.txt" || cat "$WORK/pictures.txt" >&2
for f in "$SRC"/demo/talkwd/*.des; do
  check "the description ${f##*/}" cmp -s "$f" "$ROOT/usr/share/velto/demo/${f##*/}"
done

# -- the installed programs on the demo host, beside the build's own
# host BIN_BUTIL BIN_TALKWD BIN_TALPLRPT BIN_MCV DIR DESCRIPTIONS: a demo host
# in DIR; talkwd's and talplrpt's statuses in DIR/talkwd.rc, DIR/talplrpt.rc.
host() {
  butil=$1 talkwd=$2 talplrpt=$3 mcv=$4 dir=$5 des=$6
  mkdir -p "$dir"
  (
    cd "$dir" || exit 1
    "$BUILD/tools/mkfiles" sample 300 talfiles.seq 1991 3 &&
    "$butil" -create TALFILES.DAT "$des/talfiles.des" > /dev/null &&
    "$butil" -load talfiles.seq TALFILES.DAT > /dev/null &&
    "$butil" -create TALKEYWD.DAT "$des/talkeywd.des" > /dev/null || exit 1
    "$talkwd" regen < /dev/null > talkwd.out 2>&1
    echo $? > talkwd.rc
    "$butil" -save TALKEYWD.DAT keywords.seq > /dev/null
    "$mcv" build "$SRC/demo/talplrpt/talpolls.src" talpolls.mcv &&
    "$mcv" build "$SRC/demo/talplrpt/bbsvelto.src" bbsvelto.mcv &&
    cp "$SRC/demo/talplrpt/TALPLRPT.SPC" . &&
    "$BUILD/tools/mkresp" talprsps.txt 3000 || exit 1
    # The report's header carries the date and time: one clock for both runs.
    faketime '1994-03-05 14:07:00' "$talplrpt" -R < /dev/null > talplrpt.out 2>&1
    echo $? > talplrpt.rc
  )
}
I="$ROOT/usr/bin"
"$I/btrieve" /P:2048 > "$WORK/load.txt" 2>&1
check "the installed btrieve loads the manager" grep -qF "Record manager loaded" "$WORK/load.txt"
host "$I/butil" "$I/talkwd" "$I/talplrpt" "$I/mcv" "$WORK/installed" "$ROOT/usr/share/velto/demo"
host "$BUILD/btrieve/butil" "$BUILD/talkwd/talkwd" "$BUILD/talplrpt/talplrpt" "$BUILD/tools/mcv" \
  "$WORK/built" "$SRC/demo/talkwd"
"$I/butil" -stop > /dev/null
check "installed talkwd regen ends with 0" test "$(cat "$WORK/installed/talkwd.rc")" = 0 ||
  cat "$WORK/installed/talkwd.out" >&2
check "installed talplrpt -R ends with 0" test "$(cat "$WORK/installed/talplrpt.rc")" = 0 ||
  cat "$WORK/installed/talplrpt.out" >&2
check "the keywords were stored" test "$(grep -c , "$WORK/installed/keywords.seq")" -gt 300
check "installed talkwd stores the keywords the build's talkwd stores" \
  cmp -s "$WORK/installed/keywords.seq" "$WORK/built/keywords.seq"
check "the report was written" test -s "$WORK/installed/TALPLRPT.TXT"
check "installed talplrpt -R writes the build's report" \
  cmp -s "$WORK/installed/TALPLRPT.TXT" "$WORK/built/TALPLRPT.TXT"
finish
