// The panel page against the real panel server: the request gate in a real
// browser, and a presenter and a colleague in two browser contexts, from
// finding each other to a stroke in the presenter's session.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import http from 'node:http';
import { createInterface } from 'node:readline';
import { after, before, test } from 'node:test';
import { launchBrowser } from './launch.mjs';
import { text, until, visible } from './helpers.mjs';

const pairPath = process.env.SCRIBOLTA_PANEL_PAIR || 'build/test/tests/browser/panel_pair';
const monitorWidth = 1920; // the panels' first monitor

let browser;
let pair;

// The two panels of tests/browser/PanelPair.cpp, and what they hold.
async function startPair() {
  const child = spawn(pairPath, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on('line', (line) => waiting.shift()?.(JSON.parse(line)));
  const next = () => new Promise((resolve) => waiting.push(resolve));
  const urls = await next();
  return {
    ...urls,
    state: () => {
      const answer = next();
      child.stdin.write('state\n');
      return answer;
    },
    close: () =>
      new Promise((resolve) => {
        child.on('exit', resolve);
        child.stdin.end('quit\n');
      }),
  };
}

before(async () => {
  browser = await launchBrowser();
  pair = await startPair();
});
after(async () => {
  await pair.close();
  await browser.close();
});

async function openSignedIn(url) {
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
  const page = await context.newPage();
  page.scriptErrors = [];
  page.on('pageerror', (error) => page.scriptErrors.push(error.message));
  await page.goto(url);
  await until(async () => (await text(page, '#status-text')) === 'Pronto', 'the page to start', 5000);
  return page;
}

// The page offers this PC's addresses with the service's fixed port; the
// test's presenter listens on a port of the system's choice instead, so that
// it never meets another test on 47831.
async function hostOnAnyPort(page) {
  await page.route('**/api/host', (route) => {
    const body = JSON.parse(route.request().postData());
    route.continue({ postData: JSON.stringify({ ...body, address: '127.0.0.1:0' }) });
  });
}

let presenterPage;
let guestPage;

test('the gate: the /start address signs the browser in, another host name and another origin are refused', async () => {
  presenterPage = await openSignedIn(pair.presenter);
  const origin = new URL(pair.presenter).origin;
  const port = new URL(pair.presenter).port;
  const [cookie] = await presenterPage.context().cookies();
  assert.match(cookie.name, /^scribolta_beta_.{12}$/);
  assert.deepEqual([cookie.httpOnly, cookie.sameSite, cookie.path], [true, 'Strict', '/']);
  assert.equal(presenterPage.url(), `${origin}/`);

  // The same panel reached through another name of the loopback address.
  const other = await browser.newContext();
  const byName = await other.newPage();
  for (const path of ['/', `/start?token=${new URL(pair.presenter).searchParams.get('token')}`]) {
    const res = await byName.goto(`http://localhost:${port}${path}`);
    assert.equal(res.status(), 403);
    assert.deepEqual(await res.json(), { error: 'Host non valido' });
  }
  await other.close();

  // Present, then let a page of another loopback port try to stop it with
  // the browser's own cookie.
  await hostOnAnyPort(presenterPage);
  await presenterPage.fill('#name', 'Paola Rossi');
  await presenterPage.fill('#email', 'paola@example.com');
  await presenterPage.click('[data-tab="host"]');
  await presenterPage.fill('#allowed', 'luca@example.com');
  await presenterPage.click('#host-start');
  await until(() => visible(presenterPage, '#view-dashboard'), 'the dashboard', 8000);

  const stranger = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(`<!doctype html><script>
      fetch('${origin}/api/stop', { method: 'POST', mode: 'no-cors', credentials: 'include',
        headers: { 'Content-Type': 'text/plain', 'X-Scribolta-CSRF': 'guess' }, body: '{}' });
    </script>`);
  });
  await new Promise((resolve) => stranger.listen(0, '127.0.0.1', resolve));
  const strangerPage = await presenterPage.context().newPage();
  const [answer] = await Promise.all([
    strangerPage.waitForResponse((res) => res.url() === `${origin}/api/stop`),
    strangerPage.goto(`http://127.0.0.1:${stranger.address().port}/`),
  ]);
  // 403, not the 401 of a missing cookie: the browser sent its cookie along
  // (same site), and the Origin check refused the request.
  assert.equal(answer.status(), 403);
  await strangerPage.close();
  stranger.close();
  await presenterPage.waitForTimeout(500);
  assert.equal((await pair.state()).join.status, 'hosting');
  assert.equal(await text(presenterPage, '#status-text'), 'Sessione attiva');
});

test('a colleague probes the presenter, checks its code, is approved and draws into the session', async () => {
  assert.ok(presenterPage, 'the presenter started in the previous test');
  const address = await text(presenterPage, '#dash-address');
  const pin = await text(presenterPage, '#dash-pin');
  assert.match(address, /^127\.0\.0\.1:\d+$/);
  assert.match(pin, /^[0-9a-f]{12}$/);

  guestPage = await openSignedIn(pair.guest);
  await guestPage.fill('#name', 'Luca Bianchi');
  await guestPage.fill('#email', 'Luca@Example.com');
  await guestPage.click('[data-tab="join"]');
  await guestPage.fill('#probe-address', address);
  await guestPage.click('#probe');
  await until(async () => (await guestPage.locator('#hosts li').count()) === 1 && (await text(guestPage, '#hosts')).includes(address), 'the probed presenter', 8000);
  await guestPage.click('#hosts button');
  // A probe learns the certificate, not the name.
  assert.equal(await text(guestPage, '#confirm-title'), 'Collega PC presentatore?');
  assert.equal(await text(guestPage, '#confirm-pin'), pin);
  await guestPage.click('#confirm-connect');

  await until(async () => (await text(guestPage, '#status-text')) === 'In attesa di approvazione', 'the waiting view', 8000);
  const code = await text(guestPage, '#device-code');
  assert.match(code, /^[0-9a-f]{12}$/);
  await until(async () => (await text(presenterPage, '#pending-list')).includes(`Codice: ${code}`), 'the request on the dashboard', 8000);
  await presenterPage.click('#pending-list >> text=Approva dispositivo');

  await until(() => visible(guestPage, '#view-viewer'), 'the viewer', 8000);
  await until(() => visible(guestPage, '#shot'), 'the presenter\'s screen', 8000);
  assert.equal(await text(guestPage, '#viewer-title'), 'Schermo di Paola Rossi');
  await guestPage.locator('#board').evaluate((board) => board.scrollIntoView({ block: 'start' }));

  await guestPage.click('[data-tool="marker"]');
  await guestPage.locator('#size').fill('4');
  const box = await guestPage.locator('#ink').boundingBox();
  await guestPage.mouse.move(box.x + box.width * 0.2, box.y + box.height * 0.3);
  await guestPage.mouse.down();
  for (let i = 1; i <= 10; i++) {
    await guestPage.mouse.move(box.x + box.width * (0.2 + i * 0.04), box.y + box.height * (0.3 + i * 0.02));
    await guestPage.waitForTimeout(40);
  }
  await guestPage.mouse.up();

  const held = await until(async () => {
    const { state } = await pair.state();
    return state.marks.length === 1 && state.marks[0].done ? state : null;
  }, 'the finished mark in the session', 8000);
  const mark = held.marks[0];
  const guestMember = held.members.find((m) => !m.host);
  assert.match(mark.id, /^[0-9a-f]{32}$/);
  assert.equal(mark.tool, 'marker');
  assert.equal(mark.width, (4 * 3) / monitorWidth);
  assert.equal(mark.authorId, guestMember.id);
  assert.equal(mark.email, 'luca@example.com');
  assert.equal(mark.epoch, held.epoch);
  assert.ok(mark.points.length >= 5);
  assert.equal((await pair.state()).guestTool, 'marker', 'the tool reached the colleague\'s desktop side');
});

test('after a clear the old frame is ignored and the image hides until one of the new epoch', async () => {
  assert.ok(guestPage, 'the colleague joined in the previous test');
  // Keep the frames as they come, so that an old one can arrive late.
  let mode = 'pass';
  let old = null;
  await guestPage.route('**/api/frame', async (route) => {
    if (mode === 'replay' && old) return route.fulfill(old);
    const res = await route.fetch();
    if (res.status() === 200 && !old) old = { status: 200, headers: res.headers(), body: await res.body() };
    return route.fulfill({ response: res });
  });
  await until(() => old !== null, 'a frame to keep', 5000);
  const oldEpoch = Number(old.headers['x-scribolta-epoch']);
  mode = 'replay';

  await presenterPage.click('#clear-all');
  await until(() => visible(guestPage, '#placeholder'), 'the hidden image', 5000);
  assert.equal(await text(guestPage, '#placeholder'), 'La vista è cambiata. Attendo la nuova schermata…');
  const { state } = await pair.state();
  assert.equal(state.epoch, oldEpoch + 1);
  assert.equal(state.marks.length, 0);
  await guestPage.waitForTimeout(800);
  assert.equal(await visible(guestPage, '#shot'), false, 'the frame of the old epoch stays hidden');

  // Drawing waits for the new view.
  const box = await guestPage.locator('#ink').boundingBox();
  await guestPage.mouse.move(box.x + 50, box.y + 50);
  await guestPage.mouse.down();
  await guestPage.mouse.move(box.x + 150, box.y + 120, { steps: 5 });
  await guestPage.mouse.up();

  mode = 'pass';
  await until(() => visible(guestPage, '#shot'), 'the frame of the new epoch', 5000);
  assert.equal((await pair.state()).state.marks.length, 0, 'nothing was drawn on the hidden view');
  await guestPage.unroute('**/api/frame');
});

test('tool keys type into the note field instead of choosing tools', async () => {
  assert.ok(guestPage, 'the colleague joined earlier');
  await guestPage.click('[data-tool="text"]');
  await until(async () => (await pair.state()).guestTool === 'text', 'the text tool');
  await guestPage.click('#note-text');
  await guestPage.keyboard.type('phaetv');
  await guestPage.waitForTimeout(400);
  assert.equal(await guestPage.inputValue('#note-text'), 'phaetv');
  assert.equal(await guestPage.getAttribute('[aria-pressed="true"]', 'data-tool'), 'text');
  assert.equal((await pair.state()).guestTool, 'text');

  // The note goes to the session as typed.
  await guestPage.locator('#board').evaluate((board) => board.scrollIntoView({ block: 'start' }));
  const box = await guestPage.locator('#ink').boundingBox();
  await guestPage.mouse.click(box.x + box.width * 0.5, box.y + box.height * 0.5);
  const note = await until(async () => (await pair.state()).state.marks.find((m) => m.tool === 'text'), 'the note', 5000);
  assert.equal(note.text, 'phaetv');
  assert.equal(note.fontSize, 28 / monitorWidth);

  // Leaving the session stops the colleague's panel; the presenter's goes on.
  await guestPage.click('#leave');
  await until(() => visible(guestPage, '#view-setup'), 'the set-up view', 5000);
  assert.equal((await pair.state()).guestJoin.status, 'idle');
  await presenterPage.click('#stop-hosting');
  await until(() => visible(presenterPage, '#view-setup'), 'the presenter\'s set-up view', 5000);
  for (const page of [presenterPage, guestPage]) {
    assert.deepEqual(page.scriptErrors, []);
    await page.context().close();
  }
});
