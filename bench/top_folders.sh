# Sourced by the unbatching benchmarks (bench/unbatch_rows_bench.sh,
# bench/unbatch_compare.sh, bench/inn_rnews_setup.sh): the newsgroups a
# real batch names, and the folder table of the most named.
#
# batch_newsgroups BATCH: every group named in the batch's Newsgroups
# headers, one per line, once for each time it is named.
batch_newsgroups() {
  LC_ALL=C awk '
    /^#! rnews / { in_head = 1; next }
    in_head && /^$/ { in_head = 0; next }
    in_head && tolower($0) ~ /^newsgroups:/ {
      sub(/^[^:]*:[ \t]*/, ""); gsub(/[ \t\r]/, "")
      n = split($0, g, ",")
      for (i = 1; i <= n; ++i) if (g[i] != "") print g[i]
    }' "$1"
}

# write_top_folders BATCH OUT: the table of the 250 groups most named in
# the batch's Newsgroups headers (ties in byte order of the names), as
# 66-byte records in byte order: marks blank, name, number, zero counts and
# expiry. The names go to OUT.names as well.
write_top_folders() {
  local batch=$1 out=$2
  batch_newsgroups "$batch" |
    LC_ALL=C awk 'length($0) <= 50 { count[$0]++ } END { for (name in count) print count[name], name }' |
    LC_ALL=C sort -k1,1nr -k2,2 | head -n 250 | awk '{ print $2 }' | LC_ALL=C sort > "$out.names"
  : > "$out"
  local n=0 name
  while read -r name; do
    n=$((n + 1))
    printf '  %-50s%04d' "$name" "$n" >> "$out"
    printf '\0\0\0\0\0\0\0\0\0\0' >> "$out"
  done < "$out.names"
}
