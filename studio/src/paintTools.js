// The painting controls around the area painter: tools, areas, sizes, the
// overlay switch and undo/redo, each a real button or input.
import { kAreas } from './areaPainter.js';
import { button, element } from './controls.js';

const kTools = [['brush', 'Brush'], ['polygon', 'Polygon'], ['fill', 'Fill'], ['eraser', 'Eraser']];

function pressedGroup(items, current, choose) {
  const buttons = items.map(([value, text, extra]) => {
    const b = button(text, () => {
      choose(value);
      for (const other of buttons) other.setAttribute('aria-pressed', String(other === b));
    }, { id: extra?.id ?? `tool-${value}` });
    b.setAttribute('aria-pressed', String(value === current));
    if (extra?.swatch) b.prepend(element('span', { className: 'swatch', style: `background:${extra.swatch}` }));
    return b;
  });
  return buttons;
}

function slider(id, label, min, max, value, onInput) {
  const input = element('input', { type: 'range', id, min, max, value });
  const shown = element('output', { htmlFor: id, textContent: String(value) });
  input.addEventListener('input', () => {
    shown.textContent = input.value;
    onInput(Number(input.value));
  });
  return element('div', { className: 'field' }, [element('label', { htmlFor: id, textContent: label }), input, shown]);
}

export function paintTools(container, painter) {
  const hex = (rgb) => '#' + rgb.map((c) => c.toString(16).padStart(2, '0')).join('');
  const areas = kAreas.map((a) => [a.index, `${a.name} (Wave${a.wave})`, { id: `area-${a.index}`, swatch: hex(a.rgb) }]);
  const overlay = element('input', { type: 'checkbox', id: 'overlay-shown', checked: true });
  overlay.addEventListener('change', () => painter.setVisible(overlay.checked));
  container.replaceChildren(
    element('div', { className: 'group', role: 'group', ariaLabel: 'Painting tool' },
      pressedGroup(kTools, painter.tool, (tool) => {
        painter.cancelPolygon();
        painter.tool = tool;
      })),
    element('div', { className: 'group', role: 'group', ariaLabel: 'Water area' },
      pressedGroup(areas, painter.area, (area) => { painter.area = area; })),
    slider('brush-size', 'Brush size', 1, 100, painter.brushSize, (v) => { painter.brushSize = v; }),
    slider('fill-tolerance', 'Fill tolerance', 0, 255, painter.tolerance, (v) => { painter.tolerance = v; }),
    element('div', { className: 'group' }, [
      button('Close polygon', () => painter.closePolygon(), { id: 'polygon-close' }),
      button('Undo', () => painter.undo(), { id: 'paint-undo', title: 'Ctrl+Z' }),
      button('Redo', () => painter.redo(), { id: 'paint-redo', title: 'Ctrl+Shift+Z' }),
      element('span', { className: 'field' }, [overlay, element('label', { htmlFor: 'overlay-shown', textContent: 'Show areas' })]),
    ]),
  );
  // Shortcuts, except where a text field has its own undo.
  document.addEventListener('keydown', (event) => {
    if (event.target.matches?.('input[type=text], input[type=number], textarea')) return;
    const key = event.key.toLowerCase();
    if ((event.ctrlKey || event.metaKey) && key === 'z') {
      event.preventDefault();
      if (event.shiftKey) painter.redo(); else painter.undo();
    } else if ((event.ctrlKey || event.metaKey) && key === 'y') {
      event.preventDefault();
      painter.redo();
    } else if (key === 'escape') painter.cancelPolygon();
    else if (key === 'enter' && painter.polygon.length && event.target === document.body) painter.closePolygon();
  });
}
