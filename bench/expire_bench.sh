#!/usr/bin/env bash
# Times `kesta -e` expiring half of the entries of a generated database
# (dated every other day by gen_expiry_days) against `cp` of its TV01.MSG
# on the same file system, pair by pair after the same untimed setup (a
# fresh copy of the database, then sync); reports the median ratio (limit
# 1x), peak RSS (limit 64 MiB) and the rate in entries per second.
#
#   bench/expire_bench.sh [BUILD_DIR] [ARTICLES] [ROUNDS]
#     BUILD_DIR  a configured build directory (default build)
#     ARTICLES   articles unbatched into 20 folders (default 100000: 2 to 4
#                KiB each, 10% cross-posted; about 330 MB of TV01.MSG)
#     ROUNDS     timed pairs (default 5)
#
# The scratch directory is under $TMPDIR (or /tmp) and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
articles=${2:-100000}
rounds=${3:-5}
history=$(( articles > 100000 ? articles : 100000 ))

ninja -C "$build" -j4 kesta gen_batch gen_expiry_days >/dev/null
kesta=$PWD/$build/bin/kesta
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-expire-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TARVO_DIR=$work TARVO_DRIVE_C=$work
printf '%s\r\n' 'home=C:\NEWS' 'tempdir=C:\TMP' "history=$history" 'cross-post=32000' > "$work/TARVO.CFG"
mkdir -p "$work/NEWS" "$work/TMP"

echo "generating and unbatching $articles articles..."
"$PWD/$build/bench/gen_batch" -n "$articles" -g 20 -x 10 --min 2048 --max 4096 --replies 20 --seed 11 \
  --folders "$work/NEWS/TV01.SYS" "$work/batch.txt"
(cd "$work" && "$kesta" -u batch.txt > "$work/unbatch.txt")
rm -f "$work/batch.txt"
mv "$work/NEWS" "$work/base"
entries=$(( $(cat "$work/base"/TV01????.FLD | wc -c) / 79 ))
echo "TV01.MSG $(stat -c %s "$work/base/TV01.MSG") bytes, $entries entries"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
now() { date +%s.%N; }
setup() {
  rm -rf "$work/NEWS" "$work/TMP" "$work/copy.msg"
  cp -r "$work/base" "$work/NEWS"
  mkdir -p "$work/TMP"
  "$PWD/$build/bench/gen_expiry_days" "$work/NEWS" 01 30 > /dev/null
  sync
}

: > "$work/times"
rss_max=0
for ((r = 1; r <= rounds; ++r)); do
  setup
  t0=$(now); cp "$work/NEWS/TV01.MSG" "$work/copy.msg"; t1=$(now)
  c=$(echo "$t1 - $t0" | bc -l)
  setup
  t0=$(now)
  (cd "$work" && /usr/bin/time -f %M -o "$work/rss" "$kesta" -e < /dev/null > "$work/out.txt")
  t1=$(now)
  k=$(echo "$t1 - $t0" | bc -l)
  grep -q 'deleted' "$work/out.txt" || { cat "$work/out.txt"; exit 1; }
  echo "$c $k" >> "$work/times"
  rss=$(cat "$work/rss"); (( rss > rss_max )) && rss_max=$rss
done
cp_s=$(awk '{ print $1 }' "$work/times" | median)
kesta_s=$(awk '{ print $2 }' "$work/times" | median)
ratio=$(awk '{ print $2 / $1 }' "$work/times" | median)
deleted=$(awk '{ s += $(NF-1) } END { print s }' "$work/out.txt")
printf 'cp of TV01.MSG median %7.3f s\n' "$cp_s"
printf 'kesta -e       median %7.3f s  ratio %.2f (limit 1)  peak RSS %d KiB (limit 65536)\n' \
  "$kesta_s" "$ratio" "$rss_max"
printf '%d entries (%d removed) in %.3f s: %.0f entries/s (INN: 4,100,000 history lines in 10 s, 410,000/s)\n' \
  "$entries" "$deleted" "$kesta_s" "$(echo "$entries / $kesta_s" | bc -l)"
