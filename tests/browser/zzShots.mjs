import { launchBrowser } from './launch.mjs';
import { member, ownId, presenterHost, presenterId, sharedState, startFakePanel } from './fakePanel.mjs';
import { makeJpeg, openPanel, until, visible } from './helpers.mjs';
const out = '/tmp/page17-shots';
const browser = await launchBrowser();
const frame = await (async () => {
  const context = await browser.newContext();
  const p = await context.newPage();
  const b64 = await p.evaluate(() => {
    const c = document.createElement('canvas'); c.width = 1440; c.height = 810;
    const g = c.getContext('2d');
    g.fillStyle = '#f3f3f3'; g.fillRect(0, 0, 1440, 810);
    g.fillStyle = '#2b579a'; g.fillRect(0, 0, 1440, 60);
    g.fillStyle = '#222'; g.font = 'bold 48px sans-serif'; g.fillText('Risultati del trimestre', 80, 160);
    g.font = '28px sans-serif';
    ['Ricavi in crescita del 12%', 'Nuovi clienti: 340', 'Obiettivo Q4: 1,2 M€'].forEach((t, i) => g.fillText('• ' + t, 100, 260 + i * 60));
    g.strokeStyle = '#ef5b91'; g.lineWidth = 6; g.beginPath(); g.moveTo(90, 185); g.lineTo(640, 185); g.stroke();
    return c.toDataURL('image/jpeg', 0.72).split(',')[1];
  });
  await context.close();
  return Buffer.from(b64, 'base64');
})();
for (const [label, viewport] of [['desktop', { width: 1366, height: 768 }], ['phone', { width: 390, height: 844 }]]) {
  const shot = async (page, name) => page.screenshot({ path: `${out}/${label}-${name}.png`, fullPage: false });
  // start-up failure
  {
    const app = await startFakePanel();
    const context = await browser.newContext({ viewport });
    const page = await context.newPage();
    await page.route('**/api/info', (r) => r.fulfill({ status: 401, body: 'x' }));
    await page.goto(app.startURL);
    await page.waitForTimeout(500);
    await shot(page, '00-no-cookie');
    await context.close(); await app.close();
  }
  const app = await startFakePanel({ config: { name: 'Luca Bianchi', email: 'luca@example.com', teamsURL: 'https://relay.example.com' } });
  app.status.pc = { linked: true, online: true, ready: false, name: 'PC di Luca', screen: '' };
  const page = await openPanel(browser, app, viewport);
  await shot(page, '01-setup-teams');
  await page.click('[data-tab="host"]'); await page.fill('#allowed', 'anna@example.com\nmarco@example.com'); await shot(page, '02-setup-host');
  await page.click('[data-tab="join"]');
  app.hosts = [presenterHost, { ...presenterHost, name: '', address: '10.0.0.40:47831' }];
  await page.click('#discover'); await page.waitForTimeout(400); await shot(page, '03-setup-join');
  await page.click('#hosts button'); await page.waitForTimeout(200); await shot(page, '04-confirm');
  await page.click('#confirm-connect'); await page.waitForTimeout(500);
  app.status.join = { status: 'pending', id: ownId, code: ownId.slice(0, 12) };
  app.status.message = 'Attendi l’approvazione del presentatore. Verificate il codice dispositivo durante la call.';
  await page.waitForTimeout(500); await shot(page, '05-waiting');
  // viewer
  app.status.state = sharedState({
    members: [
      member({ id: presenterId, name: 'Paola Rossi', email: 'paola@example.com', host: true, cursor: { x: 0.62, y: 0.55 } }),
      member({ id: ownId, name: 'Luca Bianchi', email: 'luca@example.com', color: '#ef5b91' }),
      member({ id: 'c'.repeat(64), name: 'Anna Neri', email: 'anna@example.com', color: '#20ad83', cursor: { x: 0.3, y: 0.7 } }),
    ],
    marks: [{ id: 'm'.repeat(20), authorId: 'c'.repeat(64), author: 'Anna Neri', email: 'anna@example.com', color: '#20ad83', tool: 'pen', width: 0.003, points: [{ x: 0.07, y: 0.5 }, { x: 0.4, y: 0.5 }], done: true, epoch: 1, created: Date.now() }],
  });
  app.status.join = { status: 'connected', id: ownId, code: ownId.slice(0, 12) };
  app.frame = { bytes: frame, epoch: 1, seq: 1 };
  await until(() => visible(page, '#shot'), 'frame', 5000);
  await page.click('[data-tool="text"]'); await page.fill('#note-text', 'Da verificare');
  await page.waitForTimeout(300); await shot(page, '06-viewer');
  await page.locator('#board').evaluate((b) => b.scrollIntoView({ block: 'center' }));
  await page.click('[data-tool="pointer"]');
  const box = await page.locator('#ink').boundingBox();
  await page.mouse.move(box.x + 0.2 * box.width, box.y + 0.5 * box.height);
  await page.waitForTimeout(300); await shot(page, '07-viewer-tip');
  app.status.state = sharedState({ epoch: 2, clearReason: 'Il presentatore ha pulito la vista.', members: app.status.state.members });
  app.frame = null;
  await page.waitForTimeout(600); await shot(page, '08-viewer-cleared');
  // dashboard
  app.status.join = { status: 'hosting', id: presenterId };
  app.status.host = presenterHost;
  app.status.pending = [{ id: 'b'.repeat(64), name: 'Marco Verdi', email: 'marco@example.com', code: 'bbbbbbbbbbbb', created: 1 }];
  app.status.state = sharedState({ members: [
    member({ id: presenterId, name: 'Paola Rossi', email: 'paola@example.com', host: true }),
    member({ id: ownId, name: 'Luca Bianchi', email: 'luca@example.com', color: '#ef5b91', canDraw: false }),
    member({ id: 'teams-'.padEnd(38, 'x'), name: 'Ospite Teams', email: 'x@guests.invalid', color: '#a47af0', online: false }),
  ] });
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.waitForTimeout(600); await shot(page, '09-dashboard');
  await page.click('#edit-emails'); await page.waitForTimeout(200); await shot(page, '10-emails'); await page.click('#emails-cancel');
  await page.click('#open-settings'); await page.waitForTimeout(200); await shot(page, '11-settings'); await page.click('#settings-close');
  await page.click('#open-guide'); await page.waitForTimeout(200); await shot(page, '12-guide'); await page.click('#guide-close');
  app.errors['/api/stop'] = 'Operazione non riuscita';
  await page.click('#stop-hosting'); await page.waitForTimeout(300); await shot(page, '13-toast');
  console.log(label, page.scriptErrors);
  await page.context().close(); await app.close();
}
await browser.close();
