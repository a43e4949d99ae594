// Finding within a document (also inside an HTML view's frame) and searching all files.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startEngine, openPage, closeBrowser, waitText, waitCurrent } from './page_env.mjs';

let engine;
const filler = Array.from({ length: 200 }, (_, i) => `填充行 ${i + 1}`).join('\n\n');
// Larger than the engine's first piece: one needle near the start, two in the last piece.
const hugeParas = 90000;
const huge = Array.from({ length: hugeParas }, (_, i) => {
  const mark = i === 3 || i === hugeParas - 40 || i === hugeParas - 2 ? ' 独角兽' : '';
  return `第 ${i + 1} 段,${'一些为了占满篇幅而写的文字'.repeat(4)}${mark}\n\n`;
}).join('');

before(async () => {
  engine = await startEngine({
    'README.md': `# 水果\n\nApple 在前,apple 在后,**ap**ple 跨越标记。\n\n${filler}\n\n最后一个 APPLE 在第 ${3 + 400 + 2} 行附近\n`,
    'notes/list.txt': 'banana\ncherry apple pie\nnothing\n',
    'notes/apple-name.md': '# 名字里有\n\n没有别的。\n',
    'huge.txt': huge,
    'long-para.md': `${'字'.repeat(450)}麒麟${'字'.repeat(300)}\n`,
    // 120,000 matches of 的, more than find marks.
    'common.txt': `常见字\n\n${'我的书的封面的颜色的的的的的的的。\n\n'.repeat(12000)}`,
    'page.html':
      '<!doctype html><html><head><title>x</title></head><body><p>apple one</p><p>apple two</p><p>Apple three</p></body></html>',
  });
});
after(async () => {
  await closeBrowser();
  await engine.stop();
});

// Waits until the find bar counts text ("n / m" or "无结果").
const waitCount = (page, text, options) =>
  page.waitForFunction(
    (t) => document.querySelector('.findbar .count').textContent === t,
    text,
    options,
  );

// The current match: its text and whether it lies within the window, from the find highlight
// or, where the page wraps matches in marks, from its marks.
const currentMatch = (page) =>
  page.evaluate(() => {
    const hl = window.CSS.highlights && CSS.highlights.get('kivo-find-current');
    const marks = [...document.querySelectorAll('mark.hit.current')];
    const range = document.createRange();
    if (hl) {
      const [r] = hl;
      range.setStart(r.startContainer, r.startOffset);
      range.setEnd(r.endContainer, r.endOffset);
    } else if (marks.length) {
      range.setStartBefore(marks[0]);
      range.setEndAfter(marks[marks.length - 1]);
    } else return null;
    const box = range.getBoundingClientRect();
    return {
      text: range.toString(),
      inView: box.top >= 0 && box.bottom <= innerHeight && box.height > 0,
    };
  });

// Matches marked in the document: ranges of the highlight, or mark elements.
const marked = (page) =>
  page.evaluate(() => {
    const hl = window.CSS.highlights && CSS.highlights.get('kivo-find');
    return {
      ranges: hl ? hl.size : 0,
      marks: document.querySelectorAll('.doc mark.hit').length,
    };
  });

// The web view's highlight API, and a page without it that wraps matches in marks instead.
const modes = [
  { name: 'highlights', init: null, marked: { ranges: 4, marks: 0 } },
  {
    name: 'marks',
    init: () => {
      window.Highlight = undefined;
    },
    marked: { ranges: 0, marks: 5 },
  },
];

for (const mode of modes) {
  test(`find (${mode.name}) marks every match across inline markup, counts "n / m" and steps both ways`, async () => {
    const page = await openPage(engine, { init: mode.init });
    await waitText(page, /跨越标记/);
    await page.evaluate(() => window.tavlen.find());
    await page.keyboard.type('apple');
    await waitCount(page, '1 / 4');
    assert.deepEqual(await marked(page), mode.marked, 'the match split by bold is one match');
    const steps = [];
    for (const fn of ['findNext', 'findNext', 'findNext', 'findNext', 'findPrev']) {
      await page.evaluate((fn) => window.tavlen[fn](), fn);
      steps.push(await page.textContent('.findbar .count'));
    }
    assert.deepEqual(steps, ['2 / 4', '3 / 4', '4 / 4', '1 / 4', '4 / 4']);
    assert.deepEqual(await currentMatch(page), { text: 'APPLE', inView: true });
    await page.fill('.findbar input', 'no such words');
    await waitCount(page, '无结果');
    await page.keyboard.press('Escape');
    assert.deepEqual(await marked(page), { ranges: 0, marks: 0 });
    assert.match(await page.evaluate(() => document.querySelector('.doc').innerText), /Apple 在前/);
    await page.done();
  });
}

test('find counts every match of a common character, marks up to its limit, and follows typing', async () => {
  for (const mode of modes) {
    const page = await openPage(engine, { init: mode.init, hash: '#/p/common.txt' });
    await waitText(page, /常见字/);
    await page.evaluate(() => window.tavlen.find());
    // Each keystroke starts a new search; only the last query's answer counts.
    await page.keyboard.type('常见');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('的');
    const limit = mode.init ? '10000' : '100000';
    await waitCount(page, `1 / ${limit}+`, { timeout: 60000 });
    await page.evaluate(() => window.tavlen.findPrev());
    assert.equal(await page.textContent('.findbar .count'), `${limit} / ${limit}+`);
    if (!mode.init) {
      // Only the matches around the visible part are painted, the current one among them.
      const painted = await page.evaluate(() => {
        const all = [...CSS.highlights.get('kivo-find')];
        const [cur] = CSS.highlights.get('kivo-find-current');
        return { size: all.length, current: all.includes(cur) };
      });
      assert.ok(painted.size > 0 && painted.size <= 2000, `${painted.size} painted`);
      assert.ok(painted.current, 'the current match is painted');
    }
    await page.fill('.findbar input', '常见字');
    await waitCount(page, '1 / 1', { timeout: 60000 });
    await page.done();
  }
});

test('find follows a document that changes or disappears while its matches are shown', async () => {
  engine.rewrite('changing.md', '# 变化\n\n苹果 苹果 苹果\n');
  const page = await openPage(engine, { hash: '#/p/changing.md' });
  await waitText(page, /变化/);
  await page.evaluate(() => window.tavlen.find());
  await page.keyboard.type('苹果');
  await waitCount(page, '1 / 3');
  engine.rewrite('changing.md', '# 变化\n\n苹果 梨\n', 10);
  await waitText(page, /梨/, 8000);
  await waitCount(page, '1 / 1');
  fs.unlinkSync(engine.file('changing.md'));
  await page.waitForSelector('.notice:not([hidden])', { timeout: 8000 });
  await page.evaluate(() => window.tavlen.findNext());
  assert.equal(await page.textContent('.findbar .count'), '1 / 1');
  await page.done();
});

test('find in an HTML view talks to its frame', async () => {
  const page = await openPage(engine, { hash: '#/p/page.html' });
  const frame = await (await page.waitForSelector('iframe.html-view')).contentFrame();
  await frame.waitForSelector('p');
  await page.evaluate(() => window.tavlen.find());
  await page.keyboard.type('apple');
  await waitCount(page, '1 / 3');
  await page.evaluate(() => window.tavlen.findNext());
  await waitCount(page, '2 / 3');
  assert.equal(await frame.evaluate(() => document.querySelectorAll('mark').length), 3);
  await page.done();
});

test('search across files groups hits by file, marks the text, and opens a hit at its line', async () => {
  const page = await openPage(engine);
  await waitText(page, /跨越标记/);
  await page.evaluate(() => window.tavlen.searchAll());
  await page.keyboard.type('apple');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.result-group');
  const groups = await page.$$eval('.result-group', (gs) =>
    gs.map((g) => ({
      file: g.querySelector('.result-file').title,
      lines: [...g.querySelectorAll('.result-line .lineno')].map((x) => Number(x.textContent)),
    })),
  );
  const byFile = Object.fromEntries(groups.map((g) => [g.file, g.lines]));
  assert.deepEqual(byFile['notes/apple-name.md'], []);
  assert.deepEqual(byFile['notes/list.txt'], [2]);
  assert.equal(byFile['README.md'].length, 2);
  assert.match(await page.textContent('.search-status'), /个文件/);
  assert.equal(await page.textContent('.result-line mark'), 'apple');
  const last = byFile['README.md'][1];
  await page
    .locator('.result-group:has(.result-file[title="README.md"]) .result-line')
    .nth(1)
    .click();
  await page.waitForFunction(() => window.CSS.highlights.get('kivo-find-current'));
  assert.deepEqual(
    await currentMatch(page),
    { text: 'APPLE', inView: true },
    `the hit of line ${last} is in view`,
  );
  await page.click('.result-group:has(.result-file[title="notes/list.txt"]) .result-line');
  await waitCurrent(page, 'notes/list.txt');
  await page.done();
});

test('a partial answer says what it left out and offers to search on', async () => {
  const page = await openPage(engine);
  await waitText(page, /跨越标记/);
  const answers = [
    { results: [{ path: 'README.md', line: 3, text: 'apple' }], partial: true, scanned: 2 },
    { results: [{ path: 'README.md', line: 3, text: 'apple' }], partial: false, scanned: 4 },
  ];
  const asked = [];
  await page.route('**/api/search?*', (r) => {
    asked.push(new URL(r.request().url()).searchParams.get('q'));
    r.fulfill({
      contentType: 'application/json',
      body: JSON.stringify({ total: 4, big: 1, ...answers[asked.length - 1] }),
    });
  });
  await page.evaluate(() => window.tavlen.searchAll());
  await page.keyboard.type('apple');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.search-status .partial');
  assert.match(
    await page.textContent('.search-status'),
    /结果不完整（已搜索 2 \/ 4 个文档）继续搜索 · 1 个大文件只搜索了开头的 8 MB/,
  );
  await page.click('.search-status button:has-text("继续搜索")');
  // The status says "正在搜索…" between the two answers.
  await page.waitForFunction(() => {
    const s = document.querySelector('.search-status');
    return !s.querySelector('.partial') && /1 个文件，1 处/.test(s.textContent);
  });
  assert.deepEqual(asked, ['apple', 'apple']);
  assert.match(await page.textContent('.search-status'), /1 个文件，1 处 · 1 个大文件/);
  assert.equal(await page.$('.search-status button'), null);
  await page.done();
});

test('a hit deep in a long paragraph shows the match in sight', async () => {
  const page = await openPage(engine, { viewport: { width: 760, height: 900 } });
  await waitText(page, /跨越标记/);
  await page.evaluate(() => window.tavlen.searchAll());
  await page.keyboard.type('麒麟');
  await page.keyboard.press('Enter');
  const line = await page.waitForSelector('.result-line');
  const text = await line.textContent();
  assert.match(text, /^1…(字){8}麒麟字+$/);
  const [box, mark] = await page.$$eval('.result-line, .result-line mark', (els) =>
    els.map((e) => e.getBoundingClientRect().toJSON()),
  );
  assert.ok(mark.right <= box.right && mark.left >= box.left, 'the match shows within its line');
  await page.done();
});

test('find in a document loaded in pieces says so and loads the rest on request', async () => {
  assert.ok(Buffer.byteLength(huge) > 10 * 1024 * 1024);
  const page = await openPage(engine, { hash: '#/p/huge.txt' });
  await waitText(page, /第 1 段/);
  await page.evaluate(() => window.tavlen.find());
  await page.keyboard.type('独角兽');
  await waitCount(page, '1 / 1');
  assert.match(
    await page.textContent('.findbar .find-rest'),
    /只查找了已载入的 .+ \/ .+载入其余部分并查找/,
  );
  await page.click('.findbar .find-rest button');
  // The page keeps answering while the rest loads in pieces; how fast is for the benchmarks.
  await waitCount(page, '1 / 3', { timeout: 120000, polling: 200 });
  assert.equal(await page.textContent('.findbar .count'), '1 / 3');
  assert.ok(await page.isHidden('.findbar .find-rest'), 'nothing is left to load');
  assert.equal(
    await page.evaluate(() => document.querySelectorAll('.doc.plain p').length),
    hugeParas,
  );
  await page.evaluate(() => window.tavlen.findPrev());
  assert.equal(await page.textContent('.findbar .count'), '3 / 3');
  await page.done();
});
