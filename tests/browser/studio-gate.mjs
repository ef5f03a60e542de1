// The studio's gate in a real browser: the cookie from /start, "localhost"
// refused, and a change sent from another origin refused.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';
import readline from 'node:readline';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { launchBrowser } from './launch.mjs';

const serverProgram = process.argv[2];
if (!existsSync(process.env.SCRIBOLTA_CHROMIUM || '/usr/bin/chromium')) {
  console.log('chromium is not installed');
  process.exit(77);
}

const folder = mkdtempSync(path.join(os.tmpdir(), 'scribolta-studio-browser-'));
const server = spawn(serverProgram, [path.join(folder, 'projects')], { stdio: ['pipe', 'pipe', 'inherit'] });
const startURL = await new Promise((resolve, reject) => {
  readline.createInterface({ input: server.stdout }).once('line', resolve);
  server.once('exit', (code) => reject(new Error(`server ended with ${code}`)));
});
const studio = new URL(startURL);
const origin = `http://${studio.host}`;

// A page of another origin on the same machine, as any site could be.
const attacker = http.createServer((req, res) => {
  res.setHeader('Content-Type', 'text/html');
  res.end(`<!doctype html><form id="f" method="POST" enctype="text/plain"
      action="${origin}/api/projects"><input name='{"name":"intruso","x":"' value='"}'></form>`);
});
await new Promise((resolve) => attacker.listen(0, '127.0.0.1', resolve));

const browser = await launchBrowser();
let failed = false;
try {
  const context = await browser.newContext();
  const page = await context.newPage();

  // Without the cookie: refused.
  let answer = await page.goto(`${origin}/`);
  assert.equal(answer.status(), 401);
  assert.match(await page.textContent('body'), /Apri Progetti o AI dalla barra Scribolta/);

  // /start sets the cookie and leads to the page.
  answer = await page.goto(startURL);
  assert.equal(answer.status(), 200);
  assert.equal(page.url(), `${origin}/`);
  assert.equal(await page.title(), 'Scribolta · Progetti e AI locale');
  const cookies = await context.cookies(origin);
  assert.equal(cookies.length, 1);
  assert.match(cookies[0].name, /^scribolta_studio_[a-f0-9]{12}$/);
  assert.equal(cookies[0].httpOnly, true);
  assert.equal(cookies[0].sameSite, 'Strict');

  // The page itself may read and change, with the token from /api/info.
  const fromPage = await page.evaluate(async () => {
    const info = await (await fetch('/api/info')).json();
    const withToken = await fetch('/api/projects', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Scribolta-CSRF': info.csrf },
      body: JSON.stringify({ name: 'Tesi' }),
    });
    const withoutToken = await fetch('/api/projects', { method: 'POST', body: '{"name":"x"}' });
    return { created: withToken.status, refused: withoutToken.status, text: await withoutToken.text() };
  });
  assert.equal(fromPage.created, 200);
  assert.equal(fromPage.refused, 403);
  assert.match(fromPage.text, /Richiesta non autorizzata/);

  // "localhost" names the same server, yet is refused.
  answer = await page.goto(`http://localhost:${studio.port}/`);
  assert.equal(answer.status(), 403);
  assert.match(await page.textContent('body'), /Host non valido/);

  // A form posted from another origin carries the cookie but not the page's
  // origin or token.
  const other = `http://127.0.0.1:${attacker.address().port}/`;
  await page.goto(other);
  const [posted] = await Promise.all([
    page.waitForNavigation(),
    page.evaluate(() => document.getElementById('f').submit()),
  ]);
  assert.equal(posted.status(), 403);
  assert.match(await page.textContent('body'), /Richiesta non autorizzata/);

  await page.goto(`${origin}/`);
  const names = await page.evaluate(async () => (await (await fetch('/api/projects')).json()).map((p) => p.name));
  assert.deepEqual(names, ['Tesi']);
  console.log('studio gate: all checks passed');
} catch (error) {
  failed = true;
  console.error(error);
} finally {
  await browser.close();
  attacker.close();
  server.stdin.end();
  await new Promise((resolve) => server.once('exit', resolve));
  rmSync(folder, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
