// The studio page: start-up, the projects column, the tabs and the wiring
// of every button to its module.
import { openAI } from './ai.js';
import { fileBytes, getJSON, postJSON, setToken } from './api.js';
import { $, el, notice, showError } from './dom.js';
import { copyCollection, copyPage, exportCollectionHtml, exportPdf, exportProject, importProject } from './exports.js';
import { markDirty, resetSaving, saveNow } from './saving.js';
import { addShot, captureShot, renderShots, updateCaptureButton } from './shots.js';
import { state } from './state.js';
import { clearHistory, clearPage, closeDocument, goToPage, loadDocument, redo, renderPage, replaceDocument, undo } from './viewer.js';

window.addEventListener('error', (event) => showError(event.error ?? event.message));
window.addEventListener('unhandledrejection', (event) => showError(event.reason));

// Runs a button's action and shows its error in the notice line.
function act(action) {
  return (...args) => {
    Promise.resolve()
      .then(() => action(...args))
      .catch(showError);
  };
}

function renderProjects() {
  const list = $('projectList');
  list.replaceChildren();
  for (const project of state.projects) {
    const item = el('button', { type: 'button', class: 'project' }, project.name);
    if (project.id === state.project?.id) item.classList.add('active');
    item.addEventListener('click', act(() => openProject(project.id)));
    list.append(el('li', {}, item));
  }
}

async function refreshProjects() {
  state.projects = (await getJSON('/api/projects')) ?? [];
  renderProjects();
}

function showTab(name) {
  for (const button of document.querySelectorAll('.tabs button'))
    button.classList.toggle('active', button.dataset.tab === name);
  $('tabDocument').hidden = name !== 'document';
  $('tabShots').hidden = name !== 'shots';
  $('tabNotes').hidden = name !== 'notes';
  if (name === 'document') renderPage().catch(showError);
}

async function openProject(id) {
  if (state.project) await saveNow();
  // The list names the document: its bytes travel while the project loads.
  const listed = state.projects.find((p) => p.id === id)?.document;
  const prefetched = listed ? { id: listed.id, bytes: fileBytes(id, listed.id) } : null;
  prefetched?.bytes.catch(() => {});
  const project = await getJSON(`/api/project?${new URLSearchParams({ id })}`);
  resetSaving();
  closeDocument();
  state.project = project;
  state.page = 1;
  clearHistory();
  $('emptyState').hidden = true;
  $('projectView').hidden = false;
  $('projectName').value = project.name;
  $('notes').value = project.notes ?? '';
  $('summary').value = project.summary ?? '';
  renderProjects();
  renderShots();
  updateCaptureButton();
  await loadDocument(prefetched);
}

function askName() {
  const dialog = $('nameDialog');
  $('newName').value = '';
  dialog.returnValue = '';
  dialog.showModal();
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => resolve(dialog.returnValue === 'ok' ? $('newName').value : null), { once: true });
  });
}

async function newProject() {
  const name = await askName();
  if (name === null) return;
  const trimmed = name.trim();
  if (!trimmed || Array.from(trimmed).length > 100) throw new Error('Inserisci un nome progetto fino a 100 caratteri');
  const project = await postJSON('/api/projects', { name: trimmed });
  await refreshProjects();
  await openProject(project.id);
}

function wire() {
  $('newProject').addEventListener('click', act(newProject));
  $('importProject').addEventListener('click', () => $('importFile').click());
  $('importFile').addEventListener('change', act(async () => {
    const file = $('importFile').files[0];
    $('importFile').value = '';
    if (!file) return;
    if (state.project) await saveNow();
    const project = await importProject(file);
    await refreshProjects();
    await openProject(project.id);
    notice(`Progetto importato: ${project.name}`);
  }));
  $('projectName').addEventListener('input', () => {
    state.project.name = $('projectName').value;
    markDirty();
  });
  $('projectName').addEventListener('change', act(async () => {
    await saveNow();
    await refreshProjects();
  }));
  $('notes').addEventListener('input', () => {
    state.project.notes = $('notes').value;
    markDirty();
  });
  $('summary').addEventListener('input', () => {
    state.project.summary = $('summary').value;
    markDirty();
  });
  for (const button of document.querySelectorAll('.tabs button'))
    button.addEventListener('click', () => showTab(button.dataset.tab));
  for (const button of document.querySelectorAll('[data-tool]'))
    button.addEventListener('click', () => {
      state.tool = button.dataset.tool;
      for (const other of document.querySelectorAll('[data-tool]')) other.classList.toggle('active', other === button);
      $('marksCanvas').dataset.tool = state.tool;
    });
  $('openDocument').addEventListener('click', () => $('documentFile').click());
  $('documentFile').addEventListener('change', act(async () => {
    const file = $('documentFile').files[0];
    $('documentFile').value = '';
    if (file) await replaceDocument(file);
  }));
  $('undo').addEventListener('click', undo);
  $('redo').addEventListener('click', redo);
  $('clearPage').addEventListener('click', clearPage);
  $('prevPage').addEventListener('click', act(() => goToPage(state.page - 1)));
  $('nextPage').addEventListener('click', act(() => goToPage(state.page + 1)));
  $('copyPage').addEventListener('click', act(copyPage));
  $('exportPdf').addEventListener('click', act(exportPdf));
  $('exportProject').addEventListener('click', act(exportProject));
  $('exportCollectionHtml').addEventListener('click', act(exportCollectionHtml));
  $('copyCollection').addEventListener('click', act(copyCollection));
  $('addShot').addEventListener('click', () => $('shotFile').click());
  $('shotFile').addEventListener('change', act(async () => {
    const file = $('shotFile').files[0];
    $('shotFile').value = '';
    if (file) await addShot(file);
  }));
  $('captureShot').addEventListener('click', act(async () => {
    await captureShot();
    showTab('shots');
  }));
  $('aiButton').addEventListener('click', () => {
    if (state.project) openAI();
    else notice('Crea o apri prima un progetto');
  });
  $('helpButton').addEventListener('click', () => $('helpDialog').showModal());
  $('helpClose').addEventListener('click', () => $('helpDialog').close());
  document.addEventListener('keydown', (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.target.matches('input, textarea')) return;
    if (event.key === 'z') undo();
    else if (event.key === 'y') redo();
    else return;
    event.preventDefault();
  });
}

async function start() {
  wire();
  const [info] = await Promise.all([getJSON('/api/info'), refreshProjects()]);
  state.info = info;
  setToken(info.csrf);
  updateCaptureButton();
  if (state.projects.length) await openProject(state.projects[0].id);
  if (new URLSearchParams(location.search).get('ai') === '1' && state.project) openAI();
  document.body.dataset.ready = 'true';
}

start().catch(showError);
