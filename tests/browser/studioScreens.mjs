// Screenshots of each view of the studio page at 1366 × 768, for a person
// to look at: node tests/browser/studioScreens.mjs <output folder>
// (SCRIBOLTA_STUDIO_PAGE_SERVER names the page's test server).
import path from 'node:path';
import process from 'node:process';
import { launchBrowser } from './launch.mjs';
import { makePdf, makePng, openStudio, startStudio } from './studioFixture.mjs';

const out = process.argv[2] || '.';
const studio = await startStudio('--desktop', '--ai-standin');
const browser = await launchBrowser();
try {
  const page = await openStudio(browser, studio);
  const shot = (name) => page.screenshot({ path: path.join(out, `studio-${name}.png`) });
  await shot('empty');
  await page.click('#newProject');
  await page.fill('#newName', 'Relazione trimestrale');
  await shot('new-project');
  await page.click('#createProject');
  await page.waitForFunction(() => document.getElementById('projectName').value === 'Relazione trimestrale');
  await page.setInputFiles('#documentFile', { name: 'relazione.pdf', mimeType: 'application/pdf', buffer: await makePdf(3) });
  await page.waitForFunction(() => document.getElementById('pageCounter').textContent === '1 / 3');
  const box = await page.locator('#marksCanvas').boundingBox();
  const stroke = async (points) => {
    await page.mouse.move(box.x + points[0][0], box.y + points[0][1]);
    await page.mouse.down();
    for (const [x, y] of points.slice(1)) await page.mouse.move(box.x + x, box.y + y, { steps: 6 });
    await page.mouse.up();
  };
  await stroke([[80, 200], [200, 230], [320, 210], [420, 260]]);
  await page.click('[data-tool="highlight"]');
  await page.fill('#color', '#f2c200');
  await stroke([[70, 130], [520, 130]]);
  await page.click('[data-tool="arrow"]');
  await page.fill('#color', '#d4343c');
  await stroke([[600, 420], [480, 300]]);
  await page.click('[data-tool="text"]');
  await page.fill('#markText', 'Da verificare con il cliente');
  await page.mouse.click(box.x + 420, box.y + 460);
  await page.waitForFunction(() => document.getElementById('saveState').textContent === 'Salvato sul PC');
  await shot('document');
  await page.click('.tabs [data-tab="shots"]');
  await page.setInputFiles('#shotFile', { name: 'lavagna.png', mimeType: 'image/png', buffer: makePng(800, 450, 120) });
  await page.waitForSelector('.shot');
  await page.click('#captureShot');
  await page.waitForFunction(() => document.querySelectorAll('.shot').length === 2, null, { timeout: 15000 });
  await shot('shots');
  await page.click('.tabs [data-tab="notes"]');
  await page.fill('#notes', 'Obiettivi del trimestre raggiunti al 90%.\nDa decidere: budget marketing entro venerdì.');
  await shot('notes');
  await page.click('#aiButton');
  await page.waitForSelector('#aiDialog[open]');
  await page.waitForFunction(() => document.getElementById('aiState').textContent !== '');
  await shot('ai');
  await page.click('#aiClose');
  await page.click('#helpButton');
  await shot('help');
} finally {
  await browser.close();
  await studio.close();
}
