// The studio page: an editor around the scene's engine, compiled to
// WebAssembly. Every change goes into the server's draft, is packed there by
// the real packer and comes back as a package the engine plays, 31 frames a
// second on the same manual clock as `veldra render`.
import { api } from './api.js';
import { AreaPainter } from './areaPainter.js';
import { element } from './controls.js';
import { Draft } from './draft.js';
import { keyboardPainting } from './keyboardPainting.js';
import { ObjectPanel } from './objectPanel.js';
import { paintTools } from './paintTools.js';
import { decodePicture, safeName } from './pictureFiles.js';
import { Preview } from './preview.js';
import { projectPanel } from './projectPanel.js';
import { ScenePanel } from './scenePanel.js';
import { liveWaveKeys, WavePanel } from './wavePanel.js';

const kStepMs = 32;
const $ = (id) => document.getElementById(id);

// The status line says the latest; the log keeps notes and errors below it.
function log(text, lines = []) {
  $('status').textContent = text;
  const entry = element('li', { textContent: text });
  if (lines.length) entry.append(element('ul', {}, lines.map((l) => element('li', { textContent: l }))));
  $('log').prepend(entry);
  while ($('log').children.length > 30) $('log').lastChild.remove();
}

async function decodeDraftPicture(name) {
  return decodePicture(new Blob([await api.readDraft(name)]));
}

// The area map is written after each stroke, one write at a time and in order.
function mapWriter(painter, draft) {
  let chain = Promise.resolve();
  const write = () => {
    chain = chain.then(async () => {
      let name = draft.ini.get('Scene', 'AreaMap');
      if (!name || !/\.png$/i.test(name)) name = safeName('areas.png', draft.files);
      await draft.putFile(name, new Uint8Array(await (await painter.toPng()).arrayBuffer()));
      draft.ini.set('Scene', 'AreaMap', name);
      draft.changed(false);
    }).catch((error) => log('The area map could not be written: ' + error.message));
    return chain;
  };
  return { write, done: () => chain };
}

function playLoop(preview) {
  const state = { playing: true };
  const play = $('play');
  play.addEventListener('click', () => {
    state.playing = !state.playing;
    play.textContent = state.playing ? 'Pause' : 'Play';
    play.setAttribute('aria-pressed', String(state.playing));
  });
  // A frame is due every 32 ms of page time; a late turn renders one frame,
  // not a burst, as the player's paced loop does.
  let due = performance.now();
  const turn = (now) => {
    if (state.playing && preview.isOpen && now >= due) {
      try {
        preview.frame(kStepMs);
      } catch (error) {
        state.playing = false;
        log('The preview stopped: ' + error.message);
      }
      due = Math.max(due + kStepMs, now - kStepMs);
    }
    requestAnimationFrame(turn);
  };
  requestAnimationFrame(turn);
  return state;
}

// One stream stays open: the server ends once the last page has gone.
function keepEventsOpen() {
  const events = api.events();
  events.addEventListener('error', () => {
    if (events.readyState === EventSource.CLOSED) log('The studio has ended; close this page.');
  });
  return events;
}

async function start() {
  const engine = await globalThis.VeldraEngine({ locateFile: (file) => '/assets/' + file });
  const preview = new Preview(engine, $('preview'));
  const scene = await api.scene();
  $('scene-title').textContent = scene.name;
  keepEventsOpen();
  let lastGood = null;
  let previews = 0;
  const draft = new Draft(await api.readDraftText('scene.ini'), scene.files.map((f) => f.name), ({ bytes, notes }) => {
    try {
      preview.open(bytes, -1);
      // The package may predate a slider moved while it was made.
      for (let record = 0; record < 8; record += 1) preview.setWave(record, liveWaveKeys(draft.ini, record));
      lastGood = bytes;
      previews += 1;
      log(`Preview ${preview.canvas.width}x${preview.canvas.height}`, notes);
    } catch (error) {
      log('The engine refused the preview: ' + error.message);
      if (lastGood) preview.open(lastGood, -1);
    }
  }, (error) => log(error.message, error.notes));
  await draft.sync();
  // The preview plays as soon as it opens; the painting tools, whose set-up
  // holds the main thread a while for a large picture, come after its first frame.
  const state = playLoop(preview);
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

  // A picture the browser cannot decode (the packer may still take it)
  // leaves the areas paintable over the preview's size, fill aside.
  const picture = await decodeDraftPicture(draft.ini.get('Scene', 'Picture')).catch((error) => {
    log(`The picture cannot be shown for painting: ${error.message}`);
    return new ImageData(Math.max(1, preview.canvas.width), Math.max(1, preview.canvas.height));
  });
  const mapName = draft.ini.get('Scene', 'AreaMap');
  const map = mapName && draft.files.has(mapName) ? await decodeDraftPicture(mapName).catch(() => null) : null;
  let writer = null;
  const painter = new AreaPainter($('overlay'), () => writer.write());
  writer = mapWriter(painter, draft);
  const mapFits = map && map.width === picture.width && map.height === picture.height;
  if (map && !mapFits) log(`${mapName} is ${map.width}x${map.height}, not the picture's size: painting starts afresh`);
  painter.load(picture.width, picture.height, picture.data, mapFits ? map.data : null);
  paintTools($('paint-tools'), painter);
  keyboardPainting(painter);

  const objects = new ObjectPanel($('objects'), draft, painter, log);
  objects.size = { width: picture.width, height: picture.height };
  objects.render();
  const stage = $('stage');
  stage.addEventListener('dragover', (event) => event.preventDefault());
  stage.addEventListener('drop', (event) => {
    event.preventDefault();
    objects.addFiles([...event.dataTransfer.files]).catch((error) => log(error.message));
  });
  new WavePanel($('waves'), draft.ini, (live, repack) => draft.changed(live, repack),
    (record) => preview.setWave(record, liveWaveKeys(draft.ini, record)));
  new ScenePanel({ scene: $('scene'), weather: $('weather'), sounds: $('sounds'), music: $('music') }, draft, log);
  projectPanel($('project'), scene, draft, log);

  // What the browser test drives and waits on.
  globalThis.veldraStudio = {
    preview,
    painter,
    draft,
    get previews() { return previews; },
    get shownPackage() { return lastGood; },
    waveKeys: (record) => liveWaveKeys(draft.ini, record),
    stop: () => { state.playing = false; },
    play: () => { state.playing = true; },
    settle: async () => {
      await writer.done();
      await draft.settle();
    },
  };
}

start().catch((error) => {
  $('status').textContent = 'Error: ' + error.message;
  console.error(error);
});
