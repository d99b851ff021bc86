# The picture converter as operators run it: a PNG to the two part files and
# back, byte for byte; pictures that do not fit, too many colours and wrong
# commands refused with a reason and the right exit code, writing nothing.
. "$(dirname "$0")/lib.sh" "$@"
IMGCONV="$BUILD/tools/imgconv/imgconv"
[ -x "$IMGCONV" ] || { echo "gfx_imgconv: $IMGCONV not built" >&2; exit 1; }
command -v convert >/dev/null || { echo "gfx_imgconv: convert missing (scripts/install-deps)" >&2; exit 1; }
cd "$WORK" || exit 1

# refused RC TEXT...: the last run ended with RC and its message (err.txt) holds TEXT.
refused() {
  want=$1; shift
  [ "$rc" -eq "$want" ] && grep -q -- "$*" err.txt
}
small() { [ "$(wc -c <"$1")" -lt 65536 ]; }
absent() { [ ! -e "$1" ] && [ ! -e "$2" ]; }

# An RGB picture in the show's colours, full size
convert -size 628x345 xc:'#000000' -fill '#FF5555' -draw 'rectangle 10,10 300,200' \
  -fill '#FFFFFF' -draw 'circle 400,200 450,250' -fill '#AA5500' -draw 'rectangle 500,20 620,340' \
  PNG24:picture.png
check "to-img succeeds" "$IMGCONV" to-img picture.png pic
check "left part below 64 KB" small pic1.img
check "right part below 64 KB" small pic2.img
check "to-png succeeds" "$IMGCONV" to-png pic whole.png
check "the PNG is the whole picture" [ "$(identify -format '%w x %h' whole.png)" = "628 x 345" ]
check "and in its colours" [ "$(convert whole.png -format '%[hex:p{100,100}] %[hex:p{560,100}] %[hex:p{5,5}]' info:)" = "FF5555 AA5500 000000" ]
"$IMGCONV" to-img whole.png again
check "parts again byte for byte (left)" cmp -s pic1.img again1.img
check "parts again byte for byte (right)" cmp -s pic2.img again2.img
"$IMGCONV" to-png again whole2.png
check "and the PNG again byte for byte" cmp -s whole.png whole2.png

convert -size 629x100 xc:black PNG24:wide.png
"$IMGCONV" to-img wide.png wide 2>err.txt; rc=$?
check "too wide: exit 1 and says so" refused 1 "629 x 100 pixels does not fit"
check "too wide: nothing written" absent wide1.img wide2.img
convert -size 100x346 xc:black PNG24:tall.png
"$IMGCONV" to-img tall.png tall 2>err.txt; rc=$?
check "too tall: exit 1 and says so" refused 1 "100 x 346 pixels does not fit"

# 32 grey levels in an indexed PNG: indices past 15
convert -size 32x1 gradient:black-white -colors 32 -type Palette PNG8:many.png
"$IMGCONV" to-img many.png many 2>err.txt; rc=$?
check "too many colours: exit 1 and says so" refused 1 "too many colours"
check "too many colours: nothing written" absent many1.img many2.img
check "--nearest maps them" "$IMGCONV" to-img --nearest many.png many

"$IMGCONV" to-png missing out.png 2>err.txt; rc=$?
check "missing parts: exit 1 naming the file" refused 1 "missing1.img: No such file"
"$IMGCONV" frobnicate 2>err.txt; rc=$?
check "unknown command: exit 2 with the usage" refused 2 "usage: imgconv"
"$IMGCONV" --help >out.txt 2>err.txt; rc=$?
check "help: exit 0" [ "$rc" -eq 0 ]
check "help: the usage on standard output" grep -q "usage: imgconv to-img" out.txt
check "help: nothing on standard error" [ ! -s err.txt ]
version=$(sed -n 's/^project(velto_utilities VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
"$IMGCONV" --version >out.txt 2>err.txt; rc=$?
check "version: exit 0" [ "$rc" -eq 0 ]
check "version: the project's version ($version) on standard output" \
  grep -qx "imgconv (The Velto BBS utilities) $version" out.txt
check "version: nothing on standard error" [ ! -s err.txt ]
finish
