// The engine module's scene on a canvas: the package goes into the module's
// memory files, each frame comes back as RGBA bytes.
export class Preview {
  constructor(engine, canvas) {
    this.engine = engine;
    this.canvas = canvas;
    this.context = canvas.getContext('2d');
    this.frames = 0;
    this.frameMs = 0;
    this.isOpen = false;
    // Page times of the last open's start and end and of its first frame after.
    this.timing = { openStart: 0, openEnd: 0, firstFrame: 0 };
  }

  // Opens package bytes; a negative seed reseeds from the clock as the players do.
  open(bytes, seed) {
    const { engine } = this;
    engine.FS.writeFile('/scene.scn', bytes);
    try { engine.FS.mkdir('/unpacked'); } catch (error) { /* already there */ }
    this.isOpen = false;
    this.timing = { openStart: performance.now(), openEnd: 0, firstFrame: 0 };
    if (!engine.ccall('veldra_open', 'number', ['string', 'string', 'number'], ['/scene.scn', '/unpacked', seed]))
      throw new Error(engine.ccall('veldra_error', 'string', [], []));
    this.frames = 0;
    this.isOpen = true;
    this.show();
    this.timing.openEnd = performance.now();
  }

  // Sets the wave keys the engine reads each frame on the running scene;
  // false when it cannot (no scene, a record not stored), so the caller repacks.
  setWave(record, keys) {
    if (!this.isOpen) return false;
    const args = [record, keys.Amplitude, keys.WaveCount, keys.Speed, keys.Direction, keys.Horizontal ? 1 : 0,
      keys.Vertical ? 1 : 0, keys.Perspective ? 1 : 0, keys.Period];
    return this.engine.ccall('veldra_set_wave', 'number', args.map(() => 'number'), args) === 1;
  }

  // The next frame after stepMs of the scene's clock.
  frame(stepMs) {
    const started = performance.now();
    if (!this.engine.ccall('veldra_frame', 'number', ['number'], [stepMs]))
      throw new Error(this.engine.ccall('veldra_error', 'string', [], []));
    this.show();
    this.frames += 1;
    this.frameMs += performance.now() - started;
    if (this.frames === 1) this.timing.firstFrame = performance.now();
  }

  show() {
    const { engine } = this;
    const width = engine._veldra_width();
    const height = engine._veldra_height();
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
    const bytes = new Uint8ClampedArray(engine.HEAPU8.buffer, engine._veldra_rgba(), width * height * 4);
    this.context.putImageData(new ImageData(bytes.slice(), width, height), 0, 0);
  }
}
