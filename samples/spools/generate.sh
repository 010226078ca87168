#!/usr/bin/env bash
# Makes the two demo spools of this folder with bench/gen_spool: the same
# 36 articles in 4 groups, once as a CPPNEWS installation (cppnews/: its
# CPPNEWS.INI, SPOOL/ACTIVE and SPOOL/NEWSBASE, both terminators mixed) and
# once as a SNEWS spool (snews/: ACTIVE and NEWSBASE).
#
#   samples/spools/generate.sh [BUILD_DIR]      (default build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
cd "$here/../.."
ninja -C "$build" gen_spool >/dev/null
gen=$PWD/$build/bench/gen_spool
rm -rf "$here/cppnews" "$here/snews"
"$gen" -n 36 -g 4 --min 600 --max 1600 --seed 4 "$here/cppnews"
"$gen" -n 36 -g 4 --min 600 --max 1600 --seed 4 --snews "$here/snews"
