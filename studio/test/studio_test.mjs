// The studio in a real browser: `veldra studio` serves a scene, Chromium shows
// it, and the page's canvas after N seeded frames equals `veldra render` of
// the same scene, pixel for pixel. Requests another site could make are refused.
// Usage: node studio_test.mjs VELDRA SCENE WORKDIR
import { spawn, execFileSync } from 'node:child_process';
import { once } from 'node:events';
import { mkdirSync } from 'node:fs';
import http from 'node:http';
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import puppeteer from 'puppeteer-core';

const [veldra, scene, work] = process.argv.slice(2);
mkdirSync(work, { recursive: true });

let studio;
let url;
let browser;

before(async () => {
  studio = spawn(veldra, ['studio', scene, '--no-browser'], { stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  for await (const chunk of studio.stdout) {
    out += chunk;
    const match = out.match(/^Veldra Studio: (\S+)$/m);
    if (match) { url = new URL(match[1]); break; }
  }
  assert.ok(url, 'the studio printed its address');
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
});

after(async () => {
  await browser?.close();
  if (studio && studio.exitCode === null) {
    studio.kill('SIGINT');
    await once(studio, 'exit');
  }
});

// A raw request, so the test can say what a browser of another site would.
function request(path, { method = 'GET', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const r = http.request({ host: '127.0.0.1', port: url.port, path, method, headers }, (response) => {
      response.resume();
      response.on('end', () => resolve(response.statusCode));
    });
    r.on('error', reject);
    if (body) r.write(body);
    r.end();
  });
}

test('the page animates the scene and agrees with veldra render', async () => {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  await page.goto(url.href);
  await page.waitForFunction(() => globalThis.veldraStudio !== undefined, { timeout: 30000 });
  // It is live: frames are being drawn on its own.
  await page.waitForFunction(() => globalThis.veldraStudio.preview.frames > 5, { timeout: 30000 });

  const frames = 12;
  const seed = 7;
  const canvas = await page.evaluate(async (n, s) => {
    const studio = globalThis.veldraStudio;
    studio.stop();
    const bytes = new Uint8Array(await (await fetch('/scene')).arrayBuffer());
    studio.preview.open(bytes, s);
    for (let i = 0; i < n; i += 1) studio.preview.frame(32);
    const c = document.getElementById('preview');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let binary = '';
    for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return { width: c.width, height: c.height, rgba: btoa(binary) };
  }, frames, seed);

  const png = `${work}/render.png`;
  execFileSync(veldra, ['render', scene, '--frames', String(frames), '--seed', String(seed), '--out', png]);
  const expected = execFileSync('convert', [png, '-depth', '8', 'rgba:-'], { maxBuffer: 1 << 28 });
  const size = execFileSync('identify', ['-format', '%w %h', png]).toString().split(' ').map(Number);
  assert.deepEqual([canvas.width, canvas.height], size);
  const actual = Buffer.from(canvas.rgba, 'base64');
  let differing = 0;
  for (let i = 0; i < actual.length; i += 1) differing += actual[i] !== expected[i];
  assert.equal(differing, 0, `${differing} bytes differ between the canvas and veldra render`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('every control is reached with the keyboard', async () => {
  const page = await browser.newPage();
  await page.goto(url.href);
  await page.waitForFunction(() => globalThis.veldraStudio !== undefined, { timeout: 30000 });
  const controls = await page.$$eval('button, input, select, textarea, [tabindex]', (all) => all.map((e) => e.id));
  const reached = new Set();
  for (let i = 0; i < controls.length + 2; i += 1) {
    await page.keyboard.press('Tab');
    reached.add(await page.evaluate(() => document.activeElement?.id));
  }
  for (const id of controls) assert.ok(reached.has(id), `Tab reaches #${id}`);
  await page.close();
});

test('requests another site could make are refused', async () => {
  const token = url.searchParams.get('t');
  const host = `127.0.0.1:${url.port}`;
  const cases = [
    ['no token', '/', {}, 403],
    ['a wrong token', '/?t=' + '0'.repeat(token.length), {}, 403],
    ['a foreign origin', `/?t=${token}`, { Origin: 'http://example.com' }, 403],
    ['another host name', `/?t=${token}`, { Host: `localhost:${url.port}` }, 403],
    ['a rebinding host', `/?t=${token}`, { Host: 'attacker.example' }, 403],
    ['the page itself', `/?t=${token}`, {}, 200],
    ['a traversal', `/assets/../../../etc/passwd?t=${token}`, {}, 404],
    ['an encoded traversal', `/assets/%2e%2e/%2e%2e/etc/passwd?t=${token}`, {}, 404],
    ['an encoded slash', `/assets/..%2f..%2fetc%2fpasswd?t=${token}`, {}, 404],
  ];
  for (const [what, path, headers, status] of cases)
    assert.equal(await request(path, { headers: { Host: host, ...headers } }), status, what);
});

test('Ctrl+C ends the studio', async () => {
  studio.kill('SIGINT');
  const [code] = await once(studio, 'exit');
  assert.equal(code, 0);
});
