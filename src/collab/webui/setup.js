// The set-up view: who I am, presenting on the private network or in a
// meeting, and finding and joining a presenter.

import { post } from './api.js';
import { byId, el, fail, notice, runButton, show } from './dom.js';
import { splitEmails } from './marks.js';
import { page } from './page.js';

const hostPort = ':47831';
let chosenHost = null;

export function initSetup() {
  for (const tab of document.querySelectorAll('.tab')) {
    tab.addEventListener('click', () => showTab(tab.dataset.tab));
  }
  for (const box of document.querySelectorAll('.follow')) {
    box.addEventListener('change', () => {
      for (const other of document.querySelectorAll('.follow')) other.checked = box.checked;
    });
  }
  byId('host-start').addEventListener('click', (event) => runButton(event.currentTarget, startHosting));
  byId('teams-start').addEventListener('click', (event) => runButton(event.currentTarget, startTeams));
  byId('pc-remove').addEventListener('click', (event) => runButton(event.currentTarget, () => post('/api/teams-pc/remove')));
  byId('pc-screen').addEventListener('change', (event) =>
    post('/api/teams-pc/screen', { screen: event.target.value }).catch((error) => fail(error.message)),
  );
  byId('discover').addEventListener('click', (event) => runButton(event.currentTarget, discover));
  byId('probe').addEventListener('click', (event) => runButton(event.currentTarget, probe));
  byId('probe-address').addEventListener('keydown', (event) => {
    if (event.key === 'Enter') byId('probe').click();
  });
  byId('confirm-cancel').addEventListener('click', () => byId('confirm-dialog').close());
  byId('confirm-connect').addEventListener('click', (event) => runButton(event.currentTarget, connect));
}

export function showTab(name) {
  for (const tab of document.querySelectorAll('.tab')) {
    const on = tab.dataset.tab === name;
    tab.classList.toggle('active', on);
    tab.setAttribute('aria-selected', on ? 'true' : 'false');
  }
  for (const panel of document.querySelectorAll('.tab-panel')) show(panel, panel.dataset.panel === name);
}

function screenLabel(screen) {
  return `${screen.name} · ${screen.width} × ${screen.height}`;
}

// Fills the form from the saved configuration and the start-up object.
export function fillSetup(info) {
  const config = info.config || {};
  byId('name').value = config.name || '';
  byId('email').value = config.email || '';
  byId('allowed').value = (config.allowed || []).join('\n');
  for (const box of document.querySelectorAll('.follow')) box.checked = config.autoClear !== false;
  byId('teams-url').value = config.teamsURL || '';
  const screens = info.screens || [];
  for (const select of document.querySelectorAll('select.screens')) {
    select.replaceChildren(...screens.map((screen) => el('option', { value: screen.id, text: screenLabel(screen) })));
  }
  if (config.teamsScreen) {
    byId('teams-screen').value = config.teamsScreen;
    byId('pc-screen').value = config.teamsScreen;
  }
  const addresses = info.addresses || [];
  const list = byId('host-address');
  if (addresses.length === 0) {
    list.replaceChildren(el('option', { value: '', text: 'Nessuna rete privata disponibile' }));
    byId('host-start').disabled = true;
    notice('Collega il PC alla rete aziendale o VPN per avviare la sessione.', 'setup');
  } else {
    list.replaceChildren(...addresses.map((address) => el('option', { value: address + hostPort, text: address })));
  }
}

function identity() {
  return { name: byId('name').value.trim(), email: byId('email').value.trim().toLowerCase() };
}

const looksLikeEmail = (email) => /^[^\s@]+@[^\s@]+$/.test(email);

async function startHosting() {
  const { name, email } = identity();
  if (!name || !looksLikeEmail(email)) throw new Error('Inserisci il tuo nome e una email valida');
  await post('/api/host', {
    name,
    email,
    address: byId('host-address').value,
    screen: byId('host-screen').value,
    allowed: splitEmails(byId('allowed').value),
    autoClear: byId('host-follow').checked,
  });
}

async function startTeams() {
  const { name, email } = identity();
  await post('/api/teams', {
    name,
    email,
    url: byId('teams-url').value.trim(),
    code: byId('teams-code').value.trim(),
    screen: byId('teams-screen').value,
    autoClear: byId('teams-follow').checked,
  });
}

function hostRow(host) {
  const button = el('button', { type: 'button', class: 'primary', text: 'Collega' });
  button.addEventListener('click', () => askToConnect(host));
  return el(
    'li',
    { class: 'row' },
    el(
      'div',
      { class: 'who' },
      el('strong', { text: host.name || 'PC presentatore' }),
      el('span', { text: host.address }),
      el('span', { class: 'code small', text: (host.pin || '').slice(0, 12) }),
    ),
    el('div', { class: 'row-actions' }, button),
  );
}

function showHosts(hosts) {
  const list = byId('hosts');
  if (hosts.length === 0) {
    list.replaceChildren(
      el('li', { class: 'empty', text: 'Nessuna sessione trovata. Verifica che il presentatore l’abbia avviata oppure usa l’indirizzo del PC.' }),
    );
    return;
  }
  list.replaceChildren(...hosts.map(hostRow));
}

async function discover() {
  byId('hosts').replaceChildren(el('li', { class: 'empty', text: 'Ricerca in corso…' }));
  try {
    const answer = await post('/api/discover');
    showHosts((answer && answer.hosts) || []);
  } catch (error) {
    byId('hosts').replaceChildren();
    throw error;
  }
}

async function probe() {
  const host = await post('/api/probe', { address: byId('probe-address').value.trim() });
  showHosts([host]);
}

function askToConnect(host) {
  const { name, email } = identity();
  if (!name || !email) {
    fail('Inserisci prima il tuo nome e la tua email aziendale.');
    return;
  }
  chosenHost = host;
  byId('confirm-title').textContent = `Collega ${host.name || 'PC presentatore'}?`;
  byId('confirm-pin').textContent = (host.pin || '').slice(0, 12);
  byId('confirm-address').textContent = host.address;
  byId('confirm-dialog').showModal();
}

async function connect() {
  const { name, email } = identity();
  await post('/api/connect', { name, email, host: chosenHost });
  byId('confirm-dialog').close();
}

export function updatePCLink() {
  const pc = page.pc || {};
  show(byId('pc-link'), !!pc.linked);
  if (pc.linked) {
    byId('pc-link-text').textContent = `${pc.name || 'Questo PC'} · ${pc.online ? 'raggiungibile' : 'non raggiungibile'}`;
  }
}
