// The panel page's set-up, waiting view and presenter's dashboard against a
// stand-in panel: what the page shows and exactly what it sends.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser } from './launch.mjs';
import { member, ownId, presenterHost, presenterId, sharedState, startFakePanel } from './fakePanel.mjs';
import { closePanel, openPanel, text, until, visible } from './helpers.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser.close();
});

async function withPanel(options, body) {
  const app = await startFakePanel(options);
  const page = await openPanel(browser, app);
  try {
    await body(app, page);
  } finally {
    await closePanel(page, app);
  }
}

test('a page that cannot read /api/info tells the user where to open it', async () => {
  const app = await startFakePanel();
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.route('**/api/info', (route) => route.fulfill({ status: 401, body: 'Apri questo pannello dal pulsante persone nella barra Scribolta.' }));
  await page.goto(app.startURL);
  await until(async () => (await text(page, '#status-text')) === 'Apri dalla barra Scribolta', 'the start-up failure');
  assert.equal(await text(page, '#notice'), 'Apri il pannello dal pulsante persone nella barra Scribolta.');
  assert.equal(app.posts.length, 0);
  await context.close();
  await app.close();
});

test('start-up fills the form from the saved configuration and the offered monitors and addresses', async (t) => {
  const cases = [
    {
      name: 'with a private address',
      options: { addresses: ['10.0.0.5', '192.168.1.20'], config: { name: 'Paola', email: 'paola@example.com', allowed: ['a@example.com', 'b@example.com'], autoClear: false } },
      addresses: [['10.0.0.5:47831', '10.0.0.5'], ['192.168.1.20:47831', '192.168.1.20']],
      startEnabled: true,
      notice: null,
      follow: false,
    },
    {
      name: 'without one',
      options: { addresses: [], config: {} },
      addresses: [['', 'Nessuna rete privata disponibile']],
      startEnabled: false,
      notice: 'Collega il PC alla rete aziendale o VPN per avviare la sessione.',
      follow: true,
    },
  ];
  for (const c of cases) {
    await t.test(c.name, () =>
      withPanel(c.options, async (app, page) => {
        assert.equal(await text(page, '#status-text'), 'Pronto');
        // The meeting tab comes first.
        assert.ok(await visible(page, '[data-panel="teams"]'));
        assert.equal(await page.inputValue('#name'), c.options.config.name || '');
        assert.equal(await page.inputValue('#allowed'), (c.options.config.allowed || []).join('\n'));
        const screens = await page.$$eval('#host-screen option', (os) => os.map((o) => [o.value, o.textContent]));
        assert.deepEqual(screens, [['screen-1', 'Schermo 1 · 1920 × 1080'], ['screen-2', 'Schermo 2 · 1280 × 1024']]);
        const addresses = await page.$$eval('#host-address option', (os) => os.map((o) => [o.value, o.textContent]));
        assert.deepEqual(addresses, c.addresses);
        await page.click('[data-tab="host"]');
        assert.equal(await page.isChecked('#host-follow'), c.follow);
        assert.equal(await page.isEnabled('#host-start'), c.startEnabled);
        assert.equal(await visible(page, '#notice'), c.notice !== null);
        if (c.notice) assert.equal(await text(page, '#notice'), c.notice);
      }),
    );
  }
});

test('starting a session needs a name and a valid e-mail, then sends the cleaned form', () =>
  withPanel({}, async (app, page) => {
    await page.click('[data-tab="host"]');
    await page.fill('#name', '  Paola Rossi ');
    await page.fill('#email', 'not-an-address');
    await page.click('#host-start');
    assert.equal(await text(page, '#notice'), 'Inserisci il tuo nome e una email valida');
    assert.equal(await text(page, '.toast'), 'Inserisci il tuo nome e una email valida');
    assert.equal(app.postsTo('/api/host').length, 0);

    await page.fill('#email', ' Paola.Rossi@Example.COM ');
    await page.fill('#allowed', 'Anna@example.com, luca@example.com;\n anna@example.com  marco@example.com');
    await page.selectOption('#host-screen', 'screen-2');
    await page.uncheck('#host-follow');
    await page.click('#host-start');
    await until(() => app.postsTo('/api/host').length === 1, 'the start');
    assert.deepEqual(app.postsTo('/api/host')[0], {
      name: 'Paola Rossi',
      email: 'paola.rossi@example.com',
      address: '10.0.0.5:47831',
      screen: 'screen-2',
      allowed: ['anna@example.com', 'luca@example.com', 'marco@example.com'],
      autoClear: false,
    });
    await until(() => visible(page, '#view-dashboard'), 'the dashboard');
    assert.equal(await text(page, '#status-text'), 'Sessione attiva');
    assert.ok(await page.locator('#status-dot').evaluate((dot) => dot.classList.contains('live')));
  }));

test('a refused POST shows the answer\'s text, and the button waits for the answer', () =>
  withPanel({}, async (app, page) => {
    app.errors['/api/host'] = 'Seleziona lo schermo da condividere';
    await page.click('[data-tab="host"]');
    await page.fill('#name', 'Paola');
    await page.fill('#email', 'paola@example.com');
    await page.click('#host-start');
    await until(async () => (await text(page, '#notice')) === 'Seleziona lo schermo da condividere', 'the refusal');
    assert.equal(await text(page, '.toast'), 'Seleziona lo schermo da condividere');
    assert.ok(await visible(page, '#view-setup'));
    assert.ok(await page.isEnabled('#host-start'));
  }));

test('discovery, the identity check and the waiting view with the device code', () =>
  withPanel({ config: { name: 'Luca', email: 'luca@example.com' } }, async (app, page) => {
    await page.click('[data-tab="join"]');
    await page.click('#discover');
    await until(async () => (await text(page, '#hosts')).includes('Nessuna sessione trovata.'), 'the empty result');
    assert.equal(await text(page, '#hosts'), 'Nessuna sessione trovata. Verifica che il presentatore l’abbia avviata oppure usa l’indirizzo del PC.');

    app.hosts = [{ ...presenterHost, name: '' }];
    await page.fill('#probe-address', ' 10.0.0.12:47831 ');
    await page.click('#probe');
    await until(async () => (await page.locator('#hosts li').count()) === 1 && (await text(page, '#hosts')).includes('PC presentatore'), 'the probed host');
    assert.deepEqual(app.postsTo('/api/probe'), [{ address: '10.0.0.12:47831' }]);
    assert.ok((await text(page, '#hosts')).includes('9f86d081884c'));

    await page.fill('#name', '');
    await page.click('#hosts button');
    assert.equal(await text(page, '#notice'), 'Inserisci prima il tuo nome e la tua email aziendale.');
    assert.equal(await visible(page, '#confirm-dialog'), false);

    app.hosts = [presenterHost];
    await page.fill('#name', 'Luca Bianchi');
    await page.click('#discover');
    await until(async () => (await text(page, '#hosts')).includes('Paola Rossi'), 'the discovered host');
    await page.click('#hosts button');
    assert.equal(await text(page, '#confirm-title'), 'Collega Paola Rossi?');
    assert.equal(await text(page, '#confirm-pin'), '9f86d081884c');
    assert.equal(await text(page, '#confirm-address'), '10.0.0.12:47831');
    await page.click('#confirm-connect');
    await until(() => app.postsTo('/api/connect').length === 1, 'the connect');
    assert.deepEqual(app.postsTo('/api/connect')[0], { name: 'Luca Bianchi', email: 'luca@example.com', host: presenterHost });

    await until(() => visible(page, '#view-waiting'), 'the waiting view');
    assert.equal(await text(page, '#status-text'), 'Connessione…');
    assert.equal(await text(page, '#device-code'), ownId.slice(0, 12));
    app.status.join = { status: 'pending', id: ownId, code: ownId.slice(0, 12) };
    app.status.message = '';
    await until(async () => (await text(page, '#status-text')) === 'In attesa di approvazione', 'the pending status');
    assert.equal(await text(page, '#waiting-message'), 'Il presentatore deve approvare il tuo dispositivo.');

    await page.click('#cancel-join');
    await until(() => visible(page, '#view-setup'), 'the set-up view after the stop');
    assert.equal(app.postsTo('/api/stop').length, 1);
  }));

function hostingStatus() {
  return {
    state: sharedState({
      epoch: 4,
      members: [
        member({ id: presenterId, name: 'Paola Rossi', email: 'paola@example.com', host: true }),
        member({ id: ownId, name: 'Luca Bianchi', email: 'luca@example.com', color: '#ef5b91', canDraw: false }),
        member({ id: 'teams-'.padEnd(38, 'x'), name: 'Ospite', email: 'teams-x@guests.invalid', online: false }),
      ],
      marks: [{ id: 'mark-000000001', tool: 'pen', width: 0.002, points: [{ x: 0.1, y: 0.1 }], done: true, epoch: 4, created: 1 }],
    }),
    join: { status: 'hosting', id: presenterId },
    message: 'Sessione attiva sulla rete privata',
    tool: 'pen',
    pc: { linked: true, online: true, ready: false, name: 'PC di Paola', screen: '' },
    host: presenterHost,
    pending: [{ id: 'b'.repeat(64), name: 'Marco Verdi', email: 'marco@example.com', code: 'bbbbbbbbbbbb', created: 1 }],
  };
}

test('the dashboard lists devices and the group, and sends each decision', () =>
  withPanel({ config: { allowed: ['anna@example.com'] } }, async (app, page) => {
    Object.assign(app.status, hostingStatus());
    await until(() => visible(page, '#view-dashboard'), 'the dashboard');
    assert.equal(await text(page, '#dash-address'), '10.0.0.12:47831');
    assert.equal(await text(page, '#dash-pin'), '9f86d081884c');
    assert.equal(await text(page, '#dash-summary'), 'Schermo 1 · 1920 × 1080 · 2 partecipanti collegati');
    assert.equal(await text(page, '#pending-count'), '1');
    assert.ok((await text(page, '#pending-list')).includes('Codice: bbbbbbbbbbbb'));

    const rows = await page.$$eval('#group-list li', (items) => items.map((li) => li.innerText.split('\n').filter(Boolean)));
    assert.deepEqual(rows[0].slice(1), ['Paola Rossi · Presentatore', 'Questo PC', 'Collegato']);
    assert.deepEqual(rows[1].slice(1, 4), ['Luca Bianchi', 'luca@example.com', 'Collegato']);
    assert.ok(rows[1].includes('Abilita scrittura'));
    assert.deepEqual(rows[2].slice(1, 4), ['Ospite', 'App Teams', 'Non collegato']);
    assert.ok(rows[2].includes('Sospendi scrittura'));

    await page.click('#pending-list >> text=Approva dispositivo');
    await page.click('#group-list li:nth-child(2) >> text=Abilita scrittura');
    await page.click('#group-list li:nth-child(3) >> text=Scollega');
    await until(() => app.postsTo('/api/remove').length === 1, 'the removal');
    assert.deepEqual(app.postsTo('/api/approve'), [{ id: 'b'.repeat(64), accept: true }]);
    assert.deepEqual(app.postsTo('/api/permission'), [{ id: ownId, canDraw: true }]);
    assert.deepEqual(app.postsTo('/api/remove'), [{ id: 'teams-'.padEnd(38, 'x') }]);

    app.status.pending = [];
    await until(async () => (await text(page, '#pending-list')) === 'Nessun dispositivo in attesa.', 'the empty pending list');

    await page.click('#edit-emails');
    assert.equal(await page.inputValue('#emails-text'), 'anna@example.com');
    await page.fill('#emails-text', 'Anna@example.com\nmarco@example.com, anna@example.com');
    await page.click('#emails-save');
    await until(() => app.postsTo('/api/emails').length === 1, 'the invitation list');
    assert.deepEqual(app.postsTo('/api/emails')[0], { allowed: ['anna@example.com', 'marco@example.com'] });
    await until(async () => (await page.locator('.toast', { hasText: 'Elenco autorizzati aggiornato.' }).count()) === 1, 'the toast');

    await page.click('#clear-all');
    await until(() => app.commands().length === 1, 'the clear');
    assert.deepEqual(app.commands()[0], { kind: 'clear', epoch: 4 });

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#export-view')]);
    assert.equal(download.suggestedFilename(), 'Scribolta-note-vista-4.json');
    const saved = await download.path().then((file) => import('node:fs/promises').then((fs) => fs.readFile(file, 'utf8')));
    const exported = JSON.parse(saved);
    assert.equal(exported.version, 1);
    assert.ok(!Number.isNaN(Date.parse(exported.exportedAt)));
    assert.deepEqual(exported.marks, app.status.state.marks);
    assert.deepEqual(Object.keys(exported).slice(-2), ['version', 'exportedAt']);
    assert.ok(saved.startsWith('{\n  "id": '), 'indented by two spaces');

    await page.click('#stop-hosting');
    await until(() => visible(page, '#view-setup'), 'the set-up view');
    assert.equal(await text(page, '#status-text'), 'Pronto');
  }));

test('settings and the installer are saved through the panel', () =>
  withPanel({ config: { theme: 'case', autoJoin: true } }, async (app, page) => {
    await page.click('#open-settings');
    assert.equal(await page.inputValue('#theme'), 'case');
    assert.equal(await page.isChecked('#auto-join'), true);
    await page.selectOption('#theme', 'classic');
    await page.uncheck('#auto-join');
    await page.click('#settings-save');
    await until(async () => (await page.locator('.toast', { hasText: 'Impostazioni salvate.' }).count()) === 1, 'the toast');
    assert.deepEqual(app.postsTo('/api/preferences'), [{ theme: 'classic', autoJoin: false }]);
    await page.click('#open-settings');
    await page.click('#install');
    await until(() => page.locator('.toast', { hasText: 'Installazione avviata' }).count(), 'the install toast');
    assert.equal(
      await page.locator('.toast', { hasText: 'Installazione avviata' }).textContent(),
      'Installazione avviata: segui il messaggio di Scribolta. Il pannello verrà riaperto dal programma installato.',
    );
    assert.deepEqual(app.postsTo('/api/install'), [{}]);
  }));

test('every POST carries the panel secret as JSON, and a lost panel is reported while in a role', () =>
  withPanel({}, async (app, page) => {
    const seen = [];
    page.on('request', (request) => {
      if (request.method() === 'POST') seen.push(request.headers());
    });
    await page.click('#open-settings');
    await page.click('#settings-save');
    await until(() => seen.length === 1, 'the POST');
    assert.equal(seen[0]['content-type'], 'application/json');
    assert.equal(seen[0]['x-scribolta-csrf'], app.csrf);

    Object.assign(app.status, hostingStatus());
    await until(() => visible(page, '#view-dashboard'), 'the dashboard');
    await page.route('**/api/state', (route) => route.abort());
    await until(async () => (await text(page, '#status-text')) === 'Programma non raggiungibile', 'the lost panel');
    assert.equal(await text(page, '#notice'), 'Apri nuovamente il pannello dalla barra Scribolta.');
    await page.unroute('**/api/state');
    await until(async () => (await text(page, '#status-text')) === 'Sessione attiva', 'the panel again');
    assert.equal(await visible(page, '#notice'), false);
  }));
