// The studio page in Debian's Chromium against a real studio server with
// real files: annotating, saving and conflicts, exports checked by qpdf and
// pdftotext, project export and import, image limits, screenshots and the
// AI dialog with the stand-in engine.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import process from 'node:process';
import { after, before, test } from 'node:test';
import { launchBrowser } from './launch.mjs';
import { api, makePdf, makePng, openStudio, startStudio } from './studioFixture.mjs';

const conflictText = "Il progetto è stato modificato in un'altra finestra. Riaprilo prima di salvare";
const haveChromium = existsSync(process.env.SCRIBOLTA_CHROMIUM || '/usr/bin/chromium');
let browser;

before(async () => {
  if (haveChromium) browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function newProject(page, name) {
  await page.click('#newProject');
  await page.fill('#newName', name);
  await page.click('#createProject');
  await page.waitForFunction((n) => document.getElementById('projectName').value === n, name);
}

async function openDocument(page, name, mimeType, buffer, pages) {
  await page.setInputFiles('#documentFile', { name, mimeType, buffer });
  await page.waitForFunction((p) => document.getElementById('pageCounter').textContent === `1 / ${p}`, pages);
}

async function saved(page) {
  await page.waitForFunction(() => document.getElementById('saveState').textContent === 'Salvato sul PC');
}

async function canvasBox(page) {
  return page.locator('#marksCanvas').boundingBox();
}

async function drag(page, points) {
  const box = await canvasBox(page);
  await page.mouse.move(box.x + points[0][0], box.y + points[0][1]);
  await page.mouse.down();
  for (const [x, y] of points.slice(1)) await page.mouse.move(box.x + x, box.y + y, { steps: 4 });
  await page.mouse.up();
}

async function clickCanvas(page, x, y) {
  const box = await canvasBox(page);
  await page.mouse.click(box.x + x, box.y + y);
}

// Alpha of the marks canvas at a point given in PDF units of the shown page.
async function markAlphaAt(page, pdfX, pdfY, pageHeight) {
  return page.evaluate(
    ({ pdfX, pdfY, pageHeight }) => {
      const canvas = document.getElementById('marksCanvas');
      const scale = canvas.width / Number(canvas.dataset.unitWidth);
      const x = Math.round(pdfX * scale);
      const y = Math.round((pageHeight - pdfY) * scale);
      return canvas.getContext('2d').getImageData(x - 2, y - 2, 5, 5).data.reduce((m, v, i) => (i % 4 === 3 ? Math.max(m, v) : m), 0);
    },
    { pdfX, pdfY, pageHeight },
  );
}

function noErrors(page) {
  assert.deepEqual(page.scriptErrors, [], 'the page logged errors (a refused inline script shows here)');
}

test('a PDF annotated on page 2 keeps its marks in PDF units at another width, and exports a valid annotated PDF', { skip: !haveChromium }, async () => {
  const studio = await startStudio();
  try {
    // Pages wider than the viewer, so the page is shown smaller than 1:1.
    const size = [1400, 900];
    const page = await openStudio(browser, studio);
    await newProject(page, 'Relazione è finale');
    await openDocument(page, 'relazione.pdf', 'application/pdf', await makePdf(3, size), 3);
    await page.click('#nextPage');
    await page.waitForFunction(() => document.getElementById('pageCounter').textContent === '2 / 3');
    await drag(page, [[100, 100], [200, 150], [300, 120]]);
    await page.click('[data-tool="text"]');
    await page.fill('#markText', 'Nota di prova');
    await clickCanvas(page, 150, 300);
    await page.click('[data-tool="arrow"]');
    await drag(page, [[400, 300], [500, 380]]);
    await saved(page);

    const stored = (await api(page, `/api/project?id=${await currentId(page)}`)).json;
    assert.deepEqual(Object.keys(stored.pages), ['2']);
    const [pen, text, arrow] = stored.pages['2'];
    assert.equal(pen.tool, 'pen');
    assert.equal(text.tool, 'text');
    assert.equal(text.text, 'Nota di prova');
    assert.equal(text.width, 18);
    assert.equal(arrow.points.length, 2);
    assert.match(pen.id, /^[a-f0-9]{32}$/);
    assert.equal(pen.author, 'Io');
    // The first point in PDF units: canvas pixels / scale, y from the bottom.
    const scale1 = await page.evaluate(() => document.getElementById('marksCanvas').width) / size[0];
    assert.ok(scale1 < 1, `page shown smaller (scale ${scale1})`);
    assert.ok(Math.abs(pen.points[0].x - 100 / scale1) < 2);
    assert.ok(Math.abs(pen.points[0].y - (size[1] - 100 / scale1)) < 2);
    assert.ok(Math.abs(pen.width - 3 / scale1) < 0.01);
    noErrors(page);

    // Another window width: the same PDF points carry ink.
    const narrow = await openStudio(browser, studio, { viewport: { width: 900, height: 768 } });
    await narrow.waitForFunction(() => document.getElementById('pageCounter').textContent === '1 / 3');
    await narrow.click('#nextPage');
    await narrow.waitForFunction(() => document.getElementById('pageCounter').textContent === '2 / 3');
    const scale2 = await narrow.evaluate(() => document.getElementById('marksCanvas').width) / size[0];
    assert.ok(scale2 < scale1 - 0.1, `narrower window shows the page smaller (${scale2} < ${scale1})`);
    await narrow.evaluate((w) => (document.getElementById('marksCanvas').dataset.unitWidth = w), size[0]);
    for (const p of [pen.points[0], pen.points[2], arrow.points[1]])
      assert.ok((await markAlphaAt(narrow, p.x, p.y, size[1])) > 100, `ink at ${p.x},${p.y}`);
    assert.equal(await markAlphaAt(narrow, 1300, 100, size[1]), 0);
    noErrors(narrow);

    // The annotated export: a valid PDF with the text mark on page 2.
    const [download] = await Promise.all([narrow.waitForEvent('download'), narrow.click('#exportPdf')]);
    assert.equal(download.suggestedFilename(), 'Relazione è finale_annotato.pdf');
    const file = path.join(studio.folder, 'annotato.pdf');
    await download.saveAs(file);
    execFileSync('qpdf', ['--check', file], { stdio: 'pipe' });
    const page2 = execFileSync('pdftotext', ['-f', '2', '-l', '2', file, '-'], { encoding: 'utf8' });
    assert.match(page2, /Nota di prova/);
    assert.match(page2, /Pagina di prova 2/);
    const page1 = execFileSync('pdftotext', ['-f', '1', '-l', '1', file, '-'], { encoding: 'utf8' });
    assert.doesNotMatch(page1, /Nota di prova/);
    assert.match(await narrow.textContent('#notice'), /Scarica Relazione è finale_annotato\.pdf/);
    noErrors(narrow);
  } finally {
    await studio.close();
  }
});

async function currentId(page) {
  return page.evaluate(async () => (await (await fetch('/api/projects')).json()).find(
    (p) => p.name === document.getElementById('projectName').value).id);
}

test('a project exported and imported comes back as a new project with the same pages, notes and summary', { skip: !haveChromium }, async () => {
  const studio = await startStudio('--desktop');
  try {
    const page = await openStudio(browser, studio);
    await newProject(page, 'Viaggio');
    await openDocument(page, 'viaggio.pdf', 'application/pdf', await makePdf(2), 2);
    await drag(page, [[50, 50], [120, 90]]);
    await page.click('.tabs [data-tab="notes"]');
    await page.fill('#notes', 'Partenza alle 8');
    await page.fill('#summary', 'Sintesi del viaggio');
    await page.click('.tabs [data-tab="shots"]');
    await page.setInputFiles('#shotFile', { name: 'mappa.png', mimeType: 'image/png', buffer: makePng(300, 200) });
    await page.waitForSelector('.shot');
    await saved(page);
    const id = await currentId(page);
    const original = (await api(page, `/api/project?id=${id}`)).json;

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#exportProject')]);
    assert.equal(download.suggestedFilename(), 'Viaggio.scribolta');
    const file = path.join(studio.folder, 'viaggio.scribolta');
    await download.saveAs(file);
    const exported = JSON.parse(readFileSync(file, 'utf8'));
    assert.equal(exported.format, 'scribolta-project');
    assert.equal(exported.version, 1);
    assert.equal(Object.keys(exported.files).length, 2);

    await page.setInputFiles('#importFile', file);
    await page.waitForFunction(() => document.getElementById('projectName').value === 'Viaggio (importato)');
    const list = (await api(page, '/api/projects')).json;
    assert.equal(list.length, 2);
    const copy = (await api(page, `/api/project?id=${list.find((p) => p.name === 'Viaggio (importato)').id}`)).json;
    assert.notEqual(copy.id, original.id);
    assert.deepEqual(copy.pages, original.pages);
    assert.equal(copy.notes, 'Partenza alle 8');
    assert.equal(copy.summary, 'Sintesi del viaggio');
    assert.equal(copy.document.name, 'viaggio.pdf');
    assert.deepEqual(copy.shots.map((s) => s.caption), ['mappa.png']);
    // The original is untouched.
    assert.equal((await api(page, `/api/project?id=${id}`)).json.revision, original.revision);

    // A file of another kind is refused before anything is created.
    await page.setInputFiles('#importFile', { name: 'x.scribolta', mimeType: 'application/json', buffer: Buffer.from('{"format":"altro","version":1}') });
    await page.waitForFunction(() => document.getElementById('notice').textContent === 'File progetto non valido');
    const bad = { ...exported, files: { ...exported.files, [original.document.id]: 'data:image/gif;base64,R0lGOD' } };
    await page.setInputFiles('#importFile', { name: 'y.scribolta', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(bad)) });
    await page.waitForFunction(() => document.getElementById('notice').textContent === 'File allegato non valido');
    assert.equal((await api(page, '/api/projects')).json.length, 2);
    noErrors(page);
  } finally {
    await studio.close();
  }
});

test('the eraser takes the topmost mark, undo and redo step through it, and a text mark is dragged by its anchor', { skip: !haveChromium }, async () => {
  const studio = await startStudio();
  try {
    const page = await openStudio(browser, studio);
    await newProject(page, 'Strumenti');
    await openDocument(page, 'uno.pdf', 'application/pdf', await makePdf(1), 1);
    const marks = async () => (await api(page, `/api/project?id=${await currentId(page)}`)).json.pages['1'] ?? [];
    await drag(page, [[100, 100], [300, 100]]);
    await page.click('[data-tool="highlight"]');
    await drag(page, [[150, 90], [250, 110]]);
    await page.click('[data-tool="text"]');
    await page.fill('#markText', '  Spostami  ');
    await clickCanvas(page, 100, 300);
    await saved(page);
    let now = await marks();
    assert.deepEqual(now.map((m) => m.tool), ['pen', 'highlight', 'text']);
    assert.equal(now[2].text, 'Spostami');
    assert.ok(Math.abs(now[1].width - 5 * now[0].width) < 1e-9, 'highlight five times the pen');

    // Where pen and highlight cross, the eraser takes the highlight on top.
    await page.click('[data-tool="eraser"]');
    await clickCanvas(page, 200, 100);
    await saved(page);
    assert.deepEqual((await marks()).map((m) => m.tool), ['pen', 'text']);
    await page.click('#undo');
    await saved(page);
    assert.deepEqual((await marks()).map((m) => m.tool), ['pen', 'highlight', 'text']);
    await page.click('#redo');
    await saved(page);
    assert.deepEqual((await marks()).map((m) => m.tool), ['pen', 'text']);

    // Text on a text mark drags it; its first point moves with the pointer.
    await page.click('[data-tool="text"]');
    await drag(page, [[110, 295], [210, 345]]);
    await saved(page);
    now = await marks();
    const scale = (await page.evaluate(() => document.getElementById('marksCanvas').width)) / 612;
    assert.equal(now.length, 2);
    assert.ok(Math.abs(now[1].points[0].x - 200 / scale) < 2);
    assert.ok(Math.abs(now[1].points[0].y - (792 - 350 / scale)) < 2);
    await page.click('#clearPage');
    await saved(page);
    assert.deepEqual(await marks(), []);
    noErrors(page);
  } finally {
    await studio.close();
  }
});

test('two windows on one project: the second save gets the conflict message', { skip: !haveChromium }, async () => {
  const studio = await startStudio();
  try {
    const first = await openStudio(browser, studio);
    await newProject(first, 'Condiviso');
    const second = await openStudio(browser, studio, { context: first.context() });
    await second.waitForFunction(() => document.getElementById('projectName').value === 'Condiviso');
    await first.click('.tabs [data-tab="notes"]');
    await first.fill('#notes', 'dalla prima finestra');
    await saved(first);
    await second.click('.tabs [data-tab="notes"]');
    await second.fill('#notes', 'dalla seconda finestra');
    await second.waitForFunction(() => document.getElementById('saveState').textContent === 'Non salvato');
    assert.equal(await second.textContent('#notice'), conflictText);
    const id = await currentId(first);
    assert.equal((await api(first, `/api/project?id=${id}`)).json.notes, 'dalla prima finestra');
    noErrors(first);
    noErrors(second);
  } finally {
    await studio.close();
  }
});

test('an image of 40 megapixels is shown and a larger one is refused', { skip: !haveChromium }, async () => {
  const studio = await startStudio();
  try {
    const page = await openStudio(browser, studio);
    await newProject(page, 'Immagini');
    await openDocument(page, 'grande.png', 'image/png', makePng(8000, 5000), 1);
    assert.ok((await page.evaluate(() => document.getElementById('pageCanvas').width)) > 0);
    // Image marks: pixels, y from the bottom.
    await drag(page, [[40, 40], [90, 60]]);
    await saved(page);
    const stored = (await api(page, `/api/project?id=${await currentId(page)}`)).json;
    const scale = (await page.evaluate(() => document.getElementById('marksCanvas').width)) / 8000;
    const first = stored.pages['1'][0].points[0];
    assert.ok(Math.abs(first.x - 40 / scale) < 2 && Math.abs(first.y - (5000 - 40 / scale)) < 2);

    await page.setInputFiles('#documentFile', { name: 'troppo.png', mimeType: 'image/png', buffer: makePng(8000, 5001) });
    await page.waitForFunction(() => document.getElementById('notice').textContent === 'Immagine troppo grande: massimo 40 milioni di pixel');
    noErrors(page);
  } finally {
    await studio.close();
  }
});

test('the capture counts down, adds the screenshot with its text, and a copy falls back to the desktop clipboard', { skip: !haveChromium }, async () => {
  const studio = await startStudio('--desktop');
  try {
    // The browser's clipboard refuses, as it does without permission.
    const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
    await context.addInitScript(() => {
      navigator.clipboard.write = () => Promise.reject(new DOMException('refused', 'NotAllowedError'));
    });
    const page = await openStudio(browser, studio, { context });
    await newProject(page, 'Lezione');
    await page.click('.tabs [data-tab="shots"]');
    assert.equal(await page.isDisabled('#captureShot'), false);
    const seen = [];
    await page.exposeFunction('noteNotice', (text) => seen.push(text));
    await page.evaluate(() => new MutationObserver(() => window.noteNotice(document.getElementById('notice').textContent))
      .observe(document.getElementById('notice'), { childList: true, subtree: true, characterData: true }));
    const started = Date.now();
    await page.click('#captureShot');
    await page.waitForSelector('.shot pre');
    assert.ok(Date.now() - started >= 2900, 'three seconds of countdown');
    for (const s of [3, 2, 1]) assert.ok(seen.includes(`Cattura fra ${s} secondi. Torna al programma da spiegare.`), `notice for ${s}`);
    assert.equal(await page.textContent('.shot pre'), 'Prima nota\nSeconda nota');
    assert.match(await page.textContent('.shot strong'), /^Schermata \d\d-\d\d-\d{4} \d\d-\d\d-\d\d\.png$/);

    // The desktop's clipboard takes the PNG.
    await page.click('.shot button');
    await page.waitForFunction(() => document.getElementById('notice').textContent === 'Immagine copiata negli appunti');
    const copied = readFileSync(path.join(studio.folder, 'clipboard-1.png'));
    assert.equal(copied.subarray(1, 4).toString('latin1'), 'PNG');
    noErrors(page);
  } finally {
    await studio.close();
  }
});

test('the AI dialog installs the stand-in engine, summarises the prefilled notes and saves the summary', { skip: !haveChromium }, async () => {
  const studio = await startStudio('--ai-standin');
  try {
    const setup = await openStudio(browser, studio);
    await newProject(setup, 'Riunione');
    await setup.click('.tabs [data-tab="notes"]');
    await setup.fill('#notes', 'Decidere il budget entro venerdì');
    await saved(setup);
    await setup.context().close();

    const page = await openStudio(browser, studio, { query: '&ai=1' });
    await page.waitForSelector('#aiDialog[open]');
    assert.equal(await page.inputValue('#aiInput'), 'APPUNTI DEL PROGETTO\nDecidere il budget entro venerdì');
    assert.equal(await page.textContent('#aiState'), 'Modulo locale facoltativo');
    await page.click('#aiInstall');
    await page.waitForFunction(() => document.getElementById('aiState').textContent === 'AI integrata pronta · Tiny Test', null, { timeout: 20000 });
    assert.equal(await page.isHidden('#aiInstall'), true);
    await page.click('#aiRun');
    await page.waitForFunction(() => document.getElementById('aiOutput').value !== '', null, { timeout: 30000 });
    const summary = await page.inputValue('#aiOutput');
    assert.ok(summary.length > 0);
    await page.click('#aiSave');
    await saved(page);
    assert.equal((await api(page, `/api/project?id=${await currentId(page)}`)).json.summary, summary);

    // A text the engine cannot take shows the server's own sentence.
    await page.fill('#aiInput', 'ok');
    await page.click('#aiRun');
    await page.waitForFunction(() => document.getElementById('aiOutput').value.startsWith('Aggiungi o seleziona'));
    noErrors(page);
  } finally {
    await studio.close();
  }
});
