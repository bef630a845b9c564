// The package's cases (cases.mjs) under node --test, against the package in TESSAVO_PACKAGE
// (a folder holding tessavo.mjs, or a name to import; default: build-js/package, which
// scripts/js-build.sh makes). Run by scripts/js-test.sh, with TESSAVO_WASM=simd and =plain,
// and with TESSAVO_FLAVOUR=core for tessavo/core (core.mjs) in place of tessavo.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const where = process.env.TESSAVO_PACKAGE ?? `${here}../../build-js/package`;
const core = process.env.TESSAVO_FLAVOUR === 'core';
const t = await import(where.includes('/') ? pathToFileURL(`${where}/${core ? 'core' : 'tessavo'}.mjs`).href
  : core ? `${where}/core` : where);
const vectors = JSON.parse(readFileSync(`${here}vectors.json`, 'utf8'));
const { register } = await import('./cases.mjs');

test(`the ${t.simd ? 'SIMD' : 'plain'} build was loaded as asked`, () => {
  const asked = process.env.TESSAVO_WASM;
  if (asked) assert.equal(t.simd, asked === 'simd');
  else assert.equal(t.simd, WebAssembly.validate(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123,
    3, 2, 1, 0, 10, 8, 1, 6, 0, 65, 0, 253, 17, 11])));
});
test(`the ${core ? 'core' : 'full'} package was loaded`, () => assert.equal(t.fonts, !core));
register(test, assert, t, vectors);

// The declarations list the layout options the module offers, no more and no fewer: those of
// measure() in TextOptions, the rest of draw()'s (and its color) in DrawOptions.
if (!core) test('TextOptions and DrawOptions in tessavo.d.ts hold exactly the module\'s layout options', () => {
  const declarations = readFileSync(`${here}../../js/tessavo.d.ts`, 'utf8');
  const keys = (name) => {
    const body = declarations.match(new RegExp(`export interface ${name} (?:extends \\w+ )?\\{([\\s\\S]*?)\\n\\}`));
    assert.ok(body, `tessavo.d.ts has no ${name}`);
    return [...body[1].matchAll(/^\s*(\w+)\?:/gm)].map((m) => m[1]);
  };
  const measured = keys('TextOptions'), drawn = keys('DrawOptions').filter((k) => k !== 'color');
  assert.deepEqual([...measured, ...drawn].sort(), [...t.textOptions].sort());
  const font = t.Font.builtin();
  for (const k of drawn) assert.throws(() => font.measure('a', { [k]: 'x' }), /unknown option/, `${k} is not an option of measure`);
  font.free();
});
