#!/usr/bin/env bash
# Builds the programs and runs the main job on the bundled sample: a fresh
# package directory made from samples/demo, its mailbox filed through the
# in-tray and its batch unbatched with KESTA, the folders sorted, checked,
# expired and exported, the export unbatched into a second, empty package
# with the same folders and counts; then the bundled spools (samples/spools)
# migrated by VORMA and copied to batches by DORVANE and MIRKEL, each batch
# giving the migration's folders and counts again; and ZANTO trimming the
# bundled sample history file.
#
# TARVO_BIN=/usr/bin scripts/demo.sh runs the same demo on programs already
# installed in that directory (the .deb), building nothing. Otherwise the
# programs are built in build/ (missing packages installed first, see
# scripts/deps.sh; parallel jobs: CMAKE_BUILD_PARALLEL_LEVEL, or the number
# of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [[ -n "${TARVO_BIN:-}" ]]; then
  bin=$(cd "$TARVO_BIN" && pwd)
  for p in kesta zanto vorma dorvane mirkel; do
    [[ -x "$bin/$p" ]] || { echo "demo.sh: no program $bin/$p" >&2; exit 1; }
  done
else
  scripts/deps.sh
  gen=()
  if command -v ninja >/dev/null 2>&1 && [[ ! -f build/CMakeCache.txt ]]; then gen=(-G Ninja); fi
  cmake -S . -B build "${gen[@]}" >/dev/null
  cmake --build build -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}" \
    --target kesta zanto vorma dorvane mirkel >/dev/null
  bin=$root/build/bin
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-demo-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r samples/demo/. "$work/"
mkdir -p "$work/NEWS"
export TARVO_DIR=$work
export TARVO_DRIVE_C=$work
cd "$work"

echo "== kesta (no option: the usage text)"
"$bin/kesta" || true
echo
echo "== kesta -u batch.txt S=home"
"$bin/kesta" -u batch.txt S=home
echo
echo "== the database left in $work/NEWS:"
ls -l NEWS
echo
echo "== kesta -sort S=home"
"$bin/kesta" -sort S=home
echo
echo "== kesta -c S=home (health check)"
"$bin/kesta" -c S=home | tee check1.txt
echo
echo "== kesta -e S=home (expiry)"
"$bin/kesta" -e S=home
echo
echo "== kesta -x (export of system 01 to EXPORT.TXT)"
"$bin/kesta" -x
ls -l EXPORT.TXT

# A package of the same settings and folder names, with no messages: the
# folder table comes from an nntp file listing the demo's folders.
folder_names() { sed -n 's/^\(.\{40\}\) .*/\1/p' "$1" | sed 's/ *$//' | grep -v '^Checking\|^Tidying\|^internal\|^Internal\|^No free' | grep .; }
fresh_package() {  # dir, nntp list of folder names
  mkdir -p "$1/NEWS"
  cp "$work/TARVO.SYS" "$1/"
  sed 's/^in-tray-filespec=.*/in-tray-filespec=/; s/^nntpfile=.*//' "$work/TARVO.CFG" > "$1/TARVO.CFG"
  printf 'nntpfile=C:\\NNTP.TXT\r\n' >> "$1/TARVO.CFG"
  { echo "961225 120000"; echo "list"; cat "$2"; } > "$1/NNTP.TXT"
  TARVO_DIR=$1 TARVO_DRIVE_C=$1 "$bin/kesta" -nntp S=home >/dev/null
}
# The folder lines of a health check: name and "unread / messages".
counts() { TARVO_DIR=$1 TARVO_DRIVE_C=$1 "$bin/kesta" -c S=home | grep ' / ' ; }

echo
echo "== EXPORT.TXT unbatched into a second, empty package"
folder_names check1.txt > names.txt
fresh_package "$work/second" names.txt
(cd "$work/second" && TARVO_DIR=$work/second TARVO_DRIVE_C=$work/second "$bin/kesta" -u "$work/EXPORT.TXT" S=home | grep 'Messages processed')
counts "$work" > first.counts
counts "$work/second" > second.counts
if diff first.counts second.counts; then
  echo "the second package has the same folders and counts:"
  cat second.counts
else
  echo "the folders differ" >&2
  exit 1
fi

spool_demo() {  # name of the spool, program that exports it, variable that finds it
  local spool=$1 exporter=$2 var=$3
  echo
  echo "== vorma: the $spool spool into a fresh package"
  local active news
  if [[ $spool == cppnews ]]; then
    active=$root/samples/spools/cppnews/SPOOL/ACTIVE; news=$root/samples/spools/cppnews/SPOOL/NEWSBASE
  else
    active=$root/samples/spools/snews/ACTIVE; news=$root/samples/spools/snews/NEWSBASE
  fi
  mkdir -p "$work/$spool-vorma/NEWS"
  cp "$work/TARVO.SYS" "$work/$spool-vorma/"
  sed 's/^in-tray-filespec=.*/in-tray-filespec=/' "$work/TARVO.CFG" > "$work/$spool-vorma/TARVO.CFG"
  TARVO_DIR=$work/$spool-vorma TARVO_DRIVE_C=$work/$spool-vorma "$bin/vorma" "$active" "$news" S=home | tail -n 2
  counts "$work/$spool-vorma" > "$spool-vorma.counts"
  cat "$spool-vorma.counts"

  echo
  echo "== $exporter: the $spool spool found through $var, copied to EXPORT.RD"
  mkdir -p "$work/$spool-export"
  if [[ $spool == cppnews ]]; then
    (cd "$work/$spool-export" && CPPNEWS=$root/samples/spools/cppnews "$bin/$exporter")
  else
    (cd "$work/$spool-export" && SNEWS=$root/samples/spools/snews "$bin/$exporter")
  fi
  sed -n 's/^\(.\{40\}\) .*/\1/p' "$spool-vorma.counts" | sed 's/ *$//' > "$spool.names"
  fresh_package "$work/$spool-batch" "$spool.names"
  (cd "$work/$spool-batch" && TARVO_DIR=$work/$spool-batch TARVO_DRIVE_C=$work/$spool-batch "$bin/kesta" -u "$work/$spool-export/EXPORT.RD" S=home | grep 'Messages processed')
  counts "$work/$spool-batch" > "$spool-batch.counts"
  if diff "$spool-vorma.counts" "$spool-batch.counts"; then
    echo "kesta -u of EXPORT.RD gives the migration's folders and counts"
  else
    echo "the folders differ" >&2
    exit 1
  fi
}
spool_demo cppnews dorvane CPPNEWS
spool_demo snews mirkel SNEWS

echo
echo "== zanto history.txt 100"
cp "$root/samples/zanto/history.txt" history.txt
wc -l < history.txt
"$bin/zanto" history.txt 100
wc -l < history.txt
