// A stand-in for the desktop's session panel that speaks the panel API and
// serves the page from the source tree, for tests of the page alone. Tests
// change its status and read the requests it received directly.
import http from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const webui = path.join(root, 'src/collab/webui');

const pageFiles = {
  '/index.html': [path.join(webui, 'index.html'), 'text/html; charset=utf-8'],
  '/style.css': [path.join(webui, 'style.css'), 'text/css; charset=utf-8'],
  '/logo.png': [path.join(root, 'assets/logo.png'), 'image/png'],
  '/marker.ttf': [
    path.join(root, 'node_modules/@expo-google-fonts/permanent-marker/400Regular/PermanentMarker_400Regular.ttf'),
    'font/ttf',
  ],
};

const csp =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' blob: data:; " +
  "font-src 'self'; connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'";

export const tools = ['pen', 'pencil', 'marker', 'brush', 'highlight', 'arrow', 'text', 'eraser', 'pointer'];

export const emptyState = () => ({
  id: '',
  revision: 0,
  inkRevision: 0,
  epoch: 0,
  screen: { id: '', name: '', left: 0, top: 0, width: 0, height: 0 },
  hostId: '',
  members: null,
  marks: null,
  closed: false,
  clearReason: '',
});

export const screens = [
  { id: 'screen-1', name: 'Schermo 1', left: 0, top: 0, width: 1920, height: 1080 },
  { id: 'screen-2', name: 'Schermo 2', left: 1920, top: 0, width: 1280, height: 1024 },
];

export const ownId = 'a1b2c3d4e5f6'.padEnd(64, '0');
export const presenterId = 'f00dfeed0001'.padEnd(64, '7');

export function member(fields) {
  return { id: '', name: '', email: '', color: '#438fff', host: false, online: true, canDraw: true, ...fields };
}

// The state a participant polls from a presenter.
export function sharedState(fields = {}) {
  return {
    id: 'session-id-0000000000000000000000',
    revision: 3,
    inkRevision: 1,
    epoch: 1,
    screen: screens[0],
    hostId: presenterId,
    members: [
      member({ id: presenterId, name: 'Paola Rossi', email: 'paola@example.com', color: '#438fff', host: true }),
      member({ id: ownId, name: 'Luca Bianchi', email: 'luca@example.com', color: '#ef5b91' }),
    ],
    marks: [],
    closed: false,
    clearReason: '',
    ...fields,
  };
}

export const presenterHost = {
  address: '10.0.0.12:47831',
  name: 'Paola Rossi',
  session: 'session-id-0000000000000000000000',
  certificate: '-----BEGIN CERTIFICATE-----\nMA==\n-----END CERTIFICATE-----\n',
  pin: '9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08',
};

export async function startFakePanel({ addresses = ['10.0.0.5'], config = {} } = {}) {
  const csrf = 'csrf-token-0123456789abcdefghijk';
  const app = {
    csrf,
    cookie: 'scribolta_beta_abcdefghijkl',
    info: {
      config: {
        name: '',
        email: '',
        allowed: null,
        trusted: {},
        colors: {},
        knownHosts: {},
        autoJoin: false,
        autoClear: true,
        theme: 'classic',
        ...config,
      },
      deviceCode: ownId.slice(0, 12),
      addresses,
      screens,
      csrf,
    },
    status: {
      state: emptyState(),
      join: { status: 'idle', id: '', code: '' },
      message: '',
      tool: 'pen',
      pc: { linked: false, online: false, ready: false, name: '', screen: '' },
    },
    hosts: [],
    // { bytes, epoch, seq, captured, fixed }: unless fixed, the sequence number
    // grows with every answer, as frames do while a presenter shares.
    frame: null,
    posts: [], // every POST: { path, body }
    errors: {}, // path -> error text to answer with 400
    frameRequests: 0,
    commandDelay: 0, // ms each command takes, to let the page's queue fill
    toolDelay: 0, // ms before a picked tool is taken, while polls still answer the old one
    commandsInFlight: 0,
    mostCommandsInFlight: 0,
  };

  const commandsOf = () => app.posts.filter((p) => p.path === '/api/command').map((p) => p.body);
  app.commands = commandsOf;
  app.postsTo = (route) => app.posts.filter((p) => p.path === route).map((p) => p.body);

  function applyCommand(command) {
    const state = app.status.state;
    if (command.kind === 'stroke') {
      const marks = state.marks || [];
      const at = marks.findIndex((m) => m.id === command.mark.id);
      const me = (state.members || []).find((m) => m.id === app.status.join.id) || {};
      const mark = { ...command.mark, authorId: me.id, author: me.name, email: me.email, color: me.color, created: Date.now() };
      if (at >= 0) marks[at] = mark;
      else marks.push(mark);
      state.marks = marks;
    }
  }

  const routes = {
    'GET /api/info': () => ({ ...app.info, ...app.status }),
    'GET /api/state': () => app.status,
    'POST /api/discover': () => ({ hosts: app.hosts }),
    'POST /api/probe': () => app.hosts[0],
    'POST /api/host': (body) => {
      app.status.join = { status: 'hosting', id: presenterId };
      app.status.message = 'Sessione attiva sulla rete privata';
      app.status.host = { ...presenterHost, address: body.address };
      app.status.pending = [];
      app.status.state = sharedState({
        members: [member({ id: presenterId, name: body.name, email: body.email, host: true })],
      });
      return { ok: true };
    },
    'POST /api/connect': () => {
      app.status.join = { status: 'connecting', id: ownId, code: ownId.slice(0, 12) };
      app.status.message = 'Connessione al presentatore…';
      return { ok: true };
    },
    'POST /api/stop': () => {
      app.status.join = { status: 'idle', id: '', code: '' };
      app.status.message = 'Sessione terminata';
      app.status.state = emptyState();
      delete app.status.host;
      delete app.status.pending;
      return { ok: true };
    },
    'POST /api/command': (body) => {
      applyCommand(body);
      return { ok: true };
    },
    'POST /api/tool': (body) => {
      if (!tools.includes(body.tool)) throw new Error('Strumento non valido');
      app.status.tool = body.tool;
      return { ok: true };
    },
  };
  for (const route of ['emails', 'approve', 'permission', 'remove', 'preferences', 'install', 'notebook', 'teams', 'teams-pc/remove', 'teams-pc/screen']) {
    routes[`POST /api/${route}`] = () => ({ ok: true });
  }

  function send(res, status, body, headers = {}) {
    res.writeHead(status, {
      'Cache-Control': 'no-store',
      'X-Content-Type-Options': 'nosniff',
      'X-Frame-Options': 'DENY',
      'Referrer-Policy': 'no-referrer',
      'Content-Security-Policy': csp,
      ...headers,
    });
    res.end(body);
  }
  const json = (res, status, value) => send(res, status, JSON.stringify(value), { 'Content-Type': 'application/json' });

  async function readBody(req) {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    return Buffer.concat(chunks).toString('utf8');
  }

  async function handle(req, res) {
    const url = new URL(req.url, 'http://panel');
    if (req.method === 'GET' && url.pathname === '/start') {
      if (url.searchParams.get('token') !== csrf) return json(res, 403, { error: 'Apri il pannello dal pulsante persone nella barra Scribolta' });
      return send(res, 303, '', { Location: '/', 'Set-Cookie': `${app.cookie}=${csrf}; Path=/; HttpOnly; SameSite=Strict` });
    }
    const cookies = Object.fromEntries((req.headers.cookie || '').split(/;\s*/).map((c) => c.split('=')));
    if (cookies[app.cookie] !== csrf) {
      return send(res, 401, 'Apri questo pannello dal pulsante persone nella barra Scribolta.', { 'Content-Type': 'text/plain; charset=utf-8' });
    }
    if (!url.pathname.startsWith('/api/')) {
      const name = url.pathname === '/' ? '/index.html' : url.pathname;
      const file = pageFiles[name] || (/^\/[a-z]+\.js$/.test(name) ? [path.join(webui, name.slice(1)), 'text/javascript; charset=utf-8'] : null);
      if (!file) return json(res, 404, { error: 'Operazione non disponibile' });
      try {
        return send(res, 200, await readFile(file[0]), { 'Content-Type': file[1] });
      } catch {
        return json(res, 404, { error: 'Operazione non disponibile' });
      }
    }
    if (req.method === 'POST') {
      const origin = `http://${req.headers.host}`;
      if (req.headers.origin !== origin || req.headers['x-scribolta-csrf'] !== csrf) return json(res, 403, { error: 'Richiesta non autorizzata' });
    }
    if (req.method === 'GET' && url.pathname === '/api/frame') {
      app.frameRequests++;
      const frame = app.frame;
      if (!frame) return send(res, 204, '');
      const seq = frame.fixed ? frame.seq : frame.seq++;
      return send(res, 200, frame.bytes, {
        'Content-Type': 'image/jpeg',
        'X-Scribolta-Epoch': String(frame.epoch),
        'X-Scribolta-Frame': String(seq),
        'X-Scribolta-Captured': String(frame.captured ?? Date.now()),
      });
    }
    const route = routes[`${req.method} ${url.pathname}`];
    if (!route) return json(res, 404, { error: 'Operazione non disponibile' });
    let body = null;
    if (req.method === 'POST') {
      if (req.headers['content-type'] !== 'application/json') return json(res, 400, { error: 'Richiesta troppo grande o non valida' });
      try {
        body = JSON.parse(await readBody(req));
      } catch {
        return json(res, 400, { error: 'Richiesta troppo grande o non valida' });
      }
      app.posts.push({ path: url.pathname, body });
      if (url.pathname === '/api/command' && app.commandDelay) {
        app.commandsInFlight++;
        app.mostCommandsInFlight = Math.max(app.mostCommandsInFlight, app.commandsInFlight);
        await new Promise((resolve) => setTimeout(resolve, app.commandDelay));
        app.commandsInFlight--;
      }
      if (url.pathname === '/api/tool' && app.toolDelay) {
        await new Promise((resolve) => setTimeout(resolve, app.toolDelay));
      }
      if (app.errors[url.pathname]) return json(res, 400, { error: app.errors[url.pathname] });
    }
    try {
      return json(res, 200, route(body));
    } catch (error) {
      return json(res, 400, { error: error.message });
    }
  }

  const server = http.createServer((req, res) => {
    handle(req, res).catch(() => json(res, 500, { error: 'Operazione non riuscita' }));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = `127.0.0.1:${server.address().port}`;
  app.origin = `http://${address}`;
  app.startURL = `${app.origin}/start?token=${csrf}`;
  app.close = () =>
    new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    });
  return app;
}
