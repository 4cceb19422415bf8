// The draft on the server and the model of its scene.ini. Changes are written
// and repacked one at a time: while a preview is being made, further changes
// wait for it and then go out together, so a dragged slider repacks about as
// fast as the packer answers and never queues up stale work.
import { api } from './api.js';
import { IniModel } from './iniModel.js';

const kSettleMs = 150;
const kLiveMs = 60;

export class Draft {
  // onPackage({bytes, notes}): a fresh preview; onRefused(error): the packer's refusal.
  constructor(iniText, files, onPackage, onRefused) {
    this.ini = new IniModel(iniText);
    this.files = new Set(files);
    this.onPackage = onPackage;
    this.onRefused = onRefused;
    this.written = this.ini.toString();
    this.stale = true;
    this.timer = null;
    this.running = null;
    this.again = false;
  }

  async putFile(name, bytes) {
    await api.writeDraft(name, bytes);
    this.files.add(name);
  }

  async removeFile(name) {
    await api.removeDraft(name);
    this.files.delete(name);
  }

  // Removes a file from the draft once no key of scene.ini names it any more.
  async forgetIfUnused(name) {
    if (!name || !this.files.has(name) || this.ini.names(name)) return;
    await this.removeFile(name);
  }

  // A change to the model or the files. Live ones (a slider being dragged)
  // go out at most every kLiveMs while the drag goes on; others wait until
  // the changes settle. Without repack only the files are written: the
  // running preview already shows the change.
  changed(live = false, repack = true) {
    if (repack) this.stale = true;
    if (live && this.timer) return;
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.sync(), live ? kLiveMs : kSettleMs);
  }

  // Resolves once everything changed so far is written and previewed.
  async settle() {
    if (this.timer) {
      clearTimeout(this.timer);
      this.timer = null;
      await this.sync();
    }
    while (this.running) await this.running;
  }

  async sync() {
    this.timer = null;
    if (this.running) {
      this.again = true;
      return this.running;
    }
    this.running = this.writeAndPreview().finally(() => { this.running = null; });
    await this.running;
    if (this.again) {
      this.again = false;
      await this.sync();
    }
  }

  async writeAndPreview() {
    try {
      await this.writeIni();
      if (!this.stale) return;
      this.stale = false;
      this.onPackage(await api.preview());
    } catch (error) {
      this.onRefused(error);
    }
  }

  async writeIni() {
    const text = this.ini.toString();
    if (text === this.written) return;
    await api.writeDraft('scene.ini', new TextEncoder().encode(text));
    this.written = text;
  }
}
