// The eight wave records, one shown at a time. Sliders span the values worth
// trying; the packer itself only refuses a period of 0 and a negative jitter,
// and the slider ranges keep to that.
import { kAreas } from './areaPainter.js';
import { boundControl, element } from './controls.js';

const kWaveKeys = [
  { key: 'Amplitude', label: 'Amplitude (pixels)', kind: 'range', min: 0, max: 40, fallback: 6 },
  { key: 'WaveCount', label: 'Wave count (cycles over the height)', kind: 'range', min: 0, max: 100, fallback: 17 },
  { key: 'Speed', label: 'Speed (degrees per 50 ms)', kind: 'range', min: 0, max: 90, fallback: 15 },
  { key: 'Period', label: 'Period (degrees in a cycle)', kind: 'range', min: 1, max: 1440, fallback: 360 },
  { key: 'Jitter', label: 'Jitter (rows)', kind: 'range', min: 0, max: 16, fallback: 0 },
  { key: 'Direction', label: 'Crests travel', kind: 'select', options: [[0, 'up'], [1, 'down']], fallback: 1 },
  { key: 'Horizontal', label: 'Moves pixels sideways', kind: 'check', fallback: 0 },
  { key: 'Vertical', label: 'Moves pixels up and down', kind: 'check', fallback: 1 },
  { key: 'Perspective', label: 'Perspective', kind: 'check', fallback: 1 },
  { key: 'Reflection', label: 'Reflection', kind: 'check', fallback: 0 },
];

export function waveName(record) {
  const area = kAreas.find((a) => a.wave === record);
  return `Wave${record} (${area ? area.name.toLowerCase() + ' area' : 'no colour'})`;
}

// The keys the engine reads each frame: the running preview takes them at once.
const kLiveKeys = new Set(['Amplitude', 'WaveCount', 'Speed', 'Direction', 'Horizontal', 'Vertical', 'Perspective', 'Period']);

// A record's live keys as scene.ini gives them, defaults for those left out.
export function liveWaveKeys(ini, record) {
  const keys = {};
  for (const spec of kWaveKeys)
    if (kLiveKeys.has(spec.key)) keys[spec.key] = ini.number(`Wave${record}`, spec.key, spec.fallback);
  return keys;
}

export class WavePanel {
  // changed(live, repack): the draft's; applyLive(record): sets the record on
  // the running preview, false when it cannot.
  constructor(container, ini, changed, applyLive) {
    this.container = container;
    this.ini = ini;
    this.changed = changed;
    this.applyLive = applyLive;
    this.record = 0;
    this.render();
  }

  show(record) {
    this.record = record;
    this.render();
  }

  render() {
    const select = element('select', { id: 'wave-record' });
    for (let i = 0; i < 8; i += 1) select.append(element('option', { value: String(i), textContent: waveName(i) }));
    select.value = String(this.record);
    select.addEventListener('change', () => {
      this.show(Number(select.value));
      document.getElementById('wave-record').focus();
    });
    const record = this.record;
    const fields = kWaveKeys.map((spec) => boundControl({ ...spec, section: `Wave${record}` }, this.ini, (live) => {
      const applied = kLiveKeys.has(spec.key) && this.applyLive(record);
      this.changed(live, !applied);
    }));
    this.container.replaceChildren(
      element('div', { className: 'field' }, [element('label', { htmlFor: 'wave-record', textContent: 'Wave record' }), select]),
      ...fields,
    );
  }
}
