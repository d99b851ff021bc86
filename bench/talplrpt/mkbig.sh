#!/bin/sh
# Generates a large response file for the report benchmark: USERS users
# (100,000 and more), three questionnaires, a tenth of the submissions made
# twice, and a free-text question with tens of thousands of distinct
# answers. The same arguments always give the same file.
#   sh bench/talplrpt/mkbig.sh BUILD_DIR OUT USERS
set -e
BUILD=$(cd "$1" && pwd)
"$BUILD/tools/mkresp" "$2" "${3:-200000}" 1994
