// The reader's chrome around the documents: a document cannot cover the side panel or the top
// bar; tabs stay readable in a narrow window; notices are legible and do not pile up; the theme
// can follow the system; the tree answers the arrow keys; the shortcuts can be found.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startEngine,
  openPage,
  closeBrowser,
  waitText,
  waitCurrent,
  failedLoad,
} from './page_env.mjs';

const longNames = [
  '2024年3月读书笔记.md',
  '项目计划书最终版本.md',
  '服务器日志.log',
  '数据表.csv',
  '第二季度销售报告.md',
  '会议纪要-2024-04-12.md',
];

let engine;
before(async () => {
  engine = await startEngine({
    'cover.md': [
      '# 盖住',
      '',
      '<div id="fixed" style="position:fixed;inset:0;width:100vw;height:100vh;z-index:2147483647;background:red">固定</div>',
      '<div id="abs" style="position:absolute;top:-2000px;left:-2000px;width:5000px;height:5000px;z-index:2147483647;background:blue">绝对</div>',
      '',
      '正文',
      '',
    ].join('\n'),
    ...Object.fromEntries(longNames.map((n) => [n, `# ${n}\n\n内容\n`])),
    'notes/a/深处.md': '# 深处\n',
    'notes/b.md': '# 乙\n',
  });
});
after(async () => {
  await closeBrowser();
  await engine.stop();
});

test('fixed and absolute elements of a document stay inside the document area', async () => {
  const page = await openPage(engine, { hash: '#/p/cover.md' });
  await waitText(page, /正文/);
  const r = await page.evaluate(() => {
    const at = (el) => {
      const b = el.getBoundingClientRect();
      const hit = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2);
      return el.contains(hit);
    };
    return {
      topbar: at(document.querySelector('.topbar')),
      side: at(document.querySelector('.side-body')),
      sideHead: at(document.querySelector('.side-head')),
      styled: getComputedStyle(document.getElementById('fixed')).position,
    };
  });
  assert.deepEqual(r, { topbar: true, side: true, sideHead: true, styled: 'fixed' });
  await page.done();
});

test('at 760 px every tab keeps its extension in sight, and a list reaches every tab', async () => {
  const page = await openPage(engine, {
    hash: `#/p/${encodeURIComponent(longNames[0])}`,
    viewport: { width: 760, height: 900 },
  });
  await waitText(page, /内容/);
  for (const n of longNames.slice(1)) {
    await page.click(`.tree .row[data-path="${n}"]`, { modifiers: ['Control'] });
    await waitCurrent(page, n);
  }
  const r = await page.evaluate(() => {
    const box = (e) => e.getBoundingClientRect();
    const list = box(document.querySelector('.tabs'));
    const actions = box(document.querySelector('.top-actions'));
    const active = document.querySelector('.tab.active');
    return {
      exts: [...document.querySelectorAll('.tab')].map((t) => {
        const ext = t.querySelector('.tab-ext');
        return ext && ext.scrollWidth <= ext.clientWidth + 0.5 ? ext.textContent : null;
      }),
      activeInside: box(active).left >= list.left - 0.5 && box(active).right <= list.right + 0.5,
      clearOfActions: box(active).right <= actions.left,
      closeShown: getComputedStyle(active.querySelector('.tab-close')).opacity === '1',
    };
  });
  assert.deepEqual(r, {
    exts: ['.md', '.md', '.log', '.csv', '.md', '.md'],
    activeInside: true,
    clearOfActions: true,
    closeShown: true,
  });
  await page.click('.tabs-more');
  const listed = await page.$$eval('.menu .menu-item', (xs) => xs.map((x) => x.textContent));
  assert.deepEqual(listed, longNames);
  await page.click(`.menu .menu-item:has-text("${longNames[0]}")`);
  await waitCurrent(page, longNames[0]);
  assert.equal(await page.$('.menu'), null);
  await page.done();
});

// The contrast ratio of two CSS colours, as WCAG defines it.
const contrastOf = (page, sel) =>
  page.evaluate((s) => {
    const el = document.querySelector(s);
    const rgb = (c) =>
      c
        .match(/[\d.]+/g)
        .slice(0, 3)
        .map(Number);
    const lum = (c) => {
      const [r, g, b] = rgb(c).map((v) => {
        const x = v / 255;
        return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const cs = getComputedStyle(el);
    const [a, b] = [lum(cs.color), lum(cs.backgroundColor)].sort((x, y) => y - x);
    return (a + 0.05) / (b + 0.05);
  }, sel);

test('error notices are legible in every theme, and notices do not pile up', async () => {
  const page = await openPage(engine, { hash: '#/p/notes/b.md' });
  await waitText(page, /乙/);
  let n = 0;
  await page.route('**/api/prefs', (r) =>
    r.fulfill({
      status: 500,
      contentType: 'application/json',
      body: JSON.stringify({ error: `磁盘已满 ${++n}` }),
    }),
  );
  page.allowErrors(failedLoad(500, '/api/prefs'));
  await page.evaluate(() => window.tavlen.fs(1));
  for (const theme of ['light', 'dark', 'sepia']) {
    await page.evaluate((t) => {
      while (document.documentElement.dataset.theme !== t) window.tavlen.theme();
    }, theme);
    await page.waitForSelector('.toast.error');
    const ratio = await contrastOf(page, '.toast.error');
    assert.ok(ratio >= 4.5, `an error notice in the ${theme} theme has contrast ${ratio}`);
  }
  for (let i = 0; i < 3; i++) await page.evaluate(() => window.tavlen.prev());
  for (let i = 0; i < 5; i++) {
    const before = n;
    await page.evaluate(() => window.tavlen.fs(1));
    await page.waitForFunction(
      (b) => document.querySelector('.toasts').textContent.includes(`磁盘已满 ${b + 1}`),
      before,
    );
  }
  const shown = await page.$$eval('.toasts .toast', (xs) => xs.map((x) => x.textContent));
  assert.equal(shown.length, 3, `at most three notices show: ${shown}`);
  assert.ok(shown.at(-1).includes(`磁盘已满 ${n}`), 'the newest shows');
  await page.click('.toast.error .toast-close >> nth=-1');
  assert.equal(await page.$$eval('.toasts .toast', (xs) => xs.length), 2);
  await page.done();
});

test('the same notice again renews the one shown instead of stacking a copy', async () => {
  const page = await openPage(engine, { hash: `#/p/${encodeURIComponent(longNames[0])}` });
  await waitText(page, /内容/);
  for (let i = 0; i < 4; i++) await page.evaluate(() => window.tavlen.prev());
  assert.deepEqual(await page.$$eval('.toasts .toast', (xs) => xs.map((x) => x.textContent)), [
    '已经是第一篇',
  ]);
  await page.done();
});

test('跟随系统: the theme follows the system as it changes, and stays so after a reload', async () => {
  const page = await openPage(engine, { app: true, hash: '#/p/notes/b.md' });
  await waitText(page, /乙/);
  await page.emulateMedia({ colorScheme: 'dark' });
  await page.evaluate(() => {
    while (document.documentElement.dataset.theme !== 'sepia') window.tavlen.theme();
    window.tavlen.settings();
  });
  await page.click('.settings .segmented button:has-text("跟随系统")');
  const theme = () => page.evaluate(() => document.documentElement.dataset.theme);
  assert.equal(await theme(), 'dark');
  await page.emulateMedia({ colorScheme: 'light' });
  await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
  await page.emulateMedia({ colorScheme: 'dark' });
  await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
  const told = (await page.sent()).filter((m) => m.type === 'theme').map((m) => m.theme);
  assert.deepEqual(told.slice(-3), ['dark', 'light', 'dark'], 'the app is told each change');
  assert.equal(
    await page.getAttribute(
      '.settings .segmented button[aria-checked="true"] >> nth=0',
      'data-value',
    ),
    'system',
  );
  await engine.waitPrefs(/"theme": ""/);
  await page.done();

  const next = await openPage(engine, { hash: '#/p/notes/b.md' });
  await next.emulateMedia({ colorScheme: 'dark' });
  await next.reload();
  await waitText(next, /乙/);
  assert.equal(await next.evaluate(() => document.documentElement.dataset.theme), 'dark');
  await next.done();
});

test('the tree answers the arrow keys: move, open, close, go to the parent, open a document', async () => {
  const page = await openPage(engine, { hash: '#/p/notes/b.md' });
  await waitText(page, /乙/);
  const focused = () =>
    page.evaluate(() => document.activeElement.closest('.tree .row')?.dataset.path ?? null);
  assert.deepEqual(
    await page.$$eval('.tree .row[tabindex="0"]', (xs) => xs.map((x) => x.dataset.path)),
    ['notes/b.md'],
    'the tree takes one place in the tab order, at the shown document',
  );
  await page.focus('.tree .row[data-path="notes/b.md"]');
  await page.keyboard.press('ArrowUp');
  assert.equal(await focused(), 'notes/a');
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.getAttribute('.tree .row[data-path="notes/a"]', 'aria-expanded'), 'true');
  await page.keyboard.press('ArrowRight');
  assert.equal(await focused(), 'notes/a/深处.md');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await focused(), 'notes/a');
  await page.keyboard.press('ArrowLeft');
  assert.equal(
    await page.getAttribute('.tree .row[data-path="notes/a"]', 'aria-expanded'),
    'false',
  );
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  assert.equal(await focused(), longNames[0], 'down from the last row of a folder leaves it');
  await page.keyboard.press('Home');
  assert.equal(await focused(), 'notes');
  await page.keyboard.press('End');
  const last = await focused();
  await page.keyboard.press('Enter');
  await waitCurrent(page, last);
  await page.done();
});

test('"?" shows every shortcut, and the buttons name theirs', async () => {
  const page = await openPage(engine, { hash: '#/p/notes/b.md' });
  await waitText(page, /乙/);
  await page.focus('.tree .row[data-path="notes/b.md"]');
  await page.keyboard.press('?');
  await page.waitForSelector('.dialog .shortcut-sheet');
  const sheet = await page.textContent('.dialog .shortcut-sheet');
  for (const want of [
    '在本文中查找',
    'Ctrl+F',
    '在所有文件中搜索',
    'Ctrl+Shift+F',
    'Ctrl+K',
    '上一篇',
    'Ctrl+Alt+[',
  ])
    assert.ok(sheet.includes(want), `the sheet names ${want}`);
  assert.ok(!sheet.includes('关闭标签页'), 'keys only the app gives are left out of a browser');
  await page.keyboard.press('Escape');
  await page.waitForSelector('.dialog', { state: 'detached' });
  assert.equal(
    await page.getAttribute('.top-actions button[aria-label="在本文中查找"]', 'title'),
    '在本文中查找（Ctrl+F）',
  );
  await page.evaluate(() => window.tavlen.find());
  await page.keyboard.press('?');
  assert.equal(await page.$('.dialog'), null, 'typing "?" in a field types it');
  assert.equal(await page.inputValue('.findbar input'), '?');
  await page.done();

  const app = await openPage(engine, { app: true, hash: '#/p/notes/b.md' });
  await waitText(app, /乙/);
  await app.keyboard.press('?');
  await app.waitForSelector('.dialog .shortcut-sheet');
  const inApp = await app.textContent('.dialog .shortcut-sheet');
  assert.ok(inApp.includes('关闭标签页') && !inApp.includes('显示或隐藏侧栏'));
  await app.done();
});
