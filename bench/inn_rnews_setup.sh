#!/usr/bin/env bash
# INN (the inn2 package) as the peer of unbatching: a private innd in a
# scratch directory, filing into timecaf storage with no overview and no
# date cut-off, every group named in the batch active. Nothing of the
# system's own news setup is used or changed.
#
#   bench/inn_rnews_setup.sh DIR BATCH          writes the setup into DIR
#   bench/inn_rnews_setup.sh --time DIR BATCH   empties the spool and the
#       history, starts innd (untimed), prints the seconds of `rnews < BATCH`
#       alone, and stops innd again
#
# innd runs as the user news, so DIR is handed to news. Exits 1 when inn2
# is not installed.
set -euo pipefail
bin=/usr/lib/news/bin
[[ -x $bin/innd && -x $bin/rnews ]] || { echo "inn2 is not installed" >&2; exit 1; }

timed=0
if [[ ${1:-} == --time ]]; then timed=1; shift; fi
dir=$1
batch=$2
as_news() { runuser -u news -- env INNCONF="$dir/etc/inn.conf" "$@"; }
# batch_newsgroups: the groups the batch names.
source "$(dirname "$0")/top_folders.sh"

setup() {
  rm -rf "$dir"
  mkdir -p "$dir"/{etc,db,run,spool/articles,spool/incoming/bad,spool/outgoing,spool/overview,spool/archive,log,tmp,http,filter}
  cat > "$dir/etc/inn.conf" <<EOF
domain:            bench.invalid
pathhost:          bench.invalid
fromhost:          bench.invalid
server:            localhost
bindaddress:       127.0.0.1
port:              11119
runasuser:         news
runasgroup:        news
organization:      "bench"
mta:               "/bin/true %s"
mailcmd:           /bin/true
hismethod:         hisv6
ovmethod:          tradindexed
enableoverview:    false
artcutoff:         0
maxartsize:        0
pgpverify:         false
doinnwatch:        false
logartsize:        false
wipcheck:          5
wipexpire:         10
verifygroups:      false
wanttrash:         false
remembertrash:     true
docancels:         none
storeonxref:       true
wireformat:        true
pathnews:          $dir
pathbin:           $bin
pathcontrol:       $bin/control
pathfilter:        $dir/filter
pathetc:           $dir/etc
pathdb:            $dir/db
pathrun:           $dir/run
pathlog:           $dir/log
pathhttp:          $dir/http
pathtmp:           $dir/tmp
pathspool:         $dir/spool
patharticles:      $dir/spool/articles
pathoverview:      $dir/spool/overview
pathoutgoing:      $dir/spool/outgoing
pathincoming:      $dir/spool/incoming
patharchive:       $dir/spool/archive
EOF
  cat > "$dir/etc/storage.conf" <<'EOF'
method timecaf {
    newsgroups: *
    class: 1
}
EOF
  printf 'ME:*::\n' > "$dir/etc/newsfeeds"
  printf 'peer ME {\n  hostname: "localhost, 127.0.0.1, ::1"\n}\n' > "$dir/etc/incoming.conf"
  : > "$dir/etc/inn-secrets.conf"
  # Every group the batch names, active and unmoderated.
  batch_newsgroups "$batch" | LC_ALL=C grep -E '^[a-z0-9][-+_.a-z0-9]*$' | LC_ALL=C sort -u |
    awk '{ printf "%s 0000000000 0000000001 y\n", $0 }' > "$dir/db/active.batch"
  printf 'control 0000000000 0000000001 n\ncontrol.cancel 0000000000 0000000001 n\njunk 0000000000 0000000001 n\n' \
    >> "$dir/db/active.batch"
  LC_ALL=C sort -u "$dir/db/active.batch" -o "$dir/db/active.batch"
  chown -R news:news "$dir"
}

fresh_state() {
  rm -rf "$dir/spool/articles"/* "$dir/db/history"* "$dir/run"/* "$dir/log"/*
  cp "$dir/db/active.batch" "$dir/db/active"
  : > "$dir/db/active.times"
  : > "$dir/db/history"
  chown -R news:news "$dir"
  as_news "$bin/makedbz" -i -o -f "$dir/db/history"
}

start_innd() {
  # innd binds its port as root and then runs as news.
  env INNCONF="$dir/etc/inn.conf" "$bin/innd" -f > "$dir/log/innd.out" 2>&1 &
  innd_pid=$!
  for _ in $(seq 1 100); do
    [[ -S $dir/run/nntpin || -S $dir/run/control ]] && as_news "$bin/ctlinnd" -t 2 mode > /dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "innd did not start:" >&2
  cat "$dir/log/innd.out" "$dir/log"/*.err 2>/dev/null | tail -n 20 >&2
  return 1
}

stop_innd() {
  as_news "$bin/ctlinnd" -t 5 shutdown bench > /dev/null 2>&1 || kill "$innd_pid" 2>/dev/null || true
  wait "$innd_pid" 2>/dev/null || true
}

if (( !timed )); then
  setup
  fresh_state
  start_innd
  stop_innd
  exit 0
fi

fresh_state
start_innd
trap stop_innd EXIT
sync
t0=$(date +%s.%N)
as_news "$bin/rnews" < "$batch"
t1=$(date +%s.%N)
echo "$t1 - $t0" | bc -l
filed=$(find "$dir/spool/articles" -type f | wc -l)
[[ $filed -gt 0 ]] || { echo "INN filed nothing" >&2; cat "$dir/log"/* >&2; exit 1; }
