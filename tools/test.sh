#!/usr/bin/env bash
# Sets up, builds with -Werror and runs every test; then the tests again
# under AddressSanitizer with UndefinedBehaviorSanitizer and under
# ThreadSanitizer; then a bounded fuzz run of the line reader and filter.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

jobs=$(nproc)

# build_and_test DIR [CMAKE_ARGUMENT...]
build_and_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DWERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

build_and_test build
# Mesa and the X libraries keep memory until the process ends; leaks are
# not what these runs look for.
ASAN_OPTIONS=detect_leaks=0 build_and_test build-asan \
  -DSANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug
TSAN_OPTIONS="suppressions=$PWD/tools/tsan.supp" \
  build_and_test build-tsan -DSANITIZE=thread

bash tools/fuzz.sh "${FUZZ_SECONDS:-60}"
