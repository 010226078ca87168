#!/usr/bin/env bash
# The QUENTARO row: quentaro converting a generated mailbox into a fresh
# batch against `cp` of the same mailbox on the same file system, run as
# processes in turn (cp, quentaro, cp, quentaro, ...) after the same untimed
# setup (the old output removed), with the median of the pairwise ratios,
# so a drifting machine does not move the figure. Also times `formail -s`
# (Debian's procmail) when it is installed, and reports quentaro's peak RSS.
#
#   bench/quentaro_bench.sh [BUILD_DIR] [MESSAGES] [ROUNDS]
#     BUILD_DIR  a configured build directory (default build); quentaro and
#                gen_mbox are built there
#     MESSAGES   messages in the mailbox (default 50000: about 153 MB, with
#                Received chains, long unbroken lines and "From " lines in
#                bodies)
#     ROUNDS     pairs timed (default 15)
#
# The scratch directory is under $TMPDIR (or /tmp) and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
messages=${2:-50000}
rounds=${3:-15}

ninja -C "$build" -j4 quentaro gen_mbox >/dev/null
quentaro=${QUENTARO:-$PWD/$build/bin/quentaro}  # QUENTARO= times another build
gen=$PWD/$build/bench/gen_mbox

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-quentaro-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TARVO_DIR=$work

"$gen" -n "$messages" --seed 5 "$work/inbox.mbox"
echo "mail.in" > "$work/groups.txt"
echo "mailbox: $(stat -c %s "$work/inbox.mbox") bytes, $messages messages"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now() { date +%s.%N; }
# Seconds of one command, run from $work.
timed() {
  local t0 t1
  t0=$(now)
  (cd "$work" && "$@")
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}
cp_once() { rm -f "$work/copy.mbox"; timed cp inbox.mbox copy.mbox; }
quentaro_once() {
  rm -f "$work/BATCH.TXT"
  local t0 t1
  t0=$(now)
  (cd "$work" && /usr/bin/time -f %M -o "$work/rss" "$quentaro" groups.txt inbox.mbox batch.txt > "$work/out.txt")
  t1=$(now)
  grep -q "$messages messages" "$work/out.txt" || { cat "$work/out.txt" >&2; exit 1; }
  cat "$work/rss" >> "$work/rss.all"
  echo "$t1 - $t0" | bc -l
}
formail_once() { timed sh -c 'formail -s < inbox.mbox > formail.out'; rm -f "$work/formail.out"; }

have_formail=0
command -v formail >/dev/null 2>&1 && have_formail=1
: > "$work/ratios"; : > "$work/cp"; : > "$work/q"; : > "$work/f"; : > "$work/rss.all"
cp_once >/dev/null; quentaro_once >/dev/null  # warm-up
for ((r = 1; r <= rounds; ++r)); do
  c=$(cp_once); q=$(quentaro_once)
  echo "$c" >> "$work/cp"; echo "$q" >> "$work/q"
  echo "$q / $c" | bc -l >> "$work/ratios"
  if ((have_formail)); then formail_once >> "$work/f"; fi
done
echo "batch: $(stat -c %s "$work/BATCH.TXT") bytes, $(grep -c '^#! rnews ' "$work/BATCH.TXT") articles"
printf 'QUENTARO, %d MB mailbox: quentaro %.3f s, cp %.3f s (medians), %.2fx cp (median of %d pairwise ratios, goal <= 1.5x)\n' \
  $(($(stat -c %s "$work/inbox.mbox") / 1000000)) "$(median < "$work/q")" "$(median < "$work/cp")" \
  "$(median < "$work/ratios")" "$rounds"
if ((have_formail)); then
  printf 'formail -s median %.3f s\n' "$(median < "$work/f")"
else
  echo "formail not installed (apt-get install procmail): skipped"
fi
printf 'peak RSS of quentaro: %d KiB\n' "$(sort -n "$work/rss.all" | tail -1)"
