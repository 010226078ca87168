#!/usr/bin/env bash
# Times `vorma` migrating a generated CPPNEWS-style spool into an empty
# database against `kesta -u` of the same articles as one rnews batch, run
# in turn after the same untimed setup, and `cp` of the spool's files;
# reports the median of the pairwise ratios and the peak memory.
#
#   bench/vorma_bench.sh [BUILD_DIR] [ARTICLES] [ROUNDS]
#     BUILD_DIR  a configured build directory (default build); vorma, kesta
#                and gen_batch are built there
#     ARTICLES   articles (default 100000: 2 to 4 KiB each, 20 groups, 10%
#                cross-posted, unique Message-IDs)
#     ROUNDS     timed pairs (default 5)
#
# The spool is made from gen_batch's batch: each article goes once into the
# file of its first newsgroup, followed by "@@@@END" or by a line of four
# bytes of value 1, in turn. Both programs start from an empty database
# holding the 20 folders, with history=100000 (or ARTICLES when larger).
# The scratch directory is under $TMPDIR (or /tmp) and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
articles=${2:-100000}
rounds=${3:-5}
history=$(( articles > 100000 ? articles : 100000 ))

ninja -C "$build" -j2 vorma kesta gen_batch >/dev/null
vorma=$PWD/$build/bin/vorma
kesta=$PWD/$build/bin/kesta
gen=$PWD/$build/bench/gen_batch

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-vorma-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TARVO_DIR=$work TARVO_DRIVE_C=$work
printf '%s\r\n' 'home=C:\NEWS' 'tempdir=C:\TMP' "history=$history" 'cross-post=32000' > "$work/TARVO.CFG"
mkdir -p "$work/TMP" "$work/SPOOL/NEWS"

echo "generating $articles articles..."
"$gen" -n "$articles" -g 20 -x 10 --min 2048 --max 4096 --replies 20 --seed 11 \
  --folders "$work/TV01.SYS.empty" "$work/batch.txt"
python3 - "$work/batch.txt" "$work/SPOOL" <<'PY'
import sys
batch, spool = sys.argv[1], sys.argv[2]
files, order, article, n = {}, [], [], 0
def flush():
    global n
    if not article:
        return
    group = b"junk"
    for line in article:
        if line == b"\n":
            break
        if line.startswith(b"Newsgroups: "):
            group = line[12:].strip().split(b",")[0]
            break
    if group not in files:
        order.append(group)
        files[group] = open("%s/NEWS/%08d" % (spool, len(order)), "wb")
    f = files[group]
    f.writelines(article)
    f.write(b"@@@@END\n" if n % 2 == 0 else b"\x01\x01\x01\x01\n")
    n += 1
with open(batch, "rb") as b:
    for line in b:
        if line.startswith(b"#! rnews "):
            flush()
            article = []
        else:
            article.append(line)
flush()
with open(spool + "/ACTIVE", "wb") as a:
    for i, g in enumerate(order, 1):
        files[g].close()
        a.write(b"%s %08d 0000000001 0000000001 y\n" % (g, i))
PY
echo "batch: $(stat -c %s "$work/batch.txt") bytes; spool: $(du -sb "$work/SPOOL" | cut -f1) bytes in $(ls "$work/SPOOL/NEWS" | wc -l) files"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
now() { date +%s.%N; }

fresh_database() {
  rm -rf "$work/NEWS" "$work/TMP"/*
  mkdir -p "$work/NEWS"
  cp "$work/TV01.SYS.empty" "$work/NEWS/TV01.SYS"
}

# Seconds of one run of "$@" in $work; the peak RSS in KiB goes to $work/rss.
time_run() {
  fresh_database
  local t0 t1
  t0=$(now)
  (cd "$work" && /usr/bin/time -f %M -o "$work/rss" "$@" > "$work/out.txt")
  t1=$(now)
  grep -aq 'Messages processed' "$work/out.txt" || { cat "$work/out.txt"; exit 1; }
  echo "$t1 - $t0" | bc -l
}

time_cp() {
  rm -rf "$work/COPY"
  local t0 t1
  t0=$(now)
  cp -r "$work/SPOOL" "$work/COPY"
  t1=$(now)
  rm -rf "$work/COPY"
  echo "$t1 - $t0" | bc -l
}

: > "$work/ratios"; : > "$work/cp.times"; : > "$work/vorma.times"; : > "$work/kesta.times"; : > "$work/rss.vorma"
for ((r = 1; r <= rounds; ++r)); do
  time_cp >> "$work/cp.times"
  k=$(time_run "$kesta" -u batch.txt); echo "$k" >> "$work/kesta.times"
  v=$(time_run "$vorma" 'C:\SPOOL\ACTIVE' 'C:\SPOOL\NEWS'); echo "$v" >> "$work/vorma.times"
  cat "$work/rss" >> "$work/rss.vorma"
  echo "$v / $k" | bc -l >> "$work/ratios"
done
grep -a 'processed' "$work/out.txt" || true

cp_s=$(median < "$work/cp.times")
kesta_s=$(median < "$work/kesta.times")
vorma_s=$(median < "$work/vorma.times")
ratio=$(median < "$work/ratios")
rss_kib=$(sort -n "$work/rss.vorma" | tail -1)
limit_kib=$(( (64 * 1024 * 1024 + 128 * history) / 1024 ))
printf 'cp of the spool  median %8.3f s\n' "$cp_s"
printf 'kesta -u         median %8.3f s\n' "$kesta_s"
printf 'vorma            median %8.3f s  (%.2f x cp)\n' "$vorma_s" "$(echo "$vorma_s / $cp_s" | bc -l)"
printf 'vorma / kesta    median of pairwise ratios %.2f (limit 1.2)\n' "$ratio"
printf 'vorma peak RSS   %8d KiB (limit %d KiB)\n' "$rss_kib" "$limit_kib"
