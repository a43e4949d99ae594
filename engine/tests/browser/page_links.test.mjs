// Links that lead nowhere and an engine that is away: the reader stays on what it shows and
// says why, and a document that could not be loaded is tried again, by a button and by itself
// once the engine answers. A document opened while the page starts stays in front.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startEngine,
  openPage,
  closeBrowser,
  waitText,
  waitCurrent,
  current,
  failedLoad,
  goTo,
  holdRequests,
} from './page_env.mjs';

let engine;
before(async () => {
  engine = await startEngine({
    'a.md': '# 甲\n\n[坏链接](missing.md) [好链接](b.md)\n',
    'b.md': '# 乙\n\n乙的正文\n',
  });
});
after(async () => {
  await closeBrowser();
  await engine.stop();
});

const shownText = (page) =>
  page.evaluate(() => document.querySelector('.doc-view:not([hidden])').innerText);

test('a link to a missing document keeps the current one and says so', async () => {
  const page = await openPage(engine, { hash: '#/p/a.md' });
  await waitText(page, /坏链接/);
  await page.click('a:has-text("坏链接")');
  await page.waitForSelector('.toast.error');
  assert.equal(await page.textContent('.toast.error span'), '链接指向的文档不存在：missing.md');
  assert.equal(await current(page), 'a.md');
  assert.match(await shownText(page), /好链接/);
  await page.click('a:has-text("好链接")');
  await waitText(page, /乙的正文/);
  await page.done();
});

test('while the engine is away a link stays put, and a failed document retries', async () => {
  const page = await openPage(engine, { hash: '#/p/a.md' });
  page.allowErrors(failedLoad('ERR_CONNECTION_REFUSED', '/api/'));
  await waitText(page, /坏链接/);
  await page.route('**/api/**', (r) => r.abort('connectionrefused'));
  await page.click('a:has-text("好链接")');
  await page.waitForSelector('.toast.error');
  assert.match(await page.textContent('.toast.error span'), /没有打开链接/);
  assert.equal(await current(page), 'a.md');
  assert.match(await shownText(page), /坏链接/);

  await page.click('.tree .row[data-path="b.md"]');
  await waitCurrent(page, 'b.md');
  await page.waitForSelector('.doc-view:not([hidden]) .doc-error button:has-text("重试")');
  await page.click('.doc-view:not([hidden]) .doc-error button:has-text("重试")');
  await page.waitForSelector('.doc-view:not([hidden]) .doc-error');
  await page.unroute('**/api/**');
  await waitText(page, /乙的正文/, 10000);
  assert.equal(await page.$('.doc-view:not([hidden]) .doc-error'), null);
  await page.done();
});

test('a document opened while the listing is on the way is not replaced by the first one', async () => {
  const page = await openPage(engine, { hash: '' });
  const release = await holdRequests(page, '**/api/list');
  await page.reload({ waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => window.tavlen);
  await goTo(page, 'b.md');
  await waitText(page, /乙的正文/);
  release();
  await page.waitForSelector('.tree .row');
  assert.equal(await current(page), 'b.md');
  await page.done();
});
