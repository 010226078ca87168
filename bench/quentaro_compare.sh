#!/usr/bin/env bash
# Checks that quentaro writes, byte for byte, the batch (and the transcript
# and exit status) that an earlier revision writes: on the real mail of
# ../shared/data (skipped when absent), on a generated 150 MB mailbox, on
# hand-made odd cases (CR LF, lone CR, no final line end, "From " lines in
# bodies, separators, huge lines, lines around the 1024-byte limit, empty
# messages, trailing blanks) and on random mailboxes made of the bytes and
# words the converter looks at.
#
#   bench/quentaro_compare.sh [OLD_REVISION] [BUILD_DIR]
#     OLD_REVISION  the revision to compare with (default a8d0518); its
#                   quentaro is built from `git archive` in a scratch
#                   directory
#     BUILD_DIR     the configured build directory of this tree (default
#                   build)
#
# Prints one line per difference and "same: N cases"; exit 1 on any
# difference.
set -euo pipefail
cd "$(dirname "$0")/.."
old_rev=${1:-a8d0518}
build=${2:-build}

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-quentaro-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT

ninja -C "$build" -j4 quentaro gen_mbox >/dev/null
new=$PWD/$build/bin/quentaro
gen=$PWD/$build/bench/gen_mbox

echo "building quentaro of $old_rev..."
mkdir -p "$work/old-src"
git archive "$old_rev" | tar -x -C "$work/old-src"
cmake -S "$work/old-src" -B "$work/old-build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$work/old-build" -j4 quentaro >/dev/null
old=$work/old-build/bin/quentaro

cases=$work/cases
mkdir -p "$cases"
data=../shared/data

# Real mail.
if [[ -d $data ]]; then
  xz -dc "$data/usenet/20news-unique.mbox.xz" > "$cases/20news.mbox"
  mkdir -p "$work/real"
  tar xJf "$data/mail/real-mail-samples.tar.xz" -C "$work/real"
  n=0
  while IFS= read -r -d '' f; do
    n=$((n + 1))
    cp "$f" "$cases/real-$n.mail"
  done < <(find "$work/real" -type f ! -name LICENSE\* -print0 | sort -z)
else
  echo "no ../shared/data: real mail skipped"
fi

# A generated mailbox with Received chains, long lines and "From " in bodies.
"$gen" -n 50000 --seed 5 "$cases/generated.mbox"

# Odd cases.
long() { head -c "$1" /dev/zero | tr '\0' "$2"; }
odd() { printf '%b' "$2" > "$cases/odd-$1.mail"; }
odd crlf 'From a Mon\r\nReceived: x\r\nSubject: s\r\n\r\nbody\r\nFrom b Tue\r\nReceived: y\r\n\r\ntwo\r\n'
odd lone-cr 'From a Mon\nReceived: x\n\nbo\rdy\nend\r\r\nmid\rdle\r\n\r\n'
odd no-final-lf 'From a Mon\nReceived: x\n\nlast line without end'
odd from-in-body 'From a Mon\nReceived: x\n\nFrom here on\nFrom there\nFrom b\nReceived: y\n\nFrom\nFrom \n>From c\n'
odd empty-messages 'From a\nReceived: x\n\nFrom b\nReceived: y\n\nFrom c\nReceived: z\n'
odd headers-only 'From a\nReceived: x\nSubject: no body'
odd no-from 'just some text\nwith lines\n\nand no envelope\n'
odd blanks 'From a   \nReceived: x  \nSubject: s \n   \nbody   \n \n\t\n'
odd newsgroups 'From a\nReceived: x\nNewsgroups: a.b\nNewsgroups: c.d\nNewsgroup: e\nN\n\nNewsgroups: body\n'
odd separators '\001\001\001\001\nSubject: one\n\nbody one\n\001\001\001\001\nSubject: two\n\nbody two\n\001\001\001\001\n'
odd control-a 'From a\nReceived: x\n\nline with \001 in it\nand \001\001\001 three\n'
odd path 'From a\nPath: p\n\nx\nFrom b\nPath: q\n\ny\n'
{
  printf 'From a Mon\nReceived: x\n\n'
  for n in 1022 1023 1024 1025 2047 2048 2049 5000; do
    long "$n" a; printf '\n'; long "$n" b; printf '\r\n'; long "$n" c; printf ' \n'
  done
  long $((3 * 1024 * 1024)) z; printf '\n'
  long 1024 d; printf '\r\r\n'
} > "$cases/odd-huge-lines.mail"
# Lines of every length from 0 to 200 and "From " lines, so that line
# starts fall on every offset of the 64-byte blocks.
{
  printf 'From a Mon\nReceived: x\n\n'
  for ((i = 0; i < 3000; ++i)); do
    long $((i % 201)) x
    case $((i % 7)) in
      0) printf 'From q\n' ;;
      1) printf ' \n' ;;
      2) printf '\r\n' ;;
      *) printf '\n' ;;
    esac
  done
} > "$cases/odd-every-offset.mail"

# Random mailboxes of the pieces the converter looks at.
python3 - "$cases" <<'PY'
import random, sys
pieces = [b"From ", b"From a Mon\n", b"Received: r\n", b"Path: p\n", b"Newsgroups: g\n", b"\n", b"\n", b"\n",
          b"\r", b"\r\n", b" ", b"  \n", b"\x01", b"\x01\x01\x01\x01", b"N", b"F", b"text", b"a" * 70,
          b"b" * 1030, b"#! rnews 12\n", b"\t", b"Subject: s\n"]
for seed in range(200):
    rnd = random.Random(seed)
    size = rnd.choice([50, 500, 5000, 200000])
    out = bytearray(b"From a Mon\nReceived: x\n\n" if seed % 3 else b"")
    while len(out) < size:
        out += rnd.choice(pieces)
    open(f"{sys.argv[1]}/random-{seed:03d}.mail", "wb").write(out)
PY

# Each case: both programs into a fresh batch, and into a batch that
# already holds an article (whole, last line ended or not).
echo "mail.in" > "$work/groups.txt"
run() {  # program results-dir mail batch-prefix; both programs run in one directory
  local dir=$work/run
  rm -rf "$dir" "$2"; mkdir -p "$dir"
  cp "$3" "$dir/in.mail"
  printf '%b' "$4" > "$dir/BATCH.TXT"
  local status=0
  (cd "$dir" && TARVO_DIR=$dir "$1" "$work/groups.txt" in.mail batch.txt > transcript) || status=$?
  echo "$status" > "$dir/status"
  mv "$dir" "$2"
}
same=0 differ=0
prefixes=('' '#! rnews 0000000003\r\nab\r\n' '#! rnews 2\nab')
for f in "$cases"/*; do
  for p in "${!prefixes[@]}"; do
    run "$old" "$work/a" "$f" "${prefixes[$p]}"
    run "$new" "$work/b" "$f" "${prefixes[$p]}"
    name="$(basename "$f") (batch prefix $p)"
    ok=1
    cmp -s "$work/a/BATCH.TXT" "$work/b/BATCH.TXT" || { echo "DIFFERENT batch: $name"; ok=0; }
    cmp -s "$work/a/status" "$work/b/status" || { echo "DIFFERENT exit status: $name"; ok=0; }
    cmp -s "$work/a/transcript" "$work/b/transcript" || { echo "DIFFERENT transcript: $name"; ok=0; }
    if ((ok)); then same=$((same + 1)); else differ=$((differ + 1)); fi
  done
done
echo "same: $same cases, different: $differ"
((differ == 0))
