// What the studio page's tests and benchmarks share: a real studio server
// over a fresh projects folder, a signed-in page that records script errors,
// and documents made on the spot (PDFs with pdf-lib, PNGs by hand).
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';
import readline from 'node:readline';
import zlib from 'node:zlib';
import { PDFDocument, StandardFonts } from 'pdf-lib';

export const desktop = { width: 1366, height: 768 };

export async function startStudio(...flags) {
  const program = process.env.SCRIBOLTA_STUDIO_PAGE_SERVER;
  if (!program) throw new Error('SCRIBOLTA_STUDIO_PAGE_SERVER names no server');
  const folder = mkdtempSync(path.join(os.tmpdir(), 'scribolta-studio-page-'));
  const server = spawn(program, [path.join(folder, 'projects'), ...flags], { stdio: ['pipe', 'pipe', 'inherit'] });
  const startURL = await new Promise((resolve, reject) => {
    readline.createInterface({ input: server.stdout }).once('line', resolve);
    server.once('exit', (code) => reject(new Error(`server ended with ${code}`)));
  });
  return {
    folder,
    startURL,
    origin: new URL(startURL).origin,
    async close() {
      const ended = new Promise((resolve) => server.once('exit', resolve));
      server.stdin.end();
      await ended;
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

// A signed-in studio page in a fresh context, ready once its projects show.
export async function openStudio(browser, studio, { viewport = desktop, query = '', context = null } = {}) {
  context ??= await browser.newContext({ viewport, acceptDownloads: true });
  const page = await context.newPage();
  page.scriptErrors = [];
  page.on('pageerror', (error) => page.scriptErrors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) page.scriptErrors.push(message.text());
  });
  page.on('dialog', (dialog) => dialog.accept());
  await page.goto(studio.startURL + query);
  await page.waitForSelector('body[data-ready="true"]');
  return page;
}

// Calls the studio API from inside the page, with its token.
export async function api(page, path, body) {
  return page.evaluate(
    async ({ path, body }) => {
      const info = await (await fetch('/api/info')).json();
      const init = body === undefined ? {} : {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Scribolta-CSRF': info.csrf },
        body: JSON.stringify(body),
      };
      const answer = await fetch(path, init);
      return { status: answer.status, json: await answer.json() };
    },
    { path, body },
  );
}

// A PDF of `count` pages of `size` points, each naming its number.
export async function makePdf(count, size = [612, 792]) {
  const pdf = await PDFDocument.create();
  const font = await pdf.embedFont(StandardFonts.Helvetica);
  for (let i = 1; i <= count; i++) {
    const page = pdf.addPage(size);
    page.drawText(`Pagina di prova ${i}`, { x: 50, y: size[1] - 80, size: 28, font });
    page.drawRectangle({ x: 50, y: 50, width: size[0] - 100, height: 40, borderWidth: 2 });
  }
  return Buffer.from(await pdf.save());
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(zlib.crc32(body));
  return Buffer.concat([length, body, crc]);
}

// A grey PNG of the given size (8-bit greyscale keeps even 40 megapixels small).
export function makePng(width, height, grey = 200) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 0; // greyscale
  const row = Buffer.alloc(width + 1, grey);
  row[0] = 0;
  const raw = Buffer.alloc(row.length * height);
  for (let y = 0; y < height; y++) row.copy(raw, y * row.length);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(raw, { level: 1 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
