#!/usr/bin/env bash
# Times `kesta -sort` of one folder of ENTRIES entries against GNU `sort -s`
# of a text file of the same subjects, in the same run, and checks that the
# folder came out in thread order.
#
#   bench/sort_bench.sh [BUILD_DIR] [ENTRIES] [ROUNDS]
#     BUILD_DIR  a configured build directory (default build); kesta and
#                gen_folder are built there
#     ENTRIES    entries of the folder (default 100000; about 20000 threads,
#                interleaved as in a busy newsgroup)
#     ROUNDS     timed runs of each kind; the median is reported (default 5)
#
# The package holds one system (01) with the one folder alt.bench.sort;
# the database and the temporary directory are on the same file system,
# under $TMPDIR (or /tmp), removed at the end. sort(1) is timed twice: in
# the caller's locale and with LC_ALL=C (byte order, as kesta compares);
# the limit is 3 x each.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
entries=${2:-100000}
rounds=${3:-5}

ninja -C "$build" -j4 kesta gen_folder >/dev/null
kesta=$PWD/$build/bin/kesta
gen=$PWD/$build/bench/gen_folder

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-sort-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TARVO_DIR=$work TARVO_DRIVE_C=$work
printf '%s\r\n' 'home=C:\NEWS' 'tempdir=C:\TMP' > "$work/TARVO.CFG"
mkdir -p "$work/NEWS" "$work/TMP"

echo "generating a folder of $entries entries..."
"$gen" -n "$entries" --seed 5 --subjects "$work/subjects.txt" --folders "$work/NEWS/TV01.SYS" "$work/original.fld"
echo "folder: $(stat -c %s "$work/original.fld") bytes, $(sort -u "$work/subjects.txt" | wc -l) subjects"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
now() { date +%s.%N; }

time_kesta() {
  cp "$work/original.fld" "$work/NEWS/TV010001.FLD"
  local t0 t1
  t0=$(now)
  (cd "$work" && "$kesta" -sort > "$work/out.txt")
  t1=$(now)
  grep -q 'alt.bench.sort' "$work/out.txt" || { cat "$work/out.txt"; exit 1; }
  "$gen" --check "$work/original.fld" "$work/NEWS/TV010001.FLD" || exit 1
  if ls "$work/TMP" | grep -q .; then echo "work files left in TMP: $(ls "$work/TMP")"; exit 1; fi
  echo "$t1 - $t0" | bc -l
}

time_sort() {
  local t0 t1
  t0=$(now)
  "$@" sort -s "$work/subjects.txt" > "$work/sorted.txt"
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}

: > "$work/kesta.times"; : > "$work/sort.times"; : > "$work/sortc.times"
for ((r = 1; r <= rounds; ++r)); do
  time_sort env >> "$work/sort.times"
  time_sort env LC_ALL=C >> "$work/sortc.times"
  time_kesta >> "$work/kesta.times"
done
echo "kesta printed: $(grep -a 'alt.bench.sort' "$work/out.txt" | sed 's/  */ /g')"

kesta_s=$(median < "$work/kesta.times")
sort_s=$(median < "$work/sort.times")
sortc_s=$(median < "$work/sortc.times")
printf 'sort -s (%s)  median %8.3f s\n' "${LC_ALL:-${LANG:-C}}" "$sort_s"
printf 'sort -s (LC_ALL=C) median %8.3f s\n' "$sortc_s"
printf 'kesta -sort        median %8.3f s  (%.2f x sort -s, %.2f x sort -s in C; limit 3)\n' "$kesta_s" \
  "$(echo "$kesta_s / $sort_s" | bc -l)" "$(echo "$kesta_s / $sortc_s" | bc -l)"
