#!/bin/sh
# Palette timing of the graphics kit: setpalette to the frame on screen and the
# cost of a full fade, in a real X window on Xvfb when it is there (otherwise
# on SDL2's dummy driver), with ratios to the frame present measured first.
BUILD=$(cd "${1:-build}" && pwd)
BIN="$BUILD/bench/gfx/bench_gfx"
[ -x "$BIN" ] || { echo "bench gfx: $BIN not built" >&2; exit 1; }
if command -v Xvfb >/dev/null 2>&1; then
  TMP=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$TMP/display" 2>/dev/null &
  XPID=$!
  i=0
  while [ ! -s "$TMP/display" ] && [ "$i" -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
  if [ -s "$TMP/display" ]; then
    DISPLAY=":$(cat "$TMP/display")" "$BIN" "${RUNS:-200}"
    rc=$?
  else
    "$BIN" "${RUNS:-200}"
    rc=$?
  fi
  kill "$XPID" 2>/dev/null
  rm -rf "$TMP"
  exit $rc
fi
env -u DISPLAY "$BIN" "${RUNS:-200}"
