// Renders the tracking corpus with Debian's Chromium: screen-like pages (a
// chat, code with a line-number gutter, a spreadsheet with a formula bar and
// row numbers, an article, photos, repeating lines, real photographs, an
// article under a covering window), each captured at rest and after scrolls
// by known amounts. Writes <page>-<move>.png (800 × 520)
// and corpus.txt with the cases: the points where ink is drawn, each with
// the displacement its content takes (sticky chrome takes none).
// The photographs are those of Debian's mate-backgrounds
// (scripts/setup.sh corpus-packages.txt installs it).
//   node tests/tracking/corpus/make-corpus.mjs
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../../browser/launch.mjs';

const here = dirname(fileURLToPath(import.meta.url));
let seed = 7;
const rnd = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
const words = 'lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et dolore magna aliqua enim minim veniam quis nostrud exercitation ullamco laboris nisi aliquip commodo consequat'.split(' ');
const sentence = (n) => Array.from({ length: n }, () => words[Math.floor(rnd() * words.length)]).join(' ');

const base = '<style>body{margin:0;font:15px DejaVu Sans, sans-serif;background:#fff}</style>';
const pages = {
  chat: base + '<div style="width:760px;padding:10px">' + Array.from({ length: 80 }, (_, i) =>
    `<div style="margin:8px;padding:8px 12px;border-radius:12px;max-width:520px;${i % 3 ? 'background:#e5f0ff' : 'background:#dcf8c6;margin-left:220px'}"><b>${i % 3 ? 'Anna' : 'Marco'}</b> ${sentence(6 + Math.floor(rnd() * 14))}<div style="font-size:11px;color:#888">10:${String(i % 60).padStart(2, '0')}</div></div>`).join('') + '</div>',
  code: base + '<style>pre{margin:0;font:14px DejaVu Sans Mono, monospace;line-height:19px}</style><div style="display:flex"><pre style="position:sticky;left:0;background:#f0f0f0;color:#999;padding:0 8px;text-align:right">' +
    Array.from({ length: 200 }, (_, i) => i + 1).join('\n') + '</pre><pre style="padding-left:10px">' +
    Array.from({ length: 200 }, () => ' '.repeat(Math.floor(rnd() * 4) * 4) + ['if (', 'for (', 'return ', 'const ', 'auto ', '// '][Math.floor(rnd() * 6)] + sentence(2 + Math.floor(rnd() * 7)).replace(/ /g, rnd() < 0.5 ? '_' : ' ') + ';').join('\n') + '</pre></div>',
  sheet: base + '<style>td,th{border:1px solid #ccc;padding:2px 6px;font-size:13px;min-width:70px;text-align:right}th{background:#eee;position:sticky;left:0}</style><div style="position:sticky;top:0;background:#f8f8f8;border-bottom:1px solid #aaa;padding:6px;font:14px monospace;z-index:2">fx =SOMMA(B2:B40)*1,22</div><table style="border-collapse:collapse">' +
    Array.from({ length: 120 }, (_, r) => `<tr><th>${r + 1}</th>` + Array.from({ length: 14 }, () => `<td>${(rnd() * 10000).toFixed(rnd() < 0.5 ? 2 : 0)}</td>`).join('') + '</tr>').join('') + '</table>',
  article: base + '<div style="width:640px;margin:0 auto;padding:20px">' + Array.from({ length: 30 }, (_, i) =>
    (i % 5 === 0 ? `<h2>${sentence(4)}</h2>` : '') + `<p style="line-height:1.5">${sentence(40 + Math.floor(rnd() * 40))}</p>`).join('') + '</div>',
  photos: base + '<div style="width:1400px;display:flex;flex-wrap:wrap;gap:8px;padding:8px">' + Array.from({ length: 60 }, () => {
    const c = () => `hsl(${Math.floor(rnd() * 360)},${40 + Math.floor(rnd() * 50)}%,${30 + Math.floor(rnd() * 40)}%)`;
    return `<div style="width:${150 + Math.floor(rnd() * 150)}px;height:${120 + Math.floor(rnd() * 100)}px;background:radial-gradient(circle at ${Math.floor(rnd() * 100)}% ${Math.floor(rnd() * 100)}%, ${c()}, ${c()} 40%, ${c()} 70%),linear-gradient(${Math.floor(rnd() * 360)}deg, ${c()}, ${c()})"></div>`;
  }).join('') + '</div>',
  lines: base + '<div style="padding:10px">' + Array.from({ length: 200 }, () => '<div style="height:20px;line-height:20px">— — — voce di elenco ripetuta — — —</div>').join('') + '</div>',
};
// Real photographs in a gallery wider than the window.
const photo = (name) => 'data:image/jpeg;base64,' +
  readFileSync(`/usr/share/backgrounds/mate/nature/${name}.jpg`).toString('base64');
const shots = ['Aqua', 'FreshFlower', 'Garden', 'GreenMeadow', 'LadyBird', 'Wood', 'YellowFlower'].map(photo);
pages.gallery = base + '<div style="width:1400px;display:flex;flex-wrap:wrap;gap:6px;padding:6px">' +
  Array.from({ length: 42 }, (_, i) => `<img src="${shots[i % shots.length]}" style="width:${260 + (i * 37) % 120}px;height:${170 + (i * 23) % 60}px;object-fit:cover;object-position:${(i * 29) % 100}% ${(i * 41) % 100}%">`).join('') + '</div>';
// An article with another program's window over its lower right corner:
// the window stays while the article scrolls under it.
pages.covered = pages.article + '<div style="position:fixed;right:24px;bottom:24px;width:300px;height:190px;background:#fdfdfd;border:1px solid #888;box-shadow:0 4px 12px #0006;font:13px DejaVu Sans, sans-serif"><div style="background:#3465a4;color:#fff;padding:4px 8px">Riunione — chat</div>' +
  Array.from({ length: 6 }, (_, i) => `<div style="padding:3px 8px"><b>${['Anna', 'Marco', 'Luca'][i % 3]}</b> ${sentence(5)}</div>`).join('') + '</div>';

// Scroll moves from the rest position (400, 600).
const moves = { v37: [0, 37], v120: [0, 120], h23: [23, 0], diag: [15, 40] };
// Where ink is drawn, in frame pixels, and which way it lies on sticky
// chrome: 1 stays put sideways (line numbers, row numbers), 2 stays put up
// and down (the formula bar, as wide as the window, goes sideways with the
// page), 3 stays put both ways.
const points = {
  chat: [[400, 260, 0], [200, 150, 0]],
  code: [[300, 260, 0], [120, 200, 0], [20, 260, 1]],
  sheet: [[400, 300, 0], [250, 150, 0], [20, 300, 1], [300, 12, 2]],
  article: [[400, 260, 0], [300, 150, 0]],
  photos: [[400, 260, 0], [200, 180, 0]],
  lines: [[200, 260, 0]],
  gallery: [[400, 260, 0], [200, 180, 0]],
  covered: [[300, 260, 0], [470, 300, 0], [640, 420, 3]],
};

const browser = await launchBrowser();
// The displacement each capture really has (a page narrower than the
// window does not scroll sideways), per page and move.
const corpus = { points, frames: [] };
for (const [name, html] of Object.entries(pages)) {
  for (const scale of [1, 2]) {
    const page = await browser.newPage({ viewport: { width: 800 * scale, height: 520 * scale } });
    await page.setContent(`<div style="zoom:${scale}">${html}</div>`);
    const prefix = `${name}${scale === 2 ? '-x2' : ''}`;
    const shot = async (label, x, y) => {
      const at = await page.evaluate(([x, y]) => (window.scrollTo(x, y), [window.scrollX, window.scrollY]), [x * scale, y * scale]);
      await page.waitForTimeout(50);
      writeFileSync(join(here, `${prefix}-${label}.png`), await page.screenshot({ type: 'png' }));
      return at.map((v) => v / scale);
    };
    const rest = await shot('rest', 400, 600);
    for (const [label, [dx, dy]] of Object.entries(moves)) {
      const at = await shot(label, 400 + dx, 600 + dy);
      corpus.frames.push({ page: name, file: `${prefix}-${label}.png`, rest: `${prefix}-rest.png`, scale,
        move: [rest[0] - at[0], rest[1] - at[1]] });
    }
    await page.close();
    if (name !== 'code') break;  // one page in a frame scaled down by two is enough
  }
}
await browser.close();
// One line a case, read by the corpus test: the capture, the capture at
// rest, the scale, the content's true displacement in frame pixels, the ink
// point and how it lies on sticky chrome (see points).
const lines = [];
for (const f of corpus.frames)
  for (const [x, y, sticky] of corpus.points[f.page])
    lines.push([f.file, f.rest, f.scale, ...f.move, x, y, sticky].join(' '));
writeFileSync(join(here, 'corpus.txt'), lines.join('\n') + '\n');
