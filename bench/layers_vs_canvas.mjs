// The layer model against Chromium's canvas on its 26 globalCompositeOperation values, in
// one run: for each, the canvas (headless Chromium: drawImage of a 2048 x 2048 source with
// transparency onto a copy of the backdrop, then getImageData, timed together in the page)
// and ours (`bench_layers_vs_pixman --ours NAME`: compositelayerrows on one thread on straight
// R,G,B,A pairs, as ImageData holds them) timed in turn, medians of REPS runs.
//   node bench/layers_vs_canvas.mjs BENCH_LAYERS_VS_PIXMAN [--side N] [--reps N] [--write FILE | --block]
// --write replaces the block between <!-- bench:compositing-standard-canvas --> and
// <!-- /bench:compositing-standard-canvas --> in FILE (docs/performance.md) with the table;
// --block prints only that block's Markdown (each row goes to standard error as it is
// measured), for scripts/bench.sh.
import { spawnSync } from 'node:child_process';
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { Browser } from '../tests/web/cdp.mjs';

const OPERATIONS = ['source-over', 'source-in', 'source-out', 'source-atop', 'destination-over', 'destination-in',
  'destination-out', 'destination-atop', 'lighter', 'copy', 'xor', 'multiply', 'screen', 'overlay', 'darken',
  'lighten', 'color-dodge', 'color-burn', 'hard-light', 'soft-light', 'difference', 'exclusion', 'hue', 'saturation',
  'color', 'luminosity'];

const args = process.argv.slice(2);
const bench = args[0];
let side = 2048, reps = 3, write = '', block = false;
for (let i = 1; i < args.length; ++i) {
  if (args[i] === '--side') side = Number(args[++i]);
  else if (args[i] === '--reps') reps = Number(args[++i]);
  else if (args[i] === '--write') write = args[++i];
  else if (args[i] === '--block') block = true;
  else { console.error(`layers_vs_canvas: unknown option ${args[i]}`); process.exit(2); }
}
if (!bench || !(side >= 16 && side <= 8192) || !(reps >= 1)) {
  console.error('usage: node bench/layers_vs_canvas.mjs BENCH_LAYERS_VS_PIXMAN [--side N] [--reps N] [--write FILE | --block]');
  process.exit(2);
}

const setup = `(() => {
  const side = ${side};
  let seed = 35;
  const rand = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed >>> 8 & 255; };
  const make = () => {
    const c = new OffscreenCanvas(side, side), g = c.getContext('2d');
    const img = g.createImageData(side, side);
    for (let i = 0; i < img.data.length; ++i) img.data[i] = rand();
    g.putImageData(img, 0, 0);
    return c;
  };
  globalThis.layersrc = make();
  globalThis.layerdst = make();
  globalThis.layerout = new OffscreenCanvas(side, side);
  return true;
})()`;
const timeop = (op) => `(() => {
  const g = layerout.getContext('2d', { willReadFrequently: false });
  g.globalCompositeOperation = 'copy';
  g.drawImage(layerdst, 0, 0);
  g.getImageData(0, 0, 1, 1);  // the backdrop is in place before the clock starts
  g.globalCompositeOperation = '${op}';
  const t0 = performance.now();
  g.drawImage(layersrc, 0, 0);
  const data = g.getImageData(0, 0, ${side}, ${side});
  const t1 = performance.now();
  return data.data.length > 0 ? t1 - t0 : -1;
})()`;

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const browser = await Browser.launch();
const rows = [];
try {
  const page = await browser.newpage();
  await page.evaluate(setup);
  for (const op of OPERATIONS) {
    const canvas = [], ours = [];
    for (let r = 0; r < reps; ++r) {
      const ms = await page.evaluate(timeop(op));
      canvas.push((side * side) / (ms / 1000) / 1e6);
      const run = spawnSync(bench, ['--ours', op, '--side', String(side), '--reps', '1'], { encoding: 'utf8' });
      if (run.status !== 0) throw new Error(`${bench} --ours ${op}: ${run.stderr}`);
      ours.push(Number(run.stdout.trim().split(' ').pop()));
    }
    const row = { op, ours: median(ours), canvas: median(canvas) };
    rows.push(row);
    (block ? console.error : console.log)(`| ${op} | ${row.ours.toFixed(0)} | ${row.canvas.toFixed(0)} | ${(row.ours / row.canvas).toFixed(2)} |`);
  }
} finally {
  await browser.close();
}

const table = `Against Chromium's canvas (\`node bench/layers_vs_canvas.mjs\`, ${side} x ${side} straight R,G,B,A pairs ` +
  `with random alphas, median of ${reps} runs timed in turn, canvas = drawImage + getImageData in headless Chromium, ` +
  `ours on one thread, on a machine shared with other builds):\n\n` +
  '| operation | ours (Mpix/s) | canvas (Mpix/s) | ours / canvas |\n|---|---|---|---|\n' +
  rows.map((r) => `| ${r.op} | ${r.ours.toFixed(0)} | ${r.canvas.toFixed(0)} | ${(r.ours / r.canvas).toFixed(2)} |`).join('\n') + '\n';
if (block) process.stdout.write(table);
if (write) {
  const open = '<!-- bench:compositing-standard-canvas -->', close = '<!-- /bench:compositing-standard-canvas -->';
  let doc = readFileSync(write, 'utf8');
  const a = doc.indexOf(open), b = doc.indexOf(close);
  const marked = `${open}\n${table}${close}`;
  doc = a < 0 || b < a ? `${doc}\n${marked}\n` : doc.slice(0, a) + marked + doc.slice(b + close.length);
  writeFileSync(`${write}.tmp`, doc);
  renameSync(`${write}.tmp`, write);
}
