#!/usr/bin/env bash
# Reads three large documents with read_bench and, in the same run and from a warm page cache, counts
# their lines with `wc -l` and converts them to UTF-8 with `iconv`; reports throughput, the ratios to
# both references and peak memory.
#   bench/read_bench.sh path/to/read_bench [work folder]
set -euo pipefail

bench=${1:?usage: read_bench.sh path/to/read_bench [work folder]}
dir=${2:-$(mktemp -d)}
runs=5
trap '[[ -z "${2:-}" ]] && rm -rf "$dir"' EXIT

[[ -f "$dir/utf8.txt" ]] || "$bench" make "$dir"

best_of() {  # best wall time of a command over $runs runs, in seconds
  local best=999 start end t
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
  done
  echo "$best"
}

# read_s is the best of $runs reads in one process; first_s the first, which pays for faulting in
# fresh memory (slow on virtual machines). "layer" reads with the file layer alone, "command" goes
# through read_file_content (grant, blocking pool, bookkeeping and the raw-bytes answer).
printf '%-16s %-13s %-8s %7s %8s %8s %8s %8s %7s %7s %9s %9s\n' file encoding via MB wc-l_s iconv_s first_s read_s /wc-l /iconv read_MB/s peak/size
for entry in utf8.txt:auto:UTF-8 utf16le.txt:auto:UTF-16 windows1252.txt:windows-1252:WINDOWS-1252; do
  file=$dir/${entry%%:*}
  rest=${entry#*:}
  encoding=${rest%%:*}
  iconv_from=${rest#*:}
  cat "$file" > /dev/null
  size=$(stat -c %s "$file")
  wc_s=$(best_of wc -l "$file")
  iconv_s=$(best_of iconv -f "$iconv_from" -t UTF-8 "$file")
  for via in layer command; do
    mode=$([[ $via == layer ]] && echo read || echo command)
    read -r first_s read_s peak_kib _ < <("$bench" "$mode" "$file" "$encoding" "$runs")
    awk -v f="${entry%%:*}" -v e="$encoding" -v via="$via" -v size="$size" -v w="$wc_s" -v ic="$iconv_s" -v r1="$first_s" -v r="$read_s" -v kib="$peak_kib" 'BEGIN {
      printf "%-16s %-13s %-8s %7.1f %8.4f %8.4f %8.4f %8.4f %6.2fx %6.2fx %9.0f %8.2fx\n", f, e, via, size / 1e6, w, ic, r1, r, r / w, r / ic, size / 1e6 / r, kib * 1024 / size
    }'
  done
done
