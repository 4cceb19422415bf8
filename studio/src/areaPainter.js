// The water areas, painted over the picture at its own resolution. The map is
// kept as one area number per pixel and only ever written with whole pixels,
// so the PNG it becomes holds nothing but the six map colours and black.
export const kAreas = [
  { index: 1, name: 'Red', wave: 0, rgb: [0xff, 0x00, 0x00] },
  { index: 2, name: 'Fuchsia', wave: 1, rgb: [0xff, 0x00, 0xff] },
  { index: 3, name: 'Blue', wave: 2, rgb: [0x00, 0x00, 0xff] },
  { index: 4, name: 'Aqua', wave: 3, rgb: [0x00, 0xff, 0xff] },
  { index: 5, name: 'Lime', wave: 4, rgb: [0x00, 0xff, 0x00] },
  { index: 6, name: 'Yellow', wave: 5, rgb: [0xff, 0xff, 0x00] },
];
const kUndoDepth = 40;
const kOverlayAlpha = 150;

// The area a map pixel stands for: exact colours only, as the packer reads it.
export function areaOfColour(r, g, b) {
  const area = kAreas.find((a) => a.rgb[0] === r && a.rgb[1] === g && a.rgb[2] === b);
  return area ? area.index : 0;
}

export class AreaPainter {
  constructor(canvas, onStrokeEnd) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d');
    this.onStrokeEnd = onStrokeEnd;
    this.tool = 'brush';
    this.area = 1;
    this.brushSize = 12;
    this.tolerance = 24;
    this.visible = true;
    this.undoStack = [];
    this.redoStack = [];
    this.polygon = [];
    this.rectPick = null;
    this.areas = new Uint8Array(0);
    canvas.addEventListener('pointerdown', (e) => this.pointerDown(e));
    canvas.addEventListener('pointermove', (e) => this.pointerMove(e));
    canvas.addEventListener('pointerup', (e) => this.pointerUp(e));
    canvas.addEventListener('dblclick', () => this.closePolygon());
  }

  // picture: the background's RGBA pixels (flood fill reads them); map: the
  // area map's RGBA pixels, or null for a picture without water yet.
  load(width, height, picture, map) {
    this.width = width;
    this.height = height;
    this.picture = picture;
    this.canvas.width = width;
    this.canvas.height = height;
    this.areas = new Uint8Array(width * height);
    if (map) for (let i = 0; i < this.areas.length; i += 1) this.areas[i] = areaOfColour(map[i * 4], map[i * 4 + 1], map[i * 4 + 2]);
    this.undoStack = [];
    this.redoStack = [];
    this.render();
  }

  isEmpty() {
    return !this.areas.some((a) => a !== 0);
  }

  setVisible(visible) {
    this.visible = visible;
    this.render();
  }

  // The next drag on the picture gives a rectangle to done, instead of paint.
  pickRectangle(done) {
    this.rectPick = { done, from: null, to: null };
  }

  point(event) {
    const box = this.canvas.getBoundingClientRect();
    return {
      x: Math.floor(((event.clientX - box.left) * this.width) / box.width),
      y: Math.floor(((event.clientY - box.top) * this.height) / box.height),
    };
  }

  pointerDown(event) {
    if (event.button !== 0 || !this.width) return;
    if (this.pressAt(this.point(event))) this.canvas.setPointerCapture?.(event.pointerId);
  }

  // The press of the tool at p, from the mouse or the keyboard's cursor;
  // true when a drag follows (a stroke, a rectangle).
  pressAt(p) {
    if (this.rectPick) {
      this.rectPick.from = p;
      this.rectPick.to = p;
      return true;
    }
    if (this.tool === 'polygon') {
      this.addPolygonPoint(p);
      return false;
    }
    this.remember();
    if (this.tool === 'fill') {
      this.floodFill(p.x, p.y, this.area);
      this.render();
      this.onStrokeEnd();
      return false;
    }
    this.stroke = p;
    this.dab(p.x, p.y);
    this.render();
    return true;
  }

  pointerMove(event) {
    this.dragTo(this.point(event));
  }

  dragTo(p) {
    if (this.rectPick?.from) {
      this.rectPick.to = p;
      this.render();
    } else if (this.stroke) {
      this.line(this.stroke, p);
      this.stroke = p;
      this.render();
    }
  }

  pointerUp() {
    if (this.rectPick?.from) {
      const { from, to, done } = this.rectPick;
      this.rectPick = null;
      this.render();
      const clamp = (v, max) => Math.max(0, Math.min(max, v));
      done({
        left: clamp(Math.min(from.x, to.x), this.width), top: clamp(Math.min(from.y, to.y), this.height),
        right: clamp(Math.max(from.x, to.x) + 1, this.width), bottom: clamp(Math.max(from.y, to.y) + 1, this.height),
      });
    } else if (this.stroke) {
      this.stroke = null;
      this.onStrokeEnd();
    }
  }

  paintValue() {
    return this.tool === 'eraser' ? 0 : this.area;
  }

  // A hard round dab: a pixel is in when its centre lies inside the circle.
  dab(cx, cy) {
    const r = this.brushSize / 2;
    const value = this.paintValue();
    for (let y = Math.max(0, Math.floor(cy - r)); y <= Math.min(this.height - 1, Math.ceil(cy + r)); y += 1)
      for (let x = Math.max(0, Math.floor(cx - r)); x <= Math.min(this.width - 1, Math.ceil(cx + r)); x += 1)
        if ((x - cx) ** 2 + (y - cy) ** 2 <= r * r) this.areas[y * this.width + x] = value;
  }

  line(from, to) {
    const steps = Math.max(1, Math.ceil(Math.hypot(to.x - from.x, to.y - from.y) / Math.max(1, this.brushSize / 4)));
    for (let i = 1; i <= steps; i += 1)
      this.dab(Math.round(from.x + ((to.x - from.x) * i) / steps), Math.round(from.y + ((to.y - from.y) * i) / steps));
  }

  // Fills the pixels joined to (x, y) whose picture colour differs from the
  // start pixel's by at most the tolerance in every channel.
  floodFill(x, y, value) {
    if (x < 0 || y < 0 || x >= this.width || y >= this.height) return;
    const { width, picture, tolerance } = this;
    const start = (y * width + x) * 4;
    const seed = [picture[start], picture[start + 1], picture[start + 2]];
    const like = (i) => Math.abs(picture[i * 4] - seed[0]) <= tolerance &&
      Math.abs(picture[i * 4 + 1] - seed[1]) <= tolerance && Math.abs(picture[i * 4 + 2] - seed[2]) <= tolerance;
    const seen = new Uint8Array(this.areas.length);
    const stack = [y * width + x];
    seen[stack[0]] = 1;
    while (stack.length) {
      const i = stack.pop();
      this.areas[i] = value;
      const px = i % width;
      const next = [px > 0 ? i - 1 : -1, px < width - 1 ? i + 1 : -1, i - width, i + width];
      for (const n of next)
        if (n >= 0 && n < this.areas.length && !seen[n] && like(n)) {
          seen[n] = 1;
          stack.push(n);
        }
    }
  }

  addPolygonPoint(p) {
    const first = this.polygon[0];
    if (this.polygon.length > 2 && Math.hypot(p.x - first.x, p.y - first.y) <= 4) return this.closePolygon();
    this.polygon.push(p);
    this.render();
  }

  // Fills the polygon by pixel centres (even-odd), then ends the stroke.
  closePolygon() {
    const points = this.polygon;
    this.polygon = [];
    if (points.length < 3) return this.render();
    this.remember();
    const value = this.paintValue();
    for (let y = 0; y < this.height; y += 1) {
      const cy = y + 0.5;
      const crossings = [];
      for (let i = 0; i < points.length; i += 1) {
        const a = points[i];
        const b = points[(i + 1) % points.length];
        if ((a.y + 0.5 <= cy) !== (b.y + 0.5 <= cy))
          crossings.push(a.x + 0.5 + ((cy - a.y - 0.5) * (b.x - a.x)) / (b.y - a.y));
      }
      crossings.sort((m, n) => m - n);
      for (let k = 0; k + 1 < crossings.length; k += 2)
        for (let x = Math.max(0, Math.ceil(crossings[k] - 0.5)); x < Math.min(this.width, crossings[k + 1] - 0.5); x += 1)
          this.areas[y * this.width + x] = value;
    }
    this.render();
    this.onStrokeEnd();
  }

  cancelPolygon() {
    this.polygon = [];
    this.render();
  }

  remember() {
    this.undoStack.push(this.areas.slice());
    if (this.undoStack.length > kUndoDepth) this.undoStack.shift();
    this.redoStack = [];
  }

  undo() {
    return this.swap(this.undoStack, this.redoStack);
  }

  redo() {
    return this.swap(this.redoStack, this.undoStack);
  }

  swap(from, to) {
    if (!from.length) return false;
    to.push(this.areas);
    this.areas = from.pop();
    this.render();
    this.onStrokeEnd();
    return true;
  }

  // The map's pixels: each area's exact colour, black for land, opaque.
  mapPixels(alphaOfArea = 255, alphaOfLand = 255) {
    const rgba = new Uint8ClampedArray(this.areas.length * 4);
    for (let i = 0; i < this.areas.length; i += 1) {
      const area = this.areas[i];
      const rgb = area ? kAreas[area - 1].rgb : [0, 0, 0];
      rgba.set(rgb, i * 4);
      rgba[i * 4 + 3] = area ? alphaOfArea : alphaOfLand;
    }
    return new ImageData(rgba, this.width, this.height);
  }

  render() {
    if (!this.width) return;
    const ctx = this.context;
    ctx.clearRect(0, 0, this.width, this.height);
    if (this.visible) ctx.putImageData(this.mapPixels(kOverlayAlpha, 0), 0, 0);
    ctx.lineWidth = Math.max(1, this.width / 400);
    if (this.polygon.length) {
      ctx.strokeStyle = '#fff';
      ctx.beginPath();
      this.polygon.forEach((p, i) => (i ? ctx.lineTo(p.x + 0.5, p.y + 0.5) : ctx.moveTo(p.x + 0.5, p.y + 0.5)));
      ctx.stroke();
    }
    if (this.rectPick?.from) {
      const { from, to } = this.rectPick;
      ctx.strokeStyle = '#ff0';
      ctx.strokeRect(Math.min(from.x, to.x), Math.min(from.y, to.y), Math.abs(to.x - from.x) + 1, Math.abs(to.y - from.y) + 1);
    }
    this.afterRender?.(ctx);
  }

  toPng() {
    const out = document.createElement('canvas');
    out.width = this.width;
    out.height = this.height;
    out.getContext('2d').putImageData(this.mapPixels(), 0, 0);
    return new Promise((resolve) => out.toBlob(resolve, 'image/png'));
  }
}
