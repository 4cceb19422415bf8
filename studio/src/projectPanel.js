// Save, Pack and Install: what the scene folder and the desktop get.
import { api } from './api.js';
import { button, element } from './controls.js';

const kTargets = [['scn', 'Scene package (.scn)'], ['linux', 'Linux saver'], ['windows', 'Windows saver (.scr)']];

export function projectPanel(container, scene, draft, log) {
  const boxes = kTargets.filter(([kind]) => scene.targets?.[kind]).map(([kind, text]) => {
    const input = element('input', { type: 'checkbox', id: `pack-${kind}`, checked: kind === 'scn' });
    return { kind, input, row: element('span', { className: 'field' }, [input, element('label', { htmlFor: input.id, textContent: text })]) };
  });
  // Each action waits for the page's own changes to reach the draft first.
  const run = (what, action) => async () => {
    try {
      await draft.settle();
      log(`${what}…`);
      await action();
    } catch (error) {
      log(`${what} failed: ${error.message}`, error.notes);
    }
  };
  const save = button('Save', run('Save', async () => {
    const result = await api.save();
    log(result.written?.length ? `Saved ${result.written.join(', ')}` : 'Saved: nothing had changed');
  }), { id: 'save' });
  const pack = button('Pack', run('Pack', async () => {
    const targets = Object.fromEntries(boxes.map((b) => [b.kind, b.input.checked]));
    const result = await api.pack(targets);
    log(`Packed ${result.outputs.map((o) => `${o.file} (${o.bytes} bytes)`).join(', ')}`, result.notes);
  }), { id: 'pack' });
  const children = [save, element('fieldset', {}, [element('legend', { textContent: 'Pack into the scene folder' }),
    ...boxes.map((b) => b.row), pack])];
  if (scene.canInstall)
    children.push(button('Install as screen saver', run('Install', async () => {
      const result = await api.install();
      log('Installed', result.messages);
    }), { id: 'install' }));
  container.replaceChildren(...children);
}
