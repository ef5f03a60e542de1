// The browser side of the desktop end-to-end case of a shared session: the
// real program presents (its panel's /start address is the first argument)
// and a colleague joins from a panel of tests/browser/PanelPair.cpp in
// Chromium. Talks with tests/e2e/e2e.py in JSON lines: it prints
//   {"event": "joined", "host": colour, "guest": colour}
// waits for "drawn X Y" (a point of the presenter's new stroke, as fractions
// of the shared monitor), prints {"event": "seen", "ms": ...} once the
// colleague's viewer shows it, draws as the colleague and prints
//   {"event": "guestDrew", "points": [[x, y], ...]}
// then waits for "quit". Failures print {"event": "failed", "error": text}.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { launchBrowser } from './launch.mjs';
import { text, until, visible } from './helpers.mjs';

const presenterURL = process.argv[2];
const pairPath = process.env.SCRIBOLTA_PANEL_PAIR || 'build/test/tests/browser/panel_pair';

const say = (event) => console.log(JSON.stringify(event));
const input = createInterface({ input: process.stdin });
const lines = [];
const waiting = [];
input.on('line', (line) => (waiting.length ? waiting.shift()(line) : lines.push(line)));
const nextLine = () => (lines.length ? Promise.resolve(lines.shift()) : new Promise((resolve) => waiting.push(resolve)));

function startGuestPanel() {
  const child = spawn(pairPath, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const out = createInterface({ input: child.stdout });
  return new Promise((resolve) => out.once('line', (line) => resolve({ child, ...JSON.parse(line) })));
}

async function openSignedIn(browser, url, { loopbackOnly = false } = {}) {
  const context = await browser.newContext({ viewport: { width: 1366, height: 900 } });
  const page = await context.newPage();
  // A test machine may have no private network: the presenter is offered
  // the loopback address, on a port of the system's choice.
  if (loopbackOnly) {
    await page.route('**/api/info', async (route) => {
      const res = await route.fetch();
      const info = await res.json();
      route.fulfill({ response: res, json: { ...info, addresses: ['127.0.0.1'] } });
    });
    await page.route('**/api/host', (route) => {
      const body = JSON.parse(route.request().postData());
      route.continue({ postData: JSON.stringify({ ...body, address: '127.0.0.1:0' }) });
    });
  }
  await page.goto(url);
  await until(async () => (await text(page, '#status-text')) === 'Pronto', 'the page to start', 10000);
  return page;
}

const stateOf = (page) => page.evaluate(async () => (await fetch('/api/state')).json());

function hexOf(colour) {
  const c = colour.replace('#', '');
  return [0, 2, 4].map((i) => parseInt(c.slice(i, i + 2), 16));
}

// The colour the viewer's image shows at a fraction of the shared monitor.
async function shotPixel(page, x, y) {
  return page.evaluate(
    ([fx, fy]) => {
      const img = document.getElementById('shot');
      if (!img || !img.naturalWidth) return null;
      const canvas = document.createElement('canvas');
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      const g = canvas.getContext('2d');
      g.drawImage(img, 0, 0);
      const cx = Math.floor(fx * canvas.width), cy = Math.floor(fy * canvas.height);
      // The strongest ink of a small square: JPEG blurs a thin line.
      const data = g.getImageData(cx - 3, cy - 3, 7, 7).data;
      const pixels = [];
      for (let i = 0; i < data.length; i += 4) pixels.push([data[i], data[i + 1], data[i + 2]]);
      return pixels;
    },
    [x, y],
  );
}

const near = (a, b, tolerance = 60) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);

async function main() {
  const browser = await launchBrowser();
  const pair = await startGuestPanel();
  try {
    const presenter = await openSignedIn(browser, presenterURL, { loopbackOnly: true });
    await presenter.fill('#name', 'Paola Rossi');
    await presenter.fill('#email', 'paola@example.com');
    await presenter.click('[data-tab="host"]');
    await presenter.fill('#allowed', 'luca@example.com');
    await presenter.click('#host-start');
    await until(() => visible(presenter, '#view-dashboard'), 'the dashboard', 10000);
    const address = await text(presenter, '#dash-address');

    const guest = await openSignedIn(browser, pair.guest);
    await guest.fill('#name', 'Luca Bianchi');
    await guest.fill('#email', 'luca@example.com');
    await guest.click('[data-tab="join"]');
    await guest.fill('#probe-address', address);
    await guest.click('#probe');
    await until(async () => (await guest.locator('#hosts li').count()) === 1, 'the probed presenter', 10000);
    await guest.click('#hosts button');
    await guest.click('#confirm-connect');
    await until(async () => (await text(presenter, '#pending-list')).includes('Approva dispositivo'), 'the request', 10000);
    await presenter.click('#pending-list >> text=Approva dispositivo');
    await until(() => visible(guest, '#view-viewer'), 'the viewer', 10000);
    await until(() => visible(guest, '#shot'), 'the presenter\'s screen', 10000);

    const state = (await stateOf(presenter)).state;
    const host = state.members.find((m) => m.host);
    const colleague = state.members.find((m) => !m.host);
    say({ event: 'joined', host: host.color, guest: colleague.color });

    const [, fx, fy] = (await nextLine()).split(' ').map(Number);
    const start = Date.now();
    const want = hexOf(host.color);
    await until(async () => {
      const pixels = await shotPixel(guest, fx, fy);
      return pixels && pixels.some((p) => near(p, want));
    }, 'the presenter\'s stroke in the viewer', 5000);
    say({ event: 'seen', ms: Date.now() - start });

    await guest.locator('#board').evaluate((board) => board.scrollIntoView({ block: 'start' }));
    await guest.click('[data-tool="marker"]');
    await guest.locator('#size').fill('4');
    const box = await guest.locator('#ink').boundingBox();
    const points = [];
    for (let i = 0; i <= 10; i++) points.push([0.55 + i * 0.03, 0.25 + i * 0.02]);
    await guest.mouse.move(box.x + box.width * points[0][0], box.y + box.height * points[0][1]);
    await guest.mouse.down();
    for (const [x, y] of points.slice(1)) {
      await guest.mouse.move(box.x + box.width * x, box.y + box.height * y);
      await guest.waitForTimeout(40);
    }
    await guest.mouse.up();
    await until(async () => {
      const marks = (await stateOf(presenter)).state.marks;
      return marks.some((m) => m.authorId === colleague.id && m.done);
    }, 'the colleague\'s finished mark in the session', 10000);
    say({ event: 'guestDrew', points });
    await nextLine();
  } finally {
    pair.child.stdin.end('quit\n');
    await browser.close();
  }
}

main().then(
  () => process.exit(0),
  (error) => {
    say({ event: 'failed', error: String(error && error.message ? error.message : error) });
    process.exit(1);
  },
);
