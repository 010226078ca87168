#!/usr/bin/env bash
# Times quentaro converting a generated mailbox into a batch against `cp` of
# the same mailbox on the same file system, and against `formail -s`
# (Debian's procmail package) splitting it into its messages; reports the
# peak memory of quentaro.
#
#   bench/quentaro_bench.sh [BUILD_DIR] [MESSAGES] [ROUNDS]
#     BUILD_DIR  a configured build directory (default build); quentaro and
#                gen_mbox are built there
#     MESSAGES   messages in the mailbox (default 50000: about 150 MB, with
#                Received chains, long unbroken lines and "From " lines in
#                bodies)
#     ROUNDS     timed runs of each kind; the median is reported (default 5)
#
# formail is skipped when it is not installed. The scratch directory is
# under $TMPDIR (or /tmp) and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
messages=${2:-50000}
rounds=${3:-5}

ninja -C "$build" -j4 quentaro gen_mbox >/dev/null
quentaro=$PWD/$build/bin/quentaro
gen=$PWD/$build/bench/gen_mbox

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-quentaro-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TARVO_DIR=$work

echo "generating $messages messages..."
"$gen" -n "$messages" --seed 5 "$work/inbox.mbox"
echo "mailbox: $(stat -c %s "$work/inbox.mbox") bytes"
echo "mail.in" > "$work/groups.txt"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
now() { date +%s.%N; }

time_cp() {
  rm -f "$work/copy.mbox"
  local t0 t1
  t0=$(now)
  cp "$work/inbox.mbox" "$work/copy.mbox"
  t1=$(now)
  rm -f "$work/copy.mbox"
  echo "$t1 - $t0" | bc -l
}

# Seconds of one conversion into a fresh batch; peak RSS in KiB to $work/rss.
time_quentaro() {
  rm -f "$work/BATCH.TXT"
  local t0 t1
  t0=$(now)
  (cd "$work" && /usr/bin/time -f %M -o "$work/rss" "$quentaro" groups.txt inbox.mbox batch.txt > "$work/out.txt")
  t1=$(now)
  grep -q "$messages messages" "$work/out.txt" || { cat "$work/out.txt"; exit 1; }
  echo "$t1 - $t0" | bc -l
}

time_formail() {
  local t0 t1
  t0=$(now)
  formail -s < "$work/inbox.mbox" > "$work/formail.out"
  t1=$(now)
  rm -f "$work/formail.out"
  echo "$t1 - $t0" | bc -l
}

have_formail=0
command -v formail >/dev/null 2>&1 && have_formail=1
: > "$work/cp.times"; : > "$work/q.times"; : > "$work/f.times"; : > "$work/rss.all"
for ((r = 1; r <= rounds; ++r)); do
  time_cp >> "$work/cp.times"
  time_quentaro >> "$work/q.times"; cat "$work/rss" >> "$work/rss.all"
  if ((have_formail)); then time_formail >> "$work/f.times"; fi
done
echo "batch: $(stat -c %s "$work/BATCH.TXT") bytes, $(grep -c '^#! rnews ' "$work/BATCH.TXT") articles"

cp_s=$(median < "$work/cp.times")
q_s=$(median < "$work/q.times")
rss_kib=$(sort -n "$work/rss.all" | tail -1)
printf 'cp        median %8.3f s\n' "$cp_s"
printf 'quentaro  median %8.3f s  (%.2f x cp, limit 3)\n' "$q_s" "$(echo "$q_s / $cp_s" | bc -l)"
if ((have_formail)); then
  f_s=$(median < "$work/f.times")
  printf 'formail   median %8.3f s  (quentaro %.2f x formail -s)\n' "$f_s" "$(echo "$q_s / $f_s" | bc -l)"
else
  echo "formail   not installed (apt-get install procmail): skipped"
fi
printf 'peak RSS  %8d KiB\n' "$rss_kib"
