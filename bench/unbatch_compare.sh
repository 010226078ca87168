#!/usr/bin/env bash
# Runs `kesta -u` of two builds on the same batches and compares, byte for
# byte, every file each leaves in the database directory (TV01.SYS,
# TV01.IDS, TV01.MSG, TV01.HST, every TV01????.FLD, and any other). A
# difference in the transcripts (their throughput line, which holds a time,
# left out) is noted beside the case. Exits 1 when the database files of a
# case differ, 0 when all cases agree.
#
#   bench/unbatch_compare.sh [BUILD_DIR] [BASE]
#     BUILD_DIR  the build under test (default build); kesta and gen_batch
#                are built there
#     BASE       a configured build directory of the build to compare with,
#                or a git revision (default a8d0518), which is exported and
#                built (kesta only) under the scratch directory
#
# Cases: the 100,000-article generated batch of the benchmark (20 folders);
# the 20news batch three times over with the 250 most named groups as
# folders (skipped when the data is absent); odd cases: duplicates, junk,
# kill-file hits, cross-posts to many folders, CR LF, a 3 MB article, empty
# and header-only articles, a second run into the same database (the free
# list reused), history=0, and runs stopped part way by a file size limit
# (a failed write at every kind of point: each is followed by the rerun
# that files the rest). The scratch directory is under $TMPDIR (or /tmp)
# and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
base=${2:-a8d0518}
data=${TARVO_SHARED_DATA:-$PWD/../shared/data}

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-unbatch-compare-XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT

ninja -C "$build" -j4 kesta gen_batch >/dev/null
new_kesta=$(cd "$build" && pwd)/bin/kesta
gen=$(cd "$build" && pwd)/bench/gen_batch
if [[ -d $base ]]; then
  ninja -C "$base" -j4 kesta >/dev/null
  base_kesta=$(cd "$base" && pwd)/bin/kesta
else
  echo "building $base..."
  mkdir -p "$work/base-src"
  git archive "$base" | tar -x -C "$work/base-src"
  cmake -S "$work/base-src" -B "$work/base-build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  ninja -C "$work/base-build" -j6 kesta >/dev/null
  base_kesta=$work/base-build/bin/kesta
fi

failures=0

# A package directory: TARVO.CFG with the given extra lines, the folder
# table, an empty NEWS directory (the batches in it stay).
make_package() {
  local dir=$1 sys=$2
  shift 2
  rm -rf "$dir/NEWS" "$dir/TMP"
  mkdir -p "$dir/NEWS" "$dir/TMP"
  printf '%s\r\n' 'home=C:\NEWS' 'tempdir=C:\TMP' "$@" > "$dir/TARVO.CFG"
  cp "$sys" "$dir/NEWS/TV01.SYS"
}

# One kesta -u run in dir, its transcript appended to dir/transcript.
# A file size limit (KiB) stops it part way when given.
run_kesta() {
  local kesta=$1 dir=$2 batch=$3 limit=${4:-unlimited}
  (cd "$dir" && trap '' XFSZ && ulimit -f "$limit" &&
    TARVO_DIR=$dir TARVO_DRIVE_C=$dir "$kesta" -u "$batch" < /dev/null 2>&1 |
    tr '\r' '\n' | grep -av 'Throughput' | sed "s|$dir|PACKAGE|g" >> "$dir/transcript") || true
}

# Runs the steps (one per argument: "BATCH", "BATCH LIMIT" or "!COMMAND",
# a shell command run in the package directory) with each
# build in a fresh copy of the package, then compares the results.
compare_case() {
  local name=$1 package=$2
  shift 2
  for side in base new; do
    local dir=$work/$name.$side kesta=$base_kesta
    [[ $side == new ]] && kesta=$new_kesta
    rm -rf "$dir"
    cp -a "$package" "$dir"
    local step
    for step in "$@"; do
      if [[ $step == '!'* ]]; then
        (cd "$dir" && eval "${step#!}")
      else
        # shellcheck disable=SC2086
        run_kesta "$kesta" "$dir" $step
      fi
    done
  done
  # The transcripts may differ where the messages changed on purpose: that
  # is shown, but only the database files decide.
  local note=""
  cmp -s "$work/$name.base/transcript" "$work/$name.new/transcript" || note=" (the transcripts differ)"
  if diff -r "$work/$name.base/NEWS" "$work/$name.new/NEWS" > "$work/$name.diff"; then
    printf '%-32s same: %s%s\n' "$name" "$(cd "$work/$name.new/NEWS" && ls | awk '
      /FLD$/ { fld++; next } { printf "%s ", $0 } END { printf "and %d .FLD files", fld }')" "$note"
  else
    printf '%-40s DIFFERENT\n' "$name"
    head -n 20 "$work/$name.diff"
    failures=$((failures + 1))
  fi
  [[ -n ${KEEP:-} ]] || rm -rf "$work/$name.base" "$work/$name.new"
}

# write_top_folders: the folder table of the 250 most named groups.
source bench/top_folders.sh

# Overwrites the 32-bit field at offset of NEWS/TV01.MSG's header (a step
# of compare_case, run in the package directory).
patch_header() {
  local offset=$1 value=$2
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((value & 255)) $(((value >> 8) & 255)) \
    $(((value >> 16) & 255)) $(((value >> 24) & 255)))" |
    dd of=NEWS/TV01.MSG bs=1 seek="$offset" conv=notrunc status=none
}

# One article of count line and text.
article() {
  local text=$1
  printf '#! rnews %d\n%s' "${#text}" "$text"
}

# 1. The benchmark's generated batch.
pkg=$work/pkg-gen
mkdir -p "$pkg"
"$gen" -n 100000 -g 20 -x 10 --min 2048 --max 4096 --replies 20 --seed 11 \
  --folders "$work/gen.sys" "$pkg/batch.txt"
make_package "$pkg" "$work/gen.sys" 'history=100000' 'cross-post=32000'
compare_case generated-100k "$pkg" batch.txt
rm -rf "$pkg"

# 2. The real batch three times over, 250 folders.
corpus=$data/usenet/20news-unique.rnews.xz
if [[ -f $corpus ]]; then
  pkg=$work/pkg-real
  mkdir -p "$pkg"
  for _ in 1 2 3; do xz -dc "$corpus"; done > "$pkg/batch.txt"
  write_top_folders "$pkg/batch.txt" "$work/real.sys"
  make_package "$pkg" "$work/real.sys" 'history=100000' 'cross-post=32000'
  compare_case 20news-x3-250-folders "$pkg" batch.txt
  rm -rf "$pkg"
else
  echo "20news-x3-250-folders: skipped ($corpus is absent)"
fi

# 3. Odd cases.
pkg=$work/pkg-odd
mkdir -p "$pkg"
"$gen" -n 4000 -g 40 -x 40 --min 200 --max 9000 --dups 400 --junk 300 --seed 5 \
  --folders "$work/odd.sys" "$pkg/odd.txt"
"$gen" -n 3000 -g 40 -x 10 --min 100 --max 3000 --dups 200 --junk 500 --crlf --seed 6 "$pkg/crlf.txt"
{
  article $'Newsgroups: comp.lang.c,rec.autos,sci.med,misc.forsale,uk.misc\nSubject: five\nMessage-ID: <many@x>\n\nbody\n'
  article ''
  article $'Newsgroups: comp.lang.c\nSubject: header only\nMessage-ID: <head@x>\n'
  article $'Subject: no groups\nMessage-ID: <nogroups@x>\n\nlost\n'
  big=$(head -c 3000000 /dev/zero | tr '\0' 'x' | fold -w 76)
  article $'Newsgroups: sci.space.policy\nSubject: huge\nMessage-ID: <huge@x>\n\n'"$big"$'\n'
  article $'Newsgroups: sci.space.policy,nowhere.at.all\nSubject: huge again\nMessage-ID: <huge@x>\n\n'"$big"$'\n'
  article $'Newsgroups: rec.autos\nSubject: kill me\nFrom: spammer@bad.example\nMessage-ID: <kill@x>\n\nx\n'
  article $'Newsgroups: nowhere.at.all\nSubject: junk huge\nMessage-ID: <junkhuge@x>\n\n'"$big"$'\n'
} > "$pkg/shapes.txt"
printf '%s\r\n' 'SPAMMER@BAD' 'Subject: Re: Client' > "$pkg/KILL.TXT"
make_package "$pkg" "$work/odd.sys" 'history=100000' 'cross-post=32000' 'killfile=C:\KILL.TXT'
compare_case odd-generated "$pkg" odd.txt
compare_case odd-shapes "$pkg" shapes.txt
compare_case odd-three-runs "$pkg" odd.txt crlf.txt shapes.txt
compare_case odd-rerun-same-batch "$pkg" odd.txt odd.txt
for limit in ${LIMITS:-64 300 1000 3000 6000}; do
  compare_case "odd-stopped-at-${limit}KiB" "$pkg" "odd.txt $limit" odd.txt "shapes.txt $((limit + 2000))" shapes.txt
done
# Damaged free lists: freeTail no block position; freeHead past the end.
compare_case odd-bad-free-tail "$pkg" odd.txt "!patch_header 4 7" shapes.txt crlf.txt
compare_case odd-bad-free-head "$pkg" odd.txt "!patch_header 0 999999999" crlf.txt
make_package "$pkg" "$work/odd.sys" 'history=0' 'cross-post=3'
compare_case odd-no-history "$pkg" odd.txt shapes.txt
compare_case odd-no-history-stopped "$pkg" "odd.txt 1000" odd.txt
make_package "$pkg" "$work/odd.sys" 'history=500' 'cross-post=1'
compare_case odd-small-history "$pkg" odd.txt crlf.txt "shapes.txt 3000"

if (( failures > 0 )); then
  echo "$failures case(s) differ"
  exit 1
fi
echo "all cases agree"
