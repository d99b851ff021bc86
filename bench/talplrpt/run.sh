#!/bin/sh
# The report run on a large response file, against two baselines measured in
# the same run on the same file: `tac FILE` (the cost of reading it from its
# end) and a plain awk tally of its answers. Each is run three times and the
# fastest is kept; peak memory is the largest resident size (GNU time).
# Goals: talplrpt -R within 3x of tac, faster than awk, peak memory below
# the size of the file. Then talplrpt -R and tac again on 1 CPU, 2 CPUs and
# all (taskset), with the goals for 1,000,000 users: at most 2.5x, 2.0x and
# 1.0x of tac, and peak memory at most 0.35 of the file. The CPU time of
# each (fastest of three, user and system) is printed beside the wall time:
# on a loaded machine it shows the work done where the wall time wanders.
# BENCH_CPU=N puts the 1- and 2-CPU rows on CPU N and on N and N + 1
# (default 0), so that runs beside other work can keep to CPUs of their own.
#   [BENCH_CPU=N] sh bench/talplrpt/run.sh BUILD_DIR [USERS]
set -e
BUILD=$(cd "$1" && pwd)
USERS=${2:-1000000}
HERE=$(cd "$(dirname "$0")" && pwd)
TOP=$(cd "$HERE/../.." && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/talplrpt-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
TIME=/usr/bin/time
[ -x "$TIME" ] || { echo "run.sh: GNU time (/usr/bin/time) is needed: apt-get install time" >&2; exit 1; }

sh "$HERE/mkbig.sh" "$BUILD" "$WORK/talprsps.txt" "$USERS"
"$BUILD/tools/mcv" build "$TOP/demo/talplrpt/talpolls.src" "$WORK/talpolls.mcv" >/dev/null
cp "$TOP/demo/talplrpt/TALPLRPT.SPC" "$WORK/"
size=$(wc -c <"$WORK/talprsps.txt")
lines=$(wc -l <"$WORK/talprsps.txt")
echo "talprsps.txt: $USERS users, $lines lines, $size bytes"

# best NAME CMD...: runs CMD three times in the directory $HOST; prints the
# fastest wall time in seconds, the peak resident size in KB and the least
# CPU time (user and system) in seconds, which a loaded machine disturbs less.
best() {
  name=$1; shift
  t_best=""; m_best=0; c_best=""
  for i in 1 2 3; do
    (cd "$HOST" && "$TIME" -f '%e %M %U %S' -o "$WORK/time.$name" "$@" </dev/null >/dev/null 2>&1) || {
      echo "run.sh: $name failed" >&2; exit 1; }
    read t m u s <"$WORK/time.$name"
    c=$(awk "BEGIN { print $u + $s }")
    if [ -z "$t_best" ] || awk "BEGIN { exit !($t < $t_best) }"; then t_best=$t; fi
    if [ -z "$c_best" ] || awk "BEGIN { exit !($c < $c_best) }"; then c_best=$c; fi
    [ "$m" -gt "$m_best" ] && m_best=$m
  done
  echo "$t_best $m_best $c_best"
}

HOST=$WORK
set -- $(best talplrpt "$BUILD/talplrpt/talplrpt" -R); rpt_t=$1; rpt_m=$2
# The same run without responses: start-up, the two windows' opening steps
# of 10 ms each and the end, which every run spends whatever the file.
mkdir "$WORK/empty"
cp "$WORK/talpolls.mcv" "$WORK/TALPLRPT.SPC" "$WORK/empty/"
: >"$WORK/empty/talprsps.txt"
HOST=$WORK/empty
set -- $(best fixed "$BUILD/talplrpt/talplrpt" -R); fixed_t=$1
HOST=$WORK
set -- $(best tac tac talprsps.txt); tac_t=$1; tac_m=$2
set -- $(best awk awk '{ n[substr($0, 1, 10) "|" substr($0, 46)]++ } END { for (k in n) c++; print c }' talprsps.txt)
awk_t=$1; awk_m=$2
[ -s "$WORK/TALPLRPT.TXT" ] || { echo "run.sh: no report written" >&2; exit 1; }

awk -v rt="$rpt_t" -v rm="$rpt_m" -v ft="$fixed_t" -v tt="$tac_t" -v tm="$tac_m" -v at="$awk_t" -v am="$awk_m" \
    -v size="$size" 'BEGIN {
  printf "%-22s %8s %12s\n", "", "seconds", "peak KB"
  printf "%-22s %8.2f %12d\n", "talplrpt -R", rt, rm
  printf "%-22s %8.2f\n", "  no responses", ft
  printf "%-22s %8.2f %12d\n", "tac (read backwards)", tt, tm
  printf "%-22s %8.2f %12d\n", "awk tally", at, am
  if (tt == 0) tt = 0.01
  if (at == 0) at = 0.01
  printf "talplrpt / tac:        %.2f   (goal: at most 3)\n", rt / tt
  printf "talplrpt / awk:        %.2f   (goal: below 1)\n", rt / at
  printf "peak memory / file:    %.2f   (goal: below 1; at most 0.35 for 1,000,000 users)\n", rm * 1024 / size
}'

if command -v taskset >/dev/null; then
  . "$HERE/../cpusets.sh"
  sets=$(cpu_sets)
  all=$(allowed_cpus | wc -l)
  printf "%-22s %8s %8s %8s   %-10s %8s %8s\n" "CPUs" "talplrpt" "tac" "ratio" "goal" "CPU s" "tac CPU"
  rows=$(echo "$sets" | wc -l)
  row=0
  for list in $sets; do
    row=$((row + 1))
    if [ "$row" -eq 1 ]; then label=1; goal=2.5
    elif [ "$row" -eq "$rows" ]; then label="all ($all)"; goal=1.0
    else label=2; goal=2.0
    fi
    set -- $(best "talplrpt$label" taskset -c "$list" "$BUILD/talplrpt/talplrpt" -R); t=$1; tc=$3
    set -- $(best "tac$label" taskset -c "$list" tac talprsps.txt); b=$1; bc=$3
    awk -v l="$label" -v t="$t" -v b="$b" -v g="$goal" -v tc="$tc" -v bc="$bc" 'BEGIN {
      if (b == 0) b = 0.01
      printf "%-22s %8.2f %8.2f %8.2f   at most %-3s %8.2f %8.2f\n", l, t, b, t / b, g, tc, bc }'
  done
else
  echo "taskset not found: the rows per CPU count are left out"
fi
