#!/usr/bin/env bash
# The first detection of a fresh process, median of 5 processes per row, next to a later call of the
# same process (the reference: the cost once the lists exist).
#   bench/first_detect_bench.sh path/to/first_detect_bench
set -euo pipefail
bench=${1:?usage: first_detect_bench.sh path/to/first_detect_bench}
runs=5

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# first_cpu_ms is the first call's own CPU time: on a loaded machine the wall figure mostly waits for a core.
printf '%-34s %10s %12s %12s %8s %13s\n' case warm-up_ms first_ms later_ms ratio first_cpu_ms
row() {
  local label=$1; shift
  local out
  out=$(for _ in $(seq "$runs"); do "$bench" "$@"; done)
  local w f l c
  w=$(awk '{ print $1 }' <<< "$out" | median)
  f=$(awk '{ print $2 }' <<< "$out" | median)
  l=$(awk '{ print $3 }' <<< "$out" | median)
  c=$(awk '{ print $4 }' <<< "$out" | median)
  awk -v label="$label" -v w="$w" -v f="$f" -v l="$l" -v c="$c" 'BEGIN {
    printf "%-34s %10s %12.2f %12.2f %7.1fx %13.2f\n", label, (w < 0 ? "-" : sprintf("%.1f", w)), f, l, f / l, c }'
}
echo "aim: first call <= 50 ms"
for snippet in ascii unicode; do
  row "$snippet: cold (no warm-up)" cold "$snippet"
  row "$snippet: warm-up, paste at once" warm 0 "$snippet"
  row "$snippet: warm-up, paste after 300 ms" warm 300 "$snippet"
  row "$snippet: warm-up, paste after 1 s" warm 1000 "$snippet"
done
