#!/bin/sh
# The README's pictures of fonts beyond 256 glyphs, drawn by the program: GNU Unifont (all of
# its .hex, imported whole) and a CJK font of xfonts-base (JIS X 0208 through iconv), each
# text in several scripts. Needs Debian's unifont and xfonts-base and a built tree.
# Run: scripts/font-pictures.sh [BUILD_DIR]   (writes docs/font_unifont.png, docs/font_cjk.png)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
exe="$build/tessavo"
[ -x "$exe" ] || { echo "font-pictures.sh: $exe is missing: build the tree first" >&2; exit 1; }
for f in /usr/share/unifont/unifont.hex /usr/share/fonts/X11/misc/jiskan16.pcf.gz; do
  [ -r "$f" ] || { echo "font-pictures.sh: $f is missing: install unifont and xfonts-base" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
"$exe" font import /usr/share/unifont/unifont.hex "$work/unifont.uift" --unicode >/dev/null
"$exe" font import /usr/share/fonts/X11/misc/jiskan16.pcf.gz "$work/jiskan16.uift" --unicode --size 16 >/dev/null
"$exe" font render --font "$work/unifont.uift" \
  'Hello, wörld! Привет, мир! Γειά σου κόσμε! 你好，世界！ こんにちは 안녕하세요 ☺ ♞ ∑' \
  "$root/docs/font_unifont.png" --color FFFFFF --background FF202020 --zoom 2
"$exe" font render --font "$work/jiskan16.uift" '日本語のテキスト、漢字とかな。ＡＢＣ　Ωαβγ　Жизнь' \
  "$root/docs/font_cjk.png" --color FFE080 --background FF202020 --zoom 2
echo "docs/font_unifont.png docs/font_cjk.png"
