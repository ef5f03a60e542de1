// The participant's viewer against a stand-in panel: frames, drawing with the
// pointer, the command queue, notes, tools and keys.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, test } from 'node:test';
import { launchBrowser } from './launch.mjs';
import { ownId, sharedState, startFakePanel } from './fakePanel.mjs';
import { closePanel, makeJpeg, openPanel, text, until, visible } from './helpers.mjs';

const monitorWidth = 1920;
let browser;
let frames;
before(async () => {
  browser = await launchBrowser();
  frames = { blue: await makeJpeg(browser, 960, 540, '#2050a0'), green: await makeJpeg(browser, 960, 540, '#20a050') };
});
after(async () => {
  await browser.close();
});

function participantStatus(fields = {}) {
  return {
    state: sharedState(fields),
    join: { status: 'connected', id: ownId, code: ownId.slice(0, 12) },
    message: 'Collegato al presentatore',
    tool: 'pen',
    pc: { linked: false, online: false, ready: false, name: '', screen: '' },
  };
}

// A connected participant's page showing the first frame.
async function withViewer(body, { frame = true } = {}) {
  const app = await startFakePanel();
  Object.assign(app.status, participantStatus());
  if (frame) app.frame = { bytes: frames.blue, epoch: 1, seq: 1 };
  const page = await openPanel(browser, app);
  try {
    await until(() => visible(page, '#view-viewer'), 'the viewer');
    if (frame) await until(() => visible(page, '#shot'), 'the first frame');
    await body(app, page);
  } finally {
    await closePanel(page, app);
  }
}

// Where a fraction of the board is on the screen, with the whole board in
// view below the viewer's tools.
async function boardPoint(page, x, y) {
  await page.locator('#board').evaluate((board) => board.scrollIntoView({ block: 'start' }));
  const box = await page.locator('#ink').boundingBox();
  return [box.x + x * box.width, box.y + y * box.height];
}

// Drags from one fraction of the board to another in steps, slowly enough
// for progress copies to go out.
async function drag(page, from, to, { steps = 12, pause = 40 } = {}) {
  await page.mouse.move(...(await boardPoint(page, ...from)));
  await page.mouse.down();
  for (let i = 1; i <= steps; i++) {
    const x = from[0] + ((to[0] - from[0]) * i) / steps;
    const y = from[1] + ((to[1] - from[1]) * i) / steps;
    await page.mouse.move(...(await boardPoint(page, x, y)));
    await page.waitForTimeout(pause);
  }
  await page.mouse.up();
}

const strokes = (app) => app.commands().filter((c) => c.kind === 'stroke');
const finished = (app) => strokes(app).filter((c) => c.mark.done);

test('a stroke goes out as growing copies of one mark and ends done', () =>
  withViewer(async (app, page) => {
    assert.equal(await text(page, '#viewer-title'), 'Schermo di Paola Rossi');
    assert.equal(await text(page, '#viewer-status'), 'Puoi scrivere. Il tuo colore è personale e resta assegnato.');
    await page.locator('#size').fill('5');
    await page.click('[data-tool="marker"]');
    await until(() => app.postsTo('/api/tool').length === 1, 'the tool');
    assert.deepEqual(app.postsTo('/api/tool'), [{ tool: 'marker' }]);

    await drag(page, [0.2, 0.3], [0.6, 0.5]);
    await until(() => finished(app).length === 1, 'the finished stroke');
    const sent = strokes(app);
    const last = sent.at(-1).mark;
    assert.ok(sent.length >= 3, 'progress copies went out while drawing');
    assert.match(last.id, /^[0-9a-f]{32}$/);
    for (const command of sent) {
      assert.equal(command.epoch, 1);
      assert.equal(command.mark.id, last.id);
      assert.equal(command.mark.tool, 'marker');
      assert.equal(command.mark.width, (5 * 3) / monitorWidth);
      assert.equal(command.mark.epoch, 1);
    }
    assert.ok(sent.slice(0, -1).every((c) => c.mark.done === false));
    assert.equal(last.done, true);
    assert.ok(Math.abs(last.points[0].x - 0.2) < 0.01 && Math.abs(last.points[0].y - 0.3) < 0.01);
    assert.ok(Math.abs(last.points.at(-1).x - 0.6) < 0.01 && Math.abs(last.points.at(-1).y - 0.5) < 0.01);
    assert.ok(last.points.length > sent[0].mark.points.length);

    const cursors = app.commands().filter((c) => c.kind === 'cursor');
    assert.ok(cursors.some((c) => c.cursor && c.cursor.x >= 0 && c.cursor.x <= 1));
    // A cursor is dropped while another command is on its way, so leave once
    // the queue is idle.
    await page.waitForTimeout(400);
    await page.mouse.move(5, 5);
    await until(() => app.commands().some((c) => c.kind === 'cursor' && c.cursor === null), 'the cursor leaving');
  }));

test('each tool key picks its tool, its width and its shape', async (t) => {
  const cases = [
    { key: 'p', tool: 'pen', factor: 1 },
    { key: 'h', tool: 'highlight', factor: 6 },
    { key: 'e', tool: 'eraser', factor: 9 },
    { key: 'a', tool: 'arrow', factor: 1, points: 2 },
  ];
  await withViewer(async (app, page) => {
    await page.click('[data-tool="pointer"]');
    for (const c of cases) {
      await t.test(c.tool, async () => {
        await page.keyboard.press(c.key);
        assert.equal(await page.getAttribute('[aria-pressed="true"]', 'data-tool'), c.tool);
        await until(() => app.postsTo('/api/tool').at(-1)?.tool === c.tool, 'the tool sent to the desktop');
        const before = finished(app).length;
        await drag(page, [0.1, 0.1], [0.4, 0.3], { steps: 6, pause: 10 });
        await until(() => finished(app).length === before + 1, 'the stroke');
        const mark = finished(app).at(-1).mark;
        assert.equal(mark.tool, c.tool);
        assert.equal(mark.width, (3 * c.factor) / monitorWidth);
        if (c.points) assert.equal(mark.points.length, c.points);
      });
    }
    await page.keyboard.press('Escape');
    assert.equal(await page.getAttribute('[aria-pressed="true"]', 'data-tool'), 'pointer');
  });
});

test('after a clear the image hides until a frame of the new epoch, and drawing waits for it', () =>
  withViewer(async (app, page) => {
    app.status.state = sharedState({ epoch: 2, clearReason: 'Il presentatore ha pulito la vista.' });
    // A frame of the old epoch still arrives after the clear.
    app.frame = { bytes: frames.green, epoch: 1, seq: 2 };
    await until(() => visible(page, '#placeholder'), 'the placeholder');
    assert.equal(await text(page, '#placeholder'), 'La vista è cambiata. Attendo la nuova schermata…');
    assert.equal(await visible(page, '#shot'), false);
    await until(() => page.locator('.toast', { hasText: 'Il presentatore ha pulito la vista.' }).count(), 'the clear reason');
    const requests = app.frameRequests;
    await until(() => app.frameRequests >= requests + 3, 'more frame polls');
    assert.equal(await visible(page, '#shot'), false, 'a frame of the old epoch is ignored');

    await drag(page, [0.3, 0.3], [0.5, 0.5], { steps: 4, pause: 10 });
    await page.waitForTimeout(300);
    assert.equal(strokes(app).length, 0, 'nothing is drawn on a view that is not shown');

    app.frame = { bytes: frames.green, epoch: 2, seq: 3 };
    await until(() => visible(page, '#shot'), 'the frame of the new epoch');
    assert.equal(await visible(page, '#placeholder'), false);
    await drag(page, [0.3, 0.3], [0.5, 0.5], { steps: 4, pause: 10 });
    await until(() => finished(app).length === 1, 'the stroke on the new view');
    assert.equal(finished(app)[0].epoch, 2);
    assert.equal(finished(app)[0].mark.epoch, 2);

    // A frame older than four seconds is too old to draw on.
    app.frame = null;
    await page.waitForTimeout(4200);
    await drag(page, [0.3, 0.3], [0.5, 0.5], { steps: 4, pause: 10 });
    await page.waitForTimeout(300);
    assert.equal(finished(app).length, 1);
  }));

test('tool keys type into the note field; a note is placed, and an own note moves', () =>
  withViewer(async (app, page) => {
    await page.click('[data-tool="text"]');
    await page.click('#note-text');
    await page.keyboard.type('pha tev');
    await page.keyboard.press('Escape');
    assert.equal(await page.inputValue('#note-text'), 'pha tev');
    assert.equal(await page.getAttribute('[aria-pressed="true"]', 'data-tool'), 'text');
    assert.deepEqual(app.postsTo('/api/tool'), [{ tool: 'text' }]);

    await page.mouse.click(...(await boardPoint(page, 0.5, 0.5)));
    await until(() => finished(app).length === 1, 'the note');
    const note = finished(app)[0].mark;
    assert.deepEqual(
      { tool: note.tool, text: note.text, width: note.width, fontSize: note.fontSize, done: note.done, points: note.points.length },
      { tool: 'text', text: 'pha tev', width: 0.002, fontSize: 28 / monitorWidth, done: true, points: 1 },
    );
    assert.match(note.id, /^[0-9a-f]{32}$/);
    assert.equal(await page.inputValue('#note-text'), '');

    await page.mouse.click(...(await boardPoint(page, 0.2, 0.8)));
    assert.equal(await text(page, '#notice'), 'Scrivi la nota prima di posizionarla.');
    assert.equal(finished(app).length, 1);

    // The stand-in keeps the note with this participant as its author.
    await page.waitForTimeout(400);
    const start = note.points[0];
    await drag(page, [start.x + 0.01, start.y + 0.01], [start.x + 0.11, start.y + 0.21], { steps: 8, pause: 30 });
    await until(() => finished(app).length === 2, 'the moved note');
    const moved = finished(app)[1].mark;
    assert.equal(moved.id, note.id);
    assert.equal(moved.text, 'pha tev');
    assert.ok(Math.abs(moved.points[0].x - (start.x + 0.1)) < 0.005);
    assert.ok(Math.abs(moved.points[0].y - (start.y + 0.2)) < 0.005);

    // The pointer shows who wrote a mark.
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('v');
    // The poll that brings the moved note may land after the pointer
    // stopped; the tip follows the pointer's next move.
    const [tipX, tipY] = await boardPoint(page, moved.points[0].x + 0.03, moved.points[0].y + 0.02);
    let nudge = 0;
    await until(async () => {
      await page.mouse.move(tipX + (nudge++ % 2), tipY);
      return visible(page, '#tip');
    }, 'the author tip');
    const tip = await page.locator('#tip').innerText();
    assert.match(tip, /^Luca Bianchi\nluca@example\.com\n\d\d:\d\d$/);
  }));

test('the page follows the desktop\'s tool, except while drawing', () =>
  withViewer(async (app, page) => {
    app.status.tool = 'brush';
    await until(async () => (await page.getAttribute('[aria-pressed="true"]', 'data-tool')) === 'brush', 'the desktop tool');
    await page.mouse.move(...(await boardPoint(page, 0.3, 0.3)));
    await page.mouse.down();
    await page.mouse.move(...(await boardPoint(page, 0.4, 0.4)));
    app.status.tool = 'highlight';
    await page.waitForTimeout(700);
    assert.equal(await page.getAttribute('[aria-pressed="true"]', 'data-tool'), 'brush');
    await page.mouse.up();
    await until(async () => (await page.getAttribute('[aria-pressed="true"]', 'data-tool')) === 'highlight', 'the tool after the stroke');
    assert.equal(finished(app)[0].mark.tool, 'brush');
    assert.equal(app.postsTo('/api/tool').length, 0, 'a followed tool is not sent back');
  }));

test('a tool picked here is not undone by answers given before the program took it', () =>
  withViewer(async (app, page) => {
    app.toolDelay = 1500;
    await page.keyboard.press('h');
    // Polls in the meantime still answer the old tool.
    await page.waitForTimeout(1200);
    assert.equal(app.status.tool, 'pen');
    assert.equal(await page.getAttribute('[aria-pressed="true"]', 'data-tool'), 'highlight');
    await until(() => app.status.tool === 'highlight', 'the program to take the tool');
    await page.waitForTimeout(700);
    assert.equal(await page.getAttribute('[aria-pressed="true"]', 'data-tool'), 'highlight');
  }));

test('commands go one at a time, in order, with progress copies merged', () =>
  withViewer(async (app, page) => {
    app.commandDelay = 250;
    const began = Date.now();
    await drag(page, [0.1, 0.1], [0.8, 0.8], { steps: 40, pause: 30 });
    const drawing = Date.now() - began;
    await page.keyboard.press('Control+z');
    await until(() => app.commands().at(-1)?.kind === 'undo', 'the queue to drain', 10000);
    assert.equal(app.mostCommandsInFlight, 1);
    const kinds = app.commands().filter((c) => c.kind !== 'cursor');
    const done = kinds.findIndex((c) => c.kind === 'stroke' && c.mark.done);
    assert.equal(done, kinds.length - 2, 'the finished stroke comes after its progress copies');
    // One progress copy waits at most, so they go out at the panel's pace,
    // not every 120 ms.
    assert.ok(done <= drawing / app.commandDelay + 2, `progress copies were merged (${done} in ${drawing} ms)`);
    const sizes = kinds.slice(0, done).map((c) => c.mark.points.length);
    assert.deepEqual(sizes, [...sizes].sort((a, b) => a - b), 'copies grow in order');
  }));

test('a failed command is toasted', () =>
  withViewer(async (app, page) => {
    app.errors['/api/command'] = 'Accesso non autorizzato';
    await drag(page, [0.1, 0.1], [0.2, 0.2], { steps: 3, pause: 10 });
    await until(() => page.locator('.toast', { hasText: 'Accesso non autorizzato' }).count(), 'the toast');
  }));

test('a stroke stops growing at 4096 points and still sends progress copies', () =>
  withViewer(async (app, page) => {
    await boardPoint(page, 0, 0);
    const box = await page.locator('#ink').boundingBox();
    await page.mouse.move(box.x + 2, box.y + 2);
    await page.mouse.down();
    // A zigzag of small steps, each more than 0.6 monitor pixels from the
    // last, as moves of the pressed mouse; thousands of real moves take minutes.
    const moves = await page.evaluate(async ({ x, y }) => {
      const canvas = document.getElementById('ink');
      let i = 0;
      for (; i < 4300; i++) {
        const clientX = x + 2 + (i % 600);
        const clientY = y + 2 + Math.floor(i / 600) * 20 + (i % 2);
        canvas.dispatchEvent(new PointerEvent('pointermove', { clientX, clientY, pointerId: 1, isPrimary: true, buttons: 1, bubbles: true }));
        if (i % 500 === 0) await new Promise((resolve) => setTimeout(resolve, 130));
      }
      await new Promise((resolve) => setTimeout(resolve, 130));
      return i;
    }, box);
    await page.mouse.move(box.x + 300, box.y + 300);
    await page.mouse.up();
    await until(() => finished(app).length === 1, 'the finished stroke', 10000);
    assert.equal(moves, 4300);
    assert.equal(finished(app)[0].mark.points.length, 4096);
    const full = strokes(app).filter((c) => !c.mark.done && c.mark.points.length === 4096);
    assert.ok(full.length >= 1, 'progress copies go on once the stroke is full');
  }));

test('edit keys and buttons, saving the view, and a suspended participant', () =>
  withViewer(
    async (app, page) => {
      await page.keyboard.press('Control+s');
      assert.equal(await text(page, '#notice'), 'Attendi lo schermo del presentatore.');

      app.frame = { bytes: frames.blue, epoch: 1, seq: 7 };
      await until(() => visible(page, '#shot'), 'the frame');
      await page.keyboard.press('Control+z');
      await page.keyboard.press('Control+Shift+z');
      await page.click('#clear-mine');
      await until(() => app.commands().filter((c) => c.kind !== 'cursor').length === 3, 'the edits');
      assert.deepEqual(
        app.commands().filter((c) => c.kind !== 'cursor'),
        [{ kind: 'undo', epoch: 1 }, { kind: 'redo', epoch: 1 }, { kind: 'clear', epoch: 1 }],
      );

      const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+s')]);
      assert.equal(download.suggestedFilename(), 'Scribolta-schermo-condiviso.png');
      const png = await readFile(await download.path());
      assert.equal(png.subarray(1, 4).toString(), 'PNG');
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [960, 540]);

      // Others' pointers show with their names.
      app.status.state.members[0].cursor = { x: 0.5, y: 0.25 };
      await until(() => page.locator('.remote-pointer', { hasText: 'Paola Rossi' }).count(), 'the presenter\'s pointer');

      app.status.state.members[1].canDraw = false;
      await until(async () => (await text(page, '#viewer-status')) === 'La scrittura è sospesa dal presentatore.', 'the suspension');
      assert.equal(await page.isDisabled('[data-tool="pen"]'), true);
      assert.equal(await page.isDisabled('#undo'), true);
      await drag(page, [0.3, 0.3], [0.5, 0.5], { steps: 3, pause: 10 });
      await page.waitForTimeout(300);
      assert.equal(strokes(app).length, 0);
    },
    { frame: false },
  ));

test('a lost connection shows the panel\'s message and stops the frame polls', () =>
  withViewer(async (app, page) => {
    app.status.join.status = 'reconnecting';
    app.status.message = 'Collegamento interrotto: Accesso non autorizzato';
    await until(async () => (await text(page, '#status-text')) === 'Riconnessione…', 'the status');
    assert.equal(await text(page, '#viewer-status'), 'Collegamento interrotto: Accesso non autorizzato');
    const requests = app.frameRequests;
    await page.waitForTimeout(600);
    assert.equal(app.frameRequests, requests);
  }));

