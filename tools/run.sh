#!/usr/bin/env bash
# Sets up, builds and runs one of the programs on a list:
#   bash tools/run.sh filter-bigrams tests/data/sample.txt
# Without a desktop (no DISPLAY) it starts a virtual display, and error boxes
# are asked on the terminal instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:?usage: tools/run.sh filter-tetragrams|filter-trigrams|filter-bigrams LIST}
shift

echo "run: checking the packages it needs (installed once, as root or through sudo)" >&2
bash "$root/tools/setup.sh"
echo "run: building the three programs in build-release/ (about a minute the first time)" >&2
cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-release" -j "$(nproc)" \
  --target filter-tetragrams filter-trigrams filter-bigrams >/dev/null

# The program joins its arguments by single blanks into the input path and
# resolves a relative one against its own folder. When the joined path names
# a list relative to where this script is called, it is handed over in full,
# as one argument; otherwise the arguments go over as they are (they may
# hold the window library's own options).
arguments=("$@")
joined="$*"
if [ -n "$joined" ] && [ "${joined#/}" = "$joined" ] && [ -e "$joined" ]; then
  arguments=("$(pwd)/$joined")
fi

if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 1 -screen 0 3000x1600x24 -noreset -nolisten tcp \
    >"/tmp/run-display.$$" 2>/dev/null &
  server=$!
  trap 'kill $server 2>/dev/null' EXIT
  for _ in $(seq 100); do
    [ -s "/tmp/run-display.$$" ] && break
    sleep 0.1
  done
  export DISPLAY=":$(head -n1 "/tmp/run-display.$$")"
  rm -f "/tmp/run-display.$$"
  export PATH="$root/tools/terminal-dialog:$PATH"
fi

status=0
"$root/build-release/programs/$program" "${arguments[@]}" || status=$?
echo "$program: exit status $status" >&2
exit "$status"
