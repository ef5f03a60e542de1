// Autosave: 600 ms after the last edit, one save at a time, and a save
// before every action that needs the stored state.
import { postJSON } from './api.js';
import { $, showError } from './dom.js';
import { state } from './state.js';

const delay = 600;
let timer = null;
let inFlight = null;
let dirty = false;

function show(text) {
  $('saveState').textContent = text;
}

export function isBusy() {
  return dirty || inFlight !== null;
}

export function markDirty() {
  dirty = true;
  show('Da salvare…');
  clearTimeout(timer);
  timer = setTimeout(() => saveNow().catch(showError), delay);
}

// Forgets pending edits of a project that is being replaced.
export function resetSaving() {
  clearTimeout(timer);
  timer = null;
  dirty = false;
  show('');
}

export async function saveNow() {
  clearTimeout(timer);
  timer = null;
  while (inFlight) await inFlight.catch(() => {});
  if (!dirty || !state.project) return;
  const project = state.project;
  dirty = false;
  show('Salvataggio…');
  inFlight = postJSON('/api/project', JSON.parse(JSON.stringify(project)));
  try {
    const saved = await inFlight;
    project.revision = saved.revision;
    project.updated = saved.updated;
  } catch (error) {
    dirty = true;
    show('Non salvato');
    throw error;
  } finally {
    inFlight = null;
  }
  // Edits made while the save ran go out right after it.
  if (dirty && state.project === project) return saveNow();
  show('Salvato sul PC');
}

window.addEventListener('beforeunload', (event) => {
  if (!isBusy()) return;
  event.preventDefault();
  event.returnValue = '';
});
