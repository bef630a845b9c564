// The memory of traced runs in the page: the built-in player with &trace&fast for each frame
// count given, the JavaScript heap sampled while it runs (its peak) and measured after a
// garbage collection at the end, with the lines the page held at most and the size of the
// module's memory at the end. A page that kept
// every line would grow with the frame count; this one keeps the latest 20,000.
//   node bench/web_trace_memory.mjs SITE [FRAMES...]     (default 20000 200000)
import { Browser, serve } from '../tests/web/cdp.mjs';

const [site, ...counts] = process.argv.slice(2);
if (!site) {
  console.error('usage: node bench/web_trace_memory.mjs SITE [FRAMES...]');
  process.exit(2);
}
const frames = counts.length ? counts.map(Number) : [20000, 200000];
const { server, port } = await serve(site);
const browser = await Browser.launch();
const mb = (b) => (b / 1048576).toFixed(1) + ' MB';
try {
  for (const n of frames) {
    const page = await browser.newpage();
    await page.goto(`http://127.0.0.1:${port}/index.html?autopilot&frames=${n}&trace&fast&nosw`);
    let peak = 0, most = 0, state = null;
    while (state !== 'done' && state !== 'error') {
      [state, most] = await page.evaluate(`[window.tessavo && window.tessavo.state, Math.max(${most}, window.tessavo ? window.tessavo.lines.length : 0)]`);
      peak = Math.max(peak, (await page.send('Runtime.getHeapUsage')).usedSize);
      await new Promise((r) => setTimeout(r, 50));
    }
    if (state === 'error') throw new Error(await page.evaluate('window.tessavo.error'));
    await page.send('HeapProfiler.collectGarbage');
    const after = (await page.send('Runtime.getHeapUsage')).usedSize;
    console.log(`${String(n).padStart(9)} frames: heap peak ${mb(peak)}, after ${mb(after)}, at most ${most} lines held, ` +
                `${await page.evaluate('window.tessavo.dropped')} let go, module memory ${mb(await page.evaluate('window.tessavo.modulebytes()'))}`);
    await page.close();
  }
} finally {
  await browser.close();
  server.kill();
}
