// The AI dialog: the project's texts as input, the engine's status polled
// while it is open, and the summary saved into the project.
import { getJSON, postJSON, request } from './api.js';
import { $, notice, showError } from './dom.js';
import { markDirty } from './saving.js';
import { state } from './state.js';

const pollInterval = 1500;
const maxInputBytes = 18000;
let pollTimer = null;

export function projectTexts(project) {
  const parts = [];
  if (project.notes?.trim()) parts.push(`APPUNTI DEL PROGETTO\n${project.notes.trim()}`);
  const pages = Object.keys(project.pages ?? {}).map(Number).sort((a, b) => a - b);
  for (const page of pages)
    for (const mark of project.pages[String(page)])
      if (mark.tool === 'text' && mark.text) parts.push(`Pagina ${page}: ${mark.text}`);
  for (const shot of project.shots ?? []) if (shot.text) parts.push(`Schermata ${shot.caption}: ${shot.text}`);
  return parts.join('\n\n');
}

function showStatus(status) {
  let line = 'Modulo locale facoltativo';
  if (status.ready) line = `AI integrata pronta · ${status.model}`;
  else if (status.installing) line = 'Installazione in corso…';
  $('aiState').textContent = line;
  $('aiDetail').textContent = status.error || status.progress || '';
  const install = $('aiInstall');
  install.hidden = status.ready;
  install.disabled = status.installing || status.ready || status.canInstall === false;
}

async function poll() {
  try {
    showStatus(await getJSON('/api/ai'));
  } catch (error) {
    $('aiDetail').textContent = error.message;
  }
}

function checkLength() {
  $('aiTooLong').hidden = new TextEncoder().encode($('aiInput').value).length <= maxInputBytes;
}

export function openAI() {
  if (!state.project) return;
  $('aiInput').value = projectTexts(state.project);
  $('aiOutput').value = state.project.summary ?? '';
  checkLength();
  if (state.info?.ai) showStatus(state.info.ai);
  $('aiDialog').showModal();
  poll();
  clearInterval(pollTimer);
  pollTimer = setInterval(poll, pollInterval);
}

async function run() {
  const button = $('aiRun');
  button.disabled = true;
  $('aiOutput').value = '';
  try {
    const body = { text: $('aiInput').value, mode: $('aiMode').value, engine: $('aiEngine').value };
    const answer = await postJSON('/api/ai/summarize', body, { timeout: 360000 });
    $('aiOutput').value = answer.text;
  } catch (error) {
    $('aiOutput').value = error.message;
    showError(error);
  } finally {
    button.disabled = false;
  }
}

$('aiInput').addEventListener('input', checkLength);
$('aiRun').addEventListener('click', run);
$('aiInstall').addEventListener('click', () => {
  $('aiInstall').disabled = true;
  request('/api/ai/install', { method: 'POST' })
    .then((answer) => answer.json())
    .then(showStatus, showError);
});
$('aiCopy').addEventListener('click', () => {
  navigator.clipboard.writeText($('aiOutput').value).then(() => notice('Testo copiato'), showError);
});
$('aiSave').addEventListener('click', () => {
  if (!state.project) return;
  state.project.summary = $('aiOutput').value;
  $('summary').value = state.project.summary;
  markDirty();
  notice('Sintesi salvata nel progetto');
});
$('aiClose').addEventListener('click', () => $('aiDialog').close());
$('aiDialog').addEventListener('close', () => clearInterval(pollTimer));
