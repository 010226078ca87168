#!/usr/bin/env bash
# Builds the project and runs every test (unit and whole-program).
#   scripts/test.sh              plain build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/
#                                (TARVO_SANITIZE=1 does the same)
# Missing packages are installed first (scripts/deps.sh). Parallel jobs:
# CMAKE_BUILD_PARALLEL_LEVEL, or the number of processors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

dir=build
flags=(-DBUILD_TESTING=ON)
if [[ "${1:-}" == "--sanitize" || "${TARVO_SANITIZE:-0}" == "1" ]]; then
  dir=build-asan
  flags+=(-DTARVO_SANITIZE=ON)
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
fi
gen=()
if command -v ninja >/dev/null 2>&1 && [[ ! -f "$dir/CMakeCache.txt" ]]; then
  gen=(-G Ninja)
fi
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}

cmake -S . -B "$dir" "${gen[@]}" "${flags[@]}"
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
