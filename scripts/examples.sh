#!/usr/bin/env bash
# Installs a built tree into a temporary prefix, then configures, builds and runs the programs
# in examples/ against that installed tree (never the build or source tree) and checks the
# pictures they write: sizes, known pixels, and agreement with the installed tessavo tool; the
# game run headless by a program linking only Tessavo::game; the environment library played by a
# program linking only Tessavo::env (and through pkg-config); an installed program opening a
# window on a private X server (Xvfb) and presenting a picture read back from the server.
#   scripts/examples.sh [BUILD_DIR]      (default: $BUILD_DIR, else build; build it first)
#   scripts/examples.sh --installed PREFIX   the same checks, the window's excepted, against a
#                                        tree already installed there (/usr: the Debian packages)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
work=$(mktemp -d)
xvfb=""
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
if [ "${1:-}" = --installed ]; then
  prefix=${2:?usage: $0 --installed PREFIX}
  buildpath=$work/no-build-tree
else
  build=${1:-${BUILD_DIR:-build}}
  [ -f "$build/CMakeCache.txt" ] || { echo "examples: $build is not a configured build folder" >&2; exit 2; }
  buildpath=$(cd "$build" && pwd)
  prefix=$work/prefix
  echo "examples: installing $build into a temporary prefix"
  cmake --install "$build" --prefix "$prefix" >"$work/install.log"
fi

examples=(pngprobe composite paragraph headless agent window)
if [ "${1:-}" = --installed ]; then examples=(pngprobe composite paragraph headless agent); fi
for ex in "${examples[@]}"; do
  echo "examples: building $ex against the installed tree"
  cmake -S "examples/$ex" -B "$work/build-$ex" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_BUILD_TYPE=Release >"$work/$ex.log"
  cmake --build "$work/build-$ex" >>"$work/$ex.log" || { cat "$work/$ex.log" >&2; exit 1; }
  # Nothing of the source or build tree may reach the build: only the installed prefix.
  if grep -q -e "$src/[a-z]*/include" -e "$buildpath" "$work/build-$ex/build.ninja"; then
    echo "examples: $ex was built with paths into the source or build tree" >&2
    exit 1
  fi
done
probe=$work/build-pngprobe/pngprobe
tessavo=$prefix/bin/tessavo
out=$work/out
mkdir -p "$out"

# 1. Composite: a 3 x 2 grey image onto a 5 x 4 orange one at (1, 1) through "multiply".
#    Inside the overlap every pixel is what the installed tool computes for one pixel;
#    outside it the bottom image is untouched.
"$probe" make "$out/top.png" 3 2 FF808080
"$probe" make "$out/bottom.png" 5 4 FFFF4020
"$work/build-composite/composite" "$out/top.png" "$out/bottom.png" multiply "$out/composite.png" 1 1
mixed=$("$tessavo" blend pixel multiply FF808080 FFFF4020)
if [ "${mixed^^}" = FFFF4020 ] || [ "${mixed^^}" = FF808080 ]; then
  echo "examples: multiply of the two test colours gave $mixed, which cannot tell a blend from a copy" >&2
  exit 1
fi
"$probe" check "$out/composite.png" 5 4 \
  1,1="$mixed" 3,1="$mixed" 1,2="$mixed" 3,2="$mixed" \
  0,0=FFFF4020 1,0=FFFF4020 0,1=FFFF4020 4,1=FFFF4020 1,3=FFFF4020 4,3=FFFF4020
echo "examples: composite ok"

# 2. Paragraph: the built-in font carried by Tessavo::assets and the installed font file give
#    the same picture, which is the one the installed tool renders for the same text.
para=$work/build-paragraph/paragraph
"$para" "$out/paragraph.png" 200
"$para" "$out/paragraph-file.png" 200 installed
"$probe" same "$out/paragraph.png" "$out/paragraph-file.png"
"$tessavo" font render --wrap 200 --color FFD040 --background FF102030 \
  'The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs!\nLine breaks end a line; a long line wraps where the width runs out.' \
  "$out/paragraph-tool.png"
"$probe" same "$out/paragraph.png" "$out/paragraph-tool.png"
"$probe" check "$out/paragraph.png" 200 34 0,0=FFFFD040 2,0=FFFFD040 2,3=FFFFD040 199,33=FF102030 0,33=FF102030 \
  has=FFFFD040 has=FF102030
echo "examples: paragraph ok"

# 3. The pkg-config files alone link a program: the paragraph again, its picture unchanged.
#    A plain g++ (no -std of its own: its default language level is older than the headers'),
#    so the files' Cflags must carry the level.
pcdir=$(dirname "$(find "$prefix" -name tessavo-font.pc | head -n 1)")
# shellcheck disable=SC2046
g++ -O1 -DTESSAVO_FONT_FILE="\"unused\"" examples/paragraph/paragraph.cpp -o "$work/paragraph-pc" \
  $(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs tessavo-io tessavo-font tessavo-assets tessavo-pngcodec)
"$work/paragraph-pc" "$out/paragraph-pc.png" 200
"$probe" same "$out/paragraph.png" "$out/paragraph-pc.png"
echo "examples: pkg-config ok"

# 4. A program linking only Tessavo::game plays headless: its trace and last frame are the
#    installed tool's for the same run, and the built-in player scores.
"$work/build-headless/headless" 2400 "$out/headless.jsonl" "$out/headless.png" >"$out/headless.txt"
"$tessavo" play --headless --autopilot --frames 2400 --trace "$out/tool.jsonl" --screenshot "$out/tool.png"
cmp "$out/headless.jsonl" "$out/tool.jsonl" || { echo "examples: the game library's trace differs from tessavo play's" >&2; exit 1; }
[ "$(wc -l <"$out/headless.jsonl")" -eq 2400 ] || { echo "examples: the trace does not hold 2400 frames" >&2; exit 1; }
"$probe" same "$out/headless.png" "$out/tool.png"
"$probe" check "$out/headless.png" 512 512
score=$(sed -n 's/^2400 frames, score \([0-9]*\)$/\1/p' "$out/headless.txt")
if [ -z "$score" ] || [ "$score" -le 0 ]; then
  echo "examples: headless printed \"$(cat "$out/headless.txt")\"; expected 2400 frames and a score above 0" >&2
  exit 1
fi
echo "examples: headless game ok (score $score)"

# 5. The environment library, installed: a program linking only Tessavo::env plays through it
#    (a single environment and a vector env on threads, which must agree), and the same
#    program linked through the pkg-config file alone prints the same line.
"$work/build-agent/agent" 3000 >"$out/agent.txt"
# shellcheck disable=SC2046
g++ -O1 examples/agent/agent.cpp -o "$work/agent-pc" $(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs tessavo-env)
"$work/agent-pc" 3000 >"$out/agent-pc.txt"
cmp "$out/agent.txt" "$out/agent-pc.txt" || {
  echo "examples: the agent linked by pkg-config printed \"$(cat "$out/agent-pc.txt")\", not \"$(cat "$out/agent.txt")\"" >&2
  exit 1
}
score=$(sed -n 's/^3000 steps, score \([0-9]*\), balls lost [0-9]*, bricks left \([0-9]*\), grey [0-9]*$/\1/p' "$out/agent.txt")
if [ -z "$score" ] || [ "$score" -le 0 ]; then
  echo "examples: agent printed \"$(cat "$out/agent.txt")\"; expected 3000 steps and a score above 0" >&2
  exit 1
fi
echo "examples: installed environment ok ($(cat "$out/agent.txt"))"

if [ "${1:-}" = --installed ]; then
  echo "examples: all passed against $prefix (the window example is checked from a build tree)"
  exit 0
fi

# 6. An installed program opens a window: found from PREFIX/bin, the window module in
#    PREFIX/lib/.../tessavo is loaded, and the X server holds the picture presented. Then the
#    module moved elsewhere is found through TESSAVO_WINDOW_MODULE, and missing, is named.
cmake --install "$work/build-window" --prefix "$prefix" >>"$work/window.log"
g++ -std=c++20 -O1 examples/window/xpixels.cpp -o "$work/xpixels" -lX11
Xvfb -displayfd 5 -screen 0 320x240x24 -nolisten tcp 5>"$work/xdisplay" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 300); do [ -s "$work/xdisplay" ] && break; sleep 0.1; done
[ -s "$work/xdisplay" ] || { echo "examples: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/xdisplay")"
unset SDL_VIDEODRIVER SDL_RENDER_DRIVER WAYLAND_DISPLAY
window_check() {  # runs the installed window example; checks its picture and its exit
  "$prefix/bin/window" 60 >"$out/window.txt" 2>"$out/window.err" &
  local pid=$! id pixels
  id=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tessavo window example$' | head -n 1) || true
  if [ -z "$id" ]; then
    kill "$pid" 2>/dev/null || true
    echo "examples: the window example showed no window" >&2
    cat "$out/window.err" >&2
    exit 1
  fi
  pixels=$("$work/xpixels" "$id" 0,0 31,47 32,0 63,47 28,20 35,27 | tr '\n' ' ')
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  if [ "$pixels" != "FF2010 FF2010 1040FF 1040FF FFFFFF FFFFFF " ]; then
    echo "examples: the window shows \"$pixels\", not the picture presented" >&2
    exit 1
  fi
  if [ "$status" != 0 ] || ! grep -q '^presented [1-9][0-9]* frames$' "$out/window.txt"; then
    echo "examples: the window example ended with status $status: $(cat "$out/window.txt" "$out/window.err")" >&2
    exit 1
  fi
}
module=$(find "$prefix" -name libtessavo_window.so)
case "$module" in
  "$prefix"/lib*/tessavo/libtessavo_window.so) ;;
  *) echo "examples: the window module is installed as \"$module\", not in PREFIX/lib/tessavo" >&2; exit 1 ;;
esac
window_check
mkdir "$work/elsewhere"
mv "$module" "$work/elsewhere/"
export TESSAVO_WINDOW_MODULE="$work/elsewhere/libtessavo_window.so"
window_check
unset TESSAVO_WINDOW_MODULE
status=0
"$prefix/bin/window" 1 >/dev/null 2>"$out/window.err" || status=$?
if [ "$status" != 1 ] || ! grep -q "libtessavo_window.so is in none of .*$prefix/lib" "$out/window.err"; then
  echo "examples: without its module the window example gave status $status: $(cat "$out/window.err")" >&2
  exit 1
fi
echo "examples: installed window ok"
