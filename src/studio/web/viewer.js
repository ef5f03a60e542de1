// The document tab: the page on a base canvas, the marks on a canvas of the
// same size above it, the tools, and undo and redo.
import * as pdfjs from '/vendor/pdf.mjs';
import { fileBytes, upload } from './api.js';
import { $, showError } from './dom.js';
import { drawMarks, hitTest, imageView, newMarkId, pdfView } from './marks.js';
import { markDirty, saveNow } from './saving.js';
import { maxUndo, pageMarks, setPageMarks, state } from './state.js';

pdfjs.GlobalWorkerOptions.workerSrc = '/vendor/pdf.worker.mjs';

export const maxFileBytes = 40 * 1024 * 1024;
const maxImagePixels = 40_000_000;
const maxPoints = 8192;
const textSize = 18;
const maxWidth = 100; // the store refuses wider marks

const base = $('pageCanvas');
const overlay = $('marksCanvas');
const overlayCtx = overlay.getContext('2d');

// Width and height from a PNG or JPEG header, or null.
function imageSize(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length >= 24 && bytes[0] === 0x89 && bytes[1] === 0x50)
    return { width: view.getUint32(16), height: view.getUint32(20) };
  if (bytes[0] !== 0xff || bytes[1] !== 0xd8) return null;
  for (let i = 2; i + 9 < bytes.length; ) {
    if (bytes[i] !== 0xff) return null;
    const marker = bytes[i + 1];
    const length = view.getUint16(i + 2);
    const isFrame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
    if (isFrame) return { width: view.getUint16(i + 7), height: view.getUint16(i + 5) };
    i += 2 + length;
  }
  return null;
}

async function decodeImage(bytes, type) {
  const size = imageSize(bytes);
  const tooBig = (w, h) => w * h > maxImagePixels;
  const refusal = 'Immagine troppo grande: massimo 40 milioni di pixel';
  if (size && tooBig(size.width, size.height)) throw new Error(refusal);
  const image = await createImageBitmap(new Blob([bytes], { type }));
  if (tooBig(image.width, image.height)) {
    image.close();
    throw new Error(refusal);
  }
  return image;
}

function showDocument(shown) {
  $('noDocument').hidden = shown;
  $('pageWrap').hidden = !shown;
}

export function closeDocument() {
  state.doc?.task?.destroy();
  state.doc?.image?.close();
  state.doc = null;
  state.view = null;
  showDocument(false);
  updateCounter();
}

// `prefetched`: the document's bytes already on their way, by file ID.
export async function loadDocument(prefetched = null) {
  closeDocument();
  const project = state.project;
  const file = project?.document;
  if (!file) return;
  const bytes = await (prefetched?.id === file.id ? prefetched.bytes : fileBytes(project.id, file.id));
  let doc;
  if (file.type === 'application/pdf') {
    // pdf.js takes over the buffer it gets: it works on a copy.
    const task = pdfjs.getDocument({ data: bytes.slice(), isEvalSupported: false, enableXfa: false });
    const pdf = await task.promise;
    doc = { type: file.type, bytes, task, pdf, pages: pdf.numPages };
  } else {
    const image = await decodeImage(bytes, file.type);
    doc = { type: file.type, bytes, image, width: image.width, height: image.height, pages: 1 };
  }
  if (state.project !== project) {
    doc.task?.destroy();
    doc.image?.close();
    return;
  }
  state.doc = doc;
  state.page = Math.min(Math.max(1, state.page), doc.pages);
  showDocument(true);
  await renderPage();
}

function updateCounter() {
  $('pageCounter').textContent = state.doc ? `${state.page} / ${state.doc.pages}` : '0 / 0';
  $('prevPage').disabled = !state.doc || state.page <= 1;
  $('nextPage').disabled = !state.doc || state.page >= state.doc.pages;
}

function sizeCanvases(width, height) {
  for (const canvas of [base, overlay]) {
    canvas.width = Math.round(width);
    canvas.height = Math.round(height);
  }
}

let generation = 0;
let renderTask = null;

export async function renderPage() {
  const doc = state.doc;
  if (!doc) return;
  const mine = ++generation;
  const available = Math.max(400, $('viewer').clientWidth - 46);
  updateCounter();
  if (doc.pdf) {
    const page = await doc.pdf.getPage(state.page);
    if (mine !== generation) return;
    const scale = Math.min(1.6, available / page.getViewport({ scale: 1 }).width);
    const viewport = page.getViewport({ scale });
    renderTask?.cancel();
    sizeCanvases(viewport.width, viewport.height);
    state.view = pdfView(viewport, scale);
    redrawMarks();
    renderTask = page.render({ canvasContext: base.getContext('2d'), viewport });
    try {
      await renderTask.promise;
    } catch (error) {
      if (error?.name !== 'RenderingCancelledException') throw error;
    }
  } else {
    const scale = Math.min(1, available / doc.width);
    state.view = imageView(doc.width, doc.height, scale);
    sizeCanvases(state.view.width, state.view.height);
    base.getContext('2d').drawImage(doc.image, 0, 0, base.width, base.height);
    redrawMarks();
  }
  base.dataset.page = String(state.page);
}

export function redrawMarks() {
  if (!state.view) return;
  drawMarks(overlayCtx, pageMarks(), state.view, state.drawing);
}

export async function goToPage(page) {
  if (!state.doc || page < 1 || page > state.doc.pages) return;
  await saveNow();
  state.page = page;
  await renderPage();
}

export function clearHistory() {
  state.undo = [];
  state.redo = [];
}

function pushUndo(page = state.page) {
  state.undo.push({ page, marks: structuredClone(pageMarks(page)) });
  if (state.undo.length > maxUndo) state.undo.shift();
  state.redo = [];
}

function changed() {
  redrawMarks();
  markDirty();
}

function restore(from, to) {
  const step = from.pop();
  if (!step) return;
  to.push({ page: step.page, marks: structuredClone(pageMarks(step.page)) });
  setPageMarks(step.page, step.marks);
  if (step.page !== state.page) {
    state.page = step.page;
    renderPage().catch(showError);
  }
  changed();
}

export const undo = () => restore(state.undo, state.redo);
export const redo = () => restore(state.redo, state.undo);

export function clearPage() {
  if (!pageMarks().length) return;
  pushUndo();
  setPageMarks(state.page, []);
  changed();
}

export async function replaceDocument(file) {
  if (file.size > maxFileBytes) throw new Error('Il file supera 40 MB');
  if (state.project.document && !confirm('Il nuovo documento sostituisce quello attuale e le sue annotazioni. Continuare?'))
    return;
  await saveNow();
  state.project = await upload(state.project.id, file, file.name);
  state.page = 1;
  clearHistory();
  await loadDocument();
}

function docPoint(event) {
  const rect = overlay.getBoundingClientRect();
  const x = ((event.clientX - rect.left) * overlay.width) / rect.width;
  const y = ((event.clientY - rect.top) * overlay.height) / rect.height;
  const p = state.view.toDoc(x, y);
  return { x, y, doc: { x: Math.round(p.x * 100) / 100, y: Math.round(p.y * 100) / 100 } };
}

function strokeWidth() {
  const width = Number($('width').value) / state.view.scale;
  return Math.min(maxWidth, state.tool === 'highlight' ? width * 5 : width);
}

function newMark(tool, points, extra = {}) {
  const mark = { id: newMarkId(), tool, color: $('color').value, width: strokeWidth(), points };
  Object.assign(mark, extra);
  mark.author = 'Io';
  return mark;
}

function startText(x, y, p) {
  const marks = pageMarks();
  const texts = marks.filter((m) => m.tool === 'text');
  const hit = hitTest(overlayCtx, texts, state.view, x, y);
  if (hit >= 0) {
    const mark = texts[hit];
    pushUndo();
    state.dragging = { mark, dx: p.x - mark.points[0].x, dy: p.y - mark.points[0].y };
    return true;
  }
  const text = $('markText').value.trim().slice(0, 1000);
  if (!text) return false;
  pushUndo();
  const mark = newMark('text', [p], { text });
  mark.width = textSize;
  setPageMarks(state.page, [...marks, mark]);
  changed();
  return false;
}

function onDown(event) {
  if (event.button !== 0 || !event.isPrimary || !state.view) return;
  const { x, y, doc: p } = docPoint(event);
  let capture = true;
  if (state.tool === 'eraser') {
    const marks = pageMarks();
    const hit = hitTest(overlayCtx, marks, state.view, x, y);
    if (hit >= 0) {
      pushUndo();
      setPageMarks(state.page, marks.filter((_, i) => i !== hit));
      changed();
    }
    capture = false;
  } else if (state.tool === 'text') {
    capture = startText(x, y, p);
  } else {
    state.drawing = newMark(state.tool, state.tool === 'arrow' ? [p, p] : [p]);
    redrawMarks();
  }
  if (capture) overlay.setPointerCapture(event.pointerId);
  event.preventDefault();
}

function onMove(event) {
  if (!state.view || (!state.drawing && !state.dragging)) return;
  const { doc: p } = docPoint(event);
  if (state.dragging) {
    const { mark, dx, dy } = state.dragging;
    mark.points[0] = { x: p.x - dx, y: p.y - dy };
  } else if (state.drawing.tool === 'arrow') {
    state.drawing.points[1] = p;
  } else if (state.drawing.points.length < maxPoints) {
    state.drawing.points.push(p);
  }
  redrawMarks();
}

function onEnd() {
  if (state.dragging) {
    state.dragging = null;
    changed();
  }
  if (!state.drawing) return;
  const mark = state.drawing;
  state.drawing = null;
  pushUndo();
  setPageMarks(state.page, [...pageMarks(), mark]);
  changed();
}

overlay.addEventListener('pointerdown', onDown);
overlay.addEventListener('pointermove', onMove);
overlay.addEventListener('pointerup', onEnd);
overlay.addEventListener('pointercancel', onEnd);
overlay.addEventListener('lostpointercapture', onEnd);

let resizeTimer = null;
window.addEventListener('resize', () => {
  clearTimeout(resizeTimer);
  resizeTimer = setTimeout(() => renderPage().catch(showError), 120);
});
