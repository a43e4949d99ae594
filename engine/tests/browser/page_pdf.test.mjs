// PDFs read as in a PDF reader: readable at a narrow window, zoom in and out, fit width and fit
// page, the text size keys zooming, the page indicator with a jump, and a found word that stays
// visible under its highlight.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEngine, openPage, closeBrowser, makePDF } from './page_env.mjs';

const body = Array.from({ length: 30 }, (_, i) => `Line ${i + 1} of the body text`).join('\n');
let engine;
before(async () => {
  engine = await startEngine({
    'two.pdf': makePDF([`Hello PDF words\n${body}`, `Second page\n${body}`], { size: 12 }),
  });
});
after(async () => {
  await closeBrowser();
  await engine.stop();
});

const shown = '.doc-view:not([hidden])';

async function openPDF(viewport) {
  const page = await openPage(engine, { hash: '#/p/two.pdf', viewport });
  await page.waitForSelector(`${shown} .pdf-page[data-page="1"] .textLayer span`);
  return page;
}

const pdfState = (page) =>
  page.evaluate((sel) => {
    const v = document.querySelector(sel);
    const box = v.querySelector('.pdf-page[data-page="1"]').getBoundingClientRect();
    const sheet = v.querySelector('.pdf-sheet').getBoundingClientRect();
    const span = [...v.querySelectorAll('.pdf-page[data-page="1"] .textLayer span')].find((s) =>
      s.textContent.startsWith('Line 1 '),
    );
    return {
      zoom: v.querySelector('.pdf-zoom').textContent,
      page: v.querySelector('.pdf-page-no').value,
      pages: [...v.querySelector('.pdf-pages').childNodes]
        .map((n) => (n.nodeType === Node.TEXT_NODE ? n.data : n.value))
        .join(''),
      width: box.width,
      height: box.height,
      sheetWidth: sheet.width,
      viewHeight: v.clientHeight,
      textPx: span.getBoundingClientRect().height,
      fs: getComputedStyle(document.documentElement).getPropertyValue('--fs'),
    };
  }, shown);

test('at 760 px the body text opens readable, and the page indicator follows and jumps', async () => {
  const page = await openPDF({ width: 760, height: 900 });
  const s = await pdfState(page);
  assert.ok(s.textPx >= 11.5, `12-point body text is ${s.textPx} px high`);
  assert.equal(s.pages, '第 1 / 2 页');
  await page.evaluate((sel) => {
    const v = document.querySelector(sel);
    v.scrollTop = v.scrollHeight;
  }, shown);
  await page.waitForFunction(
    (sel) => document.querySelector(`${sel} .pdf-page-no`).value === '2',
    shown,
  );
  await page.fill(`${shown} .pdf-page-no`, '1');
  await page.press(`${shown} .pdf-page-no`, 'Enter');
  const top = await page.evaluate((sel) => {
    const v = document.querySelector(sel);
    const r = v.querySelector('.pdf-page[data-page="1"]').getBoundingClientRect();
    return {
      top: r.top - v.getBoundingClientRect().top,
      no: v.querySelector('.pdf-page-no').value,
    };
  }, shown);
  assert.equal(top.no, '1');
  assert.ok(top.top >= 0 && top.top < 120, `page 1 starts ${top.top} px below the view's top`);
  await page.done();
});

test('zoom: the buttons, fit width, fit page and the text size keys', async () => {
  const page = await openPDF({ width: 1280, height: 800 });
  const opening = await pdfState(page);
  await page.click(`${shown} .pdf-bar button:has-text("适合宽度")`);
  const wide = await pdfState(page);
  assert.ok(Math.abs(wide.width - wide.sheetWidth) <= 1, 'the page is as wide as the column');
  await page.click(`${shown} .pdf-bar button:has-text("适合页面")`);
  const whole = await pdfState(page);
  assert.ok(whole.height <= whole.viewHeight, 'the whole page fits in the view');
  assert.ok(whole.height > whole.viewHeight * 0.8, 'and fills most of its height');

  const pct = (s) => parseInt(s.zoom, 10);
  await page.click(`${shown} .pdf-bar button[aria-label="放大"]`);
  const bigger = await pdfState(page);
  assert.ok(pct(bigger) > pct(whole) && bigger.width > whole.width);
  await page.click(`${shown} .pdf-bar button[aria-label="缩小"]`);
  assert.ok(pct(await pdfState(page)) < pct(bigger));

  await page.evaluate(() => window.tavlen.fs(1));
  await page.evaluate(() => window.tavlen.fs(1));
  const keyed = await pdfState(page);
  assert.ok(keyed.width > whole.width, 'the text size key zooms the PDF');
  assert.equal(keyed.fs, opening.fs, 'and leaves the reading size alone');
  await page.evaluate(() => window.tavlen.fs(0));
  const back = await pdfState(page);
  assert.equal(back.zoom, opening.zoom, 'the reset key goes back to the opening zoom');
  await page.waitForFunction(
    ([sel, w]) => {
      const c = document.querySelector(`${sel} .pdf-page[data-page="1"] canvas`);
      return c && Math.abs(c.width / Math.min(2, devicePixelRatio) - w) < 2;
    },
    [shown, back.width],
  );
  await page.done();
});

// Counts the dark pixels of a screenshot of the page region r, decoded by the page itself: the
// pixels of the drawn letters, darker than any tint a match may have.
async function darkPixels(page, r) {
  const png = await page.screenshot({ clip: r });
  return page.evaluate(
    async (src) => {
      const img = new Image();
      img.src = src;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const d = g.getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] < 300) n++;
      return n;
    },
    `data:image/png;base64,${png.toString('base64')}`,
  );
}

test('the current find match tints the word without hiding it', async () => {
  const page = await openPDF({ width: 1280, height: 800 });
  const r = await page.evaluate((sel) => {
    const span = [...document.querySelectorAll(`${sel} .textLayer span`)].find((s) =>
      s.textContent.includes('words'),
    );
    const t = span.firstChild;
    const range = document.createRange();
    range.setStart(t, t.data.indexOf('words'));
    range.setEnd(t, t.data.indexOf('words') + 5);
    const b = range.getBoundingClientRect();
    return { x: b.left, y: b.top, width: b.width, height: b.height };
  }, shown);
  const plain = await darkPixels(page, r);
  assert.ok(plain > 20, 'the word is drawn');
  await page.evaluate(() => window.tavlen.find());
  await page.fill('.findbar input', 'words');
  await page.waitForFunction(
    () => document.querySelector('.findbar .count').textContent === '1 / 1',
  );
  const found = await darkPixels(page, r);
  assert.ok(found > plain * 0.6, `the found word keeps ${found} of its ${plain} dark pixels`);
  await page.done();
});
