# Shared helpers of the end-to-end tests (sourced, not run). Each test runs
# its program in a private tmux server at 80 x 25 and reads the screen back.
#   . "$(dirname "$0")/lib.sh" "$@"     # sets BUILD, SRC, WORK and a tmux socket
set -u
BUILD=$(cd "${1:?build directory}" && pwd)
SRC=$(cd "${2:?source directory}" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/velto-e2e.XXXXXX")
TMUX_SOCK="$WORK/tmux.sock"
export TZ=${TZ:-UTC}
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
