// scene.ini as an ordered model: sections and keys keep the order and the
// comments they were written with, so a user's hand-written file survives an
// edit in the page. Names ignore letter case, as the packer reads them.
const same = (a, b) => a.toLowerCase() === b.toLowerCase();

export class IniModel {
  constructor(text = '') {
    this.preamble = [];
    this.sections = [];
    let current = null;
    for (const raw of text.replace(/^\uFEFF/, '').split(/\r?\n/)) {
      const line = raw.trim();
      const header = line.match(/^\[([^\]]+)\]$/);
      if (header) {
        current = { name: header[1].trim(), lines: [] };
        this.sections.push(current);
        continue;
      }
      const equals = line.indexOf('=');
      const entry = current && !line.startsWith(';') && equals > 0
        ? { key: line.slice(0, equals).trim(), value: line.slice(equals + 1).trim() }
        : { text: raw };
      (current ? current.lines : this.preamble).push(entry);
    }
    // The split leaves one empty line for the file's last line end.
    const last = this.sections.at(-1)?.lines ?? this.preamble;
    if (last.length && last.at(-1).text === '') last.pop();
  }

  section(name) {
    return this.sections.find((s) => same(s.name, name));
  }

  has(name) {
    return this.section(name) !== undefined;
  }

  get(sectionName, key, fallback = undefined) {
    const entry = this.section(sectionName)?.lines.find((l) => l.key !== undefined && same(l.key, key));
    return entry ? entry.value : fallback;
  }

  // A whole number as the packer reads it (decimal, $hex or 0xhex), else fallback.
  number(sectionName, key, fallback) {
    const value = this.get(sectionName, key);
    if (value === undefined) return fallback;
    const hex = value.match(/^(?:\$|0x)([0-9a-f]+)$/i);
    if (hex) return parseInt(hex[1], 16);
    return /^[+-]?\d+$/.test(value) ? parseInt(value, 10) : fallback;
  }

  // Sets a key, adding the section at the end when it is new; undefined removes the key.
  set(sectionName, key, value) {
    if (value === undefined || value === null) return this.remove(sectionName, key);
    let section = this.section(sectionName);
    if (!section) {
      section = { name: sectionName, lines: [], added: true };
      this.sections.push(section);
    }
    const entry = section.lines.find((l) => l.key !== undefined && same(l.key, key));
    if (entry) entry.value = String(value);
    else {
      // Before the section's trailing blank lines, so the file keeps its spacing.
      let at = section.lines.length;
      while (at > 0 && section.lines[at - 1].text !== undefined && section.lines[at - 1].text.trim() === '') at -= 1;
      section.lines.splice(at, 0, { key, value: String(value) });
    }
  }

  remove(sectionName, key) {
    const section = this.section(sectionName);
    if (section) section.lines = section.lines.filter((l) => l.key === undefined || !same(l.key, key));
  }

  removeSection(name) {
    this.sections = this.sections.filter((s) => !same(s.name, name));
  }

  renameSection(from, to) {
    const section = this.section(from);
    if (section) section.name = to;
  }

  // Removes [PrefixN] and renumbers the ones after it: the packer and the
  // player both want these numbered from 0 without a gap.
  removeNumbered(prefix, index) {
    this.removeSection(prefix + index);
    for (let i = index + 1; this.has(prefix + i); i += 1) this.renameSection(prefix + i, prefix + (i - 1));
  }

  // Some key's value is this file name (names ignore case on the systems that matter).
  names(fileName) {
    return this.sections.some((s) => s.lines.some((l) => l.key !== undefined && same(l.value, fileName)));
  }

  count(prefix) {
    let n = 0;
    while (this.has(prefix + n)) n += 1;
    return n;
  }

  toString() {
    const out = this.preamble.map((l) => l.text);
    for (const s of this.sections) {
      // A section the page added is set off by an empty line; the user's keep their spacing.
      if (s.added && out.length && out.at(-1).trim() !== '') out.push('');
      out.push(`[${s.name}]`);
      for (const l of s.lines) out.push(l.key !== undefined ? `${l.key}=${l.value}` : l.text);
    }
    return out.join('\n') + '\n';
  }
}
