#!/usr/bin/env bash
# Reads three large documents with read_bench and counts their lines with `wc -l` in the same run,
# from a warm page cache; reports throughput, the ratio to `wc -l` and peak memory.
#   bench/read_bench.sh path/to/read_bench [work folder]
set -euo pipefail

bench=${1:?usage: read_bench.sh path/to/read_bench [work folder]}
dir=${2:-$(mktemp -d)}
runs=5
trap '[[ -z "${2:-}" ]] && rm -rf "$dir"' EXIT

[[ -f "$dir/utf8.txt" ]] || "$bench" make "$dir"

best_wc() {  # best wall time of `wc -l` over $runs runs, in seconds
  local best=999 start end t
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    wc -l "$1" > /dev/null
    end=$(date +%s%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
  done
  echo "$best"
}

# read_s is the best of $runs reads in one process; first_s the first, which pays for faulting in
# fresh memory (slow on virtual machines). "layer" reads with the file layer alone, "command" goes
# through read_file_content (grant, blocking pool, bookkeeping and the raw-bytes answer).
printf '%-16s %-13s %-8s %7s %8s %8s %8s %7s %9s %9s\n' file encoding via MB wc-l_s first_s read_s ratio read_MB/s peak/size
for entry in utf8.txt:auto utf16le.txt:auto windows1252.txt:windows-1252; do
  file=$dir/${entry%%:*}
  encoding=${entry#*:}
  cat "$file" > /dev/null
  size=$(stat -c %s "$file")
  wc_s=$(best_wc "$file")
  for via in layer command; do
    mode=$([[ $via == layer ]] && echo read || echo command)
    read -r first_s read_s peak_kib _ < <("$bench" "$mode" "$file" "$encoding" "$runs")
    awk -v f="${entry%%:*}" -v e="$encoding" -v via="$via" -v size="$size" -v w="$wc_s" -v r1="$first_s" -v r="$read_s" -v kib="$peak_kib" 'BEGIN {
      printf "%-16s %-13s %-8s %7.1f %8.4f %8.4f %8.4f %6.2fx %9.0f %8.2fx\n", f, e, via, size / 1e6, w, r1, r, r / w, size / 1e6 / r, kib * 1024 / size
    }'
  done
done
