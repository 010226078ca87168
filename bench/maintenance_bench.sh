#!/usr/bin/env bash
# Times the maintenance operations of kesta against cp of TV01.MSG, all in
# one run, on a database made by unbatching generated articles:
#
#   -e    expiring half of the entries (dated every other day)   limit 1x cp
#   -c    health check of the healthy database                   limit 1.5x cp
#   -c    the same with 1% of the entries broken                 limit 1.5x cp
#   -x    export to EXPORT.TXT                                   limit 1.5x cp
#   -xo   export to EXPORT.RD and EXPORT.URD                     limit 1.5x cp
#
# and reports peak RSS (limit 64 MiB) and the expiry's rate in entries per
# second. The same again for the largest database the format allows
# (TV01.MSG below 2 GiB), whose ratios may be at most 20% above the small
# one's. An option whose kesta says "not available" is skipped.
#
#   bench/maintenance_bench.sh [BUILD_DIR] [ROUNDS] [SMALL] [LARGE] [SCRATCH]
#     BUILD_DIR  a configured build directory (default build)
#     ROUNDS     timed pairs of each kind on the small database; the median
#                ratio is reported (default 5; the large database gets
#                LARGE_ROUNDS from the environment, default 3)
#     SMALL      articles of the small database (default 100000: 2 to 4
#                KiB each, 20 folders, 10% cross-posted; about 330 MB)
#     LARGE      articles of the large one (default 600000, about 2 GB;
#                0 skips it)
#     SCRATCH    where the databases are generated once and kept between
#                runs (default /work/scratch-bench)
#
# Each timed run of kesta and of cp follows the same untimed setup: a fresh
# copy of the database for -e and -c (each changes it), the outputs
# removed for -x and -xo, then sync. kesta and cp are timed in turn and the
# ratio is taken pair by pair.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-5}
small=${3:-100000}
large=${4:-600000}
scratch=${5:-/work/scratch-bench}
large_rounds=${LARGE_ROUNDS:-3}

ninja -C "$build" -j4 kesta gen_batch gen_expiry_days gen_broken_entries >/dev/null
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
  mkdir -p "$db/NEWS" "$db/TMP" "$db/out"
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

# True when this kesta carries the option (an empty package is enough to
# tell: an option it lacks says "not available" before touching anything).
has_option() {
  local probe
  probe=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-probe-XXXXXX")
  printf '%s\r\n' 'home=C:\NEWS' > "$probe/TARVO.CFG"
  mkdir -p "$probe/NEWS"
  local out
  out=$(cd "$probe" && TARVO_DIR=$probe TARVO_DRIVE_C=$probe "$kesta" "$1" < /dev/null 2>&1 || true)
  rm -rf "$probe"
  ! grep -q 'not available' <<< "$out"
}

# The untimed setup of one timed run of kind (expire, check, broken, export).
setup() {
  local db=$1 kind=$2
  rm -f "$db/copy.msg" "$db/out"/EXPORT.* "$db/out"/XP*
  case $kind in
    expire|check|broken)
      rm -rf "$db/NEWS" "$db/TMP"
      cp -r "$db/base" "$db/NEWS"
      mkdir -p "$db/TMP"
      [[ $kind == expire ]] && "$bin/bench/gen_expiry_days" "$db/NEWS" 01 30 > /dev/null
      [[ $kind == broken ]] && "$bin/bench/gen_broken_entries" "$db/NEWS" 01 1 > /dev/null
      ;;
    export)
      [[ -d $db/NEWS ]] || cp -r "$db/base" "$db/NEWS"
      ;;
  esac
  sync
}

time_cp() {
  local db=$1 t0 t1
  t0=$(now)
  cp "$db/NEWS/TV01.MSG" "$db/copy.msg"
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}

# Seconds of one kesta run with option; its peak RSS (KiB) goes to rss.
time_kesta() {
  local db=$1 option=$2 t0 t1
  t0=$(now)
  (cd "$db/out" && TARVO_DIR=$db TARVO_DRIVE_C=$db /usr/bin/time -f %M -o "$db/rss" "$kesta" "$option" \
    < /dev/null > "$db/kesta.txt")
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}

# bench DB LABEL OPTION KIND LIMIT: prints one line and records the ratio.
declare -A ratios
bench() {
  local db=$1 label=$2 option=$3 kind=$4 limit=$5
  local times=$db/times.$label
  : > "$times"
  local rss_max=0
  for ((r = 1; r <= rounds; ++r)); do
    setup "$db" "$kind"
    local c k
    c=$(time_cp "$db")
    setup "$db" "$kind"
    k=$(time_kesta "$db" "$option")
    echo "$c $k" >> "$times"
    local rss
    rss=$(cat "$db/rss")
    (( rss > rss_max )) && rss_max=$rss
  done
  local cp_s kesta_s ratio
  cp_s=$(awk '{ print $1 }' "$times" | median)
  kesta_s=$(awk '{ print $2 }' "$times" | median)
  ratio=$(awk '{ print $2 / $1 }' "$times" | median)
  ratios[$db/$label]=$ratio
  printf '  %-10s kesta %7.3f s  cp %7.3f s  ratio %5.2f (limit %s)  peak RSS %6d KiB (limit 65536)\n' \
    "$label" "$kesta_s" "$cp_s" "$ratio" "$limit" "$rss_max"
  if [[ $kind == expire ]]; then
    local entries
    entries=$(( $(cat "$db/base"/TV01????.FLD | wc -c) / 79 ))
    printf '  %-10s %d entries in %.3f s: %.0f entries/s (INN: 4,100,000 history lines in 10 s, 410,000/s)\n' \
      "" "$entries" "$kesta_s" "$(echo "$entries / $kesta_s" | bc -l)"
  fi
}

run_all() {
  local n=$1 db=$scratch/db-$1
  make_database "$n"
  echo "database of $n articles: TV01.MSG $(stat -c %s "$db/base/TV01.MSG") bytes"
  if has_option -e; then bench "$db" "-e" -e expire 1; else echo "  -e         skipped: not available"; fi
  if has_option -c; then
    bench "$db" "-c" -c check 1.5
    bench "$db" "-c 1%" -c broken 1.5
  else
    echo "  -c         skipped: not available"
  fi
  if has_option -x; then bench "$db" "-x" -x export 1.5; else echo "  -x         skipped: not available"; fi
  if has_option -xo; then bench "$db" "-xo" -xo export 1.5; else echo "  -xo        skipped: not available"; fi
  rm -rf "$db/NEWS" "$db/copy.msg" "$db/out"/EXPORT.*
}

run_all "$small"
if (( large > 0 )); then
  rounds=$large_rounds
  run_all "$large"
  echo "growth of the ratio from $small to $large articles (limit 1.20):"
  for label in "-e" "-c" "-c 1%" "-x" "-xo"; do
    a=${ratios[$scratch/db-$small/$label]:-}
    b=${ratios[$scratch/db-$large/$label]:-}
    [[ -n $a && -n $b ]] && printf '  %-10s %5.2f\n' "$label" "$(echo "$b / $a" | bc -l)"
  done
fi
