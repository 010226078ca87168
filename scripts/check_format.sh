#!/usr/bin/env bash
# clang-format over the C++ sources, holding to .clang-format every line
# written since .clang-format came in: a line that clang-format would change
# is a finding when the commit that last wrote it (git blame) has the commit
# that added .clang-format among its ancestors, or when it is not committed
# yet. Code older than .clang-format (on every branch that had not merged it
# when it was written) keeps its layout, so nothing else is reformatted.
# Prints each finding and ends with status 1 when there is one.
#   CLANG_FORMAT   the clang-format to run (default clang-format-14)
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format-14}

base=$(git log --diff-filter=A --format=%H -n 1 -- .clang-format)
[[ -n "$base" ]] || { echo "check_format.sh: no commit adds .clang-format" >&2; exit 1; }

# The commits written with .clang-format in their tree: base and its
# descendants on the way to HEAD (commits merged in from branches that did
# not have it are not among them).
declare -A bound=([$base]=1)
while read -r commit; do bound[$commit]=1; done < <(git rev-list --ancestry-path "$base..HEAD")

findings=0
while IFS= read -r file; do
  [[ -f "$file" ]] || continue
  lines=$("$format" --style=file --dry-run "$file" 2>&1 | sed -n 's/^[^:]*:\([0-9]*\):[0-9]*: warning: .*/\1/p' | sort -un)
  [[ -n "$lines" ]] || continue
  tracked=$(git ls-files -- "$file")
  for line in $lines; do
    commit=0000000000000000000000000000000000000000  # a file not added yet
    [[ -z "$tracked" ]] || commit=$(git blame --porcelain -L "$line,$line" -- "$file" | head -n 1 | cut -d' ' -f1)
    if [[ "$commit" == 0000000000000000000000000000000000000000 || -n "${bound[$commit]:-}" ]]; then
      echo "$file:$line: not laid out as .clang-format says: $(sed -n "${line}p" "$file")"
      findings=$((findings + 1))
    fi
  done
done < <(git diff --name-only "$base^" -- '*.cpp' '*.h'; git ls-files --others --exclude-standard -- '*.cpp' '*.h')

if (( findings )); then
  echo "$findings line(s) to format: $format -i <file>, then keep only your lines' changes (git add -p)" >&2
  exit 1
fi
echo "clang-format: every line written since .clang-format came in is laid out as it says"
