// The studio in a real browser: `veldra studio` serves a scene, Chromium shows
// it, and the page's canvas after N seeded frames equals `veldra render` of
// the same scene, pixel for pixel. A new scene is made from a picture in the
// page: water painted, a wave changed, an object dropped, snow, then saved,
// packed and installed. Requests another site could make are refused.
// Usage: node studio_test.mjs VELDRA SCENE WORKDIR
import { spawn, execFileSync } from 'node:child_process';
import { once } from 'node:events';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import puppeteer from 'puppeteer-core';
import { rgbPng } from './rgbPng.mjs';

const [veldra, builtScene, work] = process.argv.slice(2);
// A copy in the work folder: the studio unpacks a package into a folder beside it.
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });
const scene = `${work}/Lake.scn`;
copyFileSync(builtScene, scene);

let studio;
let url;
let sceneFolder;
let browser;
let keepAlive;

// Starts `veldra studio TARGET` and reads its address and scene folder.
async function startStudio(target, env = {}) {
  const child = spawn(veldra, ['studio', target, '--no-browser'], {
    stdio: ['ignore', 'pipe', 'inherit'], env: { ...process.env, ...env },
  });
  // Read with a listener, not a loop that stops: stopping one would close the
  // pipe, and the server's next line would end it.
  let out = '';
  const [address, folder] = await new Promise((resolve) => {
    const read = (chunk) => {
      out += chunk;
      const found = [out.match(/^Veldra Studio: (\S+)$/m)?.[1], out.match(/^Scene folder: (.+)$/m)?.[1]];
      if (found[0] && found[1]) {
        child.stdout.off('data', read);
        child.stdout.resume();
        resolve(found);
      }
    };
    child.stdout.on('data', read);
    child.on('exit', () => resolve([]));
  });
  assert.ok(address, 'the studio printed its address');
  return { child, url: new URL(address), folder };
}

before(async () => {
  ({ child: studio, url, folder: sceneFolder } = await startStudio(scene));
  // The server ends once no page holds its event stream; this one outlives the pages.
  keepAlive = http.get({ host: '127.0.0.1', port: url.port, path: `/api/events?t=${url.searchParams.get('t')}` });
  keepAlive.on('error', () => {});
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    timeout: 120000,  // a loaded machine starts the browser slowly
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
});

after(async () => {
  keepAlive?.destroy();
  await browser?.close();
  if (studio && studio.exitCode === null) {
    studio.kill('SIGINT');
    await once(studio, 'exit');
  }
});

// A raw request, so the test can say what a browser of another site would.
// The server may answer an oversized body before reading it all.
function request(path, { method = 'GET', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const r = http.request({ host: '127.0.0.1', port: url.port, path, method, headers }, (response) => {
      response.resume();
      response.on('end', () => resolve(response.statusCode));
    });
    r.on('error', (error) => (['EPIPE', 'ECONNRESET'].includes(error.code) ? null : reject(error)));
    if (body) {
      r.setHeader('Content-Length', Buffer.byteLength(body));
      r.write(body);
    }
    r.end();
  });
}

// Opens a page and collects what it logs as errors.
async function openPage(address) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1000 });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  await page.goto(address);
  await page.waitForFunction(() => globalThis.veldraStudio !== undefined, { timeout: 30000 });
  return { page, errors };
}

// The page's canvas after `frames` seeded frames of a package (base64 bytes,
// or null for the server's /scene), against `veldra render` of the same file.
async function assertCanvasMatchesRender(page, packageFile, packageBase64, frames, seed) {
  const canvas = await page.evaluate(async (base64, n, s) => {
    const studio = globalThis.veldraStudio;
    studio.stop();
    const bytes = base64 ? Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))
      : new Uint8Array(await (await fetch('/scene')).arrayBuffer());
    studio.preview.open(bytes, s);
    for (let i = 0; i < n; i += 1) studio.preview.frame(32);
    const c = document.getElementById('preview');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let binary = '';
    for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return { width: c.width, height: c.height, rgba: btoa(binary) };
  }, packageBase64, frames, seed);

  const png = `${work}/render-${seed}-${frames}.png`;
  execFileSync(veldra, ['render', packageFile, '--frames', String(frames), '--seed', String(seed), '--out', png]);
  const expected = execFileSync('convert', [png, '-depth', '8', 'rgba:-'], { maxBuffer: 1 << 28 });
  const size = execFileSync('identify', ['-format', '%w %h', png]).toString().split(' ').map(Number);
  assert.deepEqual([canvas.width, canvas.height], size);
  const actual = Buffer.from(canvas.rgba, 'base64');
  let differing = 0;
  for (let i = 0; i < actual.length; i += 1) differing += actual[i] !== expected[i];
  assert.equal(differing, 0, `${differing} bytes differ between the canvas and veldra render`);
}

test('the page animates the scene and agrees with veldra render', async () => {
  const { page, errors } = await openPage(url.href);
  // It is live: frames are being drawn on its own.
  await page.waitForFunction(() => globalThis.veldraStudio.preview.frames > 5, { timeout: 30000 });
  await assertCanvasMatchesRender(page, scene, null, 12, 7);

  // Opened, saved and packed unchanged, the scene packs to the very bytes it came from.
  await page.click('#save');
  assert.match(await waitForStatus(page, /^Saved|failed/), /^Saved/);
  await page.click('#pack');
  const packed = await waitForStatus(page, /^Packed|failed/);
  const scn = packed.match(/^Packed (.+?\.scn) \(\d+ bytes\)/)?.[1];
  assert.ok(scn, packed);
  assert.ok(readFileSync(`${sceneFolder}/${scn}`).equals(readFileSync(scene)), 'the same package bytes');
  assert.deepEqual(errors, []);
  await page.close();
});

test('every control is reached with the keyboard', async () => {
  const { page } = await openPage(url.href);
  const controls = await page.$$eval('button, input, select, textarea, [tabindex]', (all) => all.map((e) => e.id));
  assert.ok(controls.length > 40, "the editor's controls are on the page");
  assert.ok(controls.every((id) => id), 'every control has an id');
  const labelled = await page.$$eval('input, select, textarea', (all) => all.filter((e) => !e.labels?.length).map((e) => e.id));
  assert.deepEqual(labelled, [], 'every input has a label');
  const reached = new Set();
  for (let i = 0; i < controls.length + 2; i += 1) {
    await page.keyboard.press('Tab');
    reached.add(await page.evaluate(() => document.activeElement?.id));
  }
  for (const id of controls) assert.ok(reached.has(id), `Tab reaches #${id}`);

  // Painting from the keyboard: Shift and the arrows paint along, Space dabs,
  // and Ctrl+Z takes the stroke back.
  const yellow = () => page.evaluate(() => globalThis.veldraStudio.painter.areas.filter((a) => a === 6).length);
  await page.click('#area-6');
  await page.click('#tool-brush');
  await page.focus('#overlay');
  await page.keyboard.down('Shift');
  for (let i = 0; i < 4; i += 1) await page.keyboard.press('ArrowRight');
  await page.keyboard.up('Shift');
  const stroke = await yellow();
  assert.ok(stroke > 0, 'Shift and the arrows painted');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Space');
  assert.ok((await yellow()) > stroke, 'Space dabbed at the cursor');
  await page.keyboard.down('Control');
  await page.keyboard.press('z');
  await page.keyboard.up('Control');
  assert.equal(await yellow(), stroke, 'Ctrl+Z took the dab back');
  await page.close();
});

// A PNG of our own: sky, a green shore with a pale pool in it, and a lake
// whose colours vary a little, so a fill of tolerance 24 takes exactly the lake.
const kPool = { left: 20, top: 118, right: 100, bottom: 142 };
const kLakeTop = 150;
function pondPicture(width, height) {
  return rgbPng(width, height, (x, y) => {
    const inPool = x >= kPool.left && x < kPool.right && y >= kPool.top && y < kPool.bottom;
    return y < 110 ? [120 + (y >> 1), 150, 210]
      : y < kLakeTop ? (inPool ? [90, 160, 200] : [50 + ((x * 7 + y * 3) % 6), 90, 40])
        : [20 + ((x + y) % 5), 50 + ((x * 3 + y) % 7), 110 + ((x + 2 * y) % 9)];
  });
}

// The pixels of a PNG as [r, g, b] counts by colour, and where fuchsia lies.
function mapColours(png) {
  const rgb = execFileSync('convert', [png, '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 28 });
  const width = Number(execFileSync('identify', ['-format', '%w', png]).toString());
  const counts = new Map();
  const fuchsia = { left: Infinity, top: Infinity, right: -1, bottom: -1 };
  for (let i = 0; i < rgb.length; i += 3) {
    const key = rgb.subarray(i, i + 3).toString('hex');
    counts.set(key, (counts.get(key) ?? 0) + 1);
    if (key === 'ff00ff') {
      const x = (i / 3) % width;
      const y = Math.floor(i / 3 / width);
      Object.assign(fuchsia, { left: Math.min(fuchsia.left, x), top: Math.min(fuchsia.top, y),
        right: Math.max(fuchsia.right, x), bottom: Math.max(fuchsia.bottom, y) });
    }
  }
  return { counts, fuchsia };
}

// Half a second of an 8-bit square wave at 8000 samples a second.
function toneWave() {
  const samples = Buffer.alloc(4000, 0);
  for (let i = 0; i < samples.length; i += 1) samples[i] = (i >> 4) & 1 ? 160 : 96;
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + samples.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(8000, 24);
  header.writeUInt32LE(8000, 28);
  header.writeUInt16LE(1, 32);
  header.writeUInt16LE(8, 34);
  header.write('data', 36);
  header.writeUInt32LE(samples.length, 40);
  return Buffer.concat([header, samples]);
}

async function waitForStatus(page, pattern) {
  await page.waitForFunction((source) => new RegExp(source).test(document.getElementById('status').textContent),
    { timeout: 30000 }, pattern.source);
  return page.$eval('#status', (e) => e.textContent);
}

test('a new scene is painted, edited, saved, packed and installed', async () => {
  const folder = `${work}/new`;
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(`${folder}/install`, { recursive: true });
  writeFileSync(`${folder}/pond.png`, pondPicture(320, 240));
  const editor = await startStudio(`${folder}/pond.png`, { VELDRA_STUDIO_INSTALL_DEST: `${folder}/install` });
  try {
    const { page, errors } = await openPage(editor.url.href);
    const settle = () => page.evaluate(() => globalThis.veldraStudio.settle());

    // Picture pixels to the overlay's place on the page.
    const box = await (await page.$('#overlay')).boundingBox();
    const at = (x, y) => [box.x + ((x + 0.5) * box.width) / 320, box.y + ((y + 0.5) * box.height) / 240];
    await page.click('#area-1');
    await page.click('#tool-fill');
    await page.mouse.click(...at(160, 200));
    await page.click('#area-2');
    await page.click('#tool-brush');
    await page.mouse.move(...at(30, 130));
    await page.mouse.down();
    for (let x = 34; x <= 90; x += 4) await page.mouse.move(...at(x, 130));
    await page.mouse.up();
    const fuchsiaPixels = () => page.evaluate(() => globalThis.veldraStudio.painter.areas.filter((a) => a === 2).length);
    const painted = await fuchsiaPixels();
    assert.ok(painted > 400, `the stroke painted ${painted} pixels`);
    await page.keyboard.down('Control');
    await page.keyboard.press('z');
    assert.equal(await fuchsiaPixels(), 0, 'Ctrl+Z takes the stroke back');
    await page.keyboard.down('Shift');
    await page.keyboard.press('z');
    await page.keyboard.up('Shift');
    await page.keyboard.up('Control');
    assert.equal(await fuchsiaPixels(), painted, 'Ctrl+Shift+Z puts it back');
    // A polygon through four pixel centres takes the pixels whose centres lie inside.
    await page.click('#area-3');
    await page.click('#tool-polygon');
    for (const [x, y] of [[10, 10], [40, 10], [40, 30], [10, 30]]) await page.mouse.click(...at(x, y));
    await page.click('#polygon-close');
    await settle();

    // A wave slider moved by keyboard changes the running scene without a
    // restart, and a scene changed so plays as the repacked one does.
    const before = await page.evaluate(() => {
      globalThis.veldraStudio.before = globalThis.veldraStudio.shownPackage;
      return { previews: globalThis.veldraStudio.previews };
    });
    await page.focus('#Wave0-Amplitude');
    for (let i = 0; i < 3; i += 1) await page.keyboard.press('ArrowRight');
    await settle();
    const live = await page.evaluate(async () => {
      const studio = globalThis.veldraStudio;
      const previews = studio.previews;
      studio.draft.changed();
      await studio.settle();
      studio.stop();
      const canvas = document.getElementById('preview');
      const framesOf = (bytes, keys) => {
        studio.preview.open(bytes, 7);
        if (keys) studio.preview.setWave(0, keys);
        for (let i = 0; i < 6; i += 1) studio.preview.frame(32);
        return canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      };
      const differing = (a, b) => a.reduce((n, v, i) => n + (v !== b[i]), 0);
      const repacked = framesOf(studio.shownPackage);
      const result = {
        previews,
        amplitude: studio.waveKeys(0).Amplitude,
        setLive: differing(framesOf(studio.before, studio.waveKeys(0)), repacked),
        unchanged: differing(framesOf(studio.before), repacked),
      };
      studio.preview.open(studio.shownPackage, -1);
      studio.play();
      return result;
    });
    assert.equal(live.previews, before.previews, 'the slider restarted nothing');
    assert.equal(live.amplitude, 9);
    assert.equal(live.setLive, 0, 'set live, the scene plays as the repacked one');
    assert.ok(live.unchanged > 0, 'the amplitude shows in the frames');

    // An object dropped on the scene: a PNG drawn here, which the page turns into a bitmap.
    await page.evaluate(async () => {
      const canvas = document.createElement('canvas');
      canvas.width = 24;
      canvas.height = 16;
      const context = canvas.getContext('2d');
      context.fillStyle = '#ff00ff';
      context.fillRect(0, 0, 24, 16);
      context.fillStyle = '#e07020';
      context.fillRect(2, 4, 20, 8);
      const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
      const transfer = new DataTransfer();
      transfer.items.add(new File([blob], 'buoy.png', { type: 'image/png' }));
      document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    });
    await page.waitForSelector('#Obj0-Motion');
    await page.select('#Obj0-Motion', '2');
    await page.click('#object-area-pick');
    await page.mouse.move(...at(100, 150));
    await page.mouse.down();
    await page.mouse.move(...at(160, 190));
    await page.mouse.move(...at(219, 229));
    await page.mouse.up();
    writeFileSync(`${folder}/tone.wav`, toneWave());
    await (await page.$('#sound-add')).uploadFile(`${folder}/tone.wav`);
    await page.waitForSelector('#Sound0-PlayMode');
    await page.select('#Weather-Kind', 'snow');
    await page.focus('#Weather-Count');
    await page.keyboard.press('End');
    await page.focus('#Weather-Speed');
    for (let i = 0; i < 6; i += 1) await page.keyboard.press('ArrowRight');
    await settle();

    // A draft the packer refuses: its message is shown and the last preview plays on.
    const refused = await page.evaluate(async () => {
      const studio = globalThis.veldraStudio;
      studio.draft.ini.set('Weather', 'Count', 5000);
      studio.draft.changed();
      await studio.settle();
      const frames = studio.preview.frames;
      await new Promise((resolve) => setTimeout(resolve, 300));
      const result = { message: document.getElementById('status').textContent, playing: studio.preview.frames > frames };
      studio.draft.ini.set('Weather', 'Count', 1000);
      studio.draft.changed();
      await studio.settle();
      return result;
    });
    assert.match(refused.message, /\[Weather\] Count/);
    assert.ok(refused.playing, 'the last good preview plays on');

    await page.click('#save');
    await waitForStatus(page, /^Saved|failed/);
    const ini = readFileSync(`${editor.folder}/scene.ini`, 'utf8');
    for (const line of ['AreaMap=areas.png', '[Wave0]', 'Amplitude=9', 'ObjType=IMG', 'File=buoy.bmp', 'Motion=2',
      'MotionAreaType=1', 'MoveAreaRectleft=100', 'MoveAreaRecttop=150', 'MoveAreaRectright=220',
      'MoveAreaRectbottom=230', '[Sound0]', 'File=tone.wav', 'Kind=snow', 'Count=1000', 'Speed=6'])
      assert.ok(ini.split('\n').includes(line), `scene.ini has ${line}:\n${ini}`);
    const { counts, fuchsia } = mapColours(`${editor.folder}/areas.png`);
    assert.deepEqual([...counts.keys()].sort(), ['000000', '0000ff', 'ff0000', 'ff00ff'], 'the map holds only map colours');
    assert.equal(counts.get('0000ff'), 30 * 20, 'the polygon');
    assert.equal(counts.get('ff0000'), 320 * (240 - kLakeTop), 'the fill took exactly the lake');
    assert.equal(counts.get('ff00ff'), painted);
    assert.ok(fuchsia.left >= kPool.left && fuchsia.right < kPool.right && fuchsia.top >= kPool.top &&
      fuchsia.bottom < kPool.bottom, 'the stroke stayed in the pool');

    const linux = (await page.$('#pack-linux')) !== null;
    if (linux) await page.click('#pack-linux');
    await page.click('#pack');
    const packed = await waitForStatus(page, /^Packed|failed/);
    assert.match(packed, /^Packed /);
    const outputs = [...packed.matchAll(/(?:Packed |, )(.+?) \(\d+ bytes\)/g)].map((m) => m[1]);
    assert.equal(outputs.length, linux ? 2 : 1, packed);
    const scn = outputs.find((name) => name.endsWith('.scn'));
    assert.ok(scn, packed);

    if (await page.$('#install')) {
      await page.click('#install');
      assert.match(await waitForStatus(page, /^Installed|failed/), /^Installed/);
      assert.ok(readdirSync(`${folder}/install`, { recursive: true }).length > 0, 'the install wrote its files');
    }

    const bytes = readFileSync(`${editor.folder}/${scn}`);
    await assertCanvasMatchesRender(page, `${editor.folder}/${scn}`, bytes.toString('base64'), 12, 7);
    // The browser itself reports the one refusal provoked above; the page logged nothing.
    assert.deepEqual(errors, ['Failed to load resource: the server responded with a status of 422 (Unprocessable Entity)']);

    // The last page gone, the server ends on its own.
    await page.close();
    const [code] = await once(editor.child, 'exit');
    assert.equal(code, 0);
  } finally {
    if (editor.child.exitCode === null) {
      editor.child.kill('SIGINT');
      await once(editor.child, 'exit');
    }
  }
});

test('requests another site could make are refused', async () => {
  const token = url.searchParams.get('t');
  const host = `127.0.0.1:${url.port}`;
  const put = { method: 'PUT', body: 'x' };
  const cases = [
    ['no token', '/', {}, 403],
    ['a wrong token', '/?t=' + '0'.repeat(token.length), {}, 403],
    ['a foreign origin', `/?t=${token}`, { headers: { Origin: 'http://example.com' } }, 403],
    ['another host name', `/?t=${token}`, { headers: { Host: `localhost:${url.port}` } }, 403],
    ['a rebinding host', `/?t=${token}`, { headers: { Host: 'attacker.example' } }, 403],
    ['the page itself', `/?t=${token}`, {}, 200],
    ['a traversal', `/assets/../../../etc/passwd?t=${token}`, {}, 404],
    ['an encoded traversal', `/assets/%2e%2e/%2e%2e/etc/passwd?t=${token}`, {}, 404],
    ['an encoded slash', `/assets/..%2f..%2fetc%2fpasswd?t=${token}`, {}, 404],
    ['the scene without a token', '/api/scene', {}, 403],
    ['the scene through a rebinding host', `/api/scene?t=${token}`, { headers: { Host: 'attacker.example' } }, 403],
    ['a draft write without a token', '/draft/x.txt', put, 403],
    ['a draft write from a foreign origin', `/draft/x.txt?t=${token}`, { ...put, headers: { Origin: 'http://example.com' } }, 403],
    ['a preview from a foreign origin', `/api/preview?t=${token}`, { method: 'POST', headers: { Origin: 'http://example.com' } }, 403],
    ['a draft name with a traversal', `/draft/..%2f..%2fescape.txt?t=${token}`, put, 400],
    ['a hidden draft name', `/draft/.escape?t=${token}`, put, 400],
    ['an oversized upload', `/draft/big.bin?t=${token}`, { method: 'PUT', body: Buffer.alloc((64 << 20) + 1) }, 413],
  ];
  for (const [what, path, { headers = {}, ...options }, status] of cases)
    assert.equal(await request(path, { ...options, headers: { Host: host, ...headers } }), status, what);
});

test('Ctrl+C ends the studio', async () => {
  studio.kill('SIGINT');
  const [code] = await once(studio, 'exit');
  assert.equal(code, 0);
});
