// The scene's objects: pictures dropped on the scene (or picked with the file
// button) become [ObjN] sections; a panel edits the chosen object's keys.
import { boundControl, button, element } from './controls.js';
import { bitmapFile, decodePicture, objectKind, safeName } from './pictureFiles.js';

const kMotions = [[0, 'none'], [1, 'wander'], [2, 'bounce'], [3, 'bounce horizontally'], [4, 'bounce vertically'],
  [5, 'cross horizontally'], [6, 'cross vertically'], [7, 'ellipse'], [9, 'jitter']];
const kDirections = [[0, 'random'], [1, 'left'], [2, 'right'], [3, 'up'], [4, 'down'], [5, 'left and up'],
  [6, 'right and up'], [7, 'left and down'], [8, 'right and down']];
const kStarts = [[0, 'at the position below'], [1, 'first edge'], [2, 'far edge'], [3, 'middle of the area'],
  [4, 'anywhere in the area'], [5, 'outside the area']];

export class ObjectPanel {
  // draft: files and writes; painter: rectangles dragged on the picture;
  // size: the picture's {width, height}; report(text): the status line.
  constructor(container, draft, painter, report) {
    this.container = container;
    this.draft = draft;
    this.painter = painter;
    this.report = report;
    this.size = { width: 640, height: 480 };
    this.current = 0;
    this.render();
  }

  get ini() {
    return this.draft.ini;
  }

  async addFiles(files) {
    for (const file of files) {
      const kind = objectKind(file.name);
      if (!kind) {
        this.report(`${file.name}: not a picture an object can show (GIF, BMP, JPEG or PNG)`);
        continue;
      }
      let name = file.name;
      let bytes = new Uint8Array(await file.arrayBuffer());
      if (/\.png$/i.test(name)) {
        bytes = bitmapFile(await decodePicture(file));
        name = name.replace(/\.png$/i, '.bmp');
      }
      name = safeName(name, this.draft.files);
      await this.draft.putFile(name, bytes);
      const section = `Obj${this.ini.count('Obj')}`;
      this.ini.set(section, 'ObjType', kind);
      this.ini.set(section, 'File', name);
      this.ini.set(section, 'PosLeft', Math.round(this.size.width / 2));
      this.ini.set(section, 'PosTop', Math.round(this.size.height / 2));
      this.current = this.ini.count('Obj') - 1;
      this.report(`Added ${section}: ${name}`);
    }
    this.render();
    this.draft.changed(false);
  }

  async removeCurrent() {
    const section = `Obj${this.current}`;
    const file = this.ini.get(section, 'File');
    this.ini.removeNumbered('Obj', this.current);
    await this.draft.forgetIfUnused(file);
    this.current = Math.max(0, this.current - 1);
    this.render();
    this.draft.changed(false);
    document.getElementById('object-add').focus();
  }

  pickArea() {
    const section = `Obj${this.current}`;
    this.report('Drag the object\'s area on the picture');
    this.painter.pickRectangle((r) => {
      this.ini.set(section, 'MotionAreaType', 1);
      this.ini.set(section, 'MoveAreaRectleft', r.left);
      this.ini.set(section, 'MoveAreaRecttop', r.top);
      this.ini.set(section, 'MoveAreaRectright', r.right);
      this.ini.set(section, 'MoveAreaRectbottom', r.bottom);
      this.report(`${section} moves inside ${r.left},${r.top} .. ${r.right},${r.bottom}`);
      this.render();
      this.draft.changed(false);
      document.getElementById('object-area-pick')?.focus();
    });
  }

  render() {
    const input = element('input', { type: 'file', id: 'object-add', accept: '.png,.gif,.bmp,.jpg,.jpeg', multiple: true });
    input.addEventListener('change', () => this.addFiles([...input.files]).catch((e) => this.report(e.message)));
    const add = element('div', { className: 'field' }, [
      element('label', { htmlFor: 'object-add', textContent: 'Add object pictures' }), input]);
    const count = this.ini.count('Obj');
    if (!count) {
      this.container.replaceChildren(add, element('p', { textContent: 'No objects: drop a picture on the scene.' }));
      return;
    }
    this.current = Math.min(this.current, count - 1);
    const select = element('select', { id: 'object-choice' });
    for (let i = 0; i < count; i += 1)
      select.append(element('option', { value: String(i), textContent: `Obj${i}: ${this.ini.get(`Obj${i}`, 'File', '(no file)')}` }));
    select.value = String(this.current);
    select.addEventListener('change', () => {
      this.current = Number(select.value);
      this.render();
      document.getElementById('object-choice').focus();
    });
    this.container.replaceChildren(add,
      element('div', { className: 'field' }, [element('label', { htmlFor: 'object-choice', textContent: 'Object' }), select]),
      button('Remove this object', () => this.removeCurrent(), { id: 'object-remove' }),
      ...this.fields());
  }

  fields() {
    const section = `Obj${this.current}`;
    const gif = this.ini.get(section, 'ObjType', '').toUpperCase() === 'GIF';
    const { width, height } = this.size;
    const changed = (live) => this.draft.changed(live);
    const bind = (spec) => boundControl({ section, ...spec }, this.ini, changed);
    const group = (legend, children) => element('fieldset', {}, [element('legend', { textContent: legend }), ...children]);
    const colour = this.colourField(section);
    return [
      group('Motion', [
        bind({ key: 'Motion', label: 'Motion', kind: 'select', options: kMotions, fallback: 0 }),
        bind({ key: 'MotionSpeed', label: 'Motion speed', kind: 'range', min: 0, max: 100, fallback: 10 }),
        bind({ key: 'InitialDir', label: 'Initial direction', kind: 'select', options: kDirections, fallback: 0 }),
      ]),
      group('Start position', [
        bind({ key: 'PosLeftType', label: 'Start x', kind: 'select', options: kStarts, fallback: 0 }),
        bind({ key: 'PosLeft', label: 'Centre x (pixels)', kind: 'number', min: -width, max: 2 * width, fallback: 100 }),
        bind({ key: 'PosTopType', label: 'Start y', kind: 'select', options: kStarts, fallback: 0 }),
        bind({ key: 'PosTop', label: 'Centre y (pixels)', kind: 'number', min: -height, max: 2 * height, fallback: 100 }),
      ]),
      group('Area', [
        bind({ key: 'MotionAreaType', label: 'Move inside the rectangle', kind: 'check', fallback: 0 }),
        button('Drag the area on the picture', () => this.pickArea(), { id: 'object-area-pick' }),
        bind({ key: 'MoveAreaRectleft', label: 'Left', kind: 'number', min: 0, max: width, fallback: 0 }),
        bind({ key: 'MoveAreaRecttop', label: 'Top', kind: 'number', min: 0, max: height, fallback: 0 }),
        bind({ key: 'MoveAreaRectright', label: 'Right', kind: 'number', min: 0, max: width, fallback: 0 }),
        bind({ key: 'MoveAreaRectbottom', label: 'Bottom', kind: 'number', min: 0, max: height, fallback: 0 }),
        bind({ key: 'RestrictArea', label: 'Keep the whole picture inside', kind: 'check', fallback: 1 }),
      ]),
      group('Display', [
        bind({ key: 'DisplaySec', label: 'Hidden first (seconds)', kind: 'number', min: 0, max: 86400, fallback: 0 }),
        bind({ key: 'DisplayDurationType', label: 'Shown for a limited time', kind: 'check', fallback: 0 }),
        bind({ key: 'DisplayDurationSec', label: 'Shown for (seconds)', kind: 'number', min: 0, max: 86400, fallback: 60 }),
        bind({ key: 'Redisplay', label: 'Show again', kind: 'check', fallback: 1 }),
        bind({ key: 'ResetPos', label: 'Start afresh when shown again', kind: 'check', fallback: 1 }),
      ]),
      group('Drawing', [
        bind({ key: 'WidthSize', label: 'Width (%)', kind: 'range', min: 1, max: 400, fallback: 100 }),
        bind({ key: 'HeightSize', label: 'Height (%)', kind: 'range', min: 1, max: 400, fallback: 100 }),
        bind({ key: 'Opacity', label: 'Opacity (tenths)', kind: 'range', min: 0, max: 10, fallback: 10 }),
        bind({ key: 'Transparent', label: 'Key colour transparency', kind: 'check', fallback: 1 }),
        bind({ key: 'TransparentType', label: 'Key colour from', kind: 'select', fallback: gif ? 0 : 1,
          options: gif ? [[0, 'the stored index'], [1, 'the bottom-left pixel'], [2, 'the colour below']]
            : [[1, 'the bottom-left pixel'], [2, 'the colour below']] }),
        colour,
        bind({ key: 'DirFlip', label: 'Mirror to face its way', kind: 'check', fallback: 0 }),
        bind({ key: 'ObjFacing', label: 'The picture faces', kind: 'select', options: [[1, 'right'], [0, 'left'], [2, 'never mirror']], fallback: 1 }),
        ...(gif ? [
          bind({ key: 'AnimSpeed', label: 'Animation speed', kind: 'range', min: 0, max: 28, fallback: 10 }),
          bind({ key: 'RefreshFrame', label: 'Clear each frame', kind: 'check', fallback: 0 }),
        ] : []),
      ]),
    ];
  }

  // The key colour is stored as a Windows colour value, $BBGGRR.
  colourField(section) {
    const id = `object-key-colour`;
    const value = this.ini.number(section, 'TransparentColor', 0);
    const hex = (n) => n.toString(16).padStart(2, '0');
    const input = element('input', { type: 'color', id,
      value: `#${hex(value & 0xff)}${hex((value >> 8) & 0xff)}${hex((value >> 16) & 0xff)}` });
    input.addEventListener('change', () => {
      const [r, g, b] = [1, 3, 5].map((i) => input.value.slice(i, i + 2));
      this.ini.set(section, 'TransparentColor', `$${b}${g}${r}`.toUpperCase());
      this.draft.changed(false);
    });
    return element('div', { className: 'field' }, [element('label', { htmlFor: id, textContent: 'Key colour' }), input]);
  }
}
