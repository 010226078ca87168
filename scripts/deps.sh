#!/usr/bin/env bash
# The Debian packages the project needs, in one place, and their set-up:
#   scripts/deps.sh         what scripts/test.sh and scripts/demo.sh need
#   scripts/deps.sh --ci    that and what .ci/run needs besides (the
#                           benchmarks, the package, the manual pages, the
#                           linters)
# Packages that are missing are installed with apt-get when run as root;
# otherwise the exact command to run is printed and the script ends with
# status 1, having changed nothing. Sourcing it is not needed: the scripts
# run it first.
set -euo pipefail

# Build and tests: cmake, ninja, the C++ compiler, GoogleTest; xz-utils
# unpacks the shared test corpus.
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev xz-utils)
if [[ "${1:-}" == "--ci" ]]; then
  # Google Benchmark for bench/; dpkg-dev (dpkg-shlibdeps) for the package's
  # dependencies and file to see the installed programs stripped; groff-base
  # (groff with the man macros) and man-db to check the manual pages;
  # clang-tidy and clang-format pinned to the major version that this
  # Debian release (bookworm) gives, so CI judges as developers see.
  packages+=(libbenchmark-dev dpkg-dev file groff-base man-db clang-tidy-14 clang-format-14 git)
fi

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "deps.sh: not a Debian system; make sure these (or their equivalents) are installed: ${packages[*]}" >&2
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
(( ${#missing[@]} )) || exit 0

if [[ "$(id -u)" != 0 ]]; then
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
