#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Idempotent and quiet: apt runs only when a package is missing.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config libgtest-dev
  freeglut3-dev libglew-dev libglu1-mesa-dev libgl1-mesa-dev libx11-dev
  libxres-dev
  # running under a virtual display, the dialog tools and window test tools
  xvfb xauth libgl1-mesa-dri zenity x11-utils xdotool
  # a real window manager, for the tests of the box and of -iconic
  openbox
  # fuzzing and sanitizer runtimes
  clang libclang-rt-14-dev
  # benchmarks
  mawk perl time valgrind
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
