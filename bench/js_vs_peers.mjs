// tessavo (the npm package) against what JavaScript developers use today, timed in one run:
//  - compositing 2048 x 2048 RGBA, one thread: tessavo, jimp, sharp, @napi-rs/canvas and
//    color-blend in Node; tessavo and the canvas's globalCompositeOperation in headless Chromium;
//  - colour conversions (million colours a second): tessavo, color-convert, culori, chroma-js,
//    colorjs.io;
//  - drawing text (million characters a second): tessavo Font.draw, jimp print.
// The peers are installed from npm into bench/js (pinned, with its lockfile): run
// `npm ci --prefix bench/js` once. The package comes from build-js/package
// (scripts/js-build.sh).
//   node bench/js_vs_peers.mjs [--write] [--quick]
// prints the tables; --write puts them into docs/performance.md between the
// js_vs_peers markers. --quick times less (a smoke run).
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const root = resolve(here, '..');
const pkg = resolve(process.env.TESSAVO_PACKAGE ?? `${root}/build-js/package`);
const quick = process.argv.includes('--quick');
const write = process.argv.includes('--write');
const peers = createRequire(`${here}js/package.json`);
const peer = async (name) => import(pathToFileURL(peers.resolve(name)).href);
const t = await import(pathToFileURL(`${pkg}/tessavo.mjs`).href);

const W = 2048, PIXELS = W * W;
const ROUNDS = quick ? 2 : 7;
// The best of `rounds` timings of fn, in milliseconds (after one warm-up call).
async function best(fn, rounds = ROUNDS) {
  await fn();
  let b = Infinity;
  for (let i = 0; i < rounds; ++i) {
    const t0 = performance.now();
    await fn();
    b = Math.min(b, performance.now() - t0);
  }
  return b;
}
function noise(n, seed) {
  let x = seed >>> 0;
  const b = new Uint8Array(n);
  for (let i = 0; i < n; ++i) {
    x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
    b[i] = x >>> 24;
  }
  return b;
}
const fmt = (v) => (v >= 100 ? v.toFixed(0) : v >= 10 ? v.toFixed(1) : v >= 1 ? v.toFixed(2) : v.toFixed(3));

// --- compositing in Node ---
const dstBytes = noise(PIXELS * 4, 1), srcBytes = noise(PIXELS * 4, 2);
const MODES = [['multiply', 'multiply'], ['screen', 'screen'], ['overlay', 'overlay'], ['softlight', 'soft-light'],
  ['difference', 'difference'], ['darken', 'darken'], ['lighten', 'lighten'], ['colordodge', 'color-dodge'],
  ['colorburn', 'color-burn'], ['hardlight', 'hard-light'], ['exclusion', 'exclusion']];
const nodeRows = [];
{
  const a = t.Image.from(dstBytes, W, W), b = t.Image.from(srcBytes, W, W);
  const { Jimp, BlendMode } = await peer('jimp');
  const sharp = (await peer('sharp')).default;
  const { createCanvas, ImageData: NapiImageData } = await peer('@napi-rs/canvas');
  const colorBlend = await peer('color-blend');
  const jimpModes = { multiply: 'MULTIPLY', screen: 'SCREEN', overlay: 'OVERLAY', softlight: null, difference: 'DIFFERENCE',
    darken: 'DARKEN', lighten: 'LIGHTEN', colordodge: null, colorburn: null, hardlight: 'HARDLIGHT', exclusion: 'EXCLUSION' };
  const sharpModes = { multiply: 'multiply', screen: 'screen', overlay: 'overlay', softlight: 'soft-light',
    difference: 'difference', darken: 'darken', lighten: 'lighten', colordodge: 'colour-dodge', colorburn: 'colour-burn',
    hardlight: 'hard-light', exclusion: 'exclusion' };
  const cbModes = { multiply: 'multiply', screen: 'screen', overlay: 'overlay', softlight: 'softLight', difference: 'difference',
    darken: 'darken', lighten: 'lighten', colordodge: 'colorDodge', colorburn: 'colorBurn', hardlight: 'hardLight', exclusion: 'exclusion' };
  const jdst = new Jimp({ width: W, height: W }), jsrc = new Jimp({ width: W, height: W });
  jdst.bitmap.data.set(dstBytes); jsrc.bitmap.data.set(srcBytes);
  const nd = createCanvas(W, W), ns = createCanvas(W, W);
  nd.getContext('2d').putImageData(new NapiImageData(new Uint8ClampedArray(dstBytes), W, W), 0, 0);
  ns.getContext('2d').putImageData(new NapiImageData(new Uint8ClampedArray(srcBytes), W, W), 0, 0);
  const ndc = nd.getContext('2d');
  // color-blend takes one {r, g, b, a} pair a call: timed on 65,536 pixels.
  const CB = 65536;
  const cbPairs = Array.from({ length: CB }, (_, i) => [
    { r: dstBytes[4 * i], g: dstBytes[4 * i + 1], b: dstBytes[4 * i + 2], a: dstBytes[4 * i + 3] / 255 },
    { r: srcBytes[4 * i], g: srcBytes[4 * i + 1], b: srcBytes[4 * i + 2], a: srcBytes[4 * i + 3] / 255 }]);
  for (const [mode, css] of MODES) {
    const row = { mode: css };
    row.tessavo = PIXELS / (await best(() => t.composite(a, b, mode))) / 1000;
    row.layers = PIXELS / (await best(() => t.composite(a, b, css, { layers: true }))) / 1000;
    if (jimpModes[mode] && !quick) row.jimp = PIXELS / (await best(() => jdst.composite(jsrc, 0, 0, { mode: BlendMode[jimpModes[mode]] }), 2)) / 1000;
    row.sharp = PIXELS / (await best(() => sharp(dstBytes, { raw: { width: W, height: W, channels: 4 } })
      .composite([{ input: srcBytes, raw: { width: W, height: W, channels: 4 }, blend: sharpModes[mode] }]).raw().toBuffer(), quick ? 1 : 3)) / 1000;
    // Skia draws lazily: 7 drawings less 1, each run followed by a full read, over 6.
    const napiDraws = (k) => best(() => {
      ndc.globalCompositeOperation = css;
      for (let i = 0; i < k; ++i) ndc.drawImage(ns, 0, 0);
      ndc.getImageData(0, 0, W, W);
    }, quick ? 1 : 3);
    const n1 = await napiDraws(1), n7 = await napiDraws(7);
    row.napi = n7 > n1 ? 6 * PIXELS / (n7 - n1) / 1000 : undefined;
    row.colorBlend = CB / (await best(() => { for (const [d, s] of cbPairs) colorBlend[cbModes[mode]](d, s); }, 2)) / 1000;
    nodeRows.push(row);
  }
  a.free(); b.free();
}

// --- colour conversions (million colours a second) ---
const colourRows = [];
let copyRate;  // rgb to rgb: the colours copied into the module's memory and out, converted by nothing
{
  const N = quick ? 100000 : 1000000, n = quick ? 5000 : 50000;  // tessavo's count, the peers'
  const rgb = new Float32Array(noise(N * 3, 3)).map((v) => v / 255);
  const convert = (await peer('color-convert')).default;
  const culori = ((m) => (m.converter ? m : m.default))(await peer('culori'));
  const chroma = (await peer('chroma-js')).default;
  const Color = ((m) => m.default.default ?? m.default)(await peer('colorjs.io'));
  const ints = Array.from({ length: n }, (_, i) => [Math.round(rgb[3 * i] * 255), Math.round(rgb[3 * i + 1] * 255), Math.round(rgb[3 * i + 2] * 255)]);
  const objs = Array.from({ length: n }, (_, i) => ({ mode: 'rgb', r: rgb[3 * i], g: rgb[3 * i + 1], b: rgb[3 * i + 2] }));
  const peersOf = {
    hsl: { colorConvert: (c) => convert.rgb.hsl.raw(c), culori: culori.converter('hsl'), chroma: (c) => chroma.rgb(...c).hsl(), colorjs: 'hsl' },
    hsv: { colorConvert: (c) => convert.rgb.hsv.raw(c), culori: culori.converter('hsv'), chroma: (c) => chroma.rgb(...c).hsv(), colorjs: 'hsv' },
    lab: { colorConvert: (c) => convert.rgb.lab.raw(c), culori: culori.converter('lab65'), chroma: (c) => chroma.rgb(...c).lab(), colorjs: 'lab-d65' },
    xyz: { colorConvert: (c) => convert.rgb.xyz.raw(c), culori: culori.converter('xyz65'), chroma: null, colorjs: 'xyz-d65' },
    cmyk: { colorConvert: (c) => convert.rgb.cmyk.raw(c), culori: null, chroma: (c) => chroma.rgb(...c).cmyk(), colorjs: null },
  };
  copyRate = N / (await best(() => t.convert(rgb, 'rgb', 'rgb'))) / 1000;
  for (const [model, p] of Object.entries(peersOf)) {
    const row = { model };
    row.tessavo = N / (await best(() => t.convert(rgb, 'rgb', model))) / 1000;
    const per = async (fn, input) => n / (await best(() => { for (const c of input) fn(c); }, 3)) / 1000;
    row.colorConvert = await per(p.colorConvert, ints);
    if (p.culori) row.culori = await per(p.culori, objs);
    if (p.chroma) row.chroma = await per(p.chroma, ints);
    if (p.colorjs) {
      const space = p.colorjs, cs = ints.slice(0, n / 10).map((c) => new Color('srgb', c.map((v) => v / 255)));
      row.colorjs = (n / 10) / (await best(() => { for (const c of cs) c.to(space); }, 3)) / 1000;
    }
    // Back to RGB with tessavo, from the model's own colours.
    const there = t.convert(rgb, 'rgb', model);
    row.tessavoBack = N / (await best(() => t.convert(there, model, 'rgb'))) / 1000;
    colourRows.push(row);
  }
}

// --- text (million characters a second) ---
const textRow = {};
{
  const { Jimp, loadFont } = await peer('jimp');
  const fonts = await peer('jimp/fonts');
  const line = 'The quick brown fox jumps over the lazy dog 0123456789';
  const lines = 20;
  const img = new t.Image(1024, 1024), font = t.Font.builtin();
  textRow.tessavo = (line.length * lines) / (await best(() => {
    for (let i = 0; i < lines; ++i) font.draw(img, line, 4, 4 + 10 * i, { color: 0xFF000000 });
  })) / 1000;
  const jfont = await loadFont(fonts.SANS_16_BLACK);
  const jimg = new Jimp({ width: 1024, height: 1024, color: 0xFFFFFFFF });
  textRow.jimp = (line.length * 4) / (await best(() => {
    for (let i = 0; i < 4; ++i) jimg.print({ font: jfont, x: 4, y: 4 + 20 * i, text: line });
  }, 3)) / 1000;
  img.free(); font.free();
}

// --- compositing in Chromium: the canvas and tessavo on the same page ---
const CANVAS_OPS = ['source-over', 'source-in', 'source-out', 'source-atop', 'destination-over', 'destination-in',
  'destination-out', 'destination-atop', 'lighter', 'copy', 'xor', 'multiply', 'screen', 'overlay', 'darken', 'lighten',
  'color-dodge', 'color-burn', 'hard-light', 'soft-light', 'difference', 'exclusion', 'hue', 'saturation', 'color',
  'luminosity'];
// The catalogue member of the same name, where there is one (its own formula, straight alpha).
const CATALOGUE = { 'source-over': 'normal', multiply: 'multiply', screen: 'screen', overlay: 'overlay', darken: 'darken',
  lighten: 'lighten', 'color-dodge': 'colordodge', 'color-burn': 'colorburn', 'hard-light': 'hardlight',
  'soft-light': 'softlight', difference: 'difference', exclusion: 'exclusion' };
// The W3C blend modes among the canvas's operations (the rest are operators).
const BLEND_MODES = ['multiply', 'screen', 'overlay', 'darken', 'lighten', 'color-dodge', 'color-burn', 'hard-light',
  'soft-light', 'difference', 'exclusion', 'hue', 'saturation', 'color', 'luminosity'];
async function chromium() {
  const browser = process.env.CHROMIUM ?? ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find(existsSync);
  if (!browser) return { error: 'no Chromium installed' };
  const page = `<!doctype html><meta charset="utf-8"><script type="module">
const t = await import('/pkg/tessavo.mjs');
const W = ${W}, ROUNDS = ${ROUNDS}, ops = ${JSON.stringify(CANVAS_OPS)}, catalogue = ${JSON.stringify(CATALOGUE)};
const modes = ${JSON.stringify(BLEND_MODES)};
const noise = ${noise.toString()};
const best = (fn) => { fn(); let b = Infinity; for (let i = 0; i < ROUNDS; ++i) { const t0 = performance.now(); fn(); b = Math.min(b, performance.now() - t0); } return b; };
const d = noise(W * W * 4, 1), s = noise(W * W * 4, 2);
const make = (bytes) => { const c = new OffscreenCanvas(W, W); c.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(bytes), W, W), 0, 0); return c; };
const dc = make(d), sc = make(s), ctx = dc.getContext('2d');
const out = new OffscreenCanvas(W, W), octx = out.getContext('2d');
const a = t.Image.from(d, W, W), b = t.Image.from(s, W, W);
// The canvas as a caller who needs the pixels pays for them: the backdrop put in place
// before the clock starts, then the source drawn with the operation and every pixel read
// back (drawImage + getImageData), as bench/layers_vs_canvas.mjs times it.
const pixelsOut = (op) => {
  let b = Infinity;
  for (let i = 0; i <= ROUNDS; ++i) {
    octx.globalCompositeOperation = 'copy';
    octx.drawImage(dc, 0, 0);
    octx.getImageData(0, 0, 1, 1);
    octx.globalCompositeOperation = op;
    const t0 = performance.now();
    octx.drawImage(sc, 0, 0);
    const data = octx.getImageData(0, 0, W, W);
    const ms = performance.now() - t0;
    if (i > 0 && data.data.length) b = Math.min(b, ms);
  }
  return W * W / b / 1000;
};
// The drawing alone: the canvas draws lazily, so one drawing's time is that of 1 + EXTRA
// drawings less that of 1, each followed by a full read, over EXTRA.
const EXTRA = 6;
const rows = [];
for (const op of ops) {
  const draws = (k) => best(() => { ctx.globalCompositeOperation = op; for (let i = 0; i < k; ++i) ctx.drawImage(sc, 0, 0); ctx.getImageData(0, 0, W, W); });
  const one = draws(1), more = draws(1 + EXTRA);
  const drawing = more > one ? EXTRA * W * W / (more - one) / 1000 : null;
  const canvas = pixelsOut(op);
  // The same operation by the layer model: a W3C mode under source-over, or an operator.
  const how = modes.includes(op) ? [op, { layers: true }] : ['normal', { op }];
  const layers = W * W / best(() => t.composite(a, b, how[0], how[1])) / 1000;
  const mode = catalogue[op];
  const member = mode ? W * W / best(() => t.composite(a, b, mode)) / 1000 : null;
  rows.push({ op, canvas, drawing, layers, member });
}
await fetch('/result', { method: 'POST', body: JSON.stringify({ rows, simd: t.simd, agent: navigator.userAgent }) });
</script>`;
  let done;
  const result = new Promise((r) => { done = r; });
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    if (req.method === 'POST') {
      let body = '';
      req.on('data', (c) => { body += c; });
      req.on('end', () => { res.end(); done(JSON.parse(body)); });
    } else if (url.pathname === '/') {
      res.setHeader('content-type', 'text/html');
      res.end(page);
    } else if (/^\/pkg\/[\w.-]+$/.test(url.pathname) && existsSync(join(pkg, url.pathname.slice(5)))) {
      res.setHeader('content-type', url.pathname.endsWith('.wasm') ? 'application/wasm' : 'text/javascript');
      res.end(readFileSync(join(pkg, url.pathname.slice(5))));
    } else {
      res.statusCode = 404;
      res.end();
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const profile = mkdtempSync(join(tmpdir(), 'tessavo-bench-chromium-'));
  const flags = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  const child = spawn(browser, [...flags, `http://127.0.0.1:${server.address().port}/`], { stdio: 'ignore', detached: true });
  const exited = new Promise((r) => child.on('exit', r));
  const timer = setTimeout(() => done({ error: 'no results from Chromium in 600 s' }), 600000);
  const r = await result;
  clearTimeout(timer);
  try { process.kill(-child.pid, 'SIGTERM'); } catch { child.kill(); }
  await exited;
  server.close();
  rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  return r;
}
const browserResult = await chromium();

// --- the tables ---
const out = [];
const cell = (v) => (v === undefined || v === null ? '—' : fmt(v));
out.push(`Node ${process.versions.node}, ${t.simd ? 'SIMD' : 'plain'} build, ${W} x ${W} RGBA, one thread, best of ${ROUNDS}; Mpix/s (color-blend on 65,536 pixels, one call a pixel; @napi-rs/canvas draws lazily: one drawing's time is that of 7 drawings less that of 1, each run followed by a full getImageData, over 6).`, '');
out.push('"tessavo" is the catalogue member of the name, "layer model" the W3C mode (composite with layers: true), the formula the peers use.', '');
out.push('| mode | tessavo | tessavo, layer model | sharp | @napi-rs/canvas | jimp | color-blend | tessavo / fastest peer | layer model / fastest peer |', '|---|---|---|---|---|---|---|---|---|');
for (const r of nodeRows) {
  const fastest = Math.max(...[r.sharp, r.napi, r.jimp, r.colorBlend].filter((v) => v !== undefined));
  out.push(`| ${r.mode} | ${cell(r.tessavo)} | ${cell(r.layers)} | ${cell(r.sharp)} | ${cell(r.napi)} | ${cell(r.jimp)} | ${cell(r.colorBlend)} | ${fmt(r.tessavo / fastest)}× | ${fmt(r.layers / fastest)}× |`);
}
out.push('', 'Colour conversions from RGB, million colours a second (tessavo on Float32Array, the peers one colour a call):', '');
out.push('| to | tessavo | back to RGB | color-convert | culori | chroma-js | colorjs.io | tessavo / fastest peer |', '|---|---|---|---|---|---|---|---|');
for (const r of colourRows) {
  const fastest = Math.max(...[r.colorConvert, r.culori, r.chroma, r.colorjs].filter((v) => v !== undefined));
  out.push(`| ${r.model} | ${cell(r.tessavo)} | ${cell(r.tessavoBack)} | ${cell(r.colorConvert)} | ${cell(r.culori)} | ${cell(r.chroma)} | ${cell(r.colorjs)} | ${fmt(r.tessavo / fastest)}× |`);
}
out.push('', `The copies alone (rgb to rgb, which converts nothing: the colours into the module's memory and out): ${fmt(copyRate)} million colours a second.`);
out.push('', `Text, million characters a second: tessavo Font.draw (built-in font) ${fmt(textRow.tessavo)}, jimp print (Open Sans 16) ${fmt(textRow.jimp)}: ${fmt(textRow.tessavo / textRow.jimp)}×.`, '');
if (browserResult.error) {
  out.push(`Chromium: not measured (${browserResult.error}).`);
} else {
  const version = /Chrome\/([\d.]+)/.exec(browserResult.agent)?.[1] ?? '?';
  out.push(`Headless Chromium ${version} (software raster), ${browserResult.simd ? 'SIMD' : 'plain'} build, Mpix/s. The goals are judged against "canvas": the backdrop in place, then drawImage of the source with globalCompositeOperation and getImageData of every pixel, timed together (the pixels a caller gets out, as bench/layers_vs_canvas.mjs times them). "drawing only" is the canvas's lazy drawing alone (that of ${1 + 6} drawings less that of 1, each run followed by a full getImageData, over 6). tessavo composites in place on its own Image: "layer model" is the same operation (composite with layers: true for a blend mode, op for an operator), "catalogue" the member of the same name (its own formula, straight alpha).`, '');
  out.push('| operation | canvas | canvas, drawing only | tessavo, layer model | layer model / canvas | tessavo, catalogue | catalogue / canvas |', '|---|---|---|---|---|---|---|');
  for (const r of browserResult.rows)
    out.push(`| ${r.op} | ${cell(r.canvas)} | ${cell(r.drawing)} | ${cell(r.layers)} | ${r.layers && r.canvas ? `${fmt(r.layers / r.canvas)}×` : '—'} | ${cell(r.member)} | ${r.member && r.canvas ? `${fmt(r.member / r.canvas)}×` : '—'} |`);
}
const sizes = ['simd', 'plain', 'core-simd', 'core-plain'].map((b) => {
  const bytes = readFileSync(`${pkg}/tessavo-${b}.wasm`);
  return `${b} ${fmt(bytes.length / 1024)} KB (${fmt(zlibSize(bytes) / 1024)} KB gzipped)`;
});
function zlibSize(bytes) { return peers('node:zlib').gzipSync(bytes, { level: 9 }).length; }
out.push('', `WebAssembly sizes (tessavo-NAME.wasm; core- is tessavo/core, without fonts): ${sizes.join(', ')}; tessavo.mjs ${fmt(readFileSync(`${pkg}/tessavo.mjs`).length / 1024)} KB (${fmt(zlibSize(readFileSync(`${pkg}/tessavo.mjs`)) / 1024)} KB gzipped).`);
const table = out.join('\n');
console.log(table);
if (write && !quick) {
  const doc = `${root}/docs/performance.md`;
  const text = readFileSync(doc, 'utf8');
  const begin = '<!-- bench:js_vs_peers -->', end = '<!-- /bench:js_vs_peers -->';
  const block = `${begin}\n${table}\n${end}`;
  const i = text.indexOf(begin), j = text.indexOf(end);
  const next = i >= 0 && j > i ? text.slice(0, i) + block + text.slice(j + end.length)
    : `${text.trimEnd()}\n\n## The npm package against JavaScript peers\n\nMeasured by \`node bench/js_vs_peers.mjs --write\` (peers: \`npm ci --prefix bench/js\`).\n\n${block}\n`;
  writeFileSync(doc, next);
  console.error(`js_vs_peers: wrote ${doc}`);
}
