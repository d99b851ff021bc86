#!/bin/sh
# The poll report on the demo host: compiles talpolls.mcv and bbsvelto.mcv
# from their sources in demo/talplrpt, puts the operator's templates
# TALPLRPT.SPC in place, generates talprsps.txt for 3,000 users
# (tools/mkresp), runs `talplrpt -R` and shows the first page of
# TALPLRPT.TXT.
#   sh demo/20-talplrpt.sh BUILD_DIR HOST_DIR
set -e
BIN=$(cd "$1" && pwd)
HOST=$(cd "$2" && pwd)
SRC=$(cd "$(dirname "$0")/talplrpt" && pwd)

echo "== talplrpt: the demo host's questionnaires and responses"
"$BIN/tools/mcv" build "$SRC/talpolls.src" "$HOST/talpolls.mcv"
"$BIN/tools/mcv" build "$SRC/bbsvelto.src" "$HOST/bbsvelto.mcv"
cp "$SRC/TALPLRPT.SPC" "$HOST/TALPLRPT.SPC"
"$BIN/tools/mkresp" "$HOST/talprsps.txt" 3000
echo "talprsps.txt: $(wc -l <"$HOST/talprsps.txt") responses"

echo "== talplrpt -R"
cd "$HOST"
set +e
"$BIN/talplrpt/talplrpt" -R
rc=$?
set -e
echo "talplrpt -R ended with exit code $rc"
[ "$rc" = 0 ]
echo "== TALPLRPT.TXT: $(tr -cd '\f' <TALPLRPT.TXT | wc -c | awk '{print $1 + 1}') pages; the first:"
tr -d '\r' <TALPLRPT.TXT | awk '/\f/ { exit } { print }'
