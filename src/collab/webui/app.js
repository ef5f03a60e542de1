// The session panel page: start-up, the status poll that chooses the view,
// and what is common to every view (stop, settings, guide, keys).

import { getJSON, post, setCsrf } from './api.js';
import { initDashboard, updateDashboard } from './dashboard.js';
import { byId, clearNotice, dialogOpen, notice, runButton, setText, show, toast, typingInField } from './dom.js';
import { emptyState, page } from './page.js';
import { fillSetup, initSetup, showTab, updatePCLink } from './setup.js';
import {
  epochChanged,
  followTool,
  forgetDrawing,
  forgetFrame,
  initViewer,
  keyTool,
  pollFrame,
  savePNG,
  sendEdit,
  updateViewer,
} from './viewer.js';

const statusEvery = 250;
const frameEvery = 180;

const statusTexts = {
  hosting: 'Sessione attiva',
  connected: 'Collegato',
  pending: 'In attesa di approvazione',
  connecting: 'Connessione…',
  reconnecting: 'Riconnessione…',
  error: 'Collegamento non riuscito',
};

let polling = false;

function chooseView() {
  const status = page.join.status;
  if (status === 'hosting') return 'dashboard';
  if (page.role === 'client') return 'viewer';
  if (['connecting', 'pending', 'error'].includes(status)) return 'waiting';
  return 'setup';
}

function showView(view) {
  if (page.view === view) return;
  page.view = view;
  for (const name of ['setup', 'waiting', 'dashboard', 'viewer']) show(byId(`view-${name}`), name === view);
}

function applyStatus(status) {
  const previousEpoch = page.state.epoch || 0;
  page.state = { ...emptyState(), ...(status.state || {}) };
  page.state.members = page.state.members || [];
  page.state.marks = page.state.marks || [];
  page.join = status.join || { status: 'idle' };
  page.message = status.message || '';
  page.host = status.host || null;
  page.devices = status.pending || [];
  page.pc = status.pc || null;
  page.teams = status.teams || null;
  page.role = status.host ? 'host' : page.state.id ? 'client' : '';
  page.me = page.state.members.find((m) => m.id === page.join.id) || null;
  if (previousEpoch !== 0 && previousEpoch !== page.state.epoch) epochChanged(page.state.clearReason);

  showView(chooseView());
  const live = page.join.status === 'hosting' || page.join.status === 'connected';
  setText('status-text', statusTexts[page.join.status] || 'Pronto');
  byId('status-dot').classList.toggle('live', live);

  if (page.view === 'waiting') {
    setText('waiting-message', page.message || 'Il presentatore deve approvare il tuo dispositivo.');
    setText('device-code', page.join.code || page.info.deviceCode || '—');
  }
  if (page.view === 'dashboard') updateDashboard();
  followTool(status.tool);
  updateViewer();
  updatePCLink();
}

async function pollStatus() {
  if (polling) return;
  polling = true;
  const toolChanges = page.toolChanges;
  const toolSettled = page.toolPosts === 0;
  try {
    const status = await getJSON('/api/state');
    // A tool picked here while the answer was on its way, or not yet taken
    // by the program when it was asked, is newer than the answer's.
    if (page.toolChanges !== toolChanges || !toolSettled) status.tool = page.tool;
    clearNotice('poll');
    applyStatus(status);
  } catch {
    setText('status-text', 'Programma non raggiungibile');
    byId('status-dot').classList.remove('live');
    if (page.role) notice('Apri nuovamente il pannello dalla barra Scribolta.', 'poll');
  } finally {
    polling = false;
  }
}

async function stop(button) {
  await runButton(button, async () => {
    await post('/api/stop');
    forgetDrawing();
    forgetFrame();
  });
  pollStatus();
}

function initStops() {
  for (const id of ['cancel-join', 'stop-hosting', 'leave']) {
    byId(id).addEventListener('click', (event) => stop(event.currentTarget));
  }
}

function initSettings() {
  byId('open-settings').addEventListener('click', () => {
    byId('theme').value = page.config.theme || 'classic';
    byId('auto-join').checked = page.config.autoJoin === true;
    byId('settings-dialog').showModal();
  });
  byId('settings-close').addEventListener('click', () => byId('settings-dialog').close());
  byId('settings-save').addEventListener('click', (event) =>
    runButton(event.currentTarget, async () => {
      const theme = byId('theme').value;
      const autoJoin = byId('auto-join').checked;
      await post('/api/preferences', { theme, autoJoin });
      Object.assign(page.config, { theme, autoJoin });
      byId('settings-dialog').close();
      toast('Impostazioni salvate.');
    }),
  );
  byId('install').addEventListener('click', (event) =>
    runButton(event.currentTarget, async () => {
      await post('/api/install');
      toast('Installazione avviata: segui il messaggio di Scribolta. Il pannello verrà riaperto dal programma installato.');
    }),
  );
  byId('open-guide').addEventListener('click', () => byId('guide-dialog').showModal());
  byId('guide-close').addEventListener('click', () => byId('guide-dialog').close());
}

function onKey(event) {
  if (page.view !== 'viewer' || dialogOpen() || typingInField()) return;
  if (event.altKey || event.metaKey) return;
  const key = event.key.toLowerCase();
  if (event.ctrlKey) {
    if (key === 'z') sendEdit(event.shiftKey ? 'redo' : 'undo');
    else if (key === 's') savePNG();
    else return;
    event.preventDefault();
    return;
  }
  if (keyTool(key)) event.preventDefault();
}

async function start() {
  initSetup();
  initDashboard();
  initViewer();
  initStops();
  initSettings();
  document.addEventListener('keydown', onKey);
  document.fonts.load('16px Marker').catch(() => {});

  let info;
  try {
    info = await getJSON('/api/info');
  } catch {
    notice('Apri il pannello dal pulsante persone nella barra Scribolta.', 'start');
    setText('status-text', 'Apri dalla barra Scribolta');
    return;
  }
  page.info = info;
  page.config = info.config || {};
  setCsrf(info.csrf);
  fillSetup(info);
  showTab('teams');
  applyStatus(info);
  setInterval(pollStatus, statusEvery);
  setInterval(pollFrame, frameEvery);
}

start();
