#!/usr/bin/env bash
# Installs a built tree into a temporary prefix, then configures, builds and runs the programs
# in examples/ against that installed tree (never the build or source tree) and checks the
# pictures they write: sizes, known pixels, and agreement with the installed tessavo tool.
#   scripts/examples.sh [BUILD_DIR]      (default: $BUILD_DIR, else build; build it first)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=${1:-${BUILD_DIR:-build}}
[ -f "$build/CMakeCache.txt" ] || { echo "examples: $build is not a configured build folder" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
echo "examples: installing $build into a temporary prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

for ex in pngprobe composite paragraph; do
  echo "examples: building $ex against the installed tree"
  cmake -S "examples/$ex" -B "$work/build-$ex" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_BUILD_TYPE=Release >"$work/$ex.log"
  cmake --build "$work/build-$ex" >>"$work/$ex.log" || { cat "$work/$ex.log" >&2; exit 1; }
  # Nothing of the source or build tree may reach the build: only the installed prefix.
  if grep -q -e "$src/[a-z]*/include" -e "$(cd "$build" && pwd)" "$work/build-$ex/build.ninja"; then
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
pcdir=$(dirname "$(find "$prefix" -name tessavo-font.pc | head -n 1)")
# shellcheck disable=SC2046
g++ -std=c++20 -O1 -DTESSAVO_FONT_FILE="\"unused\"" examples/paragraph/paragraph.cpp -o "$work/paragraph-pc" \
  $(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs tessavo-font tessavo-assets tessavo-pngcodec)
"$work/paragraph-pc" "$out/paragraph-pc.png" 200
"$probe" same "$out/paragraph.png" "$out/paragraph-pc.png"
echo "examples: pkg-config ok"
