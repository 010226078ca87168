#!/usr/bin/env bash
# Times `kesta -u` on three batches against their floor or peer, each pair
# run as processes in turn (floor, kesta, floor, kesta, ...) after the same
# untimed setup, and prints the median of the pairwise ratios, so that a
# machine whose speed drifts does not move the figure.
#
#   bench/unbatch_rows_bench.sh [BUILD_DIR] [ROUNDS] [ROWS]
#     BUILD_DIR  a configured build directory (default build); kesta and
#                gen_batch are built there
#     ROUNDS     timed pairs per row (default 5)
#     ROWS       which rows, any of 1 2 3 (default "1 2 3")
#
# Rows:
#   1  100,000 generated articles of 2-4 KiB, 20 folders, against cp of the
#      batch to the same file system
#   2  the 20news batch three times over (58,398 articles, the repeats are
#      duplicates), the 250 most named groups as folders, against INN's
#      rnews filing the same batch into timecaf with no overview (skipped
#      when inn2 is not installed or the data is absent)
#   3  1,000,000 generated articles of 0.5-1 KiB, against cp; also 250,000
#      of them, to show that the time grows linearly with the batch
#
# Each kesta run starts from a fresh database holding only the folder
# table. Peak RSS is read with /usr/bin/time. The scratch directory is under
# $TMPDIR (or /tmp) and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-5}
rows=${3:-"1 2 3"}
data=${TARVO_SHARED_DATA:-$PWD/../shared/data}

ninja -C "$build" -j4 kesta gen_batch >/dev/null
kesta=$(cd "$build" && pwd)/bin/kesta
gen=$(cd "$build" && pwd)/bench/gen_batch

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-rows-bench-XXXXXX")
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The package directory of one row: TARVO.CFG and an empty folder table.
make_package() {
  local dir=$1 history=$2
  mkdir -p "$dir/TMP"
  printf '%s\r\n' 'home=C:\NEWS' 'tempdir=C:\TMP' "history=$history" 'cross-post=32000' > "$dir/TARVO.CFG"
}

fresh_database() {
  local dir=$1
  rm -rf "$dir/NEWS" "$dir/TMP"/*
  mkdir -p "$dir/NEWS"
  cp "$dir/TV01.SYS.empty" "$dir/NEWS/TV01.SYS"
}

# Seconds of one kesta -u run of dir/batch; peak RSS (KiB) appended to
# $work/rss.
time_kesta() {
  local dir=$1 batch=$2 t0 t1
  fresh_database "$dir"
  sync
  t0=$(now)
  (cd "$dir" && TARVO_DIR=$dir TARVO_DRIVE_C=$dir /usr/bin/time -f %M -o "$dir/rss" \
    "$kesta" -u "$batch" > "$dir/out.txt")
  t1=$(now)
  grep -aq 'Messages processed' "$dir/out.txt" || { cat "$dir/out.txt"; exit 1; }
  cat "$dir/rss" >> "$work/rss"
  echo "$t1 - $t0" | bc -l
}

time_cp() {
  local from=$1 t0 t1
  rm -f "$work/copy"
  sync
  t0=$(now)
  cp "$from" "$work/copy"
  t1=$(now)
  rm -f "$work/copy"
  echo "$t1 - $t0" | bc -l
}

# Prints one row from the two time lists (floor first): medians, the range
# of kesta's times, and the median of the pairwise ratios: kesta / floor
# against cp, peer / kesta (how many times faster kesta is) against a peer.
report() {
  local label=$1 floor_name=$2 floor=$3 prog=$4
  local fm km kmin kmax ratio
  fm=$(median < "$floor")
  km=$(median < "$prog")
  kmin=$(sort -g "$prog" | head -1)
  kmax=$(sort -g "$prog" | tail -1)
  if [[ $floor_name == cp ]]; then
    ratio=$(paste "$prog" "$floor" | awk '{ printf "%.6f\n", $1 / $2 }' | median)
    printf '%s\n  %s %.3f s, kesta %.3f s (%.3f-%.3f): kesta/%s %.2fx (pairwise median)\n' \
      "$label" "$floor_name" "$fm" "$km" "$kmin" "$kmax" "$floor_name" "$ratio"
  else
    ratio=$(paste "$floor" "$prog" | awk '{ printf "%.6f\n", $1 / $2 }' | median)
    printf '%s\n  %s %.3f s, kesta %.3f s (%.3f-%.3f): kesta %.1fx faster (pairwise median)\n' \
      "$label" "$floor_name" "$fm" "$km" "$kmin" "$kmax" "$ratio"
  fi
}

peak_rss() { sort -n "$work/rss" | tail -1; }

# Row 1 and 3: a generated batch against cp.
generated_row() {
  local label=$1 n=$2 min=$3 max=$4 history=$5
  local dir=$work/gen$n
  make_package "$dir" "$history"
  "$gen" -n "$n" -g 20 -x 10 --min "$min" --max "$max" --replies 20 --seed 11 \
    --folders "$dir/TV01.SYS.empty" "$dir/batch.txt"
  : > "$dir/cp.times"; : > "$dir/kesta.times"; : > "$work/rss"
  for ((r = 1; r <= rounds; ++r)); do
    time_cp "$dir/batch.txt" >> "$dir/cp.times"
    time_kesta "$dir" batch.txt >> "$dir/kesta.times"
  done
  report "$label ($(stat -c %s "$dir/batch.txt") bytes)" cp "$dir/cp.times" "$dir/kesta.times"
  printf '  peak RSS %d KiB (limit %d KiB)\n' "$(peak_rss)" $(( (64 * 1024 * 1024 + 128 * history) / 1024 ))
  median < "$dir/kesta.times" > "$dir/median"
  rm -f "$dir/batch.txt"
}

# write_top_folders: the folder table of the 250 most named groups.
source bench/top_folders.sh

real_row() {
  local corpus=$data/usenet/20news-unique.rnews.xz
  if [[ ! -f $corpus ]]; then
    echo "row 2: skipped ($corpus is absent)"
    return
  fi
  if [[ ! -x /usr/lib/news/bin/innd || ! -x /usr/lib/news/bin/rnews ]]; then
    echo "row 2: skipped (inn2 is not installed)"
    return
  fi
  local dir=$work/real
  make_package "$dir" 100000
  for _ in 1 2 3; do xz -dc "$corpus"; done > "$dir/batch.txt"
  write_top_folders "$dir/batch.txt" "$dir/TV01.SYS.empty"
  # INN's innd runs as news: its directory must be one news can reach.
  bench/inn_rnews_setup.sh "$work/inn" "$dir/batch.txt" > "$work/inn.log" 2>&1 || {
    echo "row 2: skipped (INN could not be set up, see below)"; tail -n 20 "$work/inn.log"; return 0; }
  : > "$dir/inn.times"; : > "$dir/kesta.times"; : > "$work/rss"
  for ((r = 1; r <= rounds; ++r)); do
    bench/inn_rnews_setup.sh --time "$work/inn" "$dir/batch.txt" >> "$dir/inn.times"
    time_kesta "$dir" batch.txt >> "$dir/kesta.times"
  done
  report "row 2: 20news x3, 250 folders" INN "$dir/inn.times" "$dir/kesta.times"
  printf '  peak RSS %d KiB\n' "$(peak_rss)"
  grep -a 'processed' "$dir/out.txt" || true
}

for row in $rows; do
  case $row in
    1) generated_row "row 1: 100,000 articles of 2-4 KiB" 100000 2048 4096 100000 ;;
    2) real_row ;;
    3)
      generated_row "row 3: 250,000 articles of 0.5-1 KiB" 250000 512 1024 1000000
      quarter=$(cat "$work/gen250000/median")
      generated_row "row 3: 1,000,000 articles of 0.5-1 KiB" 1000000 512 1024 1000000
      whole=$(cat "$work/gen1000000/median")
      printf '  1,000,000 / 250,000 articles: %.2fx the time (linear: 4)\n' \
        "$(echo "$whole / $quarter" | bc -l)"
      ;;
  esac
done
