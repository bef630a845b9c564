// The game's speed in the page against the native program: the built-in player for FRAMES
// frames, `tessavo play --headless --autopilot --frames FRAMES` (wall time of the process)
// against the page's `?autopilot&frames=FRAMES&fast` (its own run time, from the first frame
// to the last, the module already loaded), each RUNS times; with `trace` both also make the
// trace. Prints the medians, the frames a second and the ratio.
//   node bench/web_speed.mjs TESSAVO SITE [FRAMES] [RUNS] [trace]
//   (FRAMES default 20000, RUNS 5)
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Browser, serve } from '../tests/web/cdp.mjs';

const [tessavo, site, framesarg = '20000', runsarg = '5', tracearg] = process.argv.slice(2);
if (!tessavo || !site) {
  console.error('usage: node bench/web_speed.mjs TESSAVO SITE [FRAMES] [RUNS] [trace]');
  process.exit(2);
}
const frames = Number(framesarg), runs = Number(runsarg), tracing = tracearg === 'trace';
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

const work = mkdtempSync(join(tmpdir(), 'tessavo-web-speed-'));
const native = [];
for (let i = 0; i < runs; i++) {
  const args = ['play', '--headless', '--autopilot', '--frames', String(frames)];
  if (tracing) args.push('--trace', join(work, 'trace.jsonl'));
  const t0 = process.hrtime.bigint();
  const r = spawnSync(tessavo, args, { stdio: ['ignore', 'ignore', 'inherit'] });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  if (r.status !== 0) throw new Error(`${tessavo} failed (${r.status})`);
  native.push(ms);
}
rmSync(work, { recursive: true, force: true });

const { server, port } = await serve(site);
const browser = await Browser.launch();
const web = [];
try {
  for (let i = 0; i < runs; i++) {
    const page = await browser.newpage();
    await page.goto(`http://127.0.0.1:${port}/index.html?autopilot&frames=${frames}&fast&nosw${tracing ? '&trace' : ''}`);
    const state = await page.waitfor(`window.tessavo && ['done', 'error'].includes(window.tessavo.state) && window.tessavo.state`, 'the run', 600000);
    if (state !== 'done') throw new Error(await page.evaluate('window.tessavo.error'));
    web.push(await page.evaluate('window.tessavo.runms'));
    await page.close();
  }
} finally {
  await browser.close();
  server.kill();
}
const n = median(native), w = median(web);
const rate = (ms) => Math.round(frames * 1000 / ms).toLocaleString('en');
console.log(`${frames} frames of the built-in player${tracing ? ', traced' : ''}, median of ${runs}:`);
console.log(`  native headless ${n.toFixed(0)} ms (${rate(n)} frames/s), runs ${native.map((v) => v.toFixed(0)).join(' ')}`);
console.log(`  page with &fast ${w.toFixed(0)} ms (${rate(w)} frames/s), runs ${web.map((v) => v.toFixed(0)).join(' ')}`);
console.log(`  ratio ${(w / n).toFixed(2)}x`);
