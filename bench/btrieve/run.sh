#!/bin/sh
# Inserts 1,000,000 records of 39 bytes with one unique zstring key through
# the full program path (platform hand-over to a resident btrieve, accelerated
# mode) and through a plain SQLite program, and prints both rates and their
# ratio. Usage: run.sh BUILD_DIR [RECORDS]
set -e
BUILD=$(cd "${1:-build}" && pwd)
N=${2:-1000000}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/rmbench.XXXXXX")
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
trap '"$BUILD/btrieve/butil" -stop >/dev/null 2>&1 || true; rm -rf "$WORK"' EXIT
"$BUILD/btrieve/btrieve" /P:2048 >/dev/null
cd "$WORK"
sqlite_rate=$("$BUILD/bench/btrieve/rmbench" sqlite "$N" "$WORK/plain.db")
manager_rate=$("$BUILD/bench/btrieve/rmbench" manager "$N" KEYWORDS.DAT)
echo "records:          $N (39 bytes, unique zstring key of 17)"
echo "plain SQLite:     $sqlite_rate inserts/s"
echo "record manager:   $manager_rate inserts/s (accelerated, through platform)"
awk -v m="$manager_rate" -v s="$sqlite_rate" 'BEGIN { printf "ratio:            %.1f%% of plain SQLite (goal 40%%)\n", 100 * m / s }'
