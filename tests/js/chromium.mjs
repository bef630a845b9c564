// The package's cases (cases.mjs) in headless Chromium: a local server on a free port serves
// the package folder and this folder, a page imports the package as a browser does, runs
// every case with a small assert of node:assert's meaning and posts the results back.
//   node tests/js/chromium.mjs PACKAGE_FOLDER [simd|plain|core-simd|core-plain]...
// (default: simd, plain and core-simd; core- runs tessavo/core, core.mjs)
// Exits 0 when every case passes in every build asked, 1 otherwise.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const pkg = resolve(process.argv[2] ?? `${here}../../build-js/package`);
const builds = process.argv.length > 3 ? process.argv.slice(3) : ['simd', 'plain', 'core-simd'];
const browser = process.env.CHROMIUM ?? ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find(existsSync);
if (!browser) { console.error('chromium.mjs: no Chromium found (set CHROMIUM)'); process.exit(1); }
const types = { '.mjs': 'text/javascript', '.js': 'text/javascript', '.json': 'application/json',
  '.wasm': 'application/wasm', '.html': 'text/html' };

const page = `<!doctype html><meta charset="utf-8"><title>tessavo tests</title><script type="module">
const asked = new URLSearchParams(location.search).get('wasm');
const core = asked.startsWith('core-'), build = asked.replace(/^core-/, '');
globalThis.TESSAVO_WASM = build;
const report = (body) => fetch('/result', { method: 'POST', body: JSON.stringify(body) });
try {
  const t = await import(core ? '/pkg/core.mjs' : '/pkg/tessavo.mjs');
  const { register } = await import('/tests/cases.mjs');
  const vectors = await (await fetch('/tests/vectors.json')).json();
  const tests = [];
  const same = (a, b) => {
    if (Object.is(a, b)) return true;
    if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
    if (Object.getPrototypeOf(a) !== Object.getPrototypeOf(b)) return false;
    const ka = Object.keys(a), kb = Object.keys(b);
    return ka.length === kb.length && ka.every((k) => same(a[k], b[k]));
  };
  const fail = (m) => { throw new Error(m); };
  const assert = {
    ok: (v, m) => v || fail(m ?? 'expected a true value'),
    equal: (a, b, m) => Object.is(a, b) || fail((m ? m + ': ' : '') + String(a) + ' !== ' + String(b)),
    deepEqual: (a, b, m) => same(a, b) || fail((m ? m + ': ' : '') + 'values differ: ' + String(a).slice(0, 200) + ' / ' + String(b).slice(0, 200)),
    throws: (fn, check, m) => {
      try { fn(); } catch (e) {
        if (typeof check === 'function' && check.prototype === undefined && !check(e)) fail((m ?? '') + ': wrong error ' + e);
        if (typeof check === 'function' && check.prototype !== undefined && !(e instanceof check)) fail((m ?? '') + ': wrong error ' + e);
        return;
      }
      fail((m ?? '') + ': nothing was thrown');
    },
  };
  register((name, fn) => tests.push({ name, fn }), assert, t, vectors);
  const results = [];
  if (t.fonts === core) results.push({ name: 'the package asked for was loaded', error: 'fonts is ' + t.fonts });
  if (t.simd !== (build === 'simd')) results.push({ name: 'the build asked for was loaded', error: 'simd is ' + t.simd });
  for (const { name, fn } of tests) {
    try { await fn(); results.push({ name }); } catch (e) { results.push({ name, error: String(e && e.stack || e) }); }
  }
  await report({ results });
} catch (e) {
  await report({ results: [{ name: 'loading', error: String(e && e.stack || e) }] });
}
</script>`;

function serve(onResult) {
  return createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    if (req.method === 'POST' && url.pathname === '/result') {
      let body = '';
      req.on('data', (c) => { body += c; });
      req.on('end', () => { res.end('ok'); onResult(JSON.parse(body)); });
      return;
    }
    let file = null;
    if (url.pathname === '/') { res.setHeader('content-type', 'text/html'); res.end(page); return; }
    for (const [prefix, root] of [['/pkg/', pkg], ['/tests/', here]]) {
      if (url.pathname.startsWith(prefix)) {
        const p = normalize(join(root, decodeURIComponent(url.pathname.slice(prefix.length))));
        if (p.startsWith(root)) file = p;
      }
    }
    if (!file || !existsSync(file)) { res.statusCode = 404; res.end(); return; }
    res.setHeader('content-type', types[extname(file)] ?? 'application/octet-stream');
    res.end(readFileSync(file));
  });
}

async function run(build) {
  let done;
  const result = new Promise((r) => { done = r; });
  const server = serve(done);
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const profile = mkdtempSync(join(tmpdir(), 'tessavo-chromium-'));
  const flags = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) flags.push('--no-sandbox');  // Chromium's sandbox refuses root
  const child = spawn(browser, [...flags, `http://127.0.0.1:${server.address().port}/?wasm=${build}`],
    { stdio: ['ignore', 'ignore', 'pipe'], detached: true });  // its own process group, ended whole
  let stderr = '';
  child.stderr.on('data', (c) => { stderr += c; });
  const timer = setTimeout(() => done({ results: [{ name: 'timeout', error: `no results in 180 s\n${stderr.slice(-2000)}` }] }), 180000);
  const exited = new Promise((r) => child.on('exit', r));
  const { results } = await result;
  clearTimeout(timer);
  try { process.kill(-child.pid, 'SIGTERM'); } catch { child.kill(); }
  await exited;
  server.close();
  rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  let failed = 0;
  for (const r of results) {
    console.log(`${r.error ? 'not ok' : 'ok'} - chromium ${build}: ${r.name}`);
    if (r.error) { ++failed; console.log(r.error.split('\n').map((l) => `  # ${l}`).join('\n')); }
  }
  return failed;
}

let failed = 0;
for (const build of builds) failed += await run(build);
process.exit(failed ? 1 : 0);
