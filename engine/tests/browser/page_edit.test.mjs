// Editing in the page: CodeMirror on text documents, saving to disk with the loaded time,
// conflicts, files deleted meanwhile, failed saves that keep the edits, dirty messages to the
// app, creating files.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {
  startEngine,
  openPage,
  closeBrowser,
  waitText,
  waitCurrent,
  failedLoad,
  typeAtEnd,
} from './page_env.mjs';

let engine;
before(async () => {
  engine = await startEngine({
    'README.md': '# 首页\n\n原文。\n',
    'conflict.md': '# 冲突\n\n第一版。\n',
    'gone/deep/vanish.md': '# 将消失\n',
    'crlf.txt': '一行\r\n两行\r\n',
    'doc.pdf': '%PDF-1.4 not really',
    'sub/inner.md': '# 里面\n',
    'table.tsv': '名称\t数量\n苹果\t3\n梨\t5\n',
    'twice.md': '# 两次\n',
  });
});
after(async () => {
  await closeBrowser();
  await engine.stop();
});

const dirtyMessages = async (page) =>
  (await page.sent()).filter((m) => m.type === 'dirty').map((m) => m.dirty);

test('edit, save to disk, dirty messages to the app, and the rendered view afterwards', async () => {
  const page = await openPage(engine, { app: true });
  await waitText(page, /原文/);
  await page.evaluate(() => window.tavlen.edit());
  await typeAtEnd(page, '新增的一行');
  await page.waitForFunction(() => document.querySelector('.tab.active.dirty'));
  assert.deepEqual(await dirtyMessages(page), [true]);
  assert.equal(await page.evaluate(() => window.tavlen.save()), true);
  assert.equal(engine.read('README.md'), '# 首页\n\n原文。\n新增的一行');
  assert.deepEqual(await dirtyMessages(page), [true, false]);
  await typeAtEnd(page, '再一次');
  assert.equal(
    await page.evaluate(() => window.tavlen.save()),
    true,
    'the second save uses the new time',
  );
  assert.equal(engine.read('README.md'), '# 首页\n\n原文。\n新增的一行再一次');
  await page.evaluate(() => window.tavlen.edit());
  await waitText(page, /新增的一行再一次/);
  assert.equal(await page.$('.cm-editor'), null);
  await page.done();
});

test('a file keeps its CRLF line ends through an edit', async () => {
  const page = await openPage(engine, { hash: '#/p/crlf.txt' });
  await waitText(page, /两行/);
  await page.evaluate(() => window.tavlen.edit());
  await typeAtEnd(page, '三行');
  assert.equal(await page.evaluate(() => window.tavlen.save()), true);
  assert.equal(engine.read('crlf.txt'), '一行\r\n两行\r\n三行');
  await page.done();
});

test('a conflict keeps both versions by default, or overwrites, or loads the disk version', async () => {
  const page = await openPage(engine, { hash: '#/p/conflict.md' });
  page.allowErrors(failedLoad(409, '/api/save'));
  await waitText(page, /第一版/);
  await page.evaluate(() => window.tavlen.edit());
  await typeAtEnd(page, '我的修改');
  engine.rewrite('conflict.md', '# 冲突\n\n别人的版本。\n');
  let saved = page.evaluate(() => window.tavlen.save());
  await page.waitForSelector('.dialog');
  assert.match(await page.textContent('.dialog h2'), /文件已在别处被修改/);
  // Enter takes the default: the edits go into a copy beside the file, which opens.
  await page.keyboard.press('Enter');
  assert.equal(await saved, true);
  assert.equal(engine.read('conflict（副本）.md'), '# 冲突\n\n第一版。\n我的修改');
  assert.equal(engine.read('conflict.md'), '# 冲突\n\n别人的版本。\n');
  await waitCurrent(page, 'conflict（副本）.md');
  assert.equal(await page.$$eval('.tab', (ts) => ts.length), 2);
  await page.click('.tab[data-path="conflict.md"]');
  await waitText(page, /别人的版本/);
  assert.equal(await page.$('.cm-editor'), null, 'the original shows the version on disk');

  await page.evaluate(() => window.tavlen.edit());
  await typeAtEnd(page, '再改');
  engine.rewrite('conflict.md', '# 冲突\n\n第三方。\n', 10);
  saved = page.evaluate(() => window.tavlen.save());
  await page.click('.dialog button[data-value="force"]');
  assert.equal(await saved, true);
  assert.match(engine.read('conflict.md'), /别人的版本。\n再改$/);

  // The edit comes first: a change on disk to a document without unsaved edits is simply
  // shown, and the save would then meet no conflict.
  await typeAtEnd(page, '又改');
  engine.rewrite('conflict.md', '# 冲突\n\n第四方。\n', 20);
  saved = page.evaluate(() => window.tavlen.save());
  await page.click('.dialog button[data-value="reload"]');
  assert.equal(await saved, false);
  await page.waitForFunction(() =>
    document.querySelector('.cm-content')?.textContent.includes('第四方'),
  );
  assert.equal(engine.read('conflict.md'), '# 冲突\n\n第四方。\n');
  await page.done();
});

test('a save asked for while another is on its way waits for it, and is no conflict', async () => {
  const page = await openPage(engine, { hash: '#/p/twice.md' });
  await waitText(page, /两次/);
  await page.evaluate(() => window.tavlen.edit());
  await typeAtEnd(page, '两次保存');
  // The first save is held on its way, as when "完成" is clicked and the app quits at once;
  // were the second sent meanwhile, it would land first and the first would meet its time.
  let release;
  const held = new Promise((resolve) => (release = resolve));
  let sent = 0;
  await page.route('**/api/save', async (route) => {
    sent += 1;
    if (sent === 1) await held;
    await route.continue();
  });
  const saves = [page.evaluate(() => window.tavlen.save())];
  while (sent === 0) await new Promise((r) => setTimeout(r, 10));
  const answered = page.waitForResponse((r) => r.url().includes('/api/save'), { timeout: 0 });
  saves.push(page.evaluate(() => window.tavlen.save()));
  await Promise.race([answered, new Promise((r) => setTimeout(r, 500))]);
  release();
  const conflict = page.waitForSelector('.dialog').then(
    () => 'a conflict dialog',
    () => 'closed',
  );
  assert.deepEqual(await Promise.race([Promise.all(saves), conflict]), [true, true]);
  assert.equal(engine.read('twice.md'), '# 两次\n两次保存');
  await page.done();
});

test('a file deleted while edited is created again with the edits, its folders too', async () => {
  const page = await openPage(engine, { hash: '#/p/gone/deep/vanish.md' });
  page.allowErrors(failedLoad(400, '/api/save'), failedLoad('ERR_CONNECTION_REFUSED', '/api/save'));
  await waitText(page, /将消失/);
  await page.evaluate(() => window.tavlen.edit());
  await typeAtEnd(page, '不能丢');
  fs.rmSync(engine.file('gone'), { recursive: true });
  let saved = page.evaluate(() => window.tavlen.save());
  await page.waitForSelector('.dialog');
  assert.match(await page.textContent('.dialog h2'), /文件已被删除或移动/);
  await page.click('.dialog button[data-value="cancel"]');
  assert.equal(await saved, false);
  assert.match(await page.textContent('.cm-content'), /不能丢/);
  const left = page.evaluate(() => window.tavlen.edit());
  await page.click('.dialog button[data-value="cancel"]');
  assert.equal(await left, false, 'leaving the editor is refused while unsaved');
  await page.route('**/api/save', (r) => r.abort('connectionrefused'));
  assert.equal(await page.evaluate(() => window.tavlen.save()), false);
  assert.match(await page.textContent('.toast.error'), /保存失败/);
  assert.match(await page.textContent('.cm-content'), /不能丢/);
  await page.unroute('**/api/save');

  saved = page.evaluate(() => window.tavlen.save());
  await page.waitForSelector('.dialog');
  await page.keyboard.press('Enter');
  assert.equal(await saved, true);
  assert.equal(engine.read('gone/deep/vanish.md'), '# 将消失\n不能丢');
  await typeAtEnd(page, '，再存一次');
  assert.equal(await page.evaluate(() => window.tavlen.save()), true, 'it saves as any file');
  assert.equal(engine.read('gone/deep/vanish.md'), '# 将消失\n不能丢，再存一次');
  await page.done();
});

test('only text documents can be edited', async () => {
  const page = await openPage(engine, { hash: '#/p/doc.pdf' });
  await page.waitForSelector('.doc-view:not([hidden]) .doc, .doc-error');
  assert.equal(await page.evaluate(() => window.tavlen.edit()), false);
  assert.equal(await page.$('.cm-editor'), null);
  await page.done();
});

test('closing a tab with unsaved edits asks first', async () => {
  const page = await openPage(engine, { hash: '#/p/sub/inner.md' });
  await waitText(page, /里面/);
  await page.evaluate(() => window.tavlen.edit());
  await typeAtEnd(page, '未保存');
  assert.equal(await page.evaluate(() => window.tavlen.closeTab()), true);
  await page.waitForSelector('.dialog');
  await page.click('.dialog button[data-value="cancel"]');
  assert.equal(await page.evaluate(() => window.tavlen.current()), 'sub/inner.md');
  await page.evaluate(() => window.tavlen.closeTab());
  await page.click('.dialog button[data-value="save"]');
  await page.waitForFunction(() => window.tavlen.current() !== 'sub/inner.md');
  assert.equal(engine.read('sub/inner.md'), '# 里面\n未保存');
  await page.done();
});

test('newFile creates a file in the current folder and opens it for editing, or a folder', async () => {
  const page = await openPage(engine, { hash: '#/p/sub/inner.md' });
  page.allowErrors(failedLoad(409, '/api/create'));
  await waitText(page, /里面/);
  page.evaluate(() => window.tavlen.newFile());
  await page.waitForSelector('.dialog input[name="name"]');
  await page.fill('.dialog input[name="name"]', '计划');
  await page.click('.dialog button:has-text("新建")');
  await waitCurrent(page, 'sub/计划.md');
  await page.waitForSelector('.cm-editor');
  assert.equal(engine.read('sub/计划.md'), '# 计划\n\n');
  await page.waitForSelector('.tree .row[data-path="sub/计划.md"]');
  page.evaluate(() => window.tavlen.newFile());
  await page.waitForSelector('.dialog input[name="name"]');
  await page.fill('.dialog input[name="name"]', '计划.md');
  await page.click('.dialog button:has-text("新建")');
  await page.waitForSelector('.toast.error');
  assert.match(await page.textContent('.toast.error'), /已经有同名文件/);
  page.evaluate(() => window.tavlen.newFile());
  await page.waitForSelector('.dialog input[name="name"]');
  await page.fill('.dialog input[name="name"]', '资料');
  await page.check('.dialog input[name="folder"]');
  await page.click('.dialog button:has-text("新建")');
  await page.waitForSelector('.toast:has-text("已新建文件夹")');
  assert.ok(fs.statSync(engine.file('sub/资料')).isDirectory());
  await page.done();
});

// The contrast ratio of two CSS colours "rgb(r, g, b)", as WCAG defines it.
function contrast(a, b) {
  const lum = (c) => {
    const [r, g, b2] = c
      .match(/[\d.]+/g)
      .slice(0, 3)
      .map((v) => {
        const x = Number(v) / 255;
        return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
      });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b2;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

test('the editor speaks Chinese, and its find panel wears the palette of every theme', async () => {
  const page = await openPage(engine);
  await waitText(page, /原文/);
  await page.evaluate(() => window.tavlen.edit());
  await page.waitForSelector('.cm-content');
  await page.click('.cm-content');
  await page.evaluate(() => window.tavlen.find());
  await page.waitForSelector('.cm-search input[name="search"]');
  const words = await page.$eval('.cm-search', (p) => ({
    text: p.innerText,
    labels: [...p.querySelectorAll('input:not([type=checkbox]), button')].map(
      (e) => e.placeholder || e.getAttribute('aria-label') || e.textContent,
    ),
  }));
  assert.doesNotMatch(words.text, /[A-Za-z]/, 'no English word in the panel');
  assert.ok(
    words.labels.every((l) => l && !/[A-Za-z]/.test(l)),
    words.labels.join(' '),
  );
  await page.keyboard.type('原文');
  for (const theme of ['light', 'dark', 'sepia']) {
    await page.evaluate((t) => {
      document.documentElement.dataset.theme = t;
    }, theme);
    const look = await page.$$eval('.cm-search input[name="search"], .cm-search button', (els) =>
      els.map((e) => {
        const s = getComputedStyle(e);
        let bg = s.backgroundColor;
        for (
          let p = e.parentElement;
          /rgba\(.*, 0\)|transparent/.test(bg) && p;
          p = p.parentElement
        )
          bg = getComputedStyle(p).backgroundColor;
        return { what: e.name || e.textContent, fg: s.color, bg };
      }),
    );
    for (const l of look)
      assert.ok(contrast(l.fg, l.bg) >= 4.5, `${theme}: ${l.what} ${l.fg} on ${l.bg}`);
  }
  await page.done();
});

test('Markdown is edited in the reading font with a preview that follows the text', async () => {
  for (const viewport of [
    { width: 1280, height: 800 },
    { width: 760, height: 900 },
  ]) {
    const page = await openPage(engine, { viewport });
    await waitText(page, /原文/);
    const reading = await page.$eval('.doc', (d) => getComputedStyle(d).fontFamily);
    await page.evaluate(() => window.tavlen.edit());
    await page.waitForSelector('.cm-content');
    assert.equal(await page.$eval('.cm-scroller', (e) => getComputedStyle(e).fontFamily), reading);
    await page.click('.preview-toggle');
    await page.waitForSelector('.preview-pane h1');
    assert.equal(await page.textContent('.preview-pane h1'), '首页');
    // Side by side when wide; in the editor's place when narrow.
    assert.equal(await page.isVisible('.cm-editor'), viewport.width > 1000);
    await page.click('.preview-toggle');
    await typeAtEnd(page, '\n\n## 新的一节');
    await page.click('.preview-toggle');
    await page.waitForSelector('.preview-pane h2');
    assert.equal(await page.textContent('.preview-pane h2'), '新的一节');
    await page.click('.preview-toggle');
    assert.ok(await page.isVisible('.cm-editor'));
    assert.ok(await page.isHidden('.preview-pane'));
    await page.done();
  }
});

test('the tabs of a tab-separated table are visible in the editor', async () => {
  const page = await openPage(engine, { hash: '#/p/table.tsv' });
  await waitText(page, /苹果/);
  await page.evaluate(() => window.tavlen.edit());
  await page.waitForSelector('.cm-tab');
  assert.deepEqual(await page.$$eval('.cm-tab', (ts) => ts.map((t) => t.textContent)), [
    '\t',
    '\t',
    '\t',
  ]);
  await page.done();
});
