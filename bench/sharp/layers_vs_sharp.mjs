// The layer model against sharp's composite (libvips) on every blend both have: the
// Porter-Duff operators, add (lighter) and the separable modes. For each, sharp (raw
// R,G,B,A source composited onto a raw R,G,B,A backdrop, raw pixels out, sharp.concurrency(1)
// so both run on one thread) and ours (`bench_layers_vs_pixman --ours NAME`:
// compositelayerrows on one thread on straight R,G,B,A pairs) timed in turn, medians of REPS
// runs, on random pixels (alphas uniform) SIDE x SIDE.
//   (cd bench/sharp && npm ci)   # sharp, pinned here, never a dependency of the libraries
//   node bench/sharp/layers_vs_sharp.mjs BENCH_LAYERS_VS_PIXMAN [--side N] [--reps N] [--block] [--write FILE]
// --block prints the table with its heading on standard output (the rows as they come on
// standard error): the block as bench/blocks registers it. --write replaces the block
// between <!-- bench:compositing-standard-sharp --> and <!-- /bench:compositing-standard-sharp -->
// in FILE (docs/performance.md) with the table.
import { spawnSync } from 'node:child_process';
import { randomFillSync } from 'node:crypto';
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
let sharp;
try {
  sharp = require('sharp');
} catch (e) {
  console.error(`layers_vs_sharp: sharp is not installed (run npm ci in bench/sharp): ${e.message}`);
  process.exit(1);
}

const args = process.argv.slice(2);
const bench = args[0];
let side = 2048, reps = 3, write = '', block = false;
for (let i = 1; i < args.length; ++i) {
  if (args[i] === '--side') side = Number(args[++i]);
  else if (args[i] === '--reps') reps = Number(args[++i]);
  else if (args[i] === '--write') write = args[++i];
  else if (args[i] === '--block') block = true;
  else {
    console.error(`layers_vs_sharp: unknown argument ${args[i]}`);
    process.exit(2);
  }
}
if (!bench || !(side >= 16 && side <= 8192) || !(reps >= 1)) {
  console.error('usage: node bench/sharp/layers_vs_sharp.mjs BENCH_LAYERS_VS_PIXMAN [--side N] [--reps N] [--block] [--write FILE]');
  process.exit(2);
}

// Our canvas name and sharp's blend of the same operation.
const OPERATIONS = [
  ['clear', 'clear'], ['copy', 'source'], ['destination', 'dest'], ['source-over', 'over'],
  ['destination-over', 'dest-over'], ['source-in', 'in'], ['destination-in', 'dest-in'], ['source-out', 'out'],
  ['destination-out', 'dest-out'], ['source-atop', 'atop'], ['destination-atop', 'dest-atop'], ['xor', 'xor'],
  ['lighter', 'add'], ['multiply', 'multiply'], ['screen', 'screen'], ['overlay', 'overlay'], ['darken', 'darken'],
  ['lighten', 'lighten'], ['color-dodge', 'color-dodge'], ['color-burn', 'color-burn'], ['hard-light', 'hard-light'],
  ['soft-light', 'soft-light'], ['difference', 'difference'], ['exclusion', 'exclusion'],
];

const sharpversion = JSON.parse(readFileSync(new URL('./node_modules/sharp/package.json', import.meta.url), 'utf8')).version;
sharp.concurrency(1);
sharp.cache(false);
const raw = { width: side, height: side, channels: 4 };
const source = randomFillSync(Buffer.alloc(side * side * 4));
const backdrop = randomFillSync(Buffer.alloc(side * side * 4));
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

const rows = [];
for (const [ours, theirs] of OPERATIONS) {
  const mine = [], peer = [];
  for (let r = 0; r < reps; ++r) {
    const t0 = process.hrtime.bigint();
    await sharp(backdrop, { raw }).composite([{ input: source, raw, blend: theirs }]).raw().toBuffer();
    const seconds = Number(process.hrtime.bigint() - t0) / 1e9;
    peer.push((side * side) / seconds / 1e6);
    const run = spawnSync(bench, ['--ours', ours, '--side', String(side), '--reps', '1'], { encoding: 'utf8' });
    if (run.status !== 0) {
      console.error(`layers_vs_sharp: ${bench} --ours ${ours} failed: ${run.stderr.trim()}`);
      process.exit(1);
    }
    mine.push(Number(run.stdout.trim().split(' ').pop()));
  }
  const row = { op: ours, blend: theirs, ours: median(mine), sharp: median(peer) };
  rows.push(row);
  (block ? console.error : console.log)(`| ${row.op} | ${row.blend} | ${row.ours.toFixed(0)} | ${row.sharp.toFixed(1)} | ${(row.ours / row.sharp).toFixed(1)} |`);
}

const table = `Against sharp ${sharpversion} (\`node bench/sharp/layers_vs_sharp.mjs\`, ${side} x ${side} ` +
  `straight R,G,B,A pairs with random alphas, median of ${reps} runs timed in turn, sharp = composite of raw pixels ` +
  `to raw pixels with sharp.concurrency(1), ours on one thread, on a machine shared with other builds):\n\n` +
  '| operation | sharp blend | ours (Mpix/s) | sharp (Mpix/s) | ours / sharp |\n|---|---|---|---|---|\n' +
  rows.map((r) => `| ${r.op} | ${r.blend} | ${r.ours.toFixed(0)} | ${r.sharp.toFixed(1)} | ${(r.ours / r.sharp).toFixed(1)} |`).join('\n') + '\n';
if (block) process.stdout.write(table);
if (write) {
  const open = '<!-- bench:compositing-standard-sharp -->', close = '<!-- /bench:compositing-standard-sharp -->';
  let doc = readFileSync(write, 'utf8');
  const a = doc.indexOf(open), b = doc.indexOf(close);
  const marked = `${open}\n${table}${close}`;
  doc = a < 0 || b < a ? `${doc}\n${marked}\n` : doc.slice(0, a) + marked + doc.slice(b + close.length);
  writeFileSync(`${write}.tmp`, doc);
  renameSync(`${write}.tmp`, write);
}
