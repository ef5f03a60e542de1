// The page's own state; nothing of it is stored in the browser.

export const emptyState = () => ({
  id: '',
  revision: 0,
  inkRevision: 0,
  epoch: 0,
  screen: null,
  hostId: '',
  members: [],
  marks: [],
  closed: false,
  clearReason: '',
});

export const page = {
  info: null,
  config: {},
  state: emptyState(),
  join: { status: 'idle' },
  message: '',
  host: null,
  devices: [], // join requests waiting for the presenter
  pc: null,
  teams: null,
  me: null,
  role: '', // "host", "client" or none
  view: '',
  tool: 'pen',
  size: 3,
  toolChanges: 0, // raised by every tool the user picks here
  toolPosts: 0, // tools picked here not yet acknowledged by the program
  pending: null, // the mark being drawn
  dragText: null, // { note, start } while moving an own note
  queue: [],
  sending: false,
  frame: { seq: null, epoch: 0, at: 0 },
};

// The shared monitor's size in pixels, for distances on the view.
export function monitorSize() {
  const screen = page.state.screen;
  if (screen && screen.width > 0 && screen.height > 0) return { W: screen.width, H: screen.height };
  return { W: 1280, H: 720 };
}

export function connected() {
  return page.join.status === 'connected';
}

export function mayDraw() {
  return connected() && !!page.me && page.me.canDraw === true;
}

// How a person is reached: meeting guests have no e-mail of their own.
export function contactOf(id, email) {
  if ((id || '').startsWith('teams-')) return 'App Teams';
  return email || '';
}
