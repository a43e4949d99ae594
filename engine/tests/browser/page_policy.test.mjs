// The reader page's policy in Chromium against a real engine: another site can frame neither
// the page nor a view while the engine's own pages frame views, and no script of the documents
// runs in the page while the libraries do, on both of the engine's host names.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startEngine, newPage, closeBrowser, openPage, failedLoad } from './page_env.mjs';

const planted = 'window.__planted = (window.__planted || 0) + 1;';

let engine;
let outer;
let outerURL;

before(async () => {
  engine = await startEngine({
    'a.md': '# a\n',
    'doc.html': '<!doctype html><p id=inside>inside</p>',
    'planted.js': planted,
    'planted.mjs': planted,
  });
  const frames = `<!doctype html><iframe id=page src="${engine.url}"></iframe>
<iframe id=view src="${engine.url}view/doc.html"></iframe>`;
  outer = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(frames);
  });
  await new Promise((r) => outer.listen(0, '127.0.0.1', r));
  outerURL = `http://127.0.0.1:${outer.address().port}/`;
});

after(async () => {
  await closeBrowser();
  await new Promise((r) => outer.close(r));
  await engine.stop();
});

// The text a frame of `page` shows, or null when it holds no document of the engine.
async function frameText(page, id) {
  const frame = await (await page.$(`#${id}`)).contentFrame();
  if (!frame.url().startsWith(engine.url)) return null;
  return frame.evaluate(() => document.body?.innerText ?? '');
}

test('another site can frame neither the page nor a view', async () => {
  const page = await newPage();
  // The page's frame is refused by its policy; the view's by the engine, which answers another
  // site's frame with its refusal instead of a file of the tree.
  page.allowErrors(
    /^console error: Framing .* directive: "frame-ancestors /,
    failedLoad('403', `${engine.url}view/doc.html`),
  );
  try {
    await page.goto(outerURL, { waitUntil: 'load' });
    assert.equal(await frameText(page, 'page'), null);
    assert.equal(await frameText(page, 'view'), 'forbidden origin');

    // The same frames in a page of the engine's own origin: the view shows, the page does not.
    await page.route(`${engine.url}framing`, (route) =>
      route.fulfill({ contentType: 'text/html', body: `<!doctype html><body>` }),
    );
    await page.goto(`${engine.url}framing`);
    await page.evaluate((url) => {
      document.body.innerHTML = `<iframe id=page src="${url}"></iframe>
<iframe id=view src="${url}view/doc.html"></iframe>`;
      return Promise.all(
        [...document.querySelectorAll('iframe')].map((f) => new Promise((r) => (f.onload = r))),
      );
    }, engine.url);
    assert.equal(await frameText(page, 'page'), null);
    assert.equal(await frameText(page, 'view'), 'inside');
  } finally {
    await page.done();
  }
});

// Inserts a script element into the page; 'ran' or 'refused'.
const insertScript = (page, src, type = '') =>
  page.evaluate(
    ([s, t]) =>
      new Promise((resolve) => {
        const el = document.createElement('script');
        if (t) el.type = t;
        el.src = s;
        el.onload = () => resolve('ran');
        el.onerror = () => resolve('refused');
        document.head.append(el);
      }),
    [src, type],
  );

test('no script of the documents runs in the page; the libraries do', async () => {
  for (const host of ['127.0.0.1', 'localhost']) {
    const page = await openPage({ url: engine.url.replace('127.0.0.1', host) });
    page.allowErrors(/^console error: Loading the script .* directive: "script-src /);
    try {
      await page.waitForFunction(() => window.tavlen);
      for (const [src, type] of [
        ['/raw?path=planted.js'],
        ['/view/planted.js'],
        ['/raw?path=planted.mjs', 'module'],
      ])
        assert.equal(await insertScript(page, src, type), 'refused', `${host} ${src}`);
      assert.equal(
        await page.evaluate(() =>
          import('/raw?path=planted.mjs').then(
            () => 'ran',
            () => 'refused',
          ),
        ),
        'refused',
        host,
      );
      assert.equal(await page.evaluate(() => window.__planted), undefined, host);
      assert.equal(await insertScript(page, '/vendor/purify.min.js'), 'ran', host);
    } finally {
      await page.done();
    }
  }
});
