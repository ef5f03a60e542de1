// Marks on the shared view: new identifiers, widths, the hit test that picks
// a mark under the pointer, and drawing the stroke in progress.

export const clamp01 = (v) => Math.min(1, Math.max(0, v));

const widthFactors = { highlight: 6, eraser: 9, brush: 5, marker: 3 };

// A stroke's width as a fraction of the monitor's width.
export function strokeWidth(tool, size, monitorWidth) {
  return Math.max(0.0001, (size * (widthFactors[tool] ?? 1)) / monitorWidth);
}

export function noteFontSize(monitorWidth) {
  return Math.max(0.008, 28 / monitorWidth);
}

// 16 random bytes as 32 lower-case hexadecimal digits.
export function newMarkId() {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

function validPoint(x, y) {
  return Number.isFinite(x) && Number.isFinite(y) && x >= 0 && x <= 1 && y >= 0 && y <= 1;
}

function segmentDistance(a, b, x, y, W, H) {
  const dx = (b.x - a.x) * W;
  const dy = (b.y - a.y) * H;
  const px = (x - a.x) * W;
  const py = (y - a.y) * H;
  const len = dx * dx + dy * dy;
  const t = len === 0 ? 0 : clamp01((px * dx + py * dy) / len);
  return Math.hypot(px - t * dx, py - t * dy);
}

function noteHit(mark, x, y, W, H) {
  const p0 = mark.points[0];
  const lines = (mark.text || '').split('\n');
  const longest = Math.max(...lines.map((line) => [...line].length));
  const fontSize = mark.fontSize || 0;
  const boxWidth = Math.min(1, (longest * 0.7 + 1) * fontSize);
  const boxHeight = ((fontSize * W) / H) * 1.3 * lines.length;
  return p0.x <= x && x <= p0.x + boxWidth && p0.y <= y && y <= p0.y + boxHeight;
}

function lineHit(mark, x, y, W, H) {
  const points = mark.points;
  const tolerance = Math.max(6, (mark.width || 0) * W * 0.5 + 4);
  if (mark.tool === 'arrow') return segmentDistance(points[0], points[points.length - 1], x, y, W, H) <= tolerance;
  for (let j = 0; j < points.length; j++) {
    if (segmentDistance(points[Math.max(j - 1, 0)], points[j], x, y, W, H) <= tolerance) return true;
  }
  return false;
}

// The topmost mark of this epoch under (x, y), or null. What lies under an
// eraser stroke cannot be picked.
export function hitTest(marks, epoch, W, H, x, y) {
  if (!validPoint(x, y)) return null;
  for (let i = marks.length - 1; i >= 0; i--) {
    const mark = marks[i];
    if (!mark.points || mark.points.length === 0 || mark.epoch !== epoch) continue;
    const hit = mark.tool === 'text' ? noteHit(mark, x, y, W, H) : lineHit(mark, x, y, W, H);
    if (hit) return mark.tool === 'eraser' ? null : mark;
  }
  return null;
}

function drawNote(ctx, mark, w, h, color) {
  const px = mark.fontSize * w;
  const p0 = mark.points[0];
  ctx.fillStyle = color;
  ctx.font = `${px}px Marker`;
  ctx.textBaseline = 'top';
  (mark.text || '').split('\n').forEach((line, i) => ctx.fillText(line, p0.x * w, p0.y * h + i * px * 1.25));
}

function drawArrowHead(ctx, from, to) {
  const angle = Math.atan2(to.y - from.y, to.x - from.x);
  ctx.setLineDash([]);
  ctx.beginPath();
  for (const side of [-0.5, 0.5]) {
    ctx.moveTo(to.x, to.y);
    ctx.lineTo(to.x - 14 * Math.cos(angle + side), to.y - 14 * Math.sin(angle + side));
  }
  ctx.stroke();
}

// Draws one mark scaled to a canvas of w × h pixels.
export function drawMark(ctx, mark, w, h, color) {
  const points = mark.points || [];
  if (points.length === 0) return;
  ctx.save();
  if (mark.tool === 'text') {
    drawNote(ctx, mark, w, h, color);
    ctx.restore();
    return;
  }
  const px = points.map((p) => ({ x: p.x * w, y: p.y * h }));
  ctx.lineWidth = mark.width * w;
  ctx.lineJoin = 'round';
  ctx.lineCap = mark.tool === 'highlight' ? 'butt' : 'round';
  ctx.strokeStyle = color;
  if (mark.tool === 'highlight') ctx.globalAlpha = 0.32;
  if (mark.tool === 'eraser') {
    ctx.strokeStyle = '#ffffff88';
    ctx.setLineDash([6, 5]);
  }
  ctx.beginPath();
  ctx.moveTo(px[0].x, px[0].y);
  if (px.length === 1) {
    // A tiny segment, so that a dot shows.
    ctx.lineTo(px[0].x + 0.1, px[0].y);
  } else if (mark.tool === 'arrow') {
    ctx.lineTo(px[px.length - 1].x, px[px.length - 1].y);
  } else {
    for (let i = 1; i < px.length; i++) ctx.lineTo(px[i].x, px[i].y);
  }
  ctx.stroke();
  if (mark.tool === 'arrow' && px.length === 2) drawArrowHead(ctx, px[0], px[1]);
  ctx.restore();
}

// Invitation lists: split at white space, commas and semicolons, lower-case,
// without empty entries and repeats.
export function splitEmails(text) {
  const seen = new Set();
  for (const part of text.split(/[\s,;]+/)) {
    const email = part.trim().toLowerCase();
    if (email) seen.add(email);
  }
  return [...seen];
}
