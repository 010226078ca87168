#!/usr/bin/env bash
# Times dorvane and mirkel on generated spools against cp of the same
# spool's newsgroup files to the same file system; reports peak memory.
#
#   bench/exporters_bench.sh [BUILD_DIR] [ARTICLES] [ROUNDS]
#     BUILD_DIR  a configured build directory (default build); dorvane,
#                mirkel and gen_spool are built there
#     ARTICLES   articles per spool (default 100000: 2 to 4 KiB each, 20
#                groups; the CPPNEWS spool mixes both terminators)
#     ROUNDS     timed pairs of each kind (default 5)
#
# Each round times cp, then the program, in turn, after the same untimed
# setup (a fresh output directory and a sync, so neither run pays for the
# other's writeback); the figure quoted is the median of the pairwise ratios, which holds
# while the machine's speed drifts. The scratch directory is under $TMPDIR
# (or /tmp) and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
articles=${2:-100000}
rounds=${3:-5}

ninja -C "$build" -j2 dorvane mirkel gen_spool >/dev/null
dorvane=$PWD/$build/bin/dorvane
mirkel=$PWD/$build/bin/mirkel
gen=$PWD/$build/bench/gen_spool

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-exporters-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TARVO_DIR=$work
unset CPPNEWS SNEWS

echo "generating $articles articles per spool..."
"$gen" -n "$articles" -g 20 --min 2048 --max 4096 --seed 11 "$work/cpp"
"$gen" -n "$articles" -g 20 --min 2048 --max 4096 --seed 11 --snews "$work/sn"
sync
echo "spools: $(du -sb "$work/cpp/SPOOL/NEWSBASE" | cut -f1) bytes (CPPNEWS), $(du -sb "$work/sn/NEWSBASE" | cut -f1) bytes (SNEWS)"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
now() { date +%s.%N; }

# Seconds of cp of a spool's newsgroup files into a fresh directory.
time_cp() {
  rm -rf "$work/copy"
  mkdir "$work/copy"
  sync
  local t0 t1
  t0=$(now)
  cp "$1"/* "$work/copy/"
  t1=$(now)
  rm -rf "$work/copy"
  echo "$t1 - $t0" | bc -l
}

# Seconds of one exporter run in $work/out; the peak RSS in KiB goes to $work/rss.
time_exporter() {
  rm -rf "$work/out"
  mkdir "$work/out"
  sync
  local t0 t1
  t0=$(now)
  (cd "$work/out" && /usr/bin/time -f %M -o "$work/rss" "$@" > "$work/out.txt")
  t1=$(now)
  grep -q 'Creating EXPORT.RD' "$work/out.txt" || { cat "$work/out.txt"; exit 1; }
  rm -rf "$work/out"
  echo "$t1 - $t0" | bc -l
}

: > "$work/d.ratio"; : > "$work/m.ratio"; : > "$work/d.times"; : > "$work/m.times"; : > "$work/cp.times"
: > "$work/rss.d"; : > "$work/rss.m"
for ((r = 1; r <= rounds; ++r)); do
  c=$(time_cp "$work/cpp/SPOOL/NEWSBASE"); echo "$c" >> "$work/cp.times"
  d=$(time_exporter "$dorvane" "$work/cpp/SPOOL/ACTIVE" "$work/cpp/SPOOL/NEWSBASE"); cat "$work/rss" >> "$work/rss.d"
  echo "$d" >> "$work/d.times"; echo "$d / $c" | bc -l >> "$work/d.ratio"
  c=$(time_cp "$work/sn/NEWSBASE"); echo "$c" >> "$work/cp.times"
  m=$(time_exporter "$mirkel" "$work/sn/ACTIVE" "$work/sn/NEWSBASE"); cat "$work/rss" >> "$work/rss.m"
  echo "$m" >> "$work/m.times"; echo "$m / $c" | bc -l >> "$work/m.ratio"
done

printf 'cp            median %8.3f s\n' "$(median < "$work/cp.times")"
printf 'dorvane       median %8.3f s  (%.2f x cp, median of pairs, limit 1.5)\n' \
  "$(median < "$work/d.times")" "$(median < "$work/d.ratio")"
printf 'mirkel        median %8.3f s  (%.2f x cp, median of pairs, limit 1.5)\n' \
  "$(median < "$work/m.times")" "$(median < "$work/m.ratio")"
printf 'peak RSS      dorvane %d KiB, mirkel %d KiB\n' "$(sort -n "$work/rss.d" | tail -1)" "$(sort -n "$work/rss.m" | tail -1)"
