// Pages of other origins cannot include the tree's files, in Chromium against a real engine: a
// page on another port of 127.0.0.1 (same site), on localhost (another site) and in a sandboxed
// frame of its own (an opaque origin, as a view has) puts /raw and /view/ files in <script>,
// <link>, <img> and fetch, and gets nothing, while a view in the reader page still loads its own
// relative picture, style and script.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startEngine, newPage, closeBrowser, openPage } from './page_env.mjs';

const picture =
  '<svg xmlns="http://www.w3.org/2000/svg" width="7" height="5"><rect width="7" height="5"/></svg>';

let engine;
let outer;
let outerPort;

// What the including page runs: every include of the engine's files it can think of, each
// 'loaded' or 'refused' (fetch: 'answered' or 'refused'), and what the files would define.
function includeAll(engineURL) {
  const load = (tag, url) =>
    new Promise((resolve) => {
      const el = document.createElement(tag);
      el.onload = () => resolve('loaded');
      el.onerror = () => resolve('refused');
      if (tag === 'link') {
        el.rel = 'stylesheet';
        el.href = url;
      } else el.src = url;
      document.body.append(el);
    });
  const tries = {
    'script /raw': () => load('script', `${engineURL}raw?path=secret.js`),
    'script /view/': () => load('script', `${engineURL}view/secret.js`),
    'link /raw': () => load('link', `${engineURL}raw?path=secret.css`),
    'link /view/': () => load('link', `${engineURL}view/secret.css`),
    'img /raw': () => load('img', `${engineURL}raw?path=doc/pic.svg`),
    'img /view/': () => load('img', `${engineURL}view/doc/pic.svg`),
    'fetch /raw': () =>
      fetch(`${engineURL}raw?path=secret.js`, { mode: 'no-cors' }).then(
        () => 'answered',
        () => 'refused',
      ),
    'fetch /view/': () =>
      fetch(`${engineURL}view/secret.js`, { mode: 'no-cors' }).then(
        () => 'answered',
        () => 'refused',
      ),
  };
  return (async () => {
    const out = {};
    for (const [name, run] of Object.entries(tries)) out[name] = await run();
    out.secret = String(window.secret);
    out.style = getComputedStyle(document.body).getPropertyValue('--secret').trim();
    return out;
  })();
}

const refusedAll = {
  'script /raw': 'refused',
  'script /view/': 'refused',
  'link /raw': 'refused',
  'link /view/': 'refused',
  'img /raw': 'refused',
  'img /view/': 'refused',
  // A no-cors fetch resolves to an opaque answer whatever came; the engine's statuses tell.
  'fetch /raw': 'answered',
  'fetch /view/': 'answered',
  secret: 'undefined',
  style: '',
};

before(async () => {
  engine = await startEngine({
    'secret.js': "window.secret = 'leaked';\n",
    'secret.css': 'body { --secret: leaked; }\n',
    'doc/pic.svg': picture,
    'doc/style.css': 'body { color: rgb(1, 2, 3); }\n',
    'doc/script.js': "document.body.dataset.ran = 'yes';\n",
    'doc/view.html':
      '<!doctype html><html><head><link rel="stylesheet" href="style.css"></head>' +
      '<body><p>view</p><img id="pic" src="pic.svg"><script src="script.js"></script></body></html>',
  });
  // The including page, and the same in a sandboxed frame of its own, which hands its results up.
  const body = (includer) => `<!doctype html><body><script>
const includeAll = ${includeAll};
window.results = includeAll(${JSON.stringify(engine.url)});
${includer}
</script>`;
  const framed = body('results.then((r) => parent.postMessage(r, "*"));');
  const outerPage =
    body(`window.framed = new Promise((resolve) => addEventListener('message', (e) => resolve(e.data)));
const f = document.createElement('iframe');
f.sandbox = 'allow-scripts';
f.srcdoc = ${JSON.stringify(framed).replace(/</g, '\\u003c')};
document.body.append(f);`);
  outer = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(outerPage);
  });
  await new Promise((r) => outer.listen(0, '127.0.0.1', r));
  outerPort = outer.address().port;
});

after(async () => {
  await closeBrowser();
  await new Promise((r) => outer.close(r));
  await engine.stop();
});

test('pages of other origins include nothing of the tree through /raw or /view/', async () => {
  for (const host of ['127.0.0.1', 'localhost']) {
    const page = await newPage();
    page.allowErrors(/^console error: Failed to load resource: .* status of 403 /);
    // Chromium hands the answer to a refused include to no one (its opaque-response blocking),
    // but those to the fetches reach the page: each must be a refusal.
    const answers = [];
    page.on('response', (r) => {
      if (r.url().startsWith(engine.url)) answers.push(`${r.status()} ${r.url()}`);
    });
    try {
      await page.goto(`http://${host}:${outerPort}/`);
      assert.deepEqual(await page.evaluate(() => window.results), refusedAll, host);
      assert.deepEqual(await page.evaluate(() => window.framed), refusedAll, `${host}, framed`);
      assert.ok(answers.length >= 4, answers.join('\n'));
      assert.deepEqual(
        answers.filter((a) => !a.startsWith('403 ')),
        [],
        `${host}: every load is refused`,
      );
    } finally {
      await page.done();
    }
  }
});

test('a view in the reader page loads its own relative picture, style and script', async () => {
  const page = await openPage(engine, { hash: `#/p/${encodeURIComponent('doc/view.html')}` });
  try {
    const element = await page.waitForSelector('iframe.html-view');
    const frame = await element.contentFrame();
    await frame.waitForFunction(() => document.body?.dataset.ran === 'yes');
    assert.match(frame.url(), new RegExp(`^${engine.url}view/[0-9a-f]{32}/doc/view\\.html$`));
    assert.deepEqual(
      await frame.evaluate(() => ({
        text: document.querySelector('p').textContent,
        color: getComputedStyle(document.body).color,
        picture:
          document.getElementById('pic').complete && document.getElementById('pic').naturalWidth,
      })),
      { text: 'view', color: 'rgb(1, 2, 3)', picture: 7 },
    );
  } finally {
    await page.done();
  }
});
