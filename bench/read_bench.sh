#!/usr/bin/env bash
# Reads three large documents with read_bench and, in the same run and from a warm page cache, counts
# their lines with `wc -l` and converts them to UTF-8 with `iconv`; reports throughput, the ratios to
# both references and peak memory, for reads in a warm process and for the first read of a fresh one.
#   bench/read_bench.sh path/to/read_bench [work folder]
set -euo pipefail

bench=${1:?usage: read_bench.sh path/to/read_bench [work folder]}
dir=${2:-$(mktemp -d)}
runs=5
trap '[[ -z "${2:-}" ]] && rm -rf "$dir"' EXIT

[[ -f "$dir/utf8.txt" ]] || "$bench" make "$dir"

median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.4f", v[int((NR + 1) / 2)] }'; }

median_of() {  # "<wall s> <CPU s>": medians over $runs runs of a command
  local start end cpu samples=""
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    cpu=$( { /usr/bin/time -f "%U %S" "$@" > /dev/null; } 2>&1 | tail -1)
    end=$(date +%s%N)
    samples+="$(( end - start )) $cpu"$'\n'
  done
  echo "$(awk 'NF { print $1 / 1e9 }' <<< "$samples" | median) $(awk 'NF { print $2 + $3 }' <<< "$samples" | median)"
}

fresh_median_of() {  # "<wall s> <CPU s> <peak KiB>": medians over $runs fresh processes of one read each
  local samples=""
  for _ in $(seq "$runs"); do
    read -r first_s _ peak_kib _ cpu_s < <("$@")
    samples+="$first_s $cpu_s $peak_kib"$'\n'
  done
  echo "$(awk 'NF { print $1 }' <<< "$samples" | median) $(awk 'NF { print $2 }' <<< "$samples" | median) $(awk 'NF { print $3 }' <<< "$samples" | median)"
}

# Every figure is the median of $runs runs, as wall time and as CPU time (user + system, all threads):
# on a loaded machine the wall times of both sides swing with the scheduler, the CPU times much less.
# read is the median of $runs reads in one process; first_s the first of them, which pays for faulting
# in fresh memory (slow on virtual machines). "layer" reads with the file layer alone, "command" goes
# through read_file_content (grant, blocking pool, bookkeeping and the raw-bytes answer). The "fresh"
# rows read once per new process, $runs processes, as opening a file right after start does; the
# file is in the page cache, as it is for the references.
printf '%-16s %-13s %-13s %6s %15s %15s %7s %15s %13s %13s %9s\n' file encoding via MB "wc-l wall/cpu" "iconv wall/cpu" first_s "read wall/cpu" "/wc-l w/cpu" "/iconv w/cpu" peak/size
for entry in utf8.txt:auto:UTF-8 utf16le.txt:auto:UTF-16 windows1252.txt:windows-1252:WINDOWS-1252; do
  file=$dir/${entry%%:*}
  rest=${entry#*:}
  encoding=${rest%%:*}
  iconv_from=${rest#*:}
  cat "$file" > /dev/null
  size=$(stat -c %s "$file")
  for via in layer command layer-fresh command-fresh; do
    # The references are timed next to each read, so each ratio compares figures of one moment.
    read -r wc_s wc_cpu < <(median_of wc -l "$file")
    read -r iconv_s iconv_cpu < <(median_of iconv -f "$iconv_from" -t UTF-8 "$file")
    mode=$([[ $via == layer* ]] && echo read || echo command)
    if [[ $via == *-fresh ]]; then
      first_s=-
      read -r read_s read_cpu peak_kib < <(fresh_median_of "$bench" "$mode" "$file" "$encoding" 1)
    else
      read -r first_s read_s peak_kib _ read_cpu < <("$bench" "$mode" "$file" "$encoding" "$runs")
    fi
    awk -v f="${entry%%:*}" -v e="$encoding" -v via="$via" -v size="$size" -v w="$wc_s" -v wc="$wc_cpu" -v ic="$iconv_s" -v icc="$iconv_cpu" -v r1="$first_s" -v r="$read_s" -v rc="$read_cpu" -v kib="$peak_kib" 'BEGIN {
      printf "%-16s %-13s %-13s %6.1f %7.4f/%.4f %7.4f/%.4f %7s %7.4f/%.4f %5.2fx/%5.2fx %5.2fx/%5.2fx %8.2fx\n", f, e, via, size / 1e6, w, wc, ic, icc, r1, r, rc, r / w, rc / wc, r / ic, rc / icc, kib * 1024 / size
    }'
  done
done
