#!/bin/sh
# Output is never slowed by the terminal: the same stream of scrolled lines
# drawn lazily in a real terminal (tmux at 80 x 25), against the same without
# a terminal (nothing drawn: the baseline), and against drawing on every line.
BUILD=$(cd "${1:-build}" && pwd)
BIN="$BUILD/bench/platform/bench_present"
LINES_OUT=${LINES_OUT:-200000}
[ -x "$BIN" ] || { echo "bench platform: $BIN not built" >&2; exit 1; }
command -v tmux >/dev/null 2>&1 || { echo "bench platform: tmux missing" >&2; exit 1; }
TMP=$(mktemp -d)
SOCK="$TMP/tmux.sock"
trap 'tmux -S "$SOCK" kill-server 2>/dev/null; rm -rf "$TMP"' EXIT

# in_terminal MODE LINES: runs the benchmark in a fresh 80 x 25 tmux pane.
in_terminal() {
  rm -f "$TMP/result"
  tmux -S "$SOCK" -f /dev/null new-session -d -x 80 -y 25 \
    "env TERM=tmux-256color '$BIN' $1 $2 '$TMP/result.new'; mv '$TMP/result.new' '$TMP/result'"
  i=0
  while [ ! -s "$TMP/result" ] && [ "$i" -lt 6000 ]; do sleep 0.05; i=$((i + 1)); done
  tmux -S "$SOCK" kill-server 2>/dev/null
  while tmux -S "$SOCK" has-session 2>/dev/null; do sleep 0.02; done
  cat "$TMP/result"
}

"$BIN" lazy "$LINES_OUT" "$TMP/base" < /dev/null > /dev/null
BASE=$(cat "$TMP/base")
LAZY=$(in_terminal lazy "$LINES_OUT")
EAGER_LINES=$((LINES_OUT / 20))
EAGER=$(in_terminal eager "$EAGER_LINES")
awk -v n="$LINES_OUT" -v e="$EAGER_LINES" -v base="$BASE" -v lazy="$LAZY" -v eager="$EAGER" 'BEGIN {
  printf "%d lines without a terminal (baseline): %.3f s, %.2f us a line\n", n, base, base / n * 1e6
  printf "%d lines in tmux, drawn lazily:          %.3f s, %.2f us a line, %.2f x the baseline\n", n, lazy, lazy / n * 1e6, lazy / base
  printf "%d lines in tmux, drawn on every line:   %.3f s, %.2f us a line, %.1f x the baseline\n", e, eager, eager / e * 1e6, (eager / e) / (base / n)
}'

# The same program on a slow line (talkwd regen at 7,000 bytes/s of terminal).
sh "$(dirname "$0")/slowline.sh" "$BUILD"
