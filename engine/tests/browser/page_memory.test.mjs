// Where the reader was: the reading position of each document survives a reload, going back and
// opening it again (also deep in a large text read in pieces), and the open tabs come back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startEngine, openPage, closeBrowser, waitText, waitCurrent } from './page_env.mjs';

let engine;
const long = Array.from({ length: 300 }, (_, i) => `## 第 ${i + 1} 节\n\n${'正文。'.repeat(60)}\n`)
  .join('\n')
  .concat('\n');
// Larger than the engine's first piece, so that a place near its end lies in a later piece.
const pieces = Array.from(
  { length: 60000 },
  (_, i) => `第 ${i + 1} 段：${'字'.repeat(60)}\n\n`,
).join('');

before(async () => {
  engine = await startEngine({
    'long.md': `# 长文\n\n${long}`,
    'other.md': '# 另一篇\n\n短文。\n',
    'third.md': '# 第三篇\n\n也短。\n',
    'zz-gone.md': '# 会被删掉\n',
    'pieces.txt': pieces,
  });
});
after(async () => {
  await closeBrowser();
  await engine.stop();
});

// The source line of the first element reaching below the top of the shown document's view;
// with want, whether it is that line.
function topLine(want) {
  const v = document.querySelector('.doc-view:not([hidden])');
  const top = v.getBoundingClientRect().top;
  const el = [...v.querySelectorAll('[data-line]:not(.part)')].find(
    (e) => e.getBoundingClientRect().bottom > top,
  );
  const line = el ? Number(el.dataset.line) : 0;
  return want === undefined ? line : line === want;
}
const lineAtTop = (page) => page.evaluate(topLine);
const waitLineAtTop = (page, line, timeout = 10000) =>
  page.waitForFunction(topLine, line, { timeout });

// Scrolls the shown document until the element of source line `line` is at the top, and waits
// until the page has kept that place.
async function scrollToLine(page, path, line) {
  await page.evaluate((n) => {
    const v = document.querySelector('.doc-view:not([hidden])');
    const el = [...v.querySelectorAll('[data-line]:not(.part)')].find(
      (e) => Number(e.dataset.line) >= n,
    );
    v.scrollTop += el.getBoundingClientRect().top - v.getBoundingClientRect().top + 5;
  }, line);
  const want = await lineAtTop(page);
  await page.waitForFunction(
    ([p, l]) =>
      Object.entries(localStorage).some(
        ([k, v]) => k.startsWith('kivo.places:') && JSON.parse(v)[p]?.line === l,
      ),
    [path, want],
  );
  return want;
}

test('the reading position survives a reload, going back, and opening the document again', async () => {
  const page = await openPage(engine, { hash: '#/p/long.md' });
  await waitText(page, /第 300 节/);
  const line = await scrollToLine(page, 'long.md', 600);
  assert.ok(line >= 600, `scrolled to line ${line}`);

  await page.reload();
  await waitText(page, /第 300 节/);
  await waitLineAtTop(page, line);

  await page.click('.tree .row[data-path="other.md"]');
  await waitText(page, /短文/);
  await page.evaluate(() => window.tavlen.back());
  await waitCurrent(page, 'long.md');
  await waitLineAtTop(page, line);

  await page.evaluate(() => window.tavlen.closeTab());
  await waitCurrent(page, '');
  await page.click('.tree .row[data-path="long.md"]');
  await waitCurrent(page, 'long.md');
  await waitLineAtTop(page, line);
  await page.done();
});

test('a place deep in a text read in pieces comes back, its pieces loaded on the way', async () => {
  const page = await openPage(engine, { hash: '#/p/pieces.txt' });
  await waitText(page, /第 1 段/);
  await page.waitForSelector('.more-note');
  // Reads on into the second piece.
  while (!(await page.$('[data-line="50001"]'))) {
    const shown = await page.$$eval('.doc.plain p', (ps) => ps.length);
    await page.evaluate(() => {
      const v = document.querySelector('.doc-view:not([hidden])');
      v.scrollTop = v.scrollHeight;
    });
    await page.waitForFunction((n) => document.querySelectorAll('.doc.plain p').length > n, shown);
  }
  const line = await scrollToLine(page, 'pieces.txt', 50001);
  assert.ok(line > 40000, `the place lies in a later piece (line ${line})`);
  await page.reload();
  await waitText(page, /第 1 段/);
  await waitLineAtTop(page, line, 30000);
  await page.done();
});

test('the open tabs come back, the active one in front, the others loaded when shown', async () => {
  const page = await openPage(engine, { hash: '#/p/other.md' });
  await waitText(page, /短文/);
  for (const p of ['third.md', 'zz-gone.md', 'long.md'])
    await page.click(`.tree .row[data-path="${p}"]`, { modifiers: ['Control'] });
  await page.click('.tab[data-path="third.md"]');
  await waitCurrent(page, 'third.md');
  const tabs = () => page.$$eval('.tab', (ts) => ts.map((t) => t.dataset.path));
  assert.deepEqual(await tabs(), ['other.md', 'third.md', 'zz-gone.md', 'long.md']);
  fs.unlinkSync(engine.file('zz-gone.md'));

  const files = [];
  page.on('request', (r) => {
    if (r.url().includes('/api/file')) files.push(new URL(r.url()).searchParams.get('path'));
  });
  await page.goto(engine.url);
  await waitCurrent(page, 'third.md');
  await waitText(page, /也短/);
  assert.deepEqual(await tabs(), ['other.md', 'third.md', 'long.md'], 'a deleted one stays away');
  assert.deepEqual(files, ['third.md'], 'only the active tab is loaded');
  await page.click('.tab[data-path="long.md"]');
  await waitText(page, /第 300 节/);
  assert.deepEqual(files, ['third.md', 'long.md']);
  await page.done();
});
