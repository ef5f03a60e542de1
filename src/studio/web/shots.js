// The screenshots tab: one card per screenshot, images added by hand, and
// the desktop capture after a three-second countdown.
import { fileBytes, fileURL, postJSON, upload } from './api.js';
import { $, el, localDateTime, notice } from './dom.js';
import { copyPng, safeName } from './exports.js';
import { saveNow } from './saving.js';
import { state } from './state.js';
import { maxFileBytes } from './viewer.js';

const countdownSeconds = 3;

async function pngOf(project, shot) {
  const bytes = await fileBytes(project.id, shot.file.id);
  if (shot.file.type === 'image/png') return new Blob([bytes], { type: 'image/png' });
  const image = await createImageBitmap(new Blob([bytes], { type: shot.file.type }));
  const canvas = el('canvas', { width: image.width, height: image.height });
  canvas.getContext('2d').drawImage(image, 0, 0);
  image.close();
  return new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
}

export function renderShots() {
  const list = $('shotList');
  const project = state.project;
  list.replaceChildren();
  if (!project) return;
  const shots = project.shots ?? [];
  if (!shots.length) list.append(el('p', { class: 'muted' }, 'Nessuna schermata in questo progetto.'));
  for (const shot of [...shots].reverse()) {
    const copy = el('button', { type: 'button' }, 'Copia');
    copy.addEventListener('click', () => {
      pngOf(project, shot)
        .then((blob) => copyPng(blob, `${safeName(shot.caption.replace(/\.[a-z]+$/i, ''))}.png`))
        .catch((e) => notice(e.message));
    });
    const card = el('article', { class: 'shot' },
      el('img', { src: fileURL(project.id, shot.file.id), alt: shot.caption, loading: 'lazy' }),
      el('div', { class: 'caption' }, el('strong', {}, shot.caption), el('span', { class: 'muted' }, localDateTime(shot.created))),
    );
    if (shot.text) card.append(el('pre', {}, shot.text));
    card.append(copy);
    list.append(card);
  }
}

export function updateCaptureButton() {
  $('captureShot').disabled = !state.info?.capture || !state.project;
}

export async function addShot(file) {
  if (file.size > maxFileBytes) throw new Error('Il file supera 40 MB');
  await saveNow();
  state.project = await upload(state.project.id, file, file.name, { shot: true });
  renderShots();
}

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function captureShot() {
  const button = $('captureShot');
  button.disabled = true;
  try {
    for (let left = countdownSeconds; left > 0; left--) {
      notice(`Cattura fra ${left} secondi. Torna al programma da spiegare.`);
      await wait(1000);
    }
    notice('');
    await saveNow();
    state.project = await postJSON('/api/capture', { project: state.project.id }, { timeout: 40000 });
    renderShots();
  } finally {
    updateCaptureButton();
  }
}
