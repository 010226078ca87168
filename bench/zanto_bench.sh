#!/usr/bin/env bash
# Times ZANTO trimming a large history file against `wc -l` and `tail -n`
# of the same file, in the same run, and checks what ZANTO wrote.
#
#   bench/zanto_bench.sh [BUILD_DIR] [LINES] [ROUNDS]
#     BUILD_DIR  a configured build directory (default build); zanto and
#                gen_history are built there
#     LINES      lines of the history file (default 2000000, 40 characters
#                each plus CR LF)
#     ROUNDS     timed runs of each kind; the median is reported (default 7)
#
# Limits: 2000 (the memory ring), 100000 (ZANTO.TMP) and 123457 (ZANTO.TMP,
# where the ring wraps in the middle of the work file). Every ZANTO run gets
# a fresh copy of the file, written back to the disk before the run (the
# copy is not timed); all runs read from the page cache. Besides wc -l and
# tail -n, "rm" times deleting a copy of the history and "tail+mv" tail into
# a new file renamed over a copy: what dropping or replacing the file costs
# at least on this file system (rewriting it in place, which truncates
# it first, pays the same).
# Peak memory comes from /usr/bin/time when present, in a separate run. The
# scratch directory is under $TMPDIR (or /tmp) and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
lines=${2:-2000000}
rounds=${3:-7}

ninja -C "$build" -j4 zanto gen_history >/dev/null
zanto=$PWD/$build/bin/zanto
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
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", b - a }'; }

cd "$work"
# A history file at rest, as a user's would be: freshly copied, then
# written back to the disk (untimed).
fresh_copy() {
  cp master history
  sync
}

# Seconds of one run of the command given.
time_it() {
  local t0 t1
  t0=$(now)
  "$@" > /dev/null
  t1=$(now)
  elapsed "$t0" "$t1"
}

# The floor for any trimmer that replaces the file: tail into a new file and
# rename it over the old one (dropping an 80 MB file is not free).
tail_and_rename() {
  tail -n "$1" history > history.new
  mv history.new history
}

printf '%-7s %9s %9s %9s %11s %9s %7s %7s %9s %8s\n' \
  limit "wc -l" "tail -n" "rm" "tail+mv" zanto "/wc" "/tail" "/tail+mv" "RSS KiB"
for limit in 2000 100000 123457; do
  : > wc.t; : > tail.t; : > rm.t; : > floor.t; : > zanto.t
  for ((i = 0; i < rounds; i++)); do
    time_it wc -l master >> wc.t
    time_it tail -n "$limit" master >> tail.t
    fresh_copy
    time_it rm history >> rm.t
    fresh_copy
    time_it tail_and_rename "$limit" >> floor.t
    fresh_copy
    time_it "$zanto" history "$limit" >> zanto.t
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
  [[ ! -e "$TEMP/ZANTO.TMP" && ! -e ZANTO.NEW ]] || { echo "work file left behind"; exit 1; }
  awk -v l="$limit" -v w="$(median < wc.t)" -v t="$(median < tail.t)" -v d="$(median < rm.t)" \
      -v f="$(median < floor.t)" -v z="$(median < zanto.t)" -v r="$rss" 'BEGIN {
    printf "%-7s %7.1fms %7.1fms %7.1fms %9.1fms %7.1fms %6.2fx %6.1fx %8.2fx %8s\n",
      l, w * 1000, t * 1000, d * 1000, f * 1000, z * 1000, z / w, z / t, z / f, r }'
done
