// Exports built in the page and handed over through the server's export
// store, and the import of a project file.
import { fileBytes, postJSON, request, upload } from './api.js';
import { $, el, localDateTime, notice } from './dom.js';
import { arrowHead, arrowHeads, highlightOpacity } from './marks.js';
import { saveNow } from './saving.js';
import { state } from './state.js';

const maxProjectText = 140 * 1024 * 1024;
const maxAttachment = 40 * 1024 * 1024;
const maxShots = 200;
const collectionWidth = 1100;
const collectionImageWidth = 1040;
const maxCollectionHeight = 30000;

export function safeName(name) {
  const cleaned = Array.from(name.replace(/[^\p{L}\p{N}\s._-]/gu, '_')).slice(0, 90).join('');
  return cleaned || 'Scribolta';
}

// Stores the bytes as a download, starts it and leaves a link to it.
export async function sendExport(bytes, name, type) {
  const q = new URLSearchParams({ name });
  const { url } = await (await request(`/api/export?${q}`, { method: 'POST', body: new Blob([bytes], { type }), type })).json();
  const link = el('a', { href: url, download: name }, `Scarica ${name}`);
  notice('', link);
  $('notice').classList.add('shown');
  el('a', { href: url, download: name }).click();
  return url;
}

function canvasPng(canvas) {
  return new Promise((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('Immagine non valida'))), 'image/png'));
}

// The browser's clipboard first; then the desktop's, when the server offers
// it; else a download.
export async function copyPng(blob, name) {
  try {
    await navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]);
    notice('Immagine copiata negli appunti');
    return 'browser';
  } catch {
    // refused: the fallbacks below
  }
  if (state.info?.clipboard) {
    await request('/api/clipboard-image', { method: 'POST', body: blob, type: 'image/png' });
    notice('Immagine copiata negli appunti');
    return 'desktop';
  }
  await sendExport(new Uint8Array(await blob.arrayBuffer()), name, 'image/png');
  return 'download';
}

export async function copyPage() {
  if (!state.doc) return;
  const base = $('pageCanvas');
  const canvas = el('canvas', { width: base.width, height: base.height });
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  ctx.drawImage(base, 0, 0);
  ctx.drawImage($('marksCanvas'), 0, 0);
  await copyPng(await canvasPng(canvas), `${safeName(state.project.name)}_pagina${state.page}.png`);
}

function rgbOf(PDFLib, hex) {
  const n = parseInt(hex.slice(1), 16);
  return PDFLib.rgb(((n >> 16) & 255) / 255, ((n >> 8) & 255) / 255, (n & 255) / 255);
}

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = el('script', { src });
    script.onload = resolve;
    script.onerror = () => reject(new Error('Operazione non riuscita'));
    document.head.append(script);
  });
}

// pdf-lib and fontkit are needed only for exports: loaded on first use, so
// that opening the page waits for neither.
let pdfTools = null;
export function loadPdfTools() {
  pdfTools ??= loadScript('/vendor/pdf-lib.min.js')
    .then(() => loadScript('/vendor/fontkit.min.js'))
    .then(() => ({ PDFLib: window.PDFLib, fontkit: window.fontkit }));
  return pdfTools;
}

let dejaVu = null;
async function dejaVuBytes() {
  dejaVu ??= request('/fonts/DejaVuSans.ttf').then((r) => r.arrayBuffer());
  return dejaVu;
}

// Plain path operators: a mark of many points is one path, which pdf-lib
// writes far faster than one drawLine per segment.
function strokeSubpaths(PDFLib, page, subpaths, width, color) {
  const ops = [
    PDFLib.pushGraphicsState(),
    PDFLib.setStrokingRgbColor(color.red, color.green, color.blue),
    PDFLib.setLineWidth(width),
    PDFLib.setLineCap(PDFLib.LineCapStyle.Round),
    PDFLib.setLineJoin(PDFLib.LineJoinStyle.Round),
  ];
  for (const points of subpaths) {
    ops.push(PDFLib.moveTo(points[0].x, points[0].y));
    for (const p of points.slice(1)) ops.push(PDFLib.lineTo(p.x, p.y));
  }
  ops.push(PDFLib.stroke(), PDFLib.popGraphicsState());
  page.pushOperators(...ops);
}

function drawPdfMark(PDFLib, page, mark, font) {
  const color = rgbOf(PDFLib, mark.color);
  const pts = mark.points;
  if (!pts.length) return;
  if (mark.tool === 'text') {
    if (!mark.text) return;
    page.drawText(mark.text, {
      x: pts[0].x, y: pts[0].y, size: mark.width, font, color,
      rotate: PDFLib.degrees(page.getRotation().angle),
    });
    return;
  }
  const opacity = mark.tool === 'highlight' ? highlightOpacity : 1;
  if (pts.length === 1) {
    page.drawCircle({ x: pts[0].x, y: pts[0].y, size: mark.width / 2, color, opacity });
    return;
  }
  if (mark.tool === 'highlight') {
    // One translucent path, so the segments do not darken where they meet.
    const path = pts.map((p, i) => `${i ? 'L' : 'M'}${p.x} ${-p.y}`).join(' ');
    page.drawSvgPath(path, {
      x: 0, y: 0, borderColor: color, borderWidth: mark.width, borderOpacity: opacity,
      borderLineCap: PDFLib.LineCapStyle.Round,
    });
    return;
  }
  const subpaths = [pts];
  if (mark.tool === 'arrow') {
    const end = pts[pts.length - 1];
    for (const head of arrowHeads(pts[pts.length - 2], end, arrowHead)) subpaths.push([end, head]);
  }
  strokeSubpaths(PDFLib, page, subpaths, mark.width, color);
}

// The annotated PDF's bytes: the document with every page's marks drawn in.
export async function annotatedPdf(project, doc) {
  const { PDFLib, fontkit } = await loadPdfTools();
  let pdf;
  if (doc.type === 'application/pdf') {
    pdf = await PDFLib.PDFDocument.load(doc.bytes);
  } else {
    pdf = await PDFLib.PDFDocument.create();
    const image = doc.type === 'image/png' ? await pdf.embedPng(doc.bytes) : await pdf.embedJpg(doc.bytes);
    const page = pdf.addPage([doc.width, doc.height]);
    page.drawImage(image, { x: 0, y: 0, width: doc.width, height: doc.height });
  }
  const pages = pdf.getPages();
  const hasText = Object.values(project.pages ?? {}).some((marks) => marks.some((m) => m.tool === 'text' && m.text));
  let font = null;
  if (hasText) {
    pdf.registerFontkit(fontkit);
    font = await pdf.embedFont(await dejaVuBytes(), { subset: true });
  }
  for (const [key, marks] of Object.entries(project.pages ?? {})) {
    const page = pages[Number(key) - 1];
    if (!page) continue;
    for (const mark of marks) drawPdfMark(PDFLib, page, mark, font);
  }
  return pdf.save();
}

export async function exportPdf() {
  if (!state.doc) throw new Error('Apri prima un documento');
  await saveNow();
  const bytes = await annotatedPdf(state.project, state.doc);
  return sendExport(bytes, `${safeName(state.project.name)}_annotato.pdf`, 'application/pdf');
}

function dataURL(bytes, type) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(new Blob([bytes], { type }));
  });
}

function projectFiles(project) {
  const files = project.shots?.map((s) => s.file) ?? [];
  return project.document ? [project.document, ...files] : files;
}

export async function exportProject() {
  await saveNow();
  const project = state.project;
  const files = {};
  for (const file of projectFiles(project)) files[file.id] = await dataURL(await fileBytes(project.id, file.id), file.type);
  const text = JSON.stringify({ format: 'scribolta-project', version: 1, project, files });
  if (text.length > maxProjectText)
    throw new Error('Progetto troppo grande per un singolo export. Esporta la raccolta o conserva una copia della cartella locale.');
  return sendExport(new TextEncoder().encode(text), `${safeName(project.name)}.scribolta`, 'application/json');
}

function escapeHTML(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

export async function exportCollectionHtml() {
  await saveNow();
  const project = state.project;
  const parts = [
    `<!doctype html><html lang="it"><head><meta charset="utf-8"><title>${escapeHTML(project.name)}</title>`,
    '<style>body{font-family:sans-serif;max-width:1100px;margin:24px auto;color:#222}img{max-width:100%;border:1px solid #ccc}pre{white-space:pre-wrap}figure{margin:24px 0}</style></head><body>',
    `<h1>${escapeHTML(project.name)}</h1>`,
  ];
  if (project.notes) parts.push(`<h2>Appunti</h2><pre>${escapeHTML(project.notes)}</pre>`);
  if (project.summary) parts.push(`<h2>Sintesi</h2><pre>${escapeHTML(project.summary)}</pre>`);
  for (const shot of project.shots ?? []) {
    const url = await dataURL(await fileBytes(project.id, shot.file.id), shot.file.type);
    parts.push(`<figure><figcaption><strong>${escapeHTML(shot.caption)}</strong> · ${escapeHTML(localDateTime(shot.created))}</figcaption>`);
    parts.push(`<img src="${url}" alt="${escapeHTML(shot.caption)}">`);
    if (shot.text) parts.push(`<pre>${escapeHTML(shot.text)}</pre>`);
    parts.push('</figure>');
  }
  parts.push('</body></html>\n');
  return sendExport(new TextEncoder().encode(parts.join('\n')), `${safeName(project.name)}_raccolta.html`, 'text/html');
}

async function shotBitmap(project, shot) {
  const bytes = await fileBytes(project.id, shot.file.id);
  return createImageBitmap(new Blob([bytes], { type: shot.file.type }));
}

export async function copyCollection() {
  await saveNow();
  const project = state.project;
  const shots = project.shots ?? [];
  const header = 70;
  const caption = 34;
  const gap = 24;
  const images = [];
  let height = header;
  for (const shot of shots) {
    const image = await shotBitmap(project, shot);
    const scaled = Math.round((image.height * collectionImageWidth) / image.width);
    images.push({ shot, image, scaled });
    height += caption + scaled + gap;
    if (height > maxCollectionHeight) {
      for (const i of images) i.image.close();
      throw new Error('La raccolta è troppo lunga per una sola immagine. Usa Scarica raccolta HTML o copia le singole schermate.');
    }
  }
  const canvas = el('canvas', { width: collectionWidth, height });
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  ctx.fillStyle = '#222222';
  ctx.font = 'bold 28px "DejaVu Sans", sans-serif';
  ctx.fillText(project.name, 30, 46);
  let y = header;
  ctx.font = '16px "DejaVu Sans", sans-serif';
  for (const { shot, image, scaled } of images) {
    ctx.fillStyle = '#444444';
    ctx.fillText(`${localDateTime(shot.created)} · ${shot.caption}`, 30, y + 22);
    y += caption;
    ctx.drawImage(image, 30, y, collectionImageWidth, scaled);
    image.close();
    y += scaled + gap;
  }
  return copyPng(await canvasPng(canvas), `${safeName(project.name)}_raccolta.png`);
}

const attachmentPattern = /^data:(application\/pdf|image\/png|image\/jpeg);base64,([A-Za-z0-9+/]*={0,2})$/;

function attachment(files, file) {
  const url = typeof files?.[file?.id] === 'string' ? files[file.id] : '';
  const match = attachmentPattern.exec(url);
  if (!match) throw new Error('File allegato non valido');
  if ((match[2].length * 3) / 4 > maxAttachment + 2) throw new Error('Allegato troppo grande');
  const binary = atob(match[2]);
  if (binary.length > maxAttachment) throw new Error('Allegato troppo grande');
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  return { blob: new Blob([bytes], { type: match[1] }), name: file.name || file.id };
}

// Checks the whole file before anything is created; returns the new project.
export async function importProject(file) {
  const invalid = 'File progetto non valido';
  if (file.size > maxProjectText) throw new Error(invalid);
  let data;
  try {
    data = JSON.parse(await file.text());
  } catch {
    throw new Error(invalid);
  }
  if (data?.format !== 'scribolta-project' || data.version !== 1 || typeof data.project !== 'object' || !data.project)
    throw new Error(invalid);
  const old = data.project;
  const shots = Array.isArray(old.shots) ? old.shots : [];
  if (shots.length > maxShots) throw new Error('Troppe schermate');
  const document = old.document ? attachment(data.files, old.document) : null;
  const shotFiles = shots.map((shot) => ({ ...attachment(data.files, shot.file), text: String(shot.text ?? '') }));

  const name = Array.from(`${old.name ?? ''} (importato)`).slice(0, 100).join('').trim();
  let project = await postJSON('/api/projects', { name });
  if (document) project = await upload(project.id, document.blob, document.name);
  for (const shot of shotFiles) project = await upload(project.id, shot.blob, shot.name, { shot: true, text: shot.text });
  project.pages = old.pages && typeof old.pages === 'object' ? old.pages : {};
  project.notes = String(old.notes ?? '');
  project.summary = String(old.summary ?? '');
  return postJSON('/api/project', project);
}
