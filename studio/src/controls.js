// Labelled form controls bound to a key of scene.ini. Each control writes its
// key as the user changes it and reports the change; nothing is kept apart
// from the model, so the page and the file cannot disagree.
function element(tag, props = {}, children = []) {
  const e = Object.assign(document.createElement(tag), props);
  for (const child of children) e.append(child);
  return e;
}

export { element };

// spec: { section, key, label, kind: 'range'|'number'|'text'|'textarea'|'check'|'select',
//         min, max, fallback, options: [[value, text]], title }
// ini: the IniModel; changed(live): called after each write, live while dragging.
export function boundControl(spec, ini, changed) {
  // One control per key is shown at a time, so the key names it.
  const id = `${spec.section}-${spec.key}`;
  const row = element('div', { className: 'field' });
  const label = element('label', { htmlFor: id, textContent: spec.label });
  if (spec.title) label.title = spec.title;
  let input;
  const write = (value, live) => {
    ini.set(spec.section, spec.key, value);
    changed(live);
  };
  switch (spec.kind) {
    case 'check': {
      input = element('input', { type: 'checkbox', id, checked: ini.number(spec.section, spec.key, spec.fallback) !== 0 });
      input.addEventListener('change', () => write(input.checked ? 1 : 0, false));
      row.append(input, label);
      return row;
    }
    case 'select': {
      input = element('select', { id });
      for (const [value, text] of spec.options) input.append(element('option', { value: String(value), textContent: text }));
      const current = ini.get(spec.section, spec.key);
      const known = spec.options.find(([v]) => current !== undefined && String(v).toLowerCase() === current.toLowerCase());
      input.value = String(known ? known[0] : spec.fallback);
      input.addEventListener('change', () => write(input.value, false));
      break;
    }
    case 'text':
    case 'textarea': {
      input = element(spec.kind === 'text' ? 'input' : 'textarea', { id });
      if (spec.kind === 'text') input.type = 'text';
      input.value = spec.decode ? spec.decode(ini.get(spec.section, spec.key, '')) : ini.get(spec.section, spec.key, '');
      input.addEventListener('change', () => {
        const value = spec.encode ? spec.encode(input.value) : input.value;
        write(value === '' && spec.dropEmpty ? undefined : value, false);
      });
      break;
    }
    default: {
      const value = ini.number(spec.section, spec.key, spec.fallback);
      input = element('input', { type: spec.kind, id, min: spec.min, max: spec.max, step: 1, value });
      row.append(label, input);
      if (spec.kind === 'range') {
        const shown = element('output', { htmlFor: id, textContent: String(value) });
        row.append(shown);
        input.addEventListener('input', () => {
          shown.textContent = input.value;
          write(Number(input.value), true);
        });
        input.addEventListener('change', () => write(Number(input.value), false));
      } else {
        input.addEventListener('change', () => {
          if (input.value === '' || !input.checkValidity()) return;
          write(Math.round(Number(input.value)), false);
        });
      }
      return row;
    }
  }
  row.append(label, input);
  return row;
}

// A button that says what it does; handler errors reach the status line.
export function button(text, onClick, props = {}) {
  const b = element('button', { type: 'button', textContent: text, ...props });
  b.addEventListener('click', onClick);
  return b;
}
