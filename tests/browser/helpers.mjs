// What the page tests share: opening a signed-in panel page that records
// script errors, waiting for the page to catch up, and frames to show.
import assert from 'node:assert/strict';

export const desktop = { width: 1366, height: 768 };
export const phone = { width: 390, height: 844 };

// Opens the panel through its /start address in a fresh browser context.
export async function openPanel(browser, app, viewport = desktop) {
  const context = await browser.newContext({ viewport, acceptDownloads: true });
  const page = await context.newPage();
  page.scriptErrors = [];
  page.on('pageerror', (error) => page.scriptErrors.push(error.message));
  page.on('console', (message) => {
    // Refused requests are logged by the browser itself; the page reports them.
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) page.scriptErrors.push(message.text());
  });
  await page.goto(app.startURL);
  await page.waitForFunction(() => document.getElementById('status-text').textContent !== 'Avvio…');
  return page;
}

// Closes the page and its panel; a page that logged errors fails the test.
export async function closePanel(page, app) {
  const errors = page.scriptErrors;
  await page.context().close();
  await app.close();
  assert.deepEqual(errors, [], 'the page logged errors (a refused inline script or style shows here)');
}

export async function until(check, what, timeout = 3000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// A JPEG of one colour with a white square, made by the browser's encoder.
export async function makeJpeg(browser, width, height, color) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const base64 = await page.evaluate(
    ([w, h, c]) => {
      const canvas = document.createElement('canvas');
      canvas.width = w;
      canvas.height = h;
      const g = canvas.getContext('2d');
      g.fillStyle = c;
      g.fillRect(0, 0, w, h);
      g.fillStyle = '#ffffff';
      g.fillRect(w / 4, h / 4, w / 8, h / 8);
      return canvas.toDataURL('image/jpeg', 0.72).split(',')[1];
    },
    [width, height, color],
  );
  await context.close();
  return Buffer.from(base64, 'base64');
}

export const visible = (page, selector) => page.locator(selector).isVisible();
export const text = (page, selector) => page.locator(selector).textContent();
