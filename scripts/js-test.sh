#!/usr/bin/env bash
# The npm package's tests: builds it and its tarball (scripts/js-build.sh --pack), checks its
# TypeScript declarations with tsc (tests/js/types), runs the
# cases under node --test with each WebAssembly build, installs the tarball into an empty
# folder and imports it there by name (the cases run again on the installed copy), then runs
# the cases in headless Chromium (tests/js/chromium.mjs; skipped with a note when no Chromium
# is installed, as on a machine set up without the web tools).
set -euo pipefail
cd "$(dirname "$0")/.."
tarball=$(scripts/js-build.sh --pack | tail -n1)
[ -f "$tarball" ] || { echo "js-test: npm pack made no tarball" >&2; exit 1; }
pkg=$(dirname "$tarball")

echo "js-test: the TypeScript declarations (tsc --strict, pinned in tests/js)" >&2
npm ci --prefix tests/js --no-audit --no-fund >&2
tests/js/node_modules/.bin/tsc -p tests/js/types

for build in simd plain; do
  for flavour in full core; do
    echo "js-test: node --test, $flavour $build build" >&2
    TESSAVO_FLAVOUR=$flavour TESSAVO_WASM=$build TESSAVO_PACKAGE="$pkg" node --test tests/js/
  done
done

echo "js-test: the tarball installed into an empty folder" >&2
work=$(mktemp -d "${TMPDIR:-/tmp}/tessavo-js-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$work" && echo '{"name": "install-check", "private": true, "type": "module"}' >package.json &&
 npm install --no-audit --no-fund --ignore-scripts "$tarball" >&2)
# Only what files lists is in the tarball, and the package has no dependencies.
listed=$(cd "$work/node_modules/tessavo" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
[ "$listed" = "LICENSE README.md core.d.ts core.mjs package.json tessavo-core-plain.wasm tessavo-core-simd.wasm tessavo-plain.wasm tessavo-simd.wasm tessavo.d.ts tessavo.mjs " ] ||
  { echo "js-test: the tarball holds: $listed" >&2; exit 1; }
[ ! -d "$work/node_modules/.bin" ] && [ "$(ls "$work/node_modules")" = tessavo ] ||
  { echo "js-test: installing the tarball brought more than tessavo" >&2; exit 1; }
cat >"$work/check.mjs" <<'JS'
import { composite, convert, Font, Image, primeFactors, blendModes } from 'tessavo';
import * as core from 'tessavo/core';
const a = new Image(2, 1), b = Image.from(new Uint8Array([255, 0, 0, 255, 0, 0, 255, 128]), 2, 1);
composite(a, b, 'normal');
const lab = convert(new Float32Array([1, 1, 1]), 'rgb', 'lab');
const size = Font.builtin().measure('Tessavo');
const ok = blendModes.length === 144 && a.data[0] === 255 && a.data[7] === 128 && Math.abs(lab[0] - 100) < 1e-3 &&
  size.width > 0 && primeFactors(91n).join() === '7,13' && !core.fonts &&
  core.composite(new core.Image(1, 1), core.Image.from(new Uint8Array([1, 2, 3, 255]), 1, 1), 'screen', { op: 'copy' }).data[2] === 3;
if (!ok) { console.error('check.mjs: unexpected results', a.data, lab, size); process.exit(1); }
console.log('check.mjs: tessavo and tessavo/core imported by name and working');
JS
(cd "$work" && node check.mjs)
TESSAVO_PACKAGE="$work/node_modules/tessavo" node --test tests/js/
TESSAVO_FLAVOUR=core TESSAVO_PACKAGE="$work/node_modules/tessavo" node --test tests/js/

if command -v chromium >/dev/null || [ -n "${CHROMIUM:-}" ]; then
  echo "js-test: headless Chromium" >&2
  node tests/js/chromium.mjs "$pkg"
else
  echo "js-test: no Chromium installed; the browser run is skipped" >&2
fi
echo "js-test: all passed" >&2
