// The reader's chrome around the documents: a document cannot cover the side panel or the top
// bar, whatever it places where.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEngine, openPage, closeBrowser, waitText } from './page_env.mjs';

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
