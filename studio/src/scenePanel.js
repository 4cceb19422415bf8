// The scene's own settings: title and description, the weather, the sound
// effects and the music. Files the user picks go into the draft first.
import { boundControl, button, element } from './controls.js';
import { safeName } from './pictureFiles.js';

const kSoundSlots = 8;

// Description: a line break is written \n and a backslash \\.
const encodeText = (text) => text.replace(/\\/g, '\\\\').replace(/\r?\n/g, '\\n');
const decodeText = (value) => value.replace(/\\(\\|n)/g, (_, c) => (c === 'n' ? '\n' : '\\'));

export class ScenePanel {
  constructor(containers, draft, report) {
    this.containers = containers;
    this.draft = draft;
    this.report = report;
    this.render();
  }

  get ini() {
    return this.draft.ini;
  }

  bind(spec) {
    return boundControl(spec, this.ini, (live) => this.draft.changed(live));
  }

  // A file input whose file is written into the draft under a safe name.
  picker(id, label, accept, onFile) {
    const input = element('input', { type: 'file', id, accept });
    input.addEventListener('change', async () => {
      const file = input.files[0];
      if (!file) return;
      try {
        const name = safeName(file.name, this.draft.files);
        await this.draft.putFile(name, new Uint8Array(await file.arrayBuffer()));
        onFile(name);
        this.render();
        this.draft.changed(false);
        document.getElementById(id)?.focus();
      } catch (error) {
        this.report(error.message);
      }
    });
    return element('div', { className: 'field' }, [element('label', { htmlFor: id, textContent: label }), input]);
  }

  render() {
    this.renderScene();
    this.renderWeather();
    this.renderSounds();
    this.renderMusic();
  }

  renderScene() {
    const ini = this.ini;
    const thumbnail = ini.get('Scene', 'Thumbnail');
    this.containers.scene.replaceChildren(
      this.bind({ section: 'Scene', key: 'Title', label: 'Title', kind: 'text', dropEmpty: true }),
      this.bind({ section: 'Scene', key: 'Description', label: 'Description', kind: 'textarea', dropEmpty: true,
        encode: encodeText, decode: decodeText }),
      element('p', { textContent: `Picture: ${ini.get('Scene', 'Picture', '(none)')}` }),
      this.picker('scene-thumbnail', `Thumbnail (${thumbnail ?? 'made from the picture'})`, '.png,.jpg,.jpeg',
        (name) => ini.set('Scene', 'Thumbnail', name)),
      ...(thumbnail ? [button('Use the picture as thumbnail', () => this.clear('Scene', 'Thumbnail'), { id: 'scene-thumbnail-clear' })] : []),
      this.picker('scene-single-sound', `Single sound (${ini.get('Scene', 'SingleSound', 'none')})`, '.wav',
        (name) => ini.set('Scene', 'SingleSound', name)),
      ...(ini.get('Scene', 'SingleSound') ? [button('No single sound', () => this.clear('Scene', 'SingleSound'), { id: 'scene-single-sound-clear' })] : []),
      this.bind({ section: 'Scene', key: 'Form', label: 'Project file form', kind: 'select', fallback: 'current',
        options: [['current', 'current'], ['after-build-settings', 'ends after the build settings'],
          ['after-objects', 'ends after the objects'], ['after-sounds', 'ends after the sounds'],
          ['after-weather', 'ends after the weather']] }),
    );
  }

  clear(section, key) {
    const file = this.ini.get(section, key);
    this.ini.remove(section, key);
    this.forget(file);
  }

  // After a file's key went: the panels drawn again, the file dropped from the draft.
  forget(file) {
    this.render();
    this.draft.changed(false);
    this.draft.forgetIfUnused(file).catch((error) => this.report(error.message));
  }

  renderWeather() {
    const w = (spec) => this.bind({ section: 'Weather', ...spec });
    this.containers.weather.replaceChildren(
      w({ key: 'Kind', label: 'Weather', kind: 'select', options: [['none', 'none'], ['snow', 'snow'], ['rain', 'rain']], fallback: 'none' }),
      w({ key: 'Count', label: 'Flakes or drops', kind: 'range', min: 0, max: 1000, fallback: 0 }),
      w({ key: 'Speed', label: 'Fall speed (10 is normal)', kind: 'range', min: 0, max: 20, fallback: 0 }),
      w({ key: 'Angle', label: 'Rain angle (degrees)', kind: 'range', min: -90, max: 90, fallback: 0 }),
      w({ key: 'Length', label: 'Drop length (tenths)', kind: 'range', min: 0, max: 200, fallback: 0 }),
      w({ key: 'Opacity', label: 'Strength (tenths, 0: the player\'s own)', kind: 'range', min: 0, max: 10, fallback: 0 }),
    );
  }

  renderSounds() {
    const count = this.ini.count('Sound');
    const rows = [];
    for (let i = 0; i < count; i += 1) {
      const s = (spec) => this.bind({ section: `Sound${i}`, ...spec });
      rows.push(element('fieldset', {}, [
        element('legend', { textContent: `Sound${i}: ${this.ini.get(`Sound${i}`, 'File', '')}` }),
        s({ key: 'PlayMode', label: 'Plays', kind: 'select', fallback: 0,
          options: [[0, 'once, looping'], [1, 'at random intervals'], [2, 'at a fixed interval']] }),
        s({ key: 'Interval', label: 'Interval or shortest wait (seconds)', kind: 'number', min: 0, max: 86400, fallback: 0 }),
        s({ key: 'MaxInterval', label: 'Longest wait (seconds)', kind: 'number', min: 0, max: 86400, fallback: 0 }),
        button(`Remove Sound${i}`, () => {
          const file = this.ini.get(`Sound${i}`, 'File');
          this.ini.removeNumbered('Sound', i);
          this.forget(file);
          document.getElementById('sound-add')?.focus();
        }, { id: `sound-remove-${i}` }),
      ]));
    }
    if (count < kSoundSlots)
      rows.push(this.picker('sound-add', 'Add a sound effect (16-bit or 8-bit PCM WAV)', '.wav', (name) => {
        this.ini.set(`Sound${this.ini.count('Sound')}`, 'File', name);
      }));
    this.containers.sounds.replaceChildren(...rows);
  }

  renderMusic() {
    const file = this.ini.get('Music', 'File');
    this.containers.music.replaceChildren(
      this.picker('music-file', `Music file (${file ?? 'none'})`, '.mid,.midi,.wav,.ogg,.mp3', (name) => {
        this.ini.set('Music', 'File', name);
        this.ini.set('Music', 'Play', 1);
      }),
      ...(file ? [
        this.bind({ section: 'Music', key: 'Play', label: 'Play the music', kind: 'check', fallback: 1 }),
        button('No music', () => {
          this.ini.removeSection('Music');
          this.forget(file);
          document.getElementById('music-file')?.focus();
        }, { id: 'music-clear' }),
      ] : []),
    );
  }
}
