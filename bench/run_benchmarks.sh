#!/usr/bin/env bash
# Measures the three programs on generated n-gram lists, from the repository
# root on a fresh machine:
#
#   bash bench/run_benchmarks.sh
#
# Installs what it needs (tools/setup.sh), builds a Release build in
# build-bench, generates the lists into bench/data/ unless they are there,
# starts its own virtual display, and reports for 2, 3 and 4 words a line:
# the whole programs, the filter core alone, mawk and perl doing the same
# job (as figures to compare with), the reading floor, the instructions the
# core runs per line and per byte (bench/count_instructions.sh), peak
# memory on short and on very long lines, and how fast a run ends at the
# end of its input, on a window close and on SIGTERM.
#
# Settings (environment):
#   BENCH_SIZE_MB      size of each big list (default 200)
#   BENCH_RUNS         runs per figure whose median is reported, for the
#                      2-word list (default 3)
#   BENCH_OTHER_RUNS   the same for the 3- and 4-word lists and the
#                      mawk and perl runs (default 1)
#   BENCH_LATENCY_RUNS runs per end-latency figure (default 5)
#   BENCH_COUNT_MB     size of the lists whose instructions are counted
#                      (default 4)
#   BENCH_LONG_MB      length of each of the two lines of the long-line
#                      list (default 300)
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
data="$root/bench/data"
size_mb=${BENCH_SIZE_MB:-200}
runs=${BENCH_RUNS:-3}
other_runs=${BENCH_OTHER_RUNS:-1}
latency_runs=${BENCH_LATENCY_RUNS:-5}
count_mb=${BENCH_COUNT_MB:-4}
long_mb=${BENCH_LONG_MB:-300}
seed=20240601

bash "$root/tools/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target filter-tetragrams \
  filter-trigrams filter-bigrams filter_core read_floor generate_ngrams \
  close_window >/dev/null

program_for() {
  case $1 in
    2) echo filter-bigrams ;;
    3) echo filter-trigrams ;;
    4) echo filter-tetragrams ;;
  esac
}
suffix_for() {
  case $1 in
    2) echo _filtered-bigrams.txt ;;
    3) echo _filtered-trigrams.txt ;;
    4) echo _filtered-tetragrams.txt ;;
  esac
}

# --- data ---------------------------------------------------------------
mkdir -p "$data"
# A list is made again when its size or seed changed.
make_list() {  # N SIZE_MB FILE
  local stamp="$3.stamp" want="$1 $2 $seed"
  if [ -f "$3" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$want" ]; then return; fi
  "$build/bench/generate_ngrams" "$1" "$2" "$seed" "$3" >/dev/null
  echo "$want" >"$stamp"
}
for n in 2 3 4; do make_list "$n" "$size_mb" "$data/ngrams-$n.txt"; done
make_list 2 2 "$data/ngrams-2-small.txt"
: >"$data/empty.txt"
# Whole 256 KiB reads and then one short line: the last read of the input is
# then its end, so the time from the last read to the exit is the time from
# the end of the input to the exit.
head -c $((16 * 262144)) "$data/ngrams-2.txt" >"$data/end-2.txt"
printf '\nlast_line\n' >>"$data/end-2.txt"

# --- a display that nobody sees, and no box that waits for an answer ----
scratch=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$scratch"
  rm -f "$data"/*_filtered-*.txt "$data"/*.out.* "$data/long-lines.txt"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 3000x1600x24 -noreset -nolisten tcp \
  3>"$scratch/display" 2>/dev/null &
server=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$scratch/display")"
# An error box would wait for ever on a display nobody sees: say No, loudly.
mkdir "$scratch/dialog"
cat >"$scratch/dialog/zenity" <<'EOF'
#!/bin/sh
echo "benchmark: an error box was asked for: $*" >&2
exit 1
EOF
chmod +x "$scratch/dialog/zenity"
export PATH="$scratch/dialog:$PATH"

# --- helpers ------------------------------------------------------------
timer="$build/bench/close_window"

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# Runs a command `count` times; prints the median of the milliseconds from
# start to exit. A run that fails stops the benchmark. The file named by
# `fresh`, when set, is removed before each run, so that every run creates
# its output anew: emptying an existing file makes ext4 force its data out
# at close, a cost that would fall on some runs and not on others.
time_runs() {  # COUNT COMMAND...
  local count=$1 i result
  shift
  for ((i = 0; i < count; ++i)); do
    [ -z "${fresh:-}" ] || rm -f "$fresh"
    result=$("$timer" run "$@")
    if [ "${result#* }" != 0 ]; then
      echo "benchmark: $* exited with ${result#* }" >&2
      exit 1
    fi
    echo "${result% *}"
  done | median
}

mb_per_s() { awk -v b="$1" -v ms="$2" 'BEGIN {printf "%.1f", b / 1e6 / (ms / 1e3)}'; }
mlines_per_s() { awk -v l="$1" -v ms="$2" 'BEGIN {printf "%.2f", l / 1e6 / (ms / 1e3)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
verdict() { awk -v v="$1" -v goal="$2" 'BEGIN {print (v >= goal ? "met" : "MISSED")}'; }

# The same job in mawk and in perl: the obvious scripts a user would write.
letters_runs="aaaa|bbbb|cccc|dddd|eeee|ffff|gggg|hhhh|iiii|jjjj|kkkk|llll|mmmm"
letters_runs+="|nnnn|oooo|pppp|qqqq|rrrr|ssss|tttt|uuuu|vvvv|wwww|xxxx|yyyy|zzzz"
mawk_script() {  # N
  cat <<EOF
BEGIN { ORS = "\r\n"; key = "ABCDEFGHIJKLMNOPQRSTUVWXYZ" }
NF == $1 {
  k = ""
  for (i = 1; i <= NF; i++) {
    if (\$i !~ /^[A-Za-z]+\$/ || length(\$i) > 26) next
    k = k substr(key, length(\$i), 1)
  }
  if (tolower(\$0) ~ /$letters_runs/) next
  print k ":" \$0
}
EOF
}
perl_script() {  # N
  local word='([A-Za-z]{1,26})' pattern keys="" i
  pattern="^$word"
  for ((i = 2; i <= $1; ++i)); do pattern+="_$word"; done
  for ((i = 1; i <= $1; ++i)); do keys+="chr(64 + length \$$i), "; done
  cat <<EOF
chomp;
next unless /$pattern\\z/ && !/([A-Za-z])\\1{3}/i;
print $keys":\$_\\r\\n";
EOF
}

# --- throughput ---------------------------------------------------------
declare -A result
report="$scratch/report"
printf '%-3s %-7s %10s %9s %9s %10s\n' n what ms "MB/s" "Mlines/s" "peak KB" >"$report"
for n in 2 3 4; do
  list="$data/ngrams-$n.txt"
  output="$list$(suffix_for "$n")"
  program="$build/programs/$(program_for "$n")"
  bytes=$(stat -c %s "$list")
  lines=$(wc -l <"$list")
  count=$runs
  [ "$n" = 2 ] || count=$other_runs
  echo "benchmark: $n words a line, $bytes bytes, $lines lines" >&2

  whole=$(fresh=$output time_runs "$count" \
    /usr/bin/time -f %M -o "$scratch/peak" "$program" "$list")
  peak=$(tail -n1 "$scratch/peak")
  mv "$output" "$output.out.whole"
  core=$(fresh=$output time_runs "$count" "$build/bench/filter_core" "$n" "$list")
  floor=$(time_runs "$count" "$build/bench/read_floor" "$list")
  reading=$(time_runs "$count" "$build/bench/read_floor" --no-length-query "$list")
  mawk_ms=$(fresh=$output.out.mawk time_runs "$other_runs" /bin/sh -c \
    'LC_ALL=C exec mawk -F_ "$1" "$2" >"$3"' sh "$(mawk_script "$n")" \
    "$list" "$output.out.mawk")
  perl_ms=$(fresh=$output.out.perl time_runs "$other_runs" /bin/sh -c \
    'LC_ALL=C exec perl -ne "$1" "$2" >"$3"' sh "$(perl_script "$n")" \
    "$list" "$output.out.perl")

  same=yes
  for other in "$output" "$output.out.mawk" "$output.out.perl"; do
    cmp -s "$output.out.whole" "$other" || same=NO
  done
  rm -f "$output" "$output".out.*

  for what in whole core mawk perl floor reading; do
    case $what in
      whole) ms=$whole ;; core) ms=$core ;; mawk) ms=$mawk_ms ;;
      perl) ms=$perl_ms ;; floor) ms=$floor ;; reading) ms=$reading ;;
    esac
    result[$n.$what]=$ms
    shown_peak=""
    [ "$what" = whole ] && shown_peak=$peak
    printf '%-3s %-7s %10.0f %9s %9s %10s\n' "$n" "$what" "$ms" \
      "$(mb_per_s "$bytes" "$ms")" "$(mlines_per_s "$lines" "$ms")" \
      "$shown_peak" >>"$report"
  done
  result[$n.same]=$same
  result[$n.peak]=$peak
  result[$n.lines]=$lines
done

# --- memory on a small list ---------------------------------------------
small="$data/ngrams-2-small.txt"
/usr/bin/time -f %M -o "$scratch/peak" "$build/programs/filter-bigrams" "$small"
small_peak=$(tail -n1 "$scratch/peak")

# --- memory on two very long lines --------------------------------------
# Two lines of long_mb MB each: the second needs as much room as the first,
# so a reader that kept both, or copied while it grew, would show it.
long="$data/long-lines.txt"
{
  head -c $((long_mb * 1000000)) /dev/zero | tr '\0' a
  printf '\n'
  head -c $((long_mb * 1000000)) /dev/zero | tr '\0' b
  printf '\n'
} >"$long"
/usr/bin/time -f %M -o "$scratch/peak" "$build/programs/filter-bigrams" "$long"
long_peak=$(tail -n1 "$scratch/peak")
rm -f "$long" "$long$(suffix_for 2)"
# Peak above a short run, over the longest line.
long_ratio=$(awk -v p="$long_peak" -v s="$small_peak" -v mb="$long_mb" \
  'BEGIN {printf "%.2f", (p - s) * 1024 / (mb * 1e6)}')

# --- instructions, the same on every machine ----------------------------
counts=$(bash "$root/bench/count_instructions.sh" "$count_mb")

# --- how fast a run ends ------------------------------------------------
latency() {  # MODE ARGS...: median ms over latency_runs runs
  local i out
  for ((i = 0; i < latency_runs; ++i)); do
    out=$("$timer" "$@") || { echo "benchmark: $1 timing failed: $out" >&2; exit 1; }
    echo "${out% *}"
  done | median
}
big2="$data/ngrams-2.txt"
bigrams="$build/programs/filter-bigrams"
end_ms=$(latency end "$data/end-2.txt" "$bigrams" "$data/end-2.txt")
empty_ms=$(latency run "$bigrams" "$data/empty.txt")
close_ms=$(latency close 1000 "$bigrams" "$big2")
term_ms=$(latency term 1000 "$bigrams" "$big2")
# A closed run keeps what it wrote: the output is a clean prefix.
"$timer" close 1000 "$bigrams" "$big2" >/dev/null
kept=$(stat -c %s "$big2$(suffix_for 2)")
kept_clean=NO
[ "$(tail -c 2 "$big2$(suffix_for 2)" | od -An -tx1)" = " 0d 0a" ] && kept_clean=yes

# --- report ------------------------------------------------------------
echo
echo "Throughput (median of $runs runs for 2 words, $other_runs for 3 and 4 and for mawk, perl):"
cat "$report"
echo
echo "Output byte-identical (program = core = mawk = perl): 2: ${result[2.same]}, 3: ${result[3.same]}, 4: ${result[4.same]}"
echo
echo "Ratios (speed of the first over the second):"
for n in 2 3 4; do
  printf '  n=%s  whole/mawk %s  whole/perl %s  whole/core %s  core/floor %s  floor/reading %s\n' "$n" \
    "$(ratio "${result[$n.mawk]}" "${result[$n.whole]}")" \
    "$(ratio "${result[$n.perl]}" "${result[$n.whole]}")" \
    "$(ratio "${result[$n.core]}" "${result[$n.whole]}")" \
    "$(ratio "${result[$n.floor]}" "${result[$n.core]}")" \
    "$(ratio "${result[$n.reading]}" "${result[$n.floor]}")"
done
query_ns=$(awk -v f="${result[2.floor]}" -v r="${result[2.reading]}" \
  -v l="${result[2.lines]}" 'BEGIN {printf "%.0f", (f - r) * 1e6 / l}')
echo "  one length query (lseek) costs about $query_ns ns here"
echo
echo "Peak memory of filter-bigrams: ${small_peak} KB on 2 MB, ${result[2.peak]} KB on $size_mb MB," \
  "$long_peak KB on two lines of $long_mb MB (${long_ratio}x the longest line above the 2 MB run)"
echo
echo "User-space instructions of the core (valgrind lackey, lists of $count_mb MB):"
echo "$counts" | sed 's/^/  /'

echo "End latency (median of $latency_runs, ms): end of input to exit $end_ms;" \
  "empty input, start to exit $empty_ms; window close to exit $close_ms;" \
  "SIGTERM to exit $term_ms"
echo "After a window close: $kept bytes kept, last line whole: $kept_clean"
echo
memory_ok=$(awk -v a="$small_peak" -v b="${result[2.peak]}" \
  'BEGIN {d = (b - a) / a; if (d < 0) d = -d; print (d <= 0.05 && a < 131072 && b < 131072) ? "met" : "MISSED"}')
latency_ok() { awk -v v="$1" 'BEGIN {print (v < 100 ? "met" : "MISSED")}'; }
query_cheap=$(awk -v q="$query_ns" 'BEGIN {print (q <= 150 ? "yes" : "no")}')
echo "Goals:"
echo "$counts" | awk 'NR > 1 {printf "  <= 20 instructions a byte (%s words): %s  %s %s %s\n", $1, $5, $6, $7, $8}'
for n in 2 3 4; do
  r=$(ratio "${result[$n.core]}" "${result[$n.whole]}")
  echo "  whole >= 0.9x core ($n words): ${r}x  $(verdict "$r" 0.9)"
done
for n in 2 3 4; do
  r=$(ratio "${result[$n.floor]}" "${result[$n.core]}")
  if [ "$query_cheap" = yes ]; then
    echo "  core >= 0.8x floor ($n words): ${r}x  $(verdict "$r" 0.8)"
  else
    echo "  core >= 0.8x floor ($n words): ${r}x  (not judged: one lseek costs $query_ns ns here, more than 150)"
  fi
done
echo "  peak memory 2 MB vs $size_mb MB within 5% and < 128 MB: $memory_ok"
echo "  long lines: peak above a short run <= 1.5x the longest line: ${long_ratio}x  $(awk -v r="$long_ratio" 'BEGIN {print (r <= 1.5 ? "met" : "MISSED")}')"
echo "  end of input to exit < 100 ms: $(latency_ok "$end_ms")"
echo "  window close to exit < 100 ms: $(latency_ok "$close_ms")"
echo "  SIGTERM to exit < 100 ms:      $(latency_ok "$term_ms")"
