// The presenter's dashboard: devices waiting for approval, the group with
// its permissions, the invitation list, and the view's export.

import { post } from './api.js';
import { queueCommand } from './commands.js';
import { avatar, byId, el, runButton, setText, show, toast } from './dom.js';
import { splitEmails } from './marks.js';
import { contactOf, page } from './page.js';
import { download } from './viewer.js';

let shownKeys = { pending: '', group: '' };

export function initDashboard() {
  byId('edit-emails').addEventListener('click', openEmails);
  byId('emails-cancel').addEventListener('click', () => byId('emails-dialog').close());
  byId('emails-save').addEventListener('click', (event) => runButton(event.currentTarget, saveEmails));
  byId('clear-all').addEventListener('click', () => queueCommand({ kind: 'clear' }));
  byId('export-view').addEventListener('click', exportView);
}

function openEmails() {
  byId('emails-text').value = (page.config.allowed || []).join('\n');
  byId('emails-dialog').showModal();
}

async function saveEmails() {
  const allowed = splitEmails(byId('emails-text').value);
  await post('/api/emails', { allowed });
  page.config.allowed = allowed;
  byId('emails-dialog').close();
  toast('Elenco autorizzati aggiornato.');
}

function exportView() {
  const epoch = page.state.epoch;
  const data = { ...page.state, version: 1, exportedAt: new Date().toISOString() };
  const blob = new Blob([JSON.stringify(data, null, 2)], { type: 'application/json' });
  download(blob, `Scribolta-note-vista-${epoch}.json`);
}

function actionButton(text, className, action) {
  const button = el('button', { type: 'button', class: className, text });
  button.addEventListener('click', () => runButton(button, action));
  return button;
}

function rebuildPending() {
  const devices = page.devices;
  const key = JSON.stringify(devices);
  if (key === shownKeys.pending) return;
  shownKeys.pending = key;
  setText('pending-count', String(devices.length));
  const list = byId('pending-list');
  if (devices.length === 0) {
    list.replaceChildren(el('li', { class: 'empty', text: 'Nessun dispositivo in attesa.' }));
    return;
  }
  list.replaceChildren(
    ...devices.map((device) =>
      el(
        'li',
        { class: 'row' },
        el('div', { class: 'who' }, el('strong', { text: device.name }), el('span', { text: device.email }), el('span', { class: 'code small', text: `Codice: ${device.code}` })),
        el(
          'div',
          { class: 'row-actions' },
          actionButton('Approva dispositivo', 'primary', () => post('/api/approve', { id: device.id, accept: true })),
          actionButton('Rifiuta', 'danger', () => post('/api/approve', { id: device.id, accept: false })),
        ),
      ),
    ),
  );
}

function memberContact(member) {
  if (member.host && page.pc && page.pc.linked) return 'Questo PC';
  return contactOf(member.id, member.email);
}

function rebuildGroup() {
  const members = page.state.members || [];
  const key = JSON.stringify([members.map((m) => [m.id, m.name, m.email, m.color, m.host, m.online, m.canDraw]), page.pc?.linked]);
  if (key === shownKeys.group) return;
  shownKeys.group = key;
  byId('group-list').replaceChildren(
    ...members.map((member) => {
      const actions = member.host
        ? null
        : el(
            'div',
            { class: 'row-actions' },
            actionButton(member.canDraw ? 'Sospendi scrittura' : 'Abilita scrittura', '', () =>
              post('/api/permission', { id: member.id, canDraw: !member.canDraw }),
            ),
            actionButton('Scollega', 'danger', () => post('/api/remove', { id: member.id })),
          );
      return el(
        'li',
        { class: 'row' },
        avatar(member),
        el(
          'div',
          { class: 'who' },
          el('strong', { text: member.name + (member.host ? ' · Presentatore' : '') }),
          el('span', { text: memberContact(member) }),
          el('span', { class: member.online ? 'online' : 'offline', text: member.online ? 'Collegato' : 'Non collegato' }),
        ),
        actions,
      );
    }),
  );
}

export function updateDashboard() {
  const host = page.host || {};
  setText('dash-address', host.address || '');
  setText('dash-pin', (host.pin || '').slice(0, 12));
  const screen = page.state.screen || {};
  const online = (page.state.members || []).filter((m) => m.online).length;
  setText('dash-summary', `${screen.name || ''} · ${screen.width || 0} × ${screen.height || 0} · ${online} partecipanti collegati`);
  const banner = byId('teams-banner');
  show(banner, !!(page.teams && page.teams.active));
  if (page.teams && page.teams.active) banner.textContent = page.teams.message || '';
  rebuildPending();
  rebuildGroup();
}

