#!/usr/bin/env bash
# The web page's test (a CI step of its own): installs what is missing, builds the page
# (build-web/) and the native program (BUILD_DIR, default build: only the tessavo target),
# then runs tests/web/run.sh: the page in headless Chromium against the native program.
set -euo pipefail
cd "$(dirname "$0")/.."
site=$(WEB_SERVE=0 scripts/setup.sh web | tail -n1)
build=${BUILD_DIR:-build}
if [ ! -f "$build/build.ninja" ]; then
  cmake --preset play -B "$build" ${CMAKE_ARGS:-}
fi
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target tessavo
tests/web/run.sh "$build/tessavo" "$site"
