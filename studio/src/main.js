// The studio page: the scene's engine, compiled to WebAssembly, animated on
// the same manual clock as `veldra render`, 31 frames a second.
import { Preview } from './preview.js';

const kStepMs = 32;

async function start() {
  const status = document.getElementById('status');
  const canvas = document.getElementById('preview');
  const play = document.getElementById('play');
  const engine = await globalThis.VeldraEngine({ locateFile: (file) => '/assets/' + file });
  const preview = new Preview(engine, canvas);
  const response = await fetch('/scene');
  if (!response.ok) throw new Error('the scene could not be read: ' + response.status);
  preview.open(new Uint8Array(await response.arrayBuffer()), -1);
  status.textContent = `${canvas.width}x${canvas.height}`;

  let playing = true;
  play.addEventListener('click', () => {
    playing = !playing;
    play.textContent = playing ? 'Pause' : 'Play';
    play.setAttribute('aria-pressed', String(playing));
  });
  // A frame is due every 32 ms of page time; a late turn renders one frame,
  // not a burst, as the player's paced loop does.
  let due = performance.now();
  const turn = (now) => {
    if (playing && now >= due) {
      preview.frame(kStepMs);
      due = Math.max(due + kStepMs, now - kStepMs);
    }
    requestAnimationFrame(turn);
  };
  requestAnimationFrame(turn);
  // What the browser test drives: the same engine, opened afresh with a seed.
  globalThis.veldraStudio = { preview, stop: () => { playing = false; } };
}

start().catch((error) => {
  document.getElementById('status').textContent = 'Error: ' + error.message;
  console.error(error);
});
