#!/usr/bin/env bash
# Builds the programs and runs the main job on the bundled sample: a fresh
# package directory made from samples/demo, its mailbox filed through the
# in-tray and its batch unbatched with KESTA, the folders sorted, and ZANTO
# trimming the bundled sample history file.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

gen=()
if command -v ninja >/dev/null 2>&1 && [[ ! -f build/CMakeCache.txt ]]; then gen=(-G Ninja); fi
cmake -S . -B build "${gen[@]}" >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target kesta zanto >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-demo-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r samples/demo/. "$work/"
mkdir -p "$work/NEWS"
export TARVO_DIR=$work
export TARVO_DRIVE_C=$work
cd "$work"

echo "== kesta (no option: the usage text)"
"$root/build/bin/kesta" || true
echo
echo "== kesta -u batch.txt S=home"
"$root/build/bin/kesta" -u batch.txt S=home
echo
echo "== the database left in $work/NEWS:"
ls -l NEWS
echo
echo "== kesta -sort S=home"
"$root/build/bin/kesta" -sort S=home
echo
echo "== zanto history.txt 100"
cp "$root/samples/zanto/history.txt" history.txt
wc -l < history.txt
"$root/build/bin/zanto" history.txt 100
wc -l < history.txt
