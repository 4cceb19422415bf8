// Writes the README's picture of the studio: the demo scene opened for
// editing, its water areas shown over the picture, the preview playing.
// Usage: node screenshot.mjs VELDRA DEMO_SCENE WORKDIR OUT.png
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { copyFileSync, mkdirSync } from 'node:fs';
import puppeteer from 'puppeteer-core';

const [veldra, demo, work, out] = process.argv.slice(2);
mkdirSync(work, { recursive: true });
copyFileSync(demo, `${work}/Lake.scn`);
const studio = spawn(veldra, ['studio', `${work}/Lake.scn`, '--no-browser'], { stdio: ['ignore', 'pipe', 'inherit'] });
let url;
let text = '';
for await (const chunk of studio.stdout) {
  text += chunk;
  const match = text.match(/^Veldra Studio: (\S+)$/m);
  if (match) { url = match[1]; break; }
}
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1440, height: 900 });
  await page.goto(url);
  await page.waitForFunction(() => globalThis.veldraStudio?.preview?.frames > 40, { timeout: 60000 });
  await page.screenshot({ path: out });
} finally {
  await browser.close();
  studio.kill('SIGINT');
  await once(studio, 'exit');
}
