#!/usr/bin/env bash
# One entry for a fresh Debian 12 machine: installs the Debian packages that are missing,
# configures and builds, then runs the game or the tests.
#   scripts/setup.sh play      install, build, run the game
#   scripts/setup.sh test      install, build (tests and benchmarks), run every test
#   scripts/setup.sh build     install and build only
# BUILD_DIR (default: build) chooses the build folder; extra CMake options go in CMAKE_ARGS.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-play}
case "$mode" in play|test|build) ;; *) echo "usage: $0 play|test|build" >&2; exit 2 ;; esac

packages=(g++ cmake ninja-build pkg-config git
          libsdl2-dev libx11-dev libpng-dev zlib1g-dev libcli11-dev libgl1-mesa-dri libfreetype-dev)
if [ "$mode" != play ]; then
  packages+=(libgtest-dev googletest libbenchmark-dev libpixman-1-dev liblcms2-dev
             xvfb xdotool x11-utils xauth clang libclang-rt-14-dev coreutils lbreakouthd
             fonts-dejavu-core xfonts-utils strace libopencv-dev
             python3 python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-pil
             python3-venv python3-pip python3-setuptools python3-wheel python3-skimage python3-opencv)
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

build=${BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)
if [ "$mode" = play ]; then
  cmake -S . -B "$build" -G Ninja -DTESSAVO_TESTS=OFF ${CMAKE_ARGS:-}
  cmake --build "$build" -j "$jobs" --target tessavo
  exec "$build/tessavo"
fi
# The Python package is built and tested with the system interpreter (another python3 may
# come first on PATH).
python=()
if [ "$mode" = test ]; then python=(-DTESSAVO_PYTHON=ON -DPython_EXECUTABLE=/usr/bin/python3); fi
cmake -S . -B "$build" -G Ninja -DTESSAVO_TESTS=ON -DTESSAVO_BENCH=ON "${python[@]}" ${CMAKE_ARGS:-}
cmake --build "$build" -j "$jobs"
if [ "$mode" = test ]; then
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
fi
