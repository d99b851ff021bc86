# Shared helpers of the end-to-end tests (sourced, not run). Each test runs
# its program in a private tmux server at 80 x 25 and reads the screen back.
#   . "$(dirname "$0")/lib.sh" "$@"     # sets BUILD, SRC, WORK and a tmux socket
set -u
BUILD=$(cd "${1:?build directory}" && pwd)
SRC=$(cd "${2:?source directory}" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/velto-e2e.XXXXXX")
TMUX_SOCK="$WORK/tmux.sock"
export TZ=${TZ:-UTC}
# The programs follow the locale's character set: the tests' terminal is a
# UTF-8 one, whatever the machine's locale (a test that wants another says so).
export LC_ALL=C.UTF-8
FAILED=0
PASSED=0

cleanup() {
  tmux -S "$TMUX_SOCK" kill-server 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# free_uid: prints a user ID that no account names and no process runs under,
# for a test that limits that user's processes: a limit on a shared ID such as
# nobody's would count the processes other tests run as it at the same time.
free_uid() {
  local uid
  for uid in $(shuf -i 61000-64999 -n 200); do
    getent passwd "$uid" >/dev/null && continue
    pgrep -U "$uid" >/dev/null 2>&1 && continue
    echo "$uid"
    return 0
  done
  return 1
}

# tm CMD...: tmux on the private server.
tm() { tmux -S "$TMUX_SOCK" "$@"; }

# start_in DIR CMD...: runs CMD in DIR in a new 80 x 25 window named "t"; the
# exit code lands in $WORK/rc when it ends. CMD's words are joined and split
# again by the pane's shell, so a word holding blanks needs its own quotes
# ("'...'"). The pane stays open after exit: remain-on-exit is set before the
# program starts, so even a program that ends at once leaves its screen.
start_in() {
  dir=$1; shift
  rm -f "$WORK/rc"
  if tm kill-server 2>/dev/null; then
    # The old server exits after the command returns; a new session started
    # before it is gone fails with "server exited unexpectedly".
    _gone=0
    while tm has-session 2>/dev/null && [ "$_gone" -lt 100 ]; do sleep 0.02; _gone=$((_gone + 1)); done
  fi
  printf 'set -g remain-on-exit on\n' > "$WORK/tmux.conf"
  printf '%s\n' "cd '$dir' && \"\$@\"; echo \$? > '$WORK/rc'" > "$WORK/run.sh"
  tm -f "$WORK/tmux.conf" new-session -d -s t -x 80 -y 25 \
    "env TERM=tmux-256color sh '$WORK/run.sh' $*"
}

# start_recorded DIR CMD...: as start_in, and every byte CMD writes to the
# terminal, from its very first, lands in $WORK/bytes (tmux pipe-pane).
start_recorded() {
  dir=$1; shift
  rm -f "$WORK/bytes" "$WORK/go"
  printf '%s\n' "while [ ! -e '$WORK/go' ]; do sleep 0.02; done" 'exec "$@"' > "$WORK/gate.sh"
  start_in "$dir" sh "$WORK/gate.sh" "$@"
  tm pipe-pane -t t "cat > '$WORK/bytes'"
  : > "$WORK/go"
}

# recorded TEXT: true once the bytes written hold TEXT (printf escapes); waits
# up to 5 s, since the recording may reach the file after the pane shows them.
recorded() {
  _want=$(printf "$1"); _i=0
  while ! grep -qF -- "$_want" "$WORK/bytes" 2>/dev/null; do
    [ "$_i" -ge 100 ] && return 1
    sleep 0.05; _i=$((_i + 1))
  done
}

# screen [-e]: the visible pane as text (with -e, with SGR attributes).
screen() { tm capture-pane -p "$@" -t t; }

# wait_for TEXT [SECONDS]: waits until TEXT appears on the pane.
wait_for() {
  text=$1; limit=${2:-10}; i=0
  while [ "$i" -lt $((limit * 20)) ]; do
    screen | grep -qF -- "$text" && return 0
    sleep 0.05; i=$((i + 1))
  done
  echo "timed out waiting for: $text" >&2
  screen >&2
  return 1
}

# wait_until CMD...: waits (up to 10 s) until CMD succeeds.
wait_until() {
  _i=0
  while ! "$@"; do
    [ "$_i" -ge 200 ] && return 1
    sleep 0.05; _i=$((_i + 1))
  done
}

# wait_exit [SECONDS]: waits for the program to end and prints its exit code.
wait_exit() {
  limit=${1:-10}; i=0
  while [ ! -s "$WORK/rc" ] && [ "$i" -lt $((limit * 20)) ]; do
    sleep 0.05; i=$((i + 1))
  done
  if [ -s "$WORK/rc" ]; then cat "$WORK/rc"; else echo timeout; fi
}

# keys KEY...: tmux send-keys to the window.
keys() { tm send-keys -t t "$@"; }

# check NAME COND...: runs the test command COND; counts and reports.
check() {
  name=$1; shift
  if "$@"; then PASSED=$((PASSED + 1)); else echo "FAIL: $name" >&2; FAILED=$((FAILED + 1)); fi
}

# finish: prints the closing line and exits non-zero on any failure.
finish() {
  echo "$PASSED passed, $FAILED failed"
  [ "$FAILED" -eq 0 ]
}
