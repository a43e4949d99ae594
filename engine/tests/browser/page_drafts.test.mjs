// No edit is lost across a reload of the page or a restart of the engine: unsaved edits are kept
// as a draft per folder and document and brought back, with a choice when the file changed or
// vanished since, and a save after an engine restart takes the new engine's token.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {
  startEngine,
  openPage,
  closeBrowser,
  waitText,
  failedLoad,
  typeAtEnd,
} from './page_env.mjs';

let engine;
before(async () => {
  engine = await startEngine({
    'note.md': '# 笔记\n\n原文。\n',
    'stale.md': '# 旧草稿\n\n原文。\n',
    'missing/gone.md': '# 会消失\n',
    'broken.md': '# 坏草稿\n\n原文。\n',
    'restart.md': '# 重启\n\n原文。\n',
  });
});
after(async () => {
  await closeBrowser();
  await engine.stop();
});

// Waits until the page's draft of path holds text.
const waitDraft = (page, path, text) =>
  page.waitForFunction(
    ([p, t]) =>
      Object.keys(localStorage).some(
        (k) =>
          k.startsWith('kivo.draft:') &&
          k.endsWith(`${JSON.stringify(p)}]`) &&
          JSON.parse(localStorage.getItem(k)).text.includes(t),
      ),
    [path, text],
  );

const drafts = (page) =>
  page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('kivo.draft:')).length);

// Edits path in a page as the app shows it and leaves the edits unsaved.
async function editUnsaved(path, text) {
  const page = await openPage(engine, { app: true, hash: `#/p/${path}` });
  await page.waitForSelector('.doc h1');
  await page.evaluate(() => window.tavlen.edit());
  await typeAtEnd(page, text);
  await waitDraft(page, path, text);
  return page;
}

test('unsaved edits come back after a reload, as unsaved, until they are saved', async () => {
  const page = await editUnsaved('note.md', '没保存的一句');
  await page.reload();
  await page.waitForSelector('.draft-note');
  assert.match(await page.textContent('.draft-note'), /已恢复没有保存的修改/);
  assert.match(await page.textContent('.cm-content'), /原文。没保存的一句/);
  await page.waitForSelector('.tab.active.dirty');
  assert.deepEqual(
    (await page.sent()).filter((m) => m.type === 'dirty').map((m) => m.dirty),
    [true],
    'the app hears of the unsaved edits',
  );
  assert.equal(engine.read('note.md'), '# 笔记\n\n原文。\n', 'nothing was written meanwhile');
  assert.equal(await page.evaluate(() => window.tavlen.save()), true);
  assert.equal(engine.read('note.md'), '# 笔记\n\n原文。\n没保存的一句');
  assert.equal(await drafts(page), 0, 'a saved edit leaves no draft');
  await page.reload();
  await waitText(page, /没保存的一句/);
  assert.equal(await page.$('.draft-note'), null);
  assert.equal(await page.$('.cm-editor'), null);
  await page.done();
});

test('a draft older than the file says so and lets the reader choose', async () => {
  const page = await editUnsaved('stale.md', '我的草稿');
  engine.rewrite('stale.md', '# 旧草稿\n\n别人改过。\n');
  await page.reload();
  await page.waitForSelector('.draft-note');
  assert.match(await page.textContent('.draft-note'), /文件在那之后被修改过/);
  await waitText(page, /别人改过/);
  assert.equal(await page.$('.cm-editor'), null, 'nothing is restored before the reader chooses');
  await page.click('.draft-note button:has-text("恢复草稿")');
  await page.waitForFunction(() =>
    document.querySelector('.cm-content')?.textContent.includes('我的草稿'),
  );
  // Saving meets the newer file: the default keeps both.
  page.allowErrors(failedLoad(409, '/api/save'));
  const saved = page.evaluate(() => window.tavlen.save());
  await page.waitForSelector('.dialog');
  await page.keyboard.press('Enter');
  assert.equal(await saved, true);
  assert.equal(engine.read('stale（副本）.md'), '# 旧草稿\n\n原文。\n我的草稿');
  assert.equal(engine.read('stale.md'), '# 旧草稿\n\n别人改过。\n');

  const again = await editUnsaved('stale.md', '第二份草稿');
  engine.rewrite('stale.md', '# 旧草稿\n\n又改过。\n', 10);
  await again.reload();
  await again.click('.draft-note button:has-text("丢弃草稿")');
  assert.equal(await again.$('.draft-note'), null);
  assert.equal(await drafts(again), 0);
  await again.reload();
  await waitText(again, /又改过/);
  assert.equal(await again.$('.draft-note'), null);
  await page.done();
  await again.done();
});

test('a draft of a file that no longer exists creates it again', async () => {
  const page = await editUnsaved('missing/gone.md', '留下来的字');
  page.allowErrors(failedLoad(404, '/api/file'), failedLoad(404, '/api/chunk'));
  fs.rmSync(engine.file('missing'), { recursive: true });
  await page.reload();
  await page.waitForSelector('.doc-error-actions');
  assert.match(await page.textContent('.doc-error'), /你还有这个文件没有保存的修改/);
  await page.click('.doc-error-actions button:has-text("用这些修改重新创建")');
  await waitText(page, /留下来的字/);
  assert.equal(engine.read('missing/gone.md'), '# 会消失\n留下来的字');
  assert.equal(await drafts(page), 0);
  await page.done();
});

test('a damaged draft is said so and removed; the document opens as it is', async () => {
  const page = await editUnsaved('broken.md', '会坏掉');
  // The page writes its draft as it goes away; the next one finds it damaged before it starts.
  await page.addInitScript(() => {
    for (const k of Object.keys(localStorage))
      if (k.startsWith('kivo.draft:')) localStorage.setItem(k, '{"text": 5, "at"');
  });
  await page.reload();
  await page.waitForSelector('.toast.error');
  assert.match(await page.textContent('.toast.error'), /草稿已损坏/);
  await waitText(page, /原文/);
  assert.equal(await page.$('.cm-editor'), null);
  assert.equal(await drafts(page), 0);
  await page.done();
});

test('after the engine restarts, a save takes its new token and nothing is lost', async () => {
  const page = await editUnsaved('restart.md', '重启前写的');
  page.allowErrors(failedLoad('ERR_CONNECTION_REFUSED', '/api/'), failedLoad(403, '/api/save'));
  const statuses = [];
  page.on('response', (r) => {
    if (r.url().endsWith('/api/save')) statuses.push(r.status());
  });
  await engine.restart();
  assert.equal(await page.evaluate(() => window.tavlen.save()), true);
  assert.deepEqual(statuses, [403, 200], 'the old token was refused, the new one taken');
  assert.equal(engine.read('restart.md'), '# 重启\n\n原文。\n重启前写的');
  assert.equal(await drafts(page), 0);
  await page.done();
});
