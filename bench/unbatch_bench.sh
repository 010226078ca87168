#!/usr/bin/env bash
# Times `kesta -u` on a generated batch against `cp` of the same batch to the
# same file system, and a batch whose Message-IDs arrive in sorted order
# against one in random order; reports peak memory.
#
#   bench/unbatch_bench.sh [BUILD_DIR] [ARTICLES] [ROUNDS]
#     BUILD_DIR  a configured build directory (default build); kesta and
#                gen_batch are built there
#     ARTICLES   articles per batch (default 100000: 2 to 4 KiB each, 20
#                groups, 10% cross-posted, unique Message-IDs)
#     ROUNDS     timed runs of each kind; the median is reported (default 5)
#
# Each kesta run starts from an empty database holding the 20 folders, with
# history=100000 (or ARTICLES when larger). The scratch directory is under
# $TMPDIR (or /tmp) and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
articles=${2:-100000}
rounds=${3:-5}
history=$(( articles > 100000 ? articles : 100000 ))

ninja -C "$build" -j4 kesta gen_batch >/dev/null
kesta=$PWD/$build/bin/kesta
gen=$PWD/$build/bench/gen_batch

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-unbatch-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TARVO_DIR=$work TARVO_DRIVE_C=$work
printf '%s\r\n' 'home=C:\NEWS' 'tempdir=C:\TMP' "history=$history" 'cross-post=32000' > "$work/TARVO.CFG"
mkdir -p "$work/TMP"

echo "generating $articles articles..."
"$gen" -n "$articles" -g 20 -x 10 --min 2048 --max 4096 --replies 20 --seed 11 \
  --folders "$work/TV01.SYS.empty" "$work/random.txt"
"$gen" -n "$articles" -g 20 -x 10 --min 2048 --max 4096 --replies 20 --seed 11 \
  --sorted-ids "$work/sorted.txt"
echo "batch: $(stat -c %s "$work/random.txt") bytes (random IDs), $(stat -c %s "$work/sorted.txt") bytes (sorted IDs)"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
now() { date +%s.%N; }

fresh_database() {
  rm -rf "$work/NEWS" "$work/TMP"/*
  mkdir -p "$work/NEWS"
  cp "$work/TV01.SYS.empty" "$work/NEWS/TV01.SYS"
}

# Seconds of one kesta -u run; the peak RSS in KiB goes to $work/rss.
time_kesta() {
  local batch=$1
  fresh_database
  local t0 t1
  t0=$(now)
  (cd "$work" && /usr/bin/time -f %M -o "$work/rss" "$kesta" -u "$batch" > "$work/out.txt")
  t1=$(now)
  grep -q 'Messages processed' "$work/out.txt" || { cat "$work/out.txt"; exit 1; }
  echo "$t1 - $t0" | bc -l
}

time_cp() {
  rm -f "$work/copy.txt"
  local t0 t1
  t0=$(now)
  cp "$work/$1" "$work/copy.txt"
  t1=$(now)
  rm -f "$work/copy.txt"
  echo "$t1 - $t0" | bc -l
}

: > "$work/cp.times"; : > "$work/random.times"; : > "$work/sorted.times"; : > "$work/rss.all"
for ((r = 1; r <= rounds; ++r)); do
  time_cp random.txt >> "$work/cp.times"
  time_kesta random.txt >> "$work/random.times"; cat "$work/rss" >> "$work/rss.all"
  time_kesta sorted.txt >> "$work/sorted.times"; cat "$work/rss" >> "$work/rss.all"
done
tail -n 12 "$work/out.txt" | grep -a 'processed' || true

cp_s=$(median < "$work/cp.times")
random_s=$(median < "$work/random.times")
sorted_s=$(median < "$work/sorted.times")
rss_kib=$(sort -n "$work/rss.all" | tail -1)
limit_kib=$(( (64 * 1024 * 1024 + 128 * history) / 1024 ))
printf 'cp           median %8.3f s\n' "$cp_s"
printf 'kesta random median %8.3f s  (%.2f x cp, limit 3)\n' "$random_s" "$(echo "$random_s / $cp_s" | bc -l)"
printf 'kesta sorted median %8.3f s  (%.2f x random, limit 1.5)\n' "$sorted_s" "$(echo "$sorted_s / $random_s" | bc -l)"
printf 'peak RSS     %8d KiB (limit %d KiB)\n' "$rss_kib" "$limit_kib"
