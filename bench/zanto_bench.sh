#!/usr/bin/env bash
# Times ZANTO trimming a large history file against the shell's way of doing
# the same safely, and checks what ZANTO wrote.
#
#   bench/zanto_bench.sh [BUILD_DIR] [LINES] [ROUNDS]
#     BUILD_DIR  a configured build directory (default build); zanto and
#                gen_history are built there
#     LINES      lines of the history file (default 2000000, 40 characters
#                each plus CR LF)
#     ROUNDS     pairs timed (default 9)
#   ZANTO=path  times that zanto instead of the one built (an older build,
#               for before/after figures)
#
# The floor: `wc -l f; tail -n LIMIT f > g; sync g; mv g f`. Limits 2000
# (the memory ring; the issue's row), 100000 and 123457 (ZANTO.TMP, the
# ring wrapping in the middle of the work file). The floor and zanto run as
# processes in turn (A B A B ...), each on a fresh copy of the history
# written back to the disk before it (untimed); the figure is the median of
# the pairwise ratios zanto / floor, so a drifting machine does not move it.
# Peak memory comes from /usr/bin/time when present, in a separate run. The
# scratch directory is under $TMPDIR (or /tmp) and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
lines=${2:-2000000}
rounds=${3:-9}

ninja -C "$build" -j4 zanto gen_history >/dev/null
zanto=${ZANTO:-$PWD/$build/bin/zanto}
gen=$PWD/$build/bench/gen_history

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-zanto-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"
export TEMP=$work/tmp

"$gen" "$work/master" "$lines" 40
echo "history: $lines lines, $(stat -c %s "$work/master") bytes"
cat "$work/master" > /dev/null  # into the page cache

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
now() { date +%s.%N; }

cd "$work"
# A history file at rest, as a user's would be: freshly copied, then
# written back to the disk (untimed).
fresh_copy() {
  cp master history
  sync history
}

# Seconds of one run of the command given, on a fresh copy.
time_it() {
  fresh_copy
  local t0 t1
  t0=$(now)
  "$@" > /dev/null
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}

floor() {
  wc -l history
  tail -n "$1" history > history.new
  sync history.new
  mv history.new history
}

printf '%-7s %9s %9s %7s %8s\n' limit floor zanto ratio "RSS KiB"
for limit in 2000 100000 123457; do
  : > floor.t; : > zanto.t; : > ratios
  for ((i = 0; i < rounds; i++)); do
    f=$(time_it floor "$limit")
    z=$(time_it "$zanto" history "$limit")
    echo "$f" >> floor.t
    echo "$z" >> zanto.t
    echo "$z / $f" | bc -l >> ratios
  done
  # What ZANTO kept must be exactly the file's last lines (40 < 50
  # characters: nothing is cut), with the counts printed.
  fresh_copy
  rss=-
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f %M -o rss "$zanto" history "$limit" > out
    rss=$(cat rss)
  else
    "$zanto" history "$limit" > out
  fi
  grep -qx "History trimmed from $lines to $(( limit < lines ? limit : lines ))" out ||
    { echo "unexpected output:"; cat out; exit 1; }
  tail -n "$limit" master | cmp -s - history || { echo "limit $limit: wrong content"; exit 1; }
  if ls "$TEMP" | grep -q . || ls | grep -q 'ZANTO'; then echo "work file left behind"; exit 1; fi
  printf '%-7s %8.1fms %7.1fms %6.2fx %8s\n' "$limit" "$(echo "$(median < floor.t) * 1000" | bc -l)" \
    "$(echo "$(median < zanto.t) * 1000" | bc -l)" "$(median < ratios)" "$rss"
done
