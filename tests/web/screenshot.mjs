// Takes the README's picture of the page in headless Chromium: the built-in player's game
// after FRAMES frames: the canvas as the browser shows it, as a PNG.
//   node tests/web/screenshot.mjs SITE OUT.png [FRAMES]     (FRAMES default 2400)
import { writeFileSync } from 'node:fs';
import { Browser, serve } from './cdp.mjs';

const [site, out, frames = '2400'] = process.argv.slice(2);
if (!site || !out) {
  console.error('usage: node tests/web/screenshot.mjs SITE OUT.png [FRAMES]');
  process.exit(2);
}
const { server, port } = await serve(site);
const browser = await Browser.launch();
try {
  const page = await browser.newpage();
  await page.goto(`http://127.0.0.1:${port}/index.html?autopilot&frames=${Number(frames)}&fast`);
  const state = await page.waitfor(`window.tessavo && ['done', 'error'].includes(window.tessavo.state) && window.tessavo.state`,
                                   'the run', 120000);
  if (state !== 'done') throw new Error(await page.evaluate('window.tessavo.error'));
  const clip = await page.evaluate(`(() => { const r = document.getElementById('screen').getBoundingClientRect();
    return {x: r.left, y: r.top, width: r.width, height: r.height, scale: 1}; })()`);
  const { data } = await page.send('Page.captureScreenshot', { format: 'png', clip });
  writeFileSync(out, Buffer.from(data, 'base64'));
} finally {
  await browser.close();
  server.kill();
}
