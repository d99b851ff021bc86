#!/bin/sh
# The keyword rebuild against plain SQLite: 100,000 file records with about
# five keyword entries each; `talkwd regen` without a terminal through the
# record manager, then the same keyword rows inserted by a plain SQLite
# program in one transaction.
#
# The plain program keeps what TALKEYWD.DAT keeps: the records with both of
# its keys, a unique index over keyword, library and file name (key 0) and an
# index over library and file name (key 1, with duplicates), so that both
# sides build the same indexes. Otherwise it is plain: one prepared insert
# per row, SQLite's default cache and rollback journal.
#
# Between the two, the engine's share: the same calls the rebuild makes
# (stepping TALFILES.DAT, the inserts into TALKEYWD.DAT opened accelerated)
# made straight into the record manager's engine in one process, without
# the hand-over between program and manager and without the screen; the
# rebuild's time beyond it is the hand-over and the program's own work.
#
# Then the floor: as many round trips between two processes as the engine
# made calls, with no work at all, through the cheapest wait those CPUs allow
# (yielding on one CPU, spinning on more); and the engine again with such a
# bare round trip to a do-nothing process after each call, which shows what
# changing hands at every call costs the engine's own work (caches,
# translation buffers) when both share one CPU. No hand-over between program
# and manager can cost less, so (engine with a round trip per call) / plain
# is the best ratio any two-process rebuild could reach on those CPUs: when it
# is above the goal, no hand-over meets the goal there.
#
# Each of one CPU, two CPUs and all runs with its own manager loaded under
# `taskset` on those CPUs, and the rebuild, the engine and the plain program
# run there too (and the floor); best of RUNS runs each (3), taken in turn so that a busy
# machine hurts all alike. Prints per CPU set the three times and the ratios
# (goal: the rebuild within 1.5x of the plain insert on each), the talkwd
# process's own CPU time (user and system, best run) per call, and from the
# run on all CPUs the rates and the overall ratio (goal: within 3x).
#   sh bench/talkwd/run.sh BUILD_DIR [FILES]
#   RUNS=n runs per side; BENCH_CPU=n the CPU of the one-CPU run, n and n+1
#   those of the two-CPU run (default 0)
set -e
BUILD=$(cd "${1:-build}" && pwd)
SRC=$(cd "$(dirname "$0")/../.." && pwd)
COUNT=${2:-100000}
RUNS=${RUNS:-3}
ALL=$(nproc --all)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/talkwd-bench.XXXXXX")
BUTIL="$BUILD/btrieve/butil"
stop_managers() {
  for run in "$WORK"/run*; do
    [ -d "$run" ] && XDG_RUNTIME_DIR="$run" "$BUTIL" -stop > /dev/null 2>&1 || true
  done
}
done_bench() { stop_managers; rm -rf "$WORK"; }
trap done_bench EXIT

now() { date +%s.%N; }
best() { sort -n | head -1; }

# The host with its file library, made once; every run starts from a copy.
"$BUILD/tools/mkfiles" sample "$COUNT" "$WORK/files.seq" 7 5
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$BUILD/btrieve/btrieve" /P:2048 > /dev/null
mkdir "$WORK/pristine"
cd "$WORK/pristine"
"$BUTIL" -create TALFILES.DAT "$SRC/demo/talkwd/talfiles.des" > /dev/null
"$BUTIL" -load "$WORK/files.seq" TALFILES.DAT > /dev/null
"$BUTIL" -create TALKEYWD.DAT "$SRC/demo/talkwd/talkeywd.des" > /dev/null
"$BUTIL" -stop > /dev/null
cd "$WORK"

fresh_host() {
  cd "$WORK"
  rm -rf "$WORK/host"
  cp -R "$WORK/pristine" "$WORK/host"
  cd "$WORK/host"
}

echo "file records: $COUNT; $ALL CPUs; load average before: $(cut -d' ' -f1-3 /proc/loadavg); best of $RUNS runs"
. "$SRC/bench/cpusets.sh"
sets=$(cpu_sets)
for cpus in $sets; do
  count=$(taskset -c "$cpus" nproc)
  on() { taskset -c "$cpus" "$@"; }
  export XDG_RUNTIME_DIR="$WORK/run-$count"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  on "$BUILD/btrieve/btrieve" /P:2048 > /dev/null
  : > regen.s; : > engine.s; : > plain.s; : > floor.s; : > program.s; : > switched.s
  for i in $(seq "$RUNS"); do
    fresh_host
    t0=$(now)
    /usr/bin/time -f "%U %S" -o "$WORK/regen.cpu" taskset -c "$cpus" "$BUILD/talkwd/talkwd" regen \
      > "$WORK/regen.out" 2>&1 < /dev/null || {
      echo "talkwd regen failed:"; cat "$WORK/regen.out"; exit 1; }
    t1=$(now)
    stored=$("$BUTIL" -stat TALKEYWD.DAT | sed -n 's/.*Total Records = *\([0-9]*\).*/\1/p' | head -1)
    fresh_host
    t2=$(now)
    on "$BUILD/bench/talkwd/bench_talkwd_engine" "$WORK/host" > "$WORK/engine.out"
    t3=$(now)
    on "$BUILD/bench/talkwd/bench_talkwd_sqlite" "$WORK/files.seq" "$WORK/plain.db" > "$WORK/plain.out"
    t4=$(now)
    fresh_host
    t5=$(now)
    on "$BUILD/bench/talkwd/bench_talkwd_engine" "$WORK/host" switch > "$WORK/switched.out"
    t6=$(now)
    calls=$(cut -d' ' -f4 "$WORK/engine.out")
    on "$BUILD/bench/talkwd/bench_talkwd_floor" "$calls" > "$WORK/floor.out"
    cut -d' ' -f2 "$WORK/floor.out" >> floor.s
    wait_kind=$(cut -d' ' -f3 "$WORK/floor.out")
    rows=$(cut -d' ' -f1 "$WORK/plain.out")
    engine_rows=$(cut -d' ' -f1 "$WORK/engine.out")
    switched_rows=$(cut -d' ' -f1 "$WORK/switched.out")
    if [ "$stored" != "$rows" ] || [ "$engine_rows" != "$rows" ] || [ "$switched_rows" != "$rows" ]; then
      echo "keyword records differ: $stored (talkwd), $engine_rows (engine), $switched_rows (engine, switching), $rows (plain SQLite)"
      exit 1
    fi
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }' >> regen.s
    awk '{ printf "%.3f\n", $1 + $2 }' "$WORK/regen.cpu" >> program.s
    awk -v a="$t2" -v b="$t3" 'BEGIN { printf "%.3f\n", b - a }' >> engine.s
    awk -v a="$t3" -v b="$t4" 'BEGIN { printf "%.3f\n", b - a }' >> plain.s
    awk -v a="$t5" -v b="$t6" 'BEGIN { printf "%.3f\n", b - a }' >> switched.s
  done
  XDG_RUNTIME_DIR="$WORK/run-$count" "$BUTIL" -stop > /dev/null
  regen=$(best < regen.s); engine=$(best < engine.s); plain=$(best < plain.s); floor=$(best < floor.s)
  program=$(best < program.s); switched=$(best < switched.s)
  awk -v r="$regen" -v e="$engine" -v p="$plain" -v c="$count" -v cpus="$cpus" 'BEGIN {
    printf "on %2d CPU(s) (%s): regen %.2f s, engine alone %.2f s, plain SQLite %.2f s; ", c, cpus, r, e, p
    printf "regen / plain %.2f (goal: at most 1.5), engine / plain %.2f, hand-over and program %.2f s\n",
      r / p, e / p, r - e
  }'
  awk -v t="$program" -v n="$calls" -v f="$floor" -v c="$count" 'BEGIN {
    printf "on %2d CPU(s): talkwd process own CPU time (user + system%s) %.2f s, %.2f us a call; ", c,
      (c > 1 ? ", with its spin while the manager works" : ""), t, t / n * 1e6
    printf "floor round trip %.2f us (both sides)\n", f / n * 1e6
  }'
  awk -v e="$engine" -v s="$switched" -v p="$plain" -v f="$floor" -v n="$calls" -v w="$wait_kind" -v c="$count" 'BEGIN {
    printf "on %2d CPU(s): floor of any hand-over: %d round trips (%s, no work) %.2f s, %.2f us each; ", c, n, w, f, f / n * 1e6
    printf "engine with one after each call %.2f s (%.2f s more than the engine and the round trips apart)\n", s, s - e - f
    printf "on %2d CPU(s): best reachable (engine with a round trip per call) / plain %.2f (%s)\n", c, s / p,
      s / p <= 1.5 ? "the goal of 1.5 is within reach" : "above the goal of 1.5: no two-process hand-over meets it"
  }'
done
awk -v regen="$regen" -v plain="$plain" -v rows="$rows" -v stored="$stored" -v files="$COUNT" 'BEGIN {
  printf "file records:            %d\n", files
  printf "keyword records stored:  %s (talkwd), %d (plain SQLite)\n", stored, rows
  printf "talkwd regen:            %.2f s, %.0f keyword records/s\n", regen, stored / regen
  printf "plain SQLite insert:     %.2f s, %.0f keyword records/s\n", plain, rows / plain
  printf "ratio (regen / plain):   %.2f (goal: at most 3)\n", regen / plain
}'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
