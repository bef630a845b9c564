// The web page in headless Chromium against the native program:
//  - deterministic runs (the built-in player, two scripts): trace lines equal to
//    `tessavo play --headless --trace` line for line, final frame equal to its --screenshot
//    pixel for pixel;
//  - live play with real pointer input: a left click launches the ball, a right click
//    pauses, a middle click restarts;
//  - a missing tessavo.wasm and a browser without WebAssembly give a readable message.
// Usage: node web_test.mjs BASE_URL REFERENCE_DIR CASES_JSON
//   BASE_URL serves site/ (the page and the scripts) and nowasm/ (the page without its .wasm);
//   CASES_JSON: [{name, query}], with REFERENCE_DIR/NAME.jsonl and NAME.rgba from the native run.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Browser } from './cdp.mjs';

const [base, refdir, casesfile] = process.argv.slice(2);
if (!base || !refdir || !casesfile) {
  console.error('usage: node web_test.mjs BASE_URL REFERENCE_DIR CASES_JSON');
  process.exit(2);
}
const cases = JSON.parse(readFileSync(casesfile, 'utf8'));
const SIDE = 512;
let failures = 0;

function check(ok, what) {
  if (!ok) {
    failures++;
    console.log(`FAIL ${what}`);
  }
  return ok;
}

async function test(name, body) {
  const started = Date.now();
  try {
    await body();
    console.log(`ok   ${name} (${Date.now() - started} ms)`);
  } catch (e) {
    failures++;
    console.log(`FAIL ${name}: ${e.stack || e}`);
  }
}

const pixelsexpr = `(() => { const p = window.tessavo.pixels(); let s = '';
  for (let i = 0; i < p.length; i += 32768) s += String.fromCharCode.apply(null, p.subarray(i, i + 32768));
  return btoa(s); })()`;

function firstdifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}

const browser = await Browser.launch();
try {
  for (const c of cases) {
    await test(`deterministic ${c.name}: trace and final frame equal the native run`, async () => {
      const page = await browser.newpage();
      await page.goto(`${base}/site/index.html?${c.query}&trace&fast`);
      const state = await page.waitfor(`window.tessavo && ['done', 'error'].includes(window.tessavo.state) && window.tessavo.state`,
                                        `${c.name} to finish`, 120000);
      if (state === 'error') throw new Error(`the page reports: ${await page.evaluate('window.tessavo.error')}`);
      const web = (await page.evaluate(`document.getElementById('trace').textContent`)).split('\n');
      const native = readFileSync(join(refdir, `${c.name}.jsonl`), 'utf8').split('\n');
      check(native.length > 2, `${c.name}: the native trace has lines`);
      const d = firstdifference(web, native);
      check(d === -1, `${c.name}: trace line ${d + 1} differs:\n  web:    ${web[d]}\n  native: ${native[d]}`);
      const pixels = Buffer.from(await page.evaluate(pixelsexpr), 'base64');
      const reference = readFileSync(join(refdir, `${c.name}.rgba`));
      check(reference.length === SIDE * SIDE * 4, `${c.name}: the native screenshot is 512 x 512`);
      const p = firstdifference(pixels, reference);
      check(p === -1, `${c.name}: final frame differs first at pixel (${(p >> 2) % SIDE}, ${Math.floor((p >> 2) / SIDE)}): ` +
                      `web ${[...pixels.subarray(p & ~3, (p & ~3) + 4)]} native ${[...reference.subarray(p & ~3, (p & ~3) + 4)]}`);
      check(page.exceptions.length === 0, `${c.name}: no script errors (${page.exceptions.join('; ')})`);
      await page.close();
    });
  }

  await test('live play: pointer moves steer, left click launches, right click pauses, middle click restarts', async () => {
    const page = await browser.newpage();
    await page.goto(`${base}/site/index.html?trace`);
    await page.waitfor(`window.tessavo && window.tessavo.state === 'running' && window.tessavo.lines.length > 5`, 'live play');
    const box = await page.evaluate(`(() => { const r = document.getElementById('screen').getBoundingClientRect();
      return {x: r.left, y: r.top, w: r.width, h: r.height}; })()`);
    check(box.w === SIDE && box.h === SIDE, `the canvas shows at 512 x 512 CSS pixels in an 800 x 600 window (${box.w} x ${box.h})`);
    const at = (gx, gy) => [box.x + gx * box.w / SIDE + 0.5, box.y + gy * box.h / SIDE + 0.5];
    const last = async () => JSON.parse(await page.evaluate('window.tessavo.lines[window.tessavo.lines.length - 1]'));
    const frames = () => page.evaluate('window.tessavo.frames');
    const settle = async (n = 6) => { const f = await frames(); await page.waitfor(`window.tessavo.frames >= ${f + n}`, `${n} frames`); };
    const click = async (gx, gy, button, bit) => {
      await page.mouse('mousePressed', ...at(gx, gy), button, bit);
      await page.mouse('mouseReleased', ...at(gx, gy), button, 0);
      await settle();
    };

    // Steering: the paddle's centre follows the pointer (x / 8 - w / 2).
    await page.mouse('mouseMoved', ...at(100, 480));
    await settle(40);
    let r = await last();
    check(r.paddle.x === 100 / 8 - 4 && r.ball.hidden === 1, `pointer at x = 100 puts the paddle at 8.5, ball waiting (${JSON.stringify(r)})`);

    await click(100, 480, 'left', 1);
    r = await last();
    check(r.ball.hidden === 0, `a left click launches the ball (${JSON.stringify(r)})`);

    await click(100, 480, 'right', 2);
    r = await last();
    check(r.paused === 1 && r.ball.hidden === 0, `a right click pauses (${JSON.stringify(r)})`);
    // Paused: the ball stands still, and the frame shows it where the trace says.
    await settle(10);
    const still = await last();
    check(still.ball.x === r.ball.x && still.ball.y === r.ball.y, 'the ball does not move while paused');
    const px = Buffer.from(await page.evaluate(pixelsexpr), 'base64');
    const bx = Math.trunc(still.ball.x * 8) + 4, by = Math.trunc(still.ball.y * 8) + 4;
    const rgb = [...px.subarray((by * SIDE + bx) * 4, (by * SIDE + bx) * 4 + 3)];
    check(rgb.some((v) => v > 0), `the frame shows the ball at (${bx}, ${by}) (pixel ${rgb})`);
    const canvasrgb = await page.evaluate(`[...document.getElementById('screen').getContext('2d').getImageData(${bx}, ${by}, 1, 1).data].slice(0, 3)`);
    check(JSON.stringify(canvasrgb) === JSON.stringify(rgb), `the canvas holds the module's frame (${canvasrgb} vs ${rgb})`);

    await click(300, 480, 'middle', 4);
    r = await last();
    check(r.ball.hidden === 1 && r.score === 0 && r.entities === 66 && r.paused === 1,
          `a middle click starts a new game, still paused (${JSON.stringify(r)})`);
    const after = Buffer.from(await page.evaluate(pixelsexpr), 'base64');
    const rgb2 = [...after.subarray((by * SIDE + bx) * 4, (by * SIDE + bx) * 4 + 3)];
    check(rgb2.every((v) => v === 0) || still.ball.y < 26, `the restarted frame no longer shows the ball at (${bx}, ${by}) (${rgb2})`);

    await click(300, 480, 'right', 2);
    r = await last();
    check(r.paused === 0, `a second right click resumes (${JSON.stringify(r)})`);
    const menu = await page.evaluate(`(() => { const e = new MouseEvent('contextmenu', {bubbles: true, cancelable: true});
      return !document.getElementById('screen').dispatchEvent(e); })()`);
    check(menu === true, 'the context menu is suppressed over the canvas');
    check(page.exceptions.length === 0, `no script errors (${page.exceptions.join('; ')})`);
    await page.close();
  });

  await test('a missing tessavo.wasm shows a readable message', async () => {
    const page = await browser.newpage();
    await page.goto(`${base}/nowasm/index.html`);
    await page.waitfor(`window.tessavo && window.tessavo.state === 'error'`, 'the error state', 30000);
    const shown = await page.evaluate(`(() => { const m = document.getElementById('message');
      return {hidden: m.hidden, text: m.textContent, canvas: document.getElementById('screen').hidden}; })()`);
    check(!shown.hidden && /tessavo\.wasm could not be loaded/.test(shown.text) && shown.canvas,
          `message shown instead of the canvas: ${JSON.stringify(shown)}`);
    await page.close();
  });

  await test('a browser without WebAssembly shows a readable message', async () => {
    const page = await browser.newpage();
    await page.send('Page.addScriptToEvaluateOnNewDocument', { source: 'delete window.WebAssembly;' });
    await page.goto(`${base}/site/index.html`);
    await page.waitfor(`window.tessavo && window.tessavo.state === 'error'`, 'the error state', 30000);
    const text = await page.evaluate(`document.getElementById('message').textContent`);
    check(/needs WebAssembly/.test(text), `message: ${text}`);
    await page.close();
  });

  await test('a script that cannot be read is reported in the page', async () => {
    const page = await browser.newpage();
    await page.goto(`${base}/site/index.html?script=bad.txt&fast`);
    await page.waitfor(`window.tessavo && window.tessavo.state === 'error'`, 'the error state', 30000);
    const text = await page.evaluate(`document.getElementById('message').textContent`);
    check(/bad\.txt:2: .*frames may not go backwards/.test(text), `message: ${text}`);
    await page.close();
    const page2 = await browser.newpage();
    await page2.goto(`${base}/site/index.html?script=absent.txt`);
    await page2.waitfor(`window.tessavo && window.tessavo.state === 'error'`, 'the error state', 30000);
    const text2 = await page2.evaluate(`document.getElementById('message').textContent`);
    check(/could not load the script "absent\.txt": HTTP 404/.test(text2), `message: ${text2}`);
    await page2.close();
  });
} finally {
  await browser.close();
}
console.log(failures ? `${failures} failure(s)` : 'all web tests passed');
process.exit(failures ? 1 : 0);
