#!/usr/bin/env bash
# Times `kesta -sort` of one folder of ENTRIES entries against GNU `sort -s`
# (LC_ALL=C, byte order, as kesta compares) of a text file of the same
# subjects, and checks that the folder came out in thread order.
#
#   bench/sort_bench.sh [BUILD_DIR] [ENTRIES] [ROUNDS]
#     BUILD_DIR  a configured build directory (default build); kesta and
#                gen_folder are built there
#     ENTRIES    entries of the folder (default 1000000)
#     ROUNDS     pairs timed (default 7)
#   KESTA=path  times that kesta instead of the one built (an older build,
#               for before/after figures)
#
# Rows:
#   threads     about ENTRIES / 5 subjects, interleaved as in a busy
#               newsgroup (the thread order is worked out in memory)
#   distinct    every subject different (too many for the memory budget:
#               sorted with work files and one merge per phase)
# sort(1) and kesta run as processes in turn (A B A B ...), each after the
# same untimed setup (a fresh copy of the folder for kesta); the figure is
# the median of the pairwise ratios kesta / sort, so a drifting machine
# does not move it. Peak RSS of kesta comes from /usr/bin/time when present.
# The package holds one system (01) with the one folder alt.bench.sort; the
# database and the temporary directory are on the same file system, under
# $TMPDIR (or /tmp), removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
entries=${2:-1000000}
rounds=${3:-7}

ninja -C "$build" -j4 kesta gen_folder >/dev/null
kesta=${KESTA:-$PWD/$build/bin/kesta}
gen=$PWD/$build/bench/gen_folder

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-sort-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TARVO_DIR=$work TARVO_DRIVE_C=$work
printf '%s\r\n' 'home=C:\NEWS' 'tempdir=C:\TMP' > "$work/TARVO.CFG"
mkdir -p "$work/NEWS" "$work/TMP"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
now() { date +%s.%N; }
rss=-

# Seconds of one kesta -sort of a fresh copy of the folder (the copy is not
# timed); checks the order and that no work file is left.
time_kesta() {
  cp "$work/original.fld" "$work/NEWS/TV010001.FLD"
  sync "$work/NEWS/TV010001.FLD"
  local t0 t1
  t0=$(now)
  (cd "$work" && "$kesta" -sort > "$work/out.txt")
  t1=$(now)
  grep -q 'alt.bench.sort' "$work/out.txt" || { cat "$work/out.txt"; exit 1; }
  "$gen" --check "$work/original.fld" "$work/NEWS/TV010001.FLD" || exit 1
  if ls "$work/TMP" | grep -q .; then echo "work files left in TMP: $(ls "$work/TMP")" >&2; exit 1; fi
  echo "$t1 - $t0" | bc -l
}

time_sort() {
  local t0 t1
  t0=$(now)
  LC_ALL=C sort -s "$work/subjects.txt" > "$work/sorted.txt"
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}

printf '%-9s %9s %9s %8s %7s %9s\n' row subjects "sort -s" kesta ratio "RSS KiB"
for row in threads distinct; do
  threads=$(( entries / 5 ))
  [[ $row == distinct ]] && threads=$entries
  "$gen" -n "$entries" --threads "$threads" --seed 5 --subjects "$work/subjects.txt" \
    --folders "$work/NEWS/TV01.SYS" "$work/original.fld"
  : > "$work/ratios"; : > "$work/kesta.t"; : > "$work/sort.t"
  for ((r = 0; r < rounds; ++r)); do
    s=$(time_sort)
    k=$(time_kesta)
    echo "$s" >> "$work/sort.t"
    echo "$k" >> "$work/kesta.t"
    echo "$k / $s" | bc -l >> "$work/ratios"
  done
  if [[ -x /usr/bin/time ]]; then
    cp "$work/original.fld" "$work/NEWS/TV010001.FLD"
    (cd "$work" && /usr/bin/time -f %M -o "$work/rss" "$kesta" -sort > /dev/null)
    rss=$(cat "$work/rss")
  fi
  printf '%-9s %9s %8.3fs %7.3fs %6.2fx %9s\n' "$row" "$(sort -u "$work/subjects.txt" | wc -l)" \
    "$(median < "$work/sort.t")" "$(median < "$work/kesta.t")" "$(median < "$work/ratios")" "$rss"
done
echo "kesta printed: $(grep -a 'alt.bench.sort' "$work/out.txt" | sed 's/  */ /g')"
