#!/usr/bin/env bash
# Runs every libFuzzer target for a while (default 60 s each; FUZZ_SECONDS
# sets it), each with its own corpus directory under build-fuzz/corpus/.
# Needs clang. A crash leaves its input beside the corpus and fails the
# script.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-60}
dir=build-fuzz
if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ is needed for the fuzz targets; skipped" >&2
  exit 0
fi
CXX=clang++ cmake -S . -B "$dir" -G Ninja -DTARVO_FUZZ=ON >/dev/null
cmake --build "$dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
status=0
for target in "$dir"/fuzz/*_fuzz "$dir"/bin/*_fuzz; do
  [[ -x "$target" ]] || continue
  name=$(basename "$target")
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus" "$dir/crashes/$name"
  echo "== $name: ${seconds} s"
  if ! "$target" -max_total_time="$seconds" -artifact_prefix="$dir/crashes/$name/" "$corpus" \
      >"$dir/crashes/$name.log" 2>&1; then
    echo "   FAILED: see $dir/crashes/$name.log" >&2
    status=1
  fi
done
exit $status
