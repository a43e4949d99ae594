// What the reader sees inside documents and on the home view: one rule above footnotes, code
// blocks with their language and a copy button, diagrams that open enlarged, a meta line that
// names folder and kind apart, texts and logs in a monospaced font without wrapping on request,
// HTML pages dimmed in the dark theme, empty documents and filters that say so, and a home view
// that lists the documents before their previews arrive.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startEngine,
  openPage,
  closeBrowser,
  waitText,
  goTo,
  waitCurrent,
  holdRequests,
} from './page_env.mjs';

let engine;
before(async () => {
  engine = await startEngine({
    'notes/rule.md': '# 甲\n\n正文[^1]。\n\n---\n\n[^1]: 第一条\n',
    'notes/heading.md': '# 乙\n\n正文[^1]。\n\n## 注释\n\n[^1]: 第一条\n',
    'notes/plain.md': '# 丙\n\n正文[^1]。\n\n[^1]: 第一条\n',
    'code.md': [
      '# 代码',
      '',
      '```js',
      'const answer = 42;',
      '```',
      '',
      '```',
      'no language here',
      '```',
      '',
      '```mermaid',
      'graph LR',
      '  开始 --> 结束',
      '```',
      '',
    ].join('\n'),
    '代码/tool.py': 'print(42)\n',
    'prose.txt': `${'很长的一行文字，'.repeat(40)}\n\n第二段\n`,
    'server.log': `2024-01-01 10:00:00 INFO ${'启动完成 '.repeat(40)}\n2024-01-01 10:00:01 WARN 磁盘空间不足\n`,
    'page.html': '<!doctype html><html><body><h1>网页</h1></body></html>',
    'empty.md': '',
  });
});
after(async () => {
  await closeBrowser();
  await engine.stop();
});

const shown = '.doc-view:not([hidden])';

test('footnotes have one rule above them, after a rule, a heading or the text', async () => {
  const page = await openPage(engine, { hash: '#/p/notes/rule.md' });
  for (const path of ['notes/rule.md', 'notes/heading.md', 'notes/plain.md']) {
    await goTo(page, path);
    await waitCurrent(page, path);
    await page.waitForSelector(`${shown} .footnote`);
    const rules = await page.evaluate((sel) => {
      const note = document.querySelector(`${sel} .footnote`);
      const before = note.previousElementSibling;
      const width = (el, side) => parseFloat(getComputedStyle(el)[`border${side}Width`]) || 0;
      return (
        (before.tagName === 'HR' ? 1 : 0) +
        (width(before, 'Bottom') > 0 ? 1 : 0) +
        (width(note, 'Top') > 0 ? 1 : 0)
      );
    }, shown);
    assert.equal(rules, 1, `${path} shows one rule above its notes`);
  }
  await page.done();
});

test('code blocks name their language and copy their code; none of it is document text', async () => {
  const page = await openPage(engine, { hash: '#/p/code.md' });
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], {
    origin: engine.url,
  });
  await page.waitForSelector(`${shown} .code-block .code-head`);
  const heads = await page.$$eval(`${shown} .code-head`, (xs) =>
    xs.map((x) => getComputedStyle(x, '::before').content),
  );
  assert.deepEqual(heads, ['"JavaScript"', '""']);
  await page.click(`${shown} .code-block >> nth=0 >> .code-copy`);
  await page.waitForSelector(`${shown} .code-copy.copied`);
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'const answer = 42;');
  const text = await page.evaluate(
    (sel) => document.querySelector(`${sel} .doc`).textContent,
    shown,
  );
  assert.doesNotMatch(text, /复制|JavaScript|放大查看/);
  await page.done();
});

test('a diagram opens enlarged to fit the window, zooms, and closes with Escape', async () => {
  const page = await openPage(engine, { hash: '#/p/code.md' });
  await page.waitForSelector(`${shown} .diagram svg`, { timeout: 20000 });
  const small = await page.$eval(`${shown} .diagram svg`, (s) => s.getBoundingClientRect().width);
  await page.click(`${shown} .diagram`);
  await page.waitForSelector('.lightbox-stage svg');
  const big = await page.$eval('.lightbox-stage svg', (s) => s.getBoundingClientRect().width);
  assert.ok(big > small * 1.5, `the enlarged diagram is ${big} px wide, the inline one ${small}`);
  await page.click('.lightbox button[aria-label="放大"]');
  assert.ok(
    (await page.$eval('.lightbox-stage svg', (s) => s.getBoundingClientRect().width)) > big,
  );
  await page.keyboard.press('Escape');
  await page.waitForSelector('.lightbox', { state: 'detached' });
  await page.done();
});

test('the meta line names the folder as a folder and code by its language', async () => {
  const page = await openPage(engine, { hash: `#/p/${encodeURIComponent('代码/tool.py')}` });
  await waitText(page, /print/);
  const meta = await page.textContent(`${shown} .doc-meta`);
  assert.match(meta, /^代码\/ · Python · 10 B · 修改于 /);
  await page.done();
});

const textStyle = (page) =>
  page.evaluate((sel) => {
    const p = document.querySelector(`${sel} .doc.plain p`);
    const cs = getComputedStyle(p);
    return {
      mono: /mono/i.test(cs.fontFamily) && !/PingFang|Noto Sans CJK SC'?,/.test(cs.fontFamily),
      wraps: cs.whiteSpace !== 'pre',
      lines: Math.round(p.getBoundingClientRect().height / parseFloat(cs.lineHeight)),
    };
  }, shown);

test('logs start monospaced without wrapping, texts as prose; each choice is remembered', async () => {
  const page = await openPage(engine, { hash: '#/p/server.log' });
  await waitText(page, /磁盘空间不足/);
  const log = await textStyle(page);
  assert.deepEqual([log.mono, log.wraps], [true, false]);
  assert.equal(log.lines, 2, 'each log line stays one line');
  await goTo(page, 'prose.txt');
  await waitText(page, /第二段/);
  const prose = await textStyle(page);
  assert.deepEqual([prose.mono, prose.wraps], [false, true]);
  assert.ok(prose.lines > 1);
  await page.click(`${shown} .doc-tools button:has-text("等宽")`);
  await page.click(`${shown} .doc-tools button:has-text("不换行")`);
  assert.deepEqual(await textStyle(page).then((s) => [s.mono, s.wraps, s.lines]), [true, false, 1]);
  await engine.waitPrefs(/"textMono": "1"/);
  await page.done();

  const again = await openPage(engine, { hash: '#/p/prose.txt' });
  await waitText(again, /第二段/);
  assert.deepEqual(await textStyle(again).then((s) => [s.mono, s.wraps]), [true, false]);
  await again.done();
});

test('an HTML page is dimmed in the dark theme until the reader turns that off', async () => {
  const page = await openPage(engine, { hash: '#/p/page.html' });
  await page.waitForSelector('iframe.html-view');
  const filter = () => page.$eval('iframe.html-view', (f) => getComputedStyle(f).filter);
  await page.evaluate(() => {
    while (document.documentElement.dataset.theme !== 'light') window.tavlen.theme();
  });
  assert.equal(await filter(), 'none');
  assert.equal(await page.isVisible(`${shown} .dim-tool`), false, 'no dimming offered in light');
  await page.evaluate(() => {
    while (document.documentElement.dataset.theme !== 'dark') window.tavlen.theme();
  });
  assert.notEqual(await filter(), 'none');
  await page.click(`${shown} .dim-tool`);
  assert.equal(await filter(), 'none');
  await page.done();
});

test('an empty document and a filter that matches nothing say so', async () => {
  const page = await openPage(engine, { hash: '#/p/empty.md' });
  await page.waitForSelector(`${shown} .doc`);
  assert.equal(
    await page.$eval(`${shown} .doc`, (d) => getComputedStyle(d, '::before').content),
    '"这个文档是空的"',
  );
  await page.evaluate(() => window.tavlen.files());
  await page.waitForSelector('.home .card:not(.pending)');
  await page.fill('.home-filter', '不存在的词');
  await page.waitForSelector('.home-empty');
  assert.equal(await page.textContent('.home-empty'), '没有符合“不存在的词”的文档');
  await page.done();
});

test('the home view lists every document by name at once and fills in previews as they come', async () => {
  const page = await openPage(engine, { hash: '#/p/' });
  const release = await holdRequests(page, '**/api/cards');
  await page.reload();
  await page.waitForSelector('.home .card');
  const waiting = await page.evaluate(() => ({
    titles: [...document.querySelectorAll('.home .card-title')].map((t) => t.textContent),
    status: document.querySelector('.home-status').textContent,
  }));
  assert.ok(waiting.titles.includes('server') && waiting.titles.includes('empty'), waiting.titles);
  assert.equal(waiting.titles.length, 8);
  assert.match(waiting.status, /8 个文档，正在读取摘要/);
  await page.fill('.home-filter', 'server');
  await page.waitForFunction(() => document.querySelectorAll('.home .card').length === 1);
  release();
  await page.waitForSelector('.home .card:not(.pending)');
  assert.match(await page.textContent('.home .card'), /启动完成/);
  assert.equal(await page.textContent('.home-status'), '1 / 8 个文档');
  await page.done();
});
