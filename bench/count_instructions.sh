#!/usr/bin/env bash
# Counts the user-space instructions the filter core (filter_core: the real
# main routine and line files without the window) runs per input line and
# per input byte, for 2, 3 and 4 words a line: a figure that is the same on
# every machine, unlike the times. From the repository root:
#
#   bash bench/count_instructions.sh [SLICE_MB]      (default 4)
#
# Builds the Release build in build-bench, generates lists of SLICE_MB with
# the benchmark's seed into bench/data/ unless they are there, and runs
# filter_core on each under valgrind's lackey; the count of a run on an
# empty list (start-up and exit) is taken off. A few seconds a list.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
data="$root/bench/data"
slice_mb=${1:-4}
seed=20240601
goal=20

bash "$root/tools/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target filter_core generate_ngrams \
  >/dev/null

mkdir -p "$data"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The instructions of one run of filter_core on a list.
count() {  # N LIST
  cp "$2" "$scratch/list.txt"
  valgrind --tool=lackey --basic-counts=yes "$build/bench/filter_core" "$1" \
    "$scratch/list.txt" 2>&1 >/dev/null |
    awk '/guest instrs:/ {gsub(",", "", $NF); print $NF}'
  rm -f "$scratch"/list.txt*
}

: >"$scratch/empty.txt"
start_up=$(count 2 "$scratch/empty.txt")
printf '%-3s %10s %9s %12s %12s\n' n lines bytes "instr/line" "instr/byte"
for n in 2 3 4; do
  list="$data/count-$n.txt"
  want="$n $slice_mb $seed"
  if [ ! -f "$list" ] || [ "$(cat "$list.stamp" 2>/dev/null)" != "$want" ]; then
    "$build/bench/generate_ngrams" "$n" "$slice_mb" "$seed" "$list" >/dev/null
    echo "$want" >"$list.stamp"
  fi
  lines=$(wc -l <"$list")
  bytes=$(stat -c %s "$list")
  total=$(count "$n" "$list")
  awk -v n="$n" -v t="$total" -v s="$start_up" -v l="$lines" -v b="$bytes" \
    -v goal="$goal" 'BEGIN {
      per_byte = (t - s) / b
      printf "%-3s %10d %9d %12.0f %12.1f   %s\n", n, l, b, (t - s) / l,
        per_byte, (per_byte <= goal ? "met (<= " goal ")" : "MISSED (> " goal ")")
    }'
done
