// The page's contract with the app shell: inside the app (a transport installed before the
// page's scripts run, as window.tavlenPost or a "tavlen" message handler) it posts its messages
// and leaves asking before closing to the app; without one it is an ordinary browser page, and a
// transport that turns up later does not change that.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEngine, openPage, closeBrowser, waitText } from './page_env.mjs';

let engine;
before(async () => {
  engine = await startEngine({ 'README.md': '# 首页\n\n原文。\n' });
});
after(async () => {
  await closeBrowser();
  await engine.stop();
});

async function startEditing(page) {
  await waitText(page, /原文/);
  await page.evaluate(() => window.tavlen.edit());
  await page.waitForSelector('.cm-content');
  await page.click('.cm-content');
  await page.keyboard.type('未保存');
  await page.waitForSelector('.tab.active.dirty');
}

// Closes the page as a window would, accepting any leave-page question; answers the kinds of
// the questions asked.
async function closeAsking(page) {
  const asked = [];
  page.on('dialog', (d) => {
    asked.push(d.type());
    d.accept();
  });
  const closed = new Promise((r) => page.once('close', r));
  await page.close({ runBeforeUnload: true });
  await closed;
  return asked;
}

for (const transport of ['post', 'handler']) {
  test(`inside the app (${transport}): messages posted, no leave-page question`, async () => {
    const page = await openPage(engine, { app: transport });
    await page.waitForFunction(() => window.__sent.some((m) => m.type === 'theme'));
    const theme = await page.evaluate(() => document.documentElement.dataset.theme);
    assert.deepEqual(await page.sent(), [{ type: 'theme', theme }]);
    assert.equal(await page.evaluate(() => document.body.classList.contains('in-app')), true);
    await startEditing(page);
    assert.deepEqual((await page.sent()).slice(1), [{ type: 'dirty', dirty: true }]);
    assert.deepEqual(await closeAsking(page), []);
    await page.done();
  });
}

test('without the app: not in the app, and unsaved edits make leaving ask', async () => {
  const page = await openPage(engine);
  assert.equal(await page.evaluate(() => document.body.classList.contains('in-app')), false);
  await startEditing(page);
  assert.deepEqual(await closeAsking(page), ['beforeunload']);
  await page.done();
});

test('a transport installed after start-up is not used', async () => {
  const page = await openPage(engine);
  await waitText(page, /原文/);
  await page.evaluate(() => {
    window.__sent = [];
    window.tavlenPost = (m) => window.__sent.push(m);
  });
  await startEditing(page);
  await page.evaluate(() => window.tavlen.theme());
  assert.deepEqual(await page.sent(), []);
  assert.equal(await page.evaluate(() => document.body.classList.contains('in-app')), false);
  assert.deepEqual(await closeAsking(page), ['beforeunload']);
  await page.done();
});
