// The participant's view: the presenter's screen polled as images, the
// stroke in progress drawn over it, the tools, and the pointers of others.

import { post } from './api.js';
import { queueCommand, dropQueue, markCopy } from './commands.js';
import { avatar, byId, el, fail, setText, show, toast } from './dom.js';
import { clamp01, drawMark, hitTest, newMarkId, noteFontSize, strokeWidth } from './marks.js';
import { connected, contactOf, mayDraw, monitorSize, page } from './page.js';

const progressEvery = 120; // ms between progress copies of a stroke
const cursorEvery = 150; // ms between pointer positions
const frameFreshFor = 4000; // ms a frame stays good enough to draw on
const noteLimit = 500;
const maxPoints = 4096;

const waitingText = 'Attendo lo schermo del presentatore…';
const changedText = 'La vista è cambiata. Attendo la nuova schermata…';

let canvas;
let ctx;
let lastProgress = 0;
let lastCursor = 0;
let frameBusy = false;
let shownKeys = { avatars: '', pointers: '' };
let redrawQueued = false;

export function initViewer() {
  canvas = byId('ink');
  ctx = canvas.getContext('2d');
  for (const button of document.querySelectorAll('.tool')) {
    button.addEventListener('click', () => chooseTool(button.dataset.tool));
  }
  byId('size').addEventListener('input', (event) => {
    page.size = Number(event.target.value);
  });
  byId('undo').addEventListener('click', () => sendEdit('undo'));
  byId('redo').addEventListener('click', () => sendEdit('redo'));
  byId('clear-mine').addEventListener('click', () => sendEdit('clear'));
  byId('save-png').addEventListener('click', savePNG);
  byId('fullscreen').addEventListener('click', toggleFullScreen);
  byId('notebook').addEventListener('click', (event) => runPost(event.currentTarget, '/api/notebook'));
  canvas.addEventListener('pointerdown', pointerDown);
  canvas.addEventListener('pointermove', pointerMove);
  canvas.addEventListener('pointerup', pointerUp);
  canvas.addEventListener('pointercancel', pointerCancel);
  canvas.addEventListener('lostpointercapture', pointerCancel);
  canvas.addEventListener('pointerleave', pointerLeave);
  markTool();
}

async function runPost(button, path, body) {
  button.disabled = true;
  try {
    await post(path, body);
  } catch (error) {
    fail(error.message);
  } finally {
    button.disabled = false;
    updateControls();
  }
}

// --- tools -----------------------------------------------------------------

function markTool() {
  for (const button of document.querySelectorAll('.tool')) {
    button.classList.toggle('active', button.dataset.tool === page.tool);
    button.setAttribute('aria-pressed', button.dataset.tool === page.tool ? 'true' : 'false');
  }
  show(byId('note-bar'), page.tool === 'text');
  canvas.dataset.tool = page.tool;
  if (page.tool !== 'pointer') hideTip();
}

// A tool picked here; the desktop follows it.
export function chooseTool(tool) {
  page.tool = tool;
  page.toolChanges++;
  page.toolPosts++;
  markTool();
  post('/api/tool', { tool })
    .catch((error) => fail(error.message))
    .finally(() => page.toolPosts--);
}

// A tool picked on the desktop; followed while nothing is being drawn.
export function followTool(tool) {
  if (!tool || tool === page.tool || page.pending || page.dragText) return;
  page.tool = tool;
  markTool();
}

export function keyTool(key) {
  const tools = { p: 'pen', h: 'highlight', a: 'arrow', t: 'text', e: 'eraser', v: 'pointer', escape: 'pointer' };
  const tool = tools[key.toLowerCase()];
  if (tool) chooseTool(tool);
  return !!tool;
}

export function sendEdit(kind) {
  if (!mayDraw()) return;
  queueCommand({ kind });
}

// --- frames ----------------------------------------------------------------

function frameIsCurrent() {
  return page.frame.seq !== null && page.frame.epoch === page.state.epoch && page.state.epoch !== 0;
}

function canStartDrawing() {
  return mayDraw() && frameIsCurrent() && Date.now() - page.frame.at <= frameFreshFor;
}

export async function pollFrame() {
  if (page.view !== 'viewer' || !connected() || frameBusy) return;
  frameBusy = true;
  try {
    const res = await fetch('/api/frame', { cache: 'no-store', credentials: 'same-origin' });
    if (res.status !== 200) return;
    const epoch = Number(res.headers.get('X-Scribolta-Epoch'));
    const seq = res.headers.get('X-Scribolta-Frame');
    if (epoch !== page.state.epoch || seq === page.frame.seq) return;
    const url = URL.createObjectURL(await res.blob());
    const image = new Image();
    image.src = url;
    try {
      await image.decode();
    } catch {
      URL.revokeObjectURL(url);
      return;
    }
    if (epoch !== page.state.epoch) {
      URL.revokeObjectURL(url);
      return;
    }
    showFrame(image, url, seq, epoch);
  } catch {
    // A missed frame is replaced by the next poll.
  } finally {
    frameBusy = false;
  }
}

function showFrame(image, url, seq, epoch) {
  const old = byId('shot');
  image.id = 'shot';
  image.className = 'shot';
  image.alt = 'Schermo del presentatore';
  image.draggable = false;
  old.replaceWith(image);
  if (old.src.startsWith('blob:')) URL.revokeObjectURL(old.src);
  if (canvas.width !== image.naturalWidth || canvas.height !== image.naturalHeight) {
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
  }
  byId('board').style.setProperty('--ratio', `${image.naturalWidth / image.naturalHeight}`);
  page.frame = { seq, epoch, at: Date.now() };
  show(byId('placeholder'), false);
  redraw();
}

// Hides the shown image until a new one arrives.
export function forgetFrame(text = waitingText) {
  page.frame = { seq: null, epoch: 0, at: 0 };
  const shot = byId('shot');
  if (shot.src.startsWith('blob:')) URL.revokeObjectURL(shot.src);
  shot.removeAttribute('src');
  shot.hidden = true;
  const placeholder = byId('placeholder');
  placeholder.textContent = text;
  show(placeholder, true);
}

export function forgetDrawing() {
  page.pending = null;
  page.dragText = null;
  dropQueue();
  hideTip();
  redraw();
}

export function epochChanged(reason) {
  forgetDrawing();
  forgetFrame(changedText);
  if (reason) toast(reason);
}

// --- drawing ---------------------------------------------------------------

function redraw() {
  if (redrawQueued) return;
  redrawQueued = true;
  requestAnimationFrame(() => {
    redrawQueued = false;
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    const mark = page.pending;
    if (mark) drawMark(ctx, mark, canvas.width, canvas.height, mark.color || page.me?.color || '#438fff');
  });
}

function position(event) {
  const rect = canvas.getBoundingClientRect();
  return {
    x: clamp01((event.clientX - rect.left) / rect.width),
    y: clamp01((event.clientY - rect.top) / rect.height),
  };
}

function queueProgress() {
  const now = Date.now();
  if (now - lastProgress < progressEvery) return;
  lastProgress = now;
  queueCommand({ kind: 'stroke', mark: markCopy(page.pending, false) });
}

function pointerDown(event) {
  if (event.button !== 0 || page.tool === 'pointer' || page.pending) return;
  if (!canStartDrawing()) return;
  const point = position(event);
  const { W, H } = monitorSize();
  if (page.tool === 'text') {
    const hit = hitTest(page.state.marks, page.state.epoch, W, H, point.x, point.y);
    if (hit && hit.tool === 'text' && page.me && hit.authorId === page.me.id) {
      page.dragText = { note: markCopy(hit, true), start: point };
      page.pending = markCopy(hit, false);
    } else {
      placeNote(point, W);
      return;
    }
  } else {
    page.pending = {
      id: newMarkId(),
      tool: page.tool,
      width: strokeWidth(page.tool, page.size, W),
      points: [point],
      done: false,
      epoch: page.state.epoch,
    };
  }
  lastProgress = 0;
  canvas.setPointerCapture(event.pointerId);
  redraw();
}

function placeNote(point, monitorWidth) {
  const field = byId('note-text');
  const text = [...field.value.replace(/\r\n?/g, '\n')].slice(0, noteLimit).join('');
  if (text.trim() === '') {
    fail('Scrivi la nota prima di posizionarla.');
    return;
  }
  queueCommand({
    kind: 'stroke',
    mark: {
      id: newMarkId(),
      tool: 'text',
      width: 0.002,
      text,
      fontSize: noteFontSize(monitorWidth),
      points: [point],
      done: true,
      epoch: page.state.epoch,
    },
  });
  field.value = '';
}

function growStroke(point, progress = true) {
  const mark = page.pending;
  if (page.dragText) {
    const { note, start } = page.dragText;
    const origin = note.points[0];
    mark.points = [{ x: clamp01(origin.x + point.x - start.x), y: clamp01(origin.y + point.y - start.y) }];
  } else if (mark.tool === 'arrow') {
    mark.points = [mark.points[0], point];
  } else if (mark.points.length < maxPoints) {
    const { W, H } = monitorSize();
    const last = mark.points[mark.points.length - 1];
    if (Math.hypot((point.x - last.x) * W, (point.y - last.y) * H) > 0.6) mark.points.push(point);
  }
  if (progress) queueProgress();
  redraw();
}

function pointerMove(event) {
  const point = position(event);
  if (connected()) {
    const now = Date.now();
    if (now - lastCursor >= cursorEvery) {
      lastCursor = now;
      queueCommand({ kind: 'cursor', cursor: point });
    }
  }
  if (page.pending) growStroke(point);
  else if (page.tool === 'pointer') showTip(event, point);
}

function pointerUp(event) {
  if (!page.pending) return;
  growStroke(position(event), false);
  queueCommand({ kind: 'stroke', mark: markCopy(page.pending, true) });
  page.pending = null;
  page.dragText = null;
  redraw();
}

function pointerCancel() {
  if (!page.pending) return;
  if (page.dragText) queueCommand({ kind: 'stroke', mark: markCopy(page.dragText.note, true) });
  else queueCommand({ kind: 'delete', id: page.pending.id });
  page.pending = null;
  page.dragText = null;
  redraw();
}

function pointerLeave() {
  hideTip();
  if (connected() && !page.pending) queueCommand({ kind: 'cursor', cursor: null });
}

// --- author tip ------------------------------------------------------------

function hideTip() {
  show(byId('tip'), false);
}

function showTip(event, point) {
  const { W, H } = monitorSize();
  const mark = hitTest(page.state.marks, page.state.epoch, W, H, point.x, point.y);
  const tip = byId('tip');
  if (!mark) {
    hideTip();
    return;
  }
  const time = new Date(mark.created).toLocaleTimeString('it-IT', { hour: '2-digit', minute: '2-digit' });
  tip.replaceChildren(
    el('strong', { text: mark.author || '' }),
    el('span', { text: contactOf(mark.authorId, mark.email) }),
    el('span', { text: time }),
  );
  tip.style.borderColor = mark.color || '';
  show(tip, true);
  const board = byId('board').getBoundingClientRect();
  const left = Math.min(event.clientX - board.left + 14, board.width - tip.offsetWidth);
  const top = Math.min(event.clientY - board.top + 14, board.height - tip.offsetHeight);
  tip.style.left = `${Math.max(0, left)}px`;
  tip.style.top = `${Math.max(0, top)}px`;
}

// --- save and full screen --------------------------------------------------

export function savePNG() {
  const shot = byId('shot');
  if (!frameIsCurrent() || shot.hidden) {
    fail('Attendi lo schermo del presentatore.');
    return;
  }
  const out = document.createElement('canvas');
  out.width = shot.naturalWidth;
  out.height = shot.naturalHeight;
  const g = out.getContext('2d');
  g.drawImage(shot, 0, 0);
  g.drawImage(canvas, 0, 0, out.width, out.height);
  out.toBlob((blob) => {
    if (!blob) {
      fail('Operazione non riuscita');
      return;
    }
    download(blob, 'Scribolta-schermo-condiviso.png');
  }, 'image/png');
}

export function download(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = el('a', { href: url, download: name });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

async function toggleFullScreen() {
  try {
    if (document.fullscreenElement) await document.exitFullscreen();
    else await byId('stage').requestFullscreen();
  } catch {
    fail('Schermo intero non disponibile.');
  }
}

// --- status ----------------------------------------------------------------

function updateControls() {
  const allowed = mayDraw();
  for (const button of document.querySelectorAll('.tool, .cmd')) button.disabled = !allowed;
  byId('size').disabled = !allowed;
}

function presenterName() {
  const members = page.state.members || [];
  const host = members.find((m) => m.host) || members.find((m) => m.id === page.state.hostId);
  return host ? host.name : '';
}

function rebuildAvatars() {
  const members = page.state.members || [];
  const key = JSON.stringify(members.map((m) => [m.id, m.name, m.color, m.online, m.canDraw]));
  if (key === shownKeys.avatars) return;
  shownKeys.avatars = key;
  byId('avatars').replaceChildren(
    ...members.map((member) => {
      const item = avatar(member);
      item.classList.toggle('offline', !member.online);
      item.title = `${member.name}${member.host ? ' · Presentatore' : ''}`;
      return item;
    }),
  );
}

function rebuildPointers() {
  const mine = page.join.id;
  const others = (page.state.members || []).filter((m) => m.id !== mine && m.online && m.cursor);
  const key = JSON.stringify(others.map((m) => [m.id, m.name, m.color, m.cursor.x, m.cursor.y]));
  if (key === shownKeys.pointers) return;
  shownKeys.pointers = key;
  byId('pointers').replaceChildren(
    ...others.map((member) =>
      el('span', {
        class: 'remote-pointer',
        text: member.name,
        style: { left: `${member.cursor.x * 100}%`, top: `${member.cursor.y * 100}%`, background: member.color },
      }),
    ),
  );
}

export function updateViewer() {
  const name = presenterName();
  setText('viewer-title', `Schermo di ${name}`);
  let line = page.message;
  if (connected()) {
    line = mayDraw() ? 'Puoi scrivere. Il tuo colore è personale e resta assegnato.' : 'La scrittura è sospesa dal presentatore.';
  }
  setText('viewer-status', line);
  const color = page.me?.color;
  if (color) {
    document.documentElement.style.setProperty('--accent', color);
    byId('my-color').style.background = color;
  }
  const screen = page.state.screen;
  if (page.frame.seq === null && screen && screen.width > 0 && screen.height > 0) {
    byId('board').style.setProperty('--ratio', `${screen.width / screen.height}`);
  }
  updateControls();
  rebuildAvatars();
  rebuildPointers();
}
