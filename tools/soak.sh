#!/usr/bin/env bash
# A longer soak of the ends of a run: RUNS runs for each way of ending one
# (window close, SIGTERM, SIGINT, SIGHUP; the display lost by the server's
# end, its crash or the client killed off it), each at a random moment:
#   bash tools/soak.sh [RUNS] [SEED]      (defaults: 50 runs, seed 7)
# SANITIZE=address,undefined in the environment soaks a sanitizer build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-50}
seed=${2:-7}
build="$root/build-soak"
sanitize=${SANITIZE:-}
[ -n "$sanitize" ] && build="$build-${sanitize//,/-}"

bash "$root/tools/setup.sh"
cmake -S "$root" -B "$build" -DWERROR=ON -DSANITIZE="$sanitize" >/dev/null
cmake --build "$build" -j "$(nproc)" --target programs_tests never-mapping-window-manager \
  filter-tetragrams filter-trigrams filter-bigrams

# The ways run side by side, each on a display of its own; the test binary
# is run directly, so no per-test time-out cuts a long soak short.
export NGRAM_SOAK_RUNS="$runs" NGRAM_SOAK_SEED="$seed" ASAN_OPTIONS=detect_leaks=0
ways=(EndSoak/WindowClose EndSoak/Sigterm EndSoak/Sigint EndSoak/Sighup
  DisplayLost/ServerTerminated DisplayLost/ServerKilled DisplayLost/ClientKilled)
pids=()
for way in "${ways[@]}"; do
  "$build/tests/programs_tests" --gtest_filter="*/${way%/*}.*/${way#*/}" \
    >"$build/soak-${way/\//-}.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || status=1
done
# Each way's verdict, and for a failure the runs that failed.
for way in "${ways[@]}"; do
  grep -E '^\[ +(OK|FAILED) +\] Ways|_test\.cpp:[0-9]+: filter-' \
    "$build/soak-${way/\//-}.log" | uniq || true
done
exit "$status"
