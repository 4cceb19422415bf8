// Painting without a mouse: the picture takes the keyboard focus, the arrow
// keys move a cursor over it (half a brush at a time, a pixel with Alt), and
// Space or Enter uses the tool there as a click would. With Shift held the
// arrows paint (or erase) along the way; a rectangle asked for is given by
// two presses, one at each corner.
export function keyboardPainting(painter) {
  const { canvas } = painter;
  canvas.tabIndex = 0;
  let cursor = null;
  let drawing = false;
  const clamp = (v, max) => Math.max(0, Math.min(max, v));
  const here = () => {
    cursor ??= { x: painter.width >> 1, y: painter.height >> 1 };
    return cursor;
  };
  const endStroke = () => {
    if (!drawing) return;
    drawing = false;
    painter.pointerUp();
  };

  // The cursor: a square the size of the brush, drawn only while the picture has the focus.
  painter.afterRender = (ctx) => {
    if (document.activeElement !== canvas || !painter.width) return;
    const { x, y } = here();
    const r = painter.tool === 'brush' || painter.tool === 'eraser' ? Math.max(2, painter.brushSize / 2) : 4;
    ctx.strokeStyle = '#000';
    ctx.strokeRect(x - r - 1, y - r - 1, 2 * r + 3, 2 * r + 3);
    ctx.strokeStyle = '#fff';
    ctx.strokeRect(x - r, y - r, 2 * r + 1, 2 * r + 1);
  };
  // A click paints and leaves the focus where it was: focusing the picture
  // could scroll it under the pointer between press and release.
  canvas.addEventListener('mousedown', (event) => event.preventDefault());
  canvas.addEventListener('focus', () => painter.render());
  canvas.addEventListener('blur', () => {
    endStroke();
    painter.render();
  });

  const moves = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  canvas.addEventListener('keydown', (event) => {
    if (!painter.width) return;
    const move = moves[event.key];
    if (move) {
      event.preventDefault();
      const at = here();
      const step = event.altKey ? 1 : Math.max(1, Math.round(painter.brushSize / 2));
      const next = { x: clamp(at.x + move[0] * step, painter.width - 1), y: clamp(at.y + move[1] * step, painter.height - 1) };
      const paints = event.shiftKey && !painter.rectPick && (painter.tool === 'brush' || painter.tool === 'eraser');
      if (paints && !drawing) drawing = painter.pressAt(at);
      cursor = next;
      if (drawing || painter.rectPick?.from) painter.dragTo(next);
      else painter.render();
      return;
    }
    if (event.key !== ' ' && event.key !== 'Enter') return;
    event.preventDefault();
    event.stopPropagation();
    const at = here();
    if (painter.rectPick?.from) {
      painter.dragTo(at);
      painter.pointerUp();
    } else if (painter.pressAt(at) && !painter.rectPick) {
      painter.pointerUp();  // a single dab is a whole stroke
    }
  });
  canvas.addEventListener('keyup', (event) => {
    if (event.key === 'Shift') endStroke();
  });
}
