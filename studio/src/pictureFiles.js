// Object pictures as the player takes them. A PNG is not among its formats,
// so a dropped PNG is written as a 24-bit bitmap; its see-through pixels take
// the key colour, which the player reads from the bottom-left pixel.
const kKeyColour = [255, 0, 255];

export function objectKind(fileName) {
  const ext = fileName.toLowerCase().split('.').pop();
  if (ext === 'gif') return 'GIF';
  if (['bmp', 'dib', 'jpg', 'jpeg', 'jpe', 'jfif', 'png', 'ico'].includes(ext)) return 'IMG';
  return null;
}

// A name the server takes: plain characters, no leading dot, at most 100.
export function safeName(name, taken) {
  const clean = name.replace(/[^A-Za-z0-9._ -]/g, '_').replace(/^[.\s]+/, '').slice(-100) || 'file';
  const dot = clean.lastIndexOf('.');
  const stem = dot > 0 ? clean.slice(0, dot) : clean;
  const ext = dot > 0 ? clean.slice(dot) : '';
  const lower = new Set([...taken].map((n) => n.toLowerCase()));
  let candidate = clean;
  for (let n = 2; lower.has(candidate.toLowerCase()); n += 1) candidate = `${stem} ${n}${ext}`.slice(-100);
  return candidate;
}

export async function decodePicture(blob) {
  const bitmap = await createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  const canvas = document.createElement('canvas');
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  return context.getImageData(0, 0, canvas.width, canvas.height);
}

// RGBA pixels as a bottom-up 24-bit Windows bitmap.
export function bitmapFile({ width, height, data }) {
  const stride = (width * 3 + 3) & ~3;
  const bytes = new Uint8Array(54 + stride * height);
  const view = new DataView(bytes.buffer);
  bytes.set([0x42, 0x4d]);
  view.setUint32(2, bytes.length, true);
  view.setUint32(10, 54, true);
  view.setUint32(14, 40, true);
  view.setInt32(18, width, true);
  view.setInt32(22, height, true);
  view.setUint16(26, 1, true);
  view.setUint16(28, 24, true);
  view.setUint32(34, stride * height, true);
  const corner = ((height - 1) * width) * 4;
  const key = data[corner + 3] >= 128 ? [data[corner], data[corner + 1], data[corner + 2]] : kKeyColour;
  for (let y = 0; y < height; y += 1) {
    const row = 54 + (height - 1 - y) * stride;
    for (let x = 0; x < width; x += 1) {
      const i = (y * width + x) * 4;
      const rgb = data[i + 3] >= 128 ? [data[i], data[i + 1], data[i + 2]] : key;
      bytes.set([rgb[2], rgb[1], rgb[0]], row + x * 3);
    }
  }
  return bytes;
}
