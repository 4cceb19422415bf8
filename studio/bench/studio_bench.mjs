// The studio's two speed rows, measured through the browser: from starting
// `veldra studio` on a 1920x1080 picture to its first live frame in the page,
// and the preview rates of the demo and of that picture with the main
// thread's milliseconds per frame.
// Usage: node studio_bench.mjs VELDRA DEMO_SCENE WORKDIR [SECONDS]
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import puppeteer from 'puppeteer-core';
import { rgbPng } from '../test/rgbPng.mjs';

const [veldra, demo, work, secondsArg] = process.argv.slice(2);
const seconds = Number(secondsArg ?? 10);
mkdirSync(work, { recursive: true });

// A photo-like picture of our own: sky, shore and a lake with fine grain, so
// the PNG is about as large as a real photo's.
function picturePng(width, height) {
  let seed = 12345;
  return rgbPng(width, height, (x, y) => {
    seed = (seed * 1103515245 + 12345) >>> 0;
    const grain = (seed >>> 24) & 15;
    return y < height * 0.4 ? [110 + (y >> 3), 140 + grain, 200]
      : y < height * 0.55 ? [40 + grain, 80 + grain, 35] : [20 + grain, 50 + (grain >> 1), 110 + grain];
  });
}

async function startStudio(scene) {
  const studio = spawn(veldra, ['studio', scene, '--no-browser'], { stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  for await (const chunkText of studio.stdout) {
    out += chunkText;
    const match = out.match(/^Veldra Studio: (\S+)$/m);
    if (match) return { studio, url: match[1] };
  }
  throw new Error('the studio printed no address');
}

async function stopStudio(studio) {
  if (studio.exitCode === null) {
    studio.kill('SIGINT');
    await once(studio, 'exit');
  }
}

// Waits for the first frame after the preview opened; its time in ms since
// the epoch, as the page saw it (the page's main thread may be busy a while
// after it, which would delay a poll from here).
async function firstFrame(page) {
  await page.waitForFunction(() => globalThis.veldraStudio?.preview?.frames > 0, { timeout: 60000, polling: 50 });
  return page.evaluate(() => performance.timeOrigin + globalThis.veldraStudio.preview.timing.firstFrame);
}

// Frames a second the page's loop shows over the run, and the main thread's
// milliseconds per frame (the engine's step and the canvas put).
async function previewRate(page) {
  await page.evaluate(() => { const p = globalThis.veldraStudio.preview; p.frames = 0; p.frameMs = 0; });
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const { frames, frameMs, size } = await page.evaluate(() => {
    const p = globalThis.veldraStudio.preview;
    return { frames: p.frames, frameMs: p.frameMs, size: `${p.canvas.width}x${p.canvas.height}` };
  });
  return { size, fps: frames / seconds, msPerFrame: frames ? frameMs / frames : Infinity };
}

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
});
try {
  // Row 1: start to live preview of a new scene from a 1920x1080 picture.
  writeFileSync(`${work}/photo.png`, picturePng(1920, 1080));
  const page = await browser.newPage();
  const started = Date.now();
  const { studio, url } = await startStudio(`${work}/photo.png`);
  await page.goto(url);
  const startMs = (await firstFrame(page)) - started;
  const big = await previewRate(page);
  await page.close();
  await stopStudio(studio);

  // Row 2: the demo's preview, frames a second and main-thread time per frame.
  copyFileSync(demo, `${work}/Demo.scn`);
  const demoPage = await browser.newPage();
  const demoStudio = await startStudio(`${work}/Demo.scn`);
  await demoPage.goto(demoStudio.url);
  await firstFrame(demoPage);
  const demoRate = await previewRate(demoPage);
  await demoPage.close();
  await stopStudio(demoStudio.studio);

  const row = (label, figure, goal, met) =>
    console.log(`${label.padEnd(56)} | ${figure.padStart(10)}  ${goal.padEnd(10)} ${goal ? (met ? 'met' : 'missed') : ''}`);
  console.log(`\nStudio in Chromium (${seconds} s of preview; load average ${loadavg()[0].toFixed(2)})`);
  row('Start to live preview, 1920x1080 picture (ms)', startMs.toFixed(0), '<= 1500', startMs <= 1500);
  for (const [name, rate, goal] of [['Demo', demoRate, 31], ['1920x1080', big, 0]]) {
    row(`${name} preview at ${rate.size}, frames per second`, rate.fps.toFixed(1), goal ? `>= ${goal}` : '',
      rate.fps >= goal);
    row(`${name} preview, main-thread ms per frame`, rate.msPerFrame.toFixed(2), goal ? '<= 32' : '',
      rate.msPerFrame <= 32);
  }
} finally {
  await browser.close();
}
