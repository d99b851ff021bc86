#!/bin/bash
# The layering check on a copy of the source tree: the tree as it is passes,
# and each include planted below is caught or let through as its layer says.
# Usage: check_layers.sh BUILD_DIR SOURCE_DIR
set -u
SRC=$(cd "$2" && pwd)
CHECK="$SRC/scripts/check-layers"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
failures=0

mkdir "$TMP/tree"
for d in platform core screen btrieve talkwd talplrpt showcase tools; do
  cp -r "$SRC/$d" "$TMP/tree/"
done
if ! out=$(bash "$CHECK" "$TMP/tree"); then
  echo "FAIL: the tree as it is: $out"
  failures=$((failures + 1))
fi

# expect FILE INCLUDE-LINE caught|allowed: plants the line at the top of FILE
# (a new file if there is none), runs the check, puts the file back.
expect() {
  local file=$1 line=$2 want=$3 path="$TMP/tree/$1" out rc
  rm -f "$TMP/original"
  [ -e "$path" ] && cp "$path" "$TMP/original"
  { echo "$line"; cat "$TMP/original" 2>/dev/null; } >"$TMP/planted"
  mv "$TMP/planted" "$path"
  out=$(bash "$CHECK" "$TMP/tree")
  rc=$?
  if [ -e "$TMP/original" ]; then mv "$TMP/original" "$path"; else rm "$path"; fi
  if [ "$want" = caught ]; then
    if [ $rc -ne 1 ] || ! grep -q "^$file:1: " <<<"$out"; then
      echo "FAIL: $file with '$line' not caught (status $rc): $out"
      failures=$((failures + 1))
    fi
  elif [ $rc -ne 0 ]; then
    echo "FAIL: $file with '$line' refused: $out"
    failures=$((failures + 1))
  fi
}

expect platform/video.cpp '#include "core/core.h"' caught
expect platform/video.h '#include "screen/screen.h"' caught
expect platform/rmclient.cpp '#include "btrieve/engine.h"' caught
expect platform/rmclient.cpp '#include "btrieve/protocol.h"' allowed
expect platform/gfx/graphics.cpp '#include "../../screen/screen.h"' caught
expect platform/gfx/graphics.cpp '#include "kit.h"' allowed
expect platform/gfx/graphics.cpp '  #  include <talplrpt/talplrpt.h>' caught
expect platform/video.cpp '// #include "core/core.h"' allowed
expect core/spr.cpp '#include "screen/screen.h"' allowed
expect screen/pfwin.cpp '#include "core/core.h"' allowed
expect core/spr.cpp '#include "talplrpt/talplrpt.h"' caught
expect screen/pfwin.cpp '#include <showcase/showcase.h>' caught
expect core/core.h '#include "btrieve/protocol.h"' caught
expect talkwd/talkwd.h '#include "talplrpt/talplrpt.h"' caught
expect talplrpt/talplrpt.h '#include "btrieve/engine.h"' caught
expect talplrpt/newmod.cpp '#include "talplrpt/talplrpt.h"' allowed
expect showcase/showmain.cpp '#include "screen/screen.h"' allowed
expect btrieve/engine.cpp '#include "talkwd/talkwd.h"' caught
expect btrieve/engine.cpp '#include "platform/rmclient.h"' allowed
expect tools/mcv/mcvsrc.cpp '#include "showcase/showcase.h"' caught
expect tools/mkpics/mkpics.cpp '#include "tools/imgconv/imgparts.h"' allowed
expect core/spr.cpp '#include <unistd.h>' caught
expect screen/pfwin.cpp '#include <ncursesw/curses.h>' caught
expect talplrpt/talplrpt.h '#include <sys/mman.h>' caught
expect showcase/showmain.cpp '#include <SDL2/SDL.h>' caught
expect talkwd/talkwd.h '#include <sqlite3.h>' caught
expect core/spr.cpp '#include <cstdio>' allowed
expect talplrpt/talplrpt.h '#include <thread>' allowed
expect platform/video.cpp '#include <sys/socket.h>' allowed
expect btrieve/engine.cpp '#include <sqlite3.h>' allowed
expect tools/imgconv/imgparts.cpp '#include <png.h>' allowed

[ $failures -eq 0 ] && echo "layering check: all cases as expected"
exit $((failures > 0))
