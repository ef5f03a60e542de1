// Marks on a page: the transform between document units (bottom-left
// origin) and canvas pixels, drawing and hit testing.

export const textFont = '"Segoe UI", "DejaVu Sans", sans-serif';
export const highlightOpacity = 0.28;
export const arrowHead = 13;
const headAngle = 0.5;

// PDF pages: pdf.js's own conversions, so rotated pages map too.
export function pdfView(viewport, scale) {
  return {
    scale,
    width: viewport.width,
    height: viewport.height,
    toScreen: (p) => viewport.convertToViewportPoint(p.x, p.y),
    toDoc: (x, y) => {
      const [px, py] = viewport.convertToPdfPoint(x, y);
      return { x: px, y: py };
    },
  };
}

// Images: pixels with y counted from the bottom.
export function imageView(imageWidth, imageHeight, scale) {
  return {
    scale,
    width: Math.round(imageWidth * scale),
    height: Math.round(imageHeight * scale),
    toScreen: (p) => [p.x * scale, (imageHeight - p.y) * scale],
    toDoc: (x, y) => ({ x: x / scale, y: imageHeight - y / scale }),
  };
}

export function newMarkId() {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

// The two head strokes of an arrow from `from` to `to`, in the same units.
export function arrowHeads(from, to, length = arrowHead) {
  const angle = Math.atan2(to.y - from.y, to.x - from.x);
  return [-headAngle, headAngle].map((d) => ({
    x: to.x - length * Math.cos(angle + d),
    y: to.y - length * Math.sin(angle + d),
  }));
}

function textFontAt(mark, view) {
  return `${mark.width * view.scale}px ${textFont}`;
}

export function drawMark(ctx, mark, view) {
  const pts = mark.points.map((p) => view.toScreen(p));
  if (!pts.length) return;
  ctx.save();
  ctx.strokeStyle = ctx.fillStyle = mark.color;
  ctx.lineCap = ctx.lineJoin = 'round';
  ctx.lineWidth = Math.max(0.5, mark.width * view.scale);
  if (mark.tool === 'highlight') ctx.globalAlpha = highlightOpacity;
  if (mark.tool === 'text') {
    ctx.font = textFontAt(mark, view);
    ctx.textBaseline = 'alphabetic';
    ctx.fillText(mark.text ?? '', pts[0][0], pts[0][1]);
  } else if (pts.length === 1) {
    ctx.beginPath();
    ctx.arc(pts[0][0], pts[0][1], ctx.lineWidth / 2, 0, 2 * Math.PI);
    ctx.fill();
  } else {
    ctx.beginPath();
    ctx.moveTo(pts[0][0], pts[0][1]);
    for (const [x, y] of pts.slice(1)) ctx.lineTo(x, y);
    if (mark.tool === 'arrow') {
      const last = mark.points[mark.points.length - 1];
      const before = mark.points[mark.points.length - 2];
      for (const head of arrowHeads(before, last)) {
        const [hx, hy] = view.toScreen(head);
        const [ex, ey] = view.toScreen(last);
        ctx.moveTo(ex, ey);
        ctx.lineTo(hx, hy);
      }
    }
    ctx.stroke();
  }
  ctx.restore();
}

export function drawMarks(ctx, marks, view, extra = null) {
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  for (const mark of marks) drawMark(ctx, mark, view);
  if (extra) drawMark(ctx, extra, view);
}

function segmentDistance(px, py, [ax, ay], [bx, by]) {
  const dx = bx - ax;
  const dy = by - ay;
  const len = dx * dx + dy * dy;
  const t = len ? Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / len)) : 0;
  return Math.hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// The topmost mark under the canvas point (x, y), or -1.
export function hitTest(ctx, marks, view, x, y) {
  for (let i = marks.length - 1; i >= 0; i--) {
    const mark = marks[i];
    const pts = mark.points.map((p) => view.toScreen(p));
    if (!pts.length) continue;
    if (mark.tool === 'text') {
      const size = mark.width * view.scale;
      ctx.save();
      ctx.font = textFontAt(mark, view);
      const width = ctx.measureText(mark.text ?? '').width;
      ctx.restore();
      const [ax, ay] = pts[0];
      if (x >= ax - 5 && x <= ax + width + 5 && y >= ay - size && y <= ay + 0.3 * size) return i;
      continue;
    }
    const reach = Math.max(9, mark.width * view.scale);
    const segments = pts.length === 1 ? [[pts[0], pts[0]]] : pts.slice(1).map((p, k) => [pts[k], p]);
    if (mark.tool === 'arrow' && pts.length > 1) {
      const last = mark.points[mark.points.length - 1];
      for (const head of arrowHeads(mark.points[mark.points.length - 2], last))
        segments.push([view.toScreen(last), view.toScreen(head)]);
    }
    if (segments.some(([a, b]) => segmentDistance(x, y, a, b) <= reach)) return i;
  }
  return -1;
}
