#!/usr/bin/env bash
# One entry for a fresh Debian 12 machine: installs the Debian packages that are missing,
# configures and builds, then runs the game or the tests.
#   scripts/setup.sh play      install, build, run the game
#   scripts/setup.sh test      install, build (tests and benchmarks), run every test
#   scripts/setup.sh build     install and build only
#   scripts/setup.sh package   install the packaging tools too, then build the Debian package
#                              (scripts/package.sh; arguments after `package` go to it)
# BUILD_DIR (default: build) chooses the build folder; extra CMake options go in CMAKE_ARGS.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-play}
case "$mode" in play|test|build|package) ;; *) echo "usage: $0 play|test|build|package" >&2; exit 2 ;; esac

packages=(g++ cmake ninja-build pkg-config git
          libsdl2-dev libx11-dev libpng-dev zlib1g-dev libcli11-dev libgl1-mesa-dri libfreetype-dev)
if [ "$mode" = package ]; then
  # Building, checking and trying the .deb: dpkg's build tools, lintian, the desktop-entry and
  # AppStream validators, groff for the manual page, debootstrap for the fresh Debian root.
  packages+=(dpkg-dev lintian desktop-file-utils appstream groff-base man-db debootstrap binutils)
elif [ "$mode" != play ]; then
  packages+=(libgtest-dev googletest libbenchmark-dev libpixman-1-dev liblcms2-dev
             xvfb xdotool x11-utils xauth clang libclang-rt-14-dev coreutils lbreakouthd
             fonts-dejavu-core xfonts-utils groff-base)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" != 0 ]; then sudo=sudo; fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "$mode" = package ]; then
  shift
  exec scripts/package.sh "$@"
fi

build=${BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)
if [ "$mode" = play ]; then
  cmake -S . -B "$build" -G Ninja -DTESSAVO_TESTS=OFF ${CMAKE_ARGS:-}
  cmake --build "$build" -j "$jobs" --target tessavo
  exec "$build/tessavo"
fi
cmake -S . -B "$build" -G Ninja -DTESSAVO_TESTS=ON -DTESSAVO_BENCH=ON ${CMAKE_ARGS:-}
cmake --build "$build" -j "$jobs"
if [ "$mode" = test ]; then
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
fi
