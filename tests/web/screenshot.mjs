// Takes the README's picture of the page in headless Chromium: the built-in player's game
// after FRAMES frames: the canvas as the browser shows it, as a PNG.
//   node tests/web/screenshot.mjs SITE OUT.png [FRAMES]     (FRAMES default 2400)
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { Browser } from './cdp.mjs';

const [site, out, frames = '2400'] = process.argv.slice(2);
if (!site || !out) {
  console.error('usage: node tests/web/screenshot.mjs SITE OUT.png [FRAMES]');
  process.exit(2);
}
const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', site],
                     { stdio: ['ignore', 'pipe', 'ignore'] });
const port = await new Promise((resolve, reject) => {
  let text = '';
  server.stdout.on('data', (d) => {
    text += d;
    const m = /port (\d+)/.exec(text);
    if (m) resolve(m[1]);
  });
  server.once('exit', () => reject(new Error('the web server did not start')));
});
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
