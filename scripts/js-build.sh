#!/usr/bin/env bash
# Builds the npm package tessavo into build-js/package: js/ (the ES module, its TypeScript
# declarations, package.json) with the two WebAssembly builds beside it, tessavo-simd.wasm
# and tessavo-plain.wasm (the module picks one when it loads), and the same pair without the
# fonts for tessavo/core (core.mjs, made here from tessavo.mjs; tessavo-core-*.wasm): both
# forms link from one build of the libraries per instruction set. zlib and libpng come from the
# web build's cache (scripts/web-deps.sh). Prints the package folder on its last line; with
# --pack also makes the tarball (npm pack) there and prints its path instead.
# JS_BUILD_DIR chooses the build folder (default: build-js); extra CMake options go in
# CMAKE_ARGS.
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
build=${JS_BUILD_DIR:-build-js}
pack=false
[ "${1:-}" = "--pack" ] && pack=true

deps=$(scripts/web-deps.sh | tail -n1)
[ -f "$deps/lib/libpng.a" ] && [ -f "$deps/lib/libz.a" ] || { echo "js-build: no libpng/zlib in $deps" >&2; exit 1; }
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

for variant in simd plain; do
  simd=OFF
  [ "$variant" = simd ] && simd=ON
  emcmake cmake --preset web -B "$build/$variant" -DTESSAVO_JS=ON -DTESSAVO_JS_SIMD=$simd \
    -DPNG_LIBRARY="$deps/lib/libpng.a" -DPNG_PNG_INCLUDE_DIR="$deps/include" \
    -DZLIB_LIBRARY="$deps/lib/libz.a" -DZLIB_INCLUDE_DIR="$deps/include" ${CMAKE_ARGS:-} >&2
  cmake --build "$build/$variant" -j "$jobs" --target tessavo_js tessavo_js_core >&2
done

# The package folder, made whole beside the old one and then swapped in.
version=$(sed -n 's/^project(tessavo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "js-build: no version in CMakeLists.txt" >&2; exit 1; }
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
out="$build/package"
rm -rf "$out.tmp"
mkdir -p "$out.tmp"
cp js/tessavo.mjs js/tessavo.d.ts js/core.d.ts js/README.md LICENSE "$out.tmp/"
sed "s/^const flavour = 'full';\$/const flavour = 'core';/" js/tessavo.mjs >"$out.tmp/core.mjs"
grep -q "^const flavour = 'core';\$" "$out.tmp/core.mjs" || { echo "js-build: tessavo.mjs has no flavour line to set" >&2; exit 1; }
sed "s/\"version\": \"[^\"]*\"/\"version\": \"$version\"/" js/package.json >"$out.tmp/package.json"
for variant in simd plain; do
  cp "$build/$variant/wasm/tessavo-$variant.wasm" "$build/$variant/wasm/tessavo-core-$variant.wasm" "$out.tmp/"
done
rm -rf "$out"
mv "$out.tmp" "$out"
if $pack; then
  tarball=$(cd "$out" && npm pack --silent 2>/dev/null | tail -n1)
  echo "$out/$tarball"
else
  echo "$out"
fi
