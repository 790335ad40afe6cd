#!/usr/bin/env bash
# Builds the fuzz target with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer and runs it for a bounded time:
#   bash tools/fuzz.sh [SECONDS]      (default 60)
# Inputs it finds new go to build-fuzz-clang/corpus, not to the checked-in
# seeds in fuzz/corpus; an input that fails is kept in
# build-fuzz-clang/artifacts and the script exits non-zero.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz-clang"

bash "$root/tools/setup.sh"
cmake -S "$root" -B "$build" -DFUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DSANITIZE=address,undefined -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" -j "$(nproc)" --target read_and_filter_fuzzer

mkdir -p "$build/corpus" "$build/artifacts"
# Inputs stay small: a line longer than the reader's buffer is already had by
# the fuzzer's own filler line, and small inputs keep the runs fast.
"$build/fuzz/read_and_filter_fuzzer" \
  -max_total_time="$seconds" -max_len=4096 -timeout=20 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
  "$build/corpus" "$root/fuzz/corpus"
