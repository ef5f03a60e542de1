// The studio page's figures in Debian's Chromium against a real studio
// server (scripts/bench.sh runs it with the server as its argument):
//   studio.page_open   opening a 200-page PDF and showing page 1, against
//                      pdf.js's own path (getDocument and render of page 1 in
//                      a bare page of the same server)
//   studio.export_pdf  the annotated export of a 50-page PDF with 20 marks a
//                      page, against pdf-lib's bare load and save() of the
//                      unannotated file
// Each side runs `rounds` times, taking turns; medians are printed.
import process from 'node:process';
import { launchBrowser } from '../../tests/browser/launch.mjs';
import { api, makePdf, openStudio, startStudio } from '../../tests/browser/studioFixture.mjs';

process.env.SCRIBOLTA_STUDIO_PAGE_SERVER ||= process.argv[2];
const regex = new RegExp(process.argv[3] || '.');
const rounds = Number(process.env.SCRIBOLTA_BENCH_ROUNDS || 7);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (t) => `${t.toFixed(3)}ms`;
function figure(name, ours, ref) {
  console.log(`figure ${name} ratio ${(median(ref) / median(ours)).toFixed(3)} ours ${ms(median(ours))} ref ${ms(median(ref))}`);
}

async function uploadDocument(page, projectName, pdf) {
  const project = (await api(page, '/api/projects', { name: projectName })).json;
  return page.evaluate(
    async ({ id, bytes }) => {
      const info = await (await fetch('/api/info')).json();
      const form = new FormData();
      form.append('project', id);
      form.append('shot', 'false');
      form.append('text', '');
      form.append('file', new Blob([Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0))], { type: 'application/pdf' }), 'bench.pdf');
      const answer = await fetch('/api/upload', { method: 'POST', headers: { 'X-Scribolta-CSRF': info.csrf }, body: form });
      return answer.json();
    },
    { id: project.id, bytes: pdf.toString('base64') },
  );
}

// pdf.js alone: the same file, fetched and drawn by a bare page of the same origin.
function barePage(projectId, fileId) {
  return `<!doctype html><canvas id="c"></canvas><script type="module">
import * as pdfjs from '/vendor/pdf.mjs';
pdfjs.GlobalWorkerOptions.workerSrc = '/vendor/pdf.worker.mjs';
const bytes = new Uint8Array(await (await fetch('/api/file?project=${projectId}&id=${fileId}', { cache: 'no-store' })).arrayBuffer());
const pdf = await pdfjs.getDocument({ data: bytes }).promise;
const page = await pdf.getPage(1);
const viewport = page.getViewport({ scale: Math.min(1.6, (innerWidth - 46 - 46) / page.getViewport({ scale: 1 }).width) });
const canvas = document.getElementById('c');
canvas.width = viewport.width;
canvas.height = viewport.height;
await page.render({ canvasContext: canvas.getContext('2d'), viewport }).promise;
document.body.dataset.done = 'true';
</script>`;
}

async function pageOpen(browser, studio) {
  const setup = await openStudio(browser, studio);
  const project = await uploadDocument(setup, 'Duecento pagine', await makePdf(200));
  const context = setup.context();
  await setup.close();
  const page = await context.newPage();
  await context.route(`${studio.origin}/bare.html`, (route) =>
    route.fulfill({ contentType: 'text/html', body: barePage(project.id, project.document.id) }));
  const ours = [];
  const ref = [];
  for (let i = 0; i < rounds; i++) {
    let t0 = performance.now();
    await page.goto(`${studio.origin}/`);
    await page.waitForSelector('#pageCanvas[data-page="1"]', { state: 'attached' });
    ours.push(performance.now() - t0);
    t0 = performance.now();
    await page.goto(`${studio.origin}/bare.html`);
    await page.waitForSelector('body[data-done="true"]', { state: 'attached' });
    ref.push(performance.now() - t0);
  }
  await context.close();
  figure('studio.page_open', ours, ref);
}

function marksFor(page) {
  const marks = [];
  for (let k = 0; k < 20; k++) {
    const id = `${page.toString(16).padStart(4, '0')}${k.toString(16).padStart(28, '0')}`;
    const x = 60 + (k % 5) * 100;
    const y = 100 + Math.floor(k / 5) * 150;
    if (k % 10 === 0) marks.push({ id, tool: 'text', color: '#d4343c', width: 18, points: [{ x, y }], text: `Nota ${page}.${k} àèìòù`, author: 'Io' });
    else if (k % 5 === 0) marks.push({ id, tool: 'arrow', color: '#d4343c', width: 2, points: [{ x, y }, { x: x + 60, y: y + 40 }], author: 'Io' });
    else marks.push({
      id, tool: k % 3 ? 'pen' : 'highlight', color: '#7454d4', width: k % 3 ? 2 : 10, author: 'Io',
      points: Array.from({ length: 40 }, (_, j) => ({ x: x + j * 2, y: y + 10 * Math.sin(j / 4) })),
    });
  }
  return marks;
}

async function exportPdf(browser, studio) {
  const setup = await openStudio(browser, studio);
  const project = await uploadDocument(setup, 'Cinquanta pagine', await makePdf(50));
  project.pages = {};
  for (let p = 1; p <= 50; p++) project.pages[String(p)] = marksFor(p);
  const saved = await api(setup, '/api/project', project);
  if (saved.status !== 200) throw new Error(JSON.stringify(saved.json));
  const context = setup.context();
  await setup.close();
  const page = await openStudio(browser, studio, { context });
  await page.waitForSelector('#pageCanvas[data-page="1"]', { state: 'attached' });
  // The page's export function on the project and document the page has open.
  const times = await page.evaluate(async ({ rounds, id }) => {
    const { annotatedPdf } = await import('/exports.js');
    const project = await (await fetch(`/api/project?id=${id}`)).json();
    const file = await fetch(`/api/file?project=${id}&id=${project.document.id}`);
    const doc = { type: 'application/pdf', bytes: new Uint8Array(await file.arrayBuffer()) };
    const ours = [];
    const ref = [];
    for (let i = 0; i < rounds; i++) {
      let t0 = performance.now();
      const annotated = await annotatedPdf(project, doc);
      ours.push(performance.now() - t0);
      if (annotated.length < doc.bytes.length) throw new Error('annotated export smaller than its document');
      t0 = performance.now();
      await (await window.PDFLib.PDFDocument.load(doc.bytes)).save(); // pdf-lib alone
      ref.push(performance.now() - t0);
    }
    return { ours, ref };
  }, { rounds, id: project.id });
  await context.close();
  figure('studio.export_pdf', times.ours, times.ref);
}

const studio = await startStudio();
const browser = await launchBrowser();
try {
  if (regex.test('studio.page_open')) await pageOpen(browser, studio);
  if (regex.test('studio.export_pdf')) await exportPdf(browser, studio);
} finally {
  await browser.close();
  await studio.close();
}
