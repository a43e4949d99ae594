// Moving around the reader page: "#/p/" fragments, the listing's order, back, tabs, table of
// contents, side panel, home cards, window.tavlen and its guards without the app.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {
  startEngine,
  openPage,
  closeBrowser,
  waitText,
  current,
  waitCurrent,
  goTo,
} from './page_env.mjs';

let engine;
const long = [
  '# 总览',
  '',
  ...Array.from({ length: 12 }, (_, i) => [`## 第${i + 1}节`, '', '段落。'.repeat(400), '']).flat(),
].join('\n');

before(async () => {
  engine = await startEngine({
    'README.md': '# 首页\n\n欢迎。\n',
    'a/one.md': '# 一\n\n第一篇 alpha\n',
    'a/two.md': '# 二\n\n第二篇\n',
    'b/中文 名字+加号.md': '# 特殊名字\n',
    'long.md': long,
  });
});
after(async () => {
  await closeBrowser();
  await engine.stop();
});

test('fragments open documents, also paths with blanks, plus signs and Chinese', async () => {
  const page = await openPage(engine, { hash: `#/p/${encodeURIComponent('b/中文 名字+加号.md')}` });
  await waitText(page, /特殊名字/);
  assert.equal(await current(page), 'b/中文 名字+加号.md');
  assert.equal(await page.textContent('.tree .row.current'), '✎中文 名字+加号.md');
  await page.evaluate(() => {
    location.hash = '#/p/a/one.md';
  });
  await waitText(page, /第一篇/);
  assert.equal(await current(page), 'a/one.md');
  await page.done();
});

test('"#/p/" without a path shows the home view, at start and in a running page', async () => {
  const homeShown = () => page.waitForSelector('.home-view:not([hidden]) .card');
  const page = await openPage(engine, { hash: '#/p/' });
  await homeShown();
  assert.equal(await current(page), '');
  await goTo(page, 'a/one.md');
  await waitText(page, /第一篇/);
  await page.evaluate(() => {
    location.hash = '#/p/';
  });
  await homeShown();
  assert.equal(await current(page), '');
  await page.goBack();
  await waitText(page, /第一篇/);
  assert.equal(await current(page), 'a/one.md');
  await page.done();
});

test('prev and next follow the flat list; back returns; the tree follows', async () => {
  const page = await openPage(engine, { hash: '#/p/a/one.md' });
  await waitText(page, /第一篇/);
  const flat = (await (await fetch(`${engine.url}api/list`)).json()).flat;
  const at = flat.indexOf('a/one.md');
  await page.evaluate(() => window.tavlen.next());
  await waitCurrent(page, flat[at + 1]);
  await page.evaluate(() => window.tavlen.next());
  await waitCurrent(page, flat[at + 2]);
  await page.evaluate(() => window.tavlen.prev());
  await waitCurrent(page, flat[at + 1]);
  await page.evaluate(() => window.tavlen.back());
  await waitCurrent(page, flat[at + 2]);
  await page.evaluate(() => window.tavlen.back());
  await waitCurrent(page, flat[at + 1]);
  assert.equal(await page.getAttribute('.tree .row.current', 'data-path'), flat[at + 1]);
  await page.done();
});

test('tabs: several documents open, closeTab answers true while one is open, false after', async () => {
  const page = await openPage(engine, { hash: '#/p/a/one.md' });
  await waitText(page, /第一篇/);
  await page.click('.tree .row.file[data-path="a/two.md"]', { modifiers: ['Control'] });
  await waitText(page, /第二篇/);
  assert.deepEqual(await page.$$eval('.tab', (t) => t.map((x) => x.dataset.path)), [
    'a/one.md',
    'a/two.md',
  ]);
  await page.click('.tab[data-path="a/one.md"]');
  await waitText(page, /第一篇/);
  assert.equal(await page.evaluate(() => window.tavlen.closeTab()), true);
  await waitCurrent(page, 'a/two.md');
  assert.equal(await page.evaluate(() => window.tavlen.closeTab()), true);
  await page.waitForSelector('.home-view:not([hidden]) .card');
  assert.equal(await page.evaluate(() => window.tavlen.closeTab()), false);
  assert.equal(await current(page), '');
  await page.done();
});

test('table of contents lists the headings and follows the section in view', async () => {
  const page = await openPage(engine, { hash: '#/p/long.md' });
  await waitText(page, /第12节/);
  await page.evaluate(() => window.tavlen.toc());
  const items = await page.$$eval('.toc-list a', (a) => a.map((x) => x.textContent));
  assert.equal(items.length, 13);
  assert.equal(items[0], '总览');
  await page.evaluate(() =>
    document
      .querySelector('.doc h2:nth-of-type(7), .doc [id="第7节"]')
      .scrollIntoView({ block: 'start' }),
  );
  await page.waitForFunction(
    () => document.querySelector('.toc-list .active a').textContent === '第7节',
  );
  await page.click('.toc-list a >> text=第3节');
  await page.waitForFunction(
    () => document.querySelector('.toc-list .active a').textContent === '第3节',
  );
  await page.done();
});

test('side panel toggles and the choice survives a reload', async () => {
  const page = await openPage(engine);
  await waitText(page, /欢迎/);
  assert.equal(await page.isVisible('.side'), true);
  await page.evaluate(() => window.tavlen.side());
  assert.equal(await page.isVisible('.side'), false);
  await engine.waitPrefs(/"side": "0"/);
  await page.reload();
  await waitText(page, /欢迎/);
  assert.equal(await page.isVisible('.side'), false);
  await page.evaluate(() => window.tavlen.side());
  assert.equal(await page.isVisible('.side'), true);
  await engine.waitPrefs(/"side": "1"/);
  await page.done();
});

test('home shows a card per document, newest first, narrowed by typing', async () => {
  const t = Date.now() / 1000;
  fs.utimesSync(engine.file('a/two.md'), t + 60, t + 60);
  const page = await openPage(engine);
  await waitText(page, /欢迎/);
  await page.evaluate(() => window.tavlen.files());
  await page.waitForSelector('.card');
  const cards = await page.$$eval('.card', (c) =>
    c.map((x) => ({
      path: x.dataset.path,
      title: x.querySelector('.card-title').textContent,
      kind: x.querySelector('.badge').textContent,
    })),
  );
  assert.equal(cards.length, 5);
  assert.deepEqual(cards[0], { path: 'a/two.md', title: '二', kind: 'Markdown' });
  await page.fill('.home-filter', '特殊');
  await page.waitForFunction(() => document.querySelectorAll('.card').length === 1);
  await page.click('.card');
  await waitText(page, /特殊名字/);
  await page.done();
});

test('without the app every function is harmless, nothing is posted, app-only controls hide', async () => {
  const page = await openPage(engine);
  await waitText(page, /欢迎/);
  // The functions the app calls under window.tavlen.
  const names = (
    'find searchAll findNext findPrev files toc prev next theme width settings side back fs ' +
    'reload newFile edit save closeTab current reloadFonts'
  ).split(' ');
  const r = await page.evaluate(
    (names) => ({
      missing: names.filter((n) => typeof window.tavlen[n] !== 'function'),
      tl: typeof window.tavlenTL,
      ver: typeof window.tavlenSetVersion,
    }),
    names,
  );
  assert.deepEqual(r, { missing: [], tl: 'function', ver: 'function' });
  for (const n of names.filter((x) => x !== 'newFile')) {
    await page.evaluate(
      (n) => Promise.resolve(n === 'fs' ? window.tavlen.fs(1) : window.tavlen[n]()),
      n,
    );
  }
  await page.evaluate(() => window.tavlenSetVersion({ version: '1.0 (1)', auto: true, state: '' }));
  await page.evaluate(() => window.tavlen.settings());
  assert.equal(await page.$('.settings .app-only'), null);
  await page.done();
});

test("inside the app: window buttons make room, full screen drops it, menu keys stay the app's", async () => {
  const page = await openPage(engine, { app: true });
  await waitText(page, /欢迎/);
  await page.evaluate(() => {
    if (!document.documentElement.classList.contains('no-side')) window.tavlen.side();
    window.tavlenTL(14, 68);
  });
  const pad = () =>
    page.evaluate(() =>
      parseFloat(getComputedStyle(document.querySelector('.topbar')).paddingLeft),
    );
  assert.ok((await pad()) >= 68);
  await page.evaluate(() => document.documentElement.classList.add('is-fullscreen'));
  assert.ok((await pad()) < 68);
  const prevented = await page.evaluate(() => {
    const e = new KeyboardEvent('keydown', {
      key: 'f',
      code: 'KeyF',
      ctrlKey: true,
      metaKey: true,
      bubbles: true,
      cancelable: true,
    });
    document.body.dispatchEvent(e);
    return e.defaultPrevented;
  });
  assert.equal(prevented, false);
  assert.equal(await page.isVisible('.findbar'), false);
  await page.done();
});

test('keyboard shortcuts in the browser run the same commands', async () => {
  const page = await openPage(engine, { hash: '#/p/a/one.md' });
  await waitText(page, /第一篇/);
  await page.keyboard.press('Control+f');
  assert.equal(await page.isVisible('.findbar input'), true);
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('.findbar'), false);
  await page.keyboard.press('Control+Alt+BracketRight');
  await waitCurrent(page, 'a/two.md');
  const fontSize = () =>
    page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--fs'));
  // Earlier tests share this engine and its stored preferences: start from the default size.
  await page.evaluate(() => window.tavlen.fs(0));
  assert.equal(await fontSize(), '17px');
  await page.keyboard.press('Control+=');
  assert.equal(await fontSize(), '18px');
  await page.keyboard.press('Control+0');
  assert.equal(await fontSize(), '17px');
  await page.keyboard.press('Control+k');
  assert.equal(
    await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
    '在所有文件中搜索',
  );
  await engine.waitPrefs(/"fontSize": "17"/);
  await page.done();
});
