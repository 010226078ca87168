#!/usr/bin/env bash
# Times `kesta -c` against `cp` of TV01.MSG, on a database made by
# unbatching generated articles (bench/gen_batch, then kesta -u):
#
#   healthy   the database as unbatched                      limit 1.5x cp
#   broken    the same with 1% of the entries broken          limit 1.5x cp
#
# and reports the peak RSS of kesta (limit 64 MiB). The same again for the
# largest database the format allows (TV01.MSG below 2 GiB), whose ratios
# may be at most 20% above the small one's.
#
#   bench/health_check_bench.sh [BUILD_DIR] [ROUNDS] [SMALL] [LARGE] [SCRATCH]
#     BUILD_DIR  a configured build directory (default build)
#     ROUNDS     timed pairs of each kind; the median ratio is reported
#                (default 5)
#     SMALL      articles of the small database (default 100000: 2 to 4
#                KiB each, 20 folders, 10% cross-posted; about 330 MB)
#     LARGE      articles of the large one (default 600000, about 2 GB;
#                0 skips it)
#     SCRATCH    where the databases are generated once and kept between
#                runs (default /work/scratch-health)
#
# Every timed run, of kesta and of cp, follows the same untimed setup: a
# fresh copy of the database (the check writes it), the entries broken for
# the broken kind, then sync. The two are timed
# in turn and the ratio is taken pair by pair.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-5}
small=${3:-100000}
large=${4:-600000}
scratch=${5:-/work/scratch-health}

ninja -C "$build" -j2 kesta gen_batch >/dev/null
bin=$PWD/$build
kesta=$bin/bin/kesta
mkdir -p "$scratch"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
now() { date +%s.%N; }

# The database of N articles in $scratch/db-N/base, made once.
make_database() {
  local n=$1 db=$scratch/db-$1
  [[ -f $db/READY ]] && return 0
  echo "generating a database of $n articles in $db ..."
  rm -rf "$db"
  mkdir -p "$db/NEWS" "$db/TMP"
  local history=$(( n > 100000 ? n : 100000 ))
  printf '%s\r\n' 'home=C:\NEWS' 'tempdir=C:\TMP' "history=$history" 'cross-post=32000' > "$db/TARVO.CFG"
  "$bin/bench/gen_batch" -n "$n" -g 20 -x 10 --min 2048 --max 4096 --replies 20 --seed 11 \
    --folders "$db/NEWS/TV01.SYS" "$db/batch.txt"
  (cd "$db" && TARVO_DIR=$db TARVO_DRIVE_C=$db "$kesta" -u batch.txt > "$db/unbatch.txt")
  grep -a 'Messages processed' "$db/unbatch.txt" | tail -1
  rm -f "$db/batch.txt"
  mv "$db/NEWS" "$db/base"
  touch "$db/READY"
}

# Every 100th entry, counted across the folder files in name order, gets a
# messagePos beyond any message file: the check marks it "Z" and frees its
# message unless another folder lists it.
break_entries() {
  python3 - "$1" <<'PY'
import glob, os, struct, sys
n = 0
for path in sorted(glob.glob(os.path.join(sys.argv[1], "TV01????.FLD"))):
    data = bytearray(open(path, "rb").read())
    for at in range(0, len(data) - 78, 79):
        n += 1
        if n % 100 == 0:
            data[at:at + 4] = struct.pack("<i", 0x7fff0001)
    open(path, "wb").write(data)
PY
}

setup() {
  local db=$1 kind=$2
  rm -rf "$db/NEWS" "$db/copy.msg"
  cp -r "$db/base" "$db/NEWS"
  [[ $kind == broken ]] && break_entries "$db/NEWS"
  sync
}

time_cp() {
  local db=$1 t0 t1
  t0=$(now)
  cp "$db/NEWS/TV01.MSG" "$db/copy.msg"
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}

# Seconds of one kesta -c; its peak RSS (KiB) goes to $db/rss.
time_kesta() {
  local db=$1 t0 t1
  t0=$(now)
  (cd "$db" && TARVO_DIR=$db TARVO_DRIVE_C=$db /usr/bin/time -f %M -o "$db/rss" "$kesta" -c \
    < /dev/null > "$db/check.txt")
  t1=$(now)
  grep -q 'in use\.' "$db/check.txt" || { cat "$db/check.txt"; exit 1; }
  echo "$t1 - $t0" | bc -l
}

declare -A ratios
bench() {
  local db=$1 kind=$2 times=$1/times.$2 rss_max=0
  : > "$times"
  for ((r = 1; r <= rounds; ++r)); do
    setup "$db" "$kind"
    local c k rss
    c=$(time_cp "$db")
    setup "$db" "$kind"
    k=$(time_kesta "$db")
    echo "$c $k" >> "$times"
    rss=$(cat "$db/rss")
    (( rss > rss_max )) && rss_max=$rss
  done
  local cp_s kesta_s ratio
  cp_s=$(awk '{ print $1 }' "$times" | median)
  kesta_s=$(awk '{ print $2 }' "$times" | median)
  ratio=$(awk '{ print $2 / $1 }' "$times" | median)
  ratios[$db/$kind]=$ratio
  printf '  %-8s kesta -c %7.3f s  cp %7.3f s  ratio %5.2f (limit 1.5)  peak RSS %6d KiB (limit 65536)\n' \
    "$kind" "$kesta_s" "$cp_s" "$ratio" "$rss_max"
  grep -a -E 'corrupt|lost bytes|in use' "$db/check.txt" | sort | uniq -c | sort -rn | head -3 | sed 's/^/      /'
}

sizes=("$small")
(( large > 0 )) && sizes+=("$large")
for n in "${sizes[@]}"; do
  make_database "$n"
  db=$scratch/db-$n
  echo "$n articles: TV01.MSG $(stat -c %s "$db/base/TV01.MSG") bytes"
  bench "$db" healthy
  bench "$db" broken
  rm -rf "$db/NEWS" "$db/copy.msg"
done
if (( large > 0 )); then
  for kind in healthy broken; do
    awk -v s="${ratios[$scratch/db-$small/$kind]}" -v l="${ratios[$scratch/db-$large/$kind]}" -v k="$kind" \
      'BEGIN { printf "  %-8s large/small ratio %.2f (limit 1.20)\n", k, l / s }'
  done
fi
