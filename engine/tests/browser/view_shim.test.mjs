// The script block of standalone HTML views, in Chromium against a real engine: an outer page
// of the engine's origin (only its own pages may frame a view) frames a /view/ URL and talks to
// it with "veskFind" messages; the view's storage stand-ins are used from inside the sandboxed
// frame.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startEngine, newPage, closeBrowser } from './page_env.mjs';

const doc = `<!doctype html><html><head><title>t</title></head><body>
<p id=first>Alpha <b>be</b>ta gamma BETA</p>
<script>var beta = 1;</script><style>.beta{}</style><textarea>beta</textarea><noscript>beta</noscript>
<p>betabeta and aaa</p>
<div style="height:3000px"></div><p id=last>far away omega</p><div style="height:3000px"></div>
</body></html>`;

let engine;
let outer;
let outerURL;

// The page that frames the view, answered by the browser itself at the engine's origin.
const framePage = (
  viewURL,
) => `<!doctype html><body><iframe id=view src="${viewURL}" style="width:800px;height:600px"></iframe>
<iframe id=other name=other srcdoc="<p>other</p>"></iframe>
<script>
window.answers = [];
addEventListener('message', (e) => {
  if (e.source === document.getElementById('view').contentWindow) window.answers.push(e.data);
});
</script>`;

// A page of another origin that runs the shim unsandboxed.
function outerServer(shim) {
  const pages = {
    '/plain': `<!doctype html><html><head>${shim}</head><body>plain</body></html>`,
  };
  return http.createServer((req, res) => {
    const body = pages[req.url];
    // Nothing for the browser's icon request, which would log a missing page.
    if (req.url === '/favicon.ico') return res.writeHead(204).end();
    res.writeHead(body ? 200 : 404, { 'content-type': 'text/html; charset=utf-8' });
    res.end(body ?? '');
  });
}

before(async () => {
  engine = await startEngine({ 'doc.html': doc });
  const viewed = await (await fetch(`${engine.url}view/doc.html`)).text();
  const shim = viewed.slice(viewed.indexOf('<head>') + 6, viewed.indexOf('<title>'));
  outer = outerServer(shim);
  await new Promise((r) => outer.listen(0, '127.0.0.1', r));
  outerURL = `http://127.0.0.1:${outer.address().port}`;
});

after(async () => {
  await closeBrowser();
  await new Promise((r) => outer.close(r));
  await engine.stop();
});

// The outer page framing the view. ask(message, first) sends message, after whatever first()
// sends, and answers the first reply since: replies come in the order of the messages.
async function framedView() {
  const page = await newPage();
  await page.route(`${engine.url}frame`, (route) =>
    route.fulfill({ contentType: 'text/html', body: framePage(`${engine.url}view/doc.html`) }),
  );
  await page.goto(`${engine.url}frame`);
  // The frame ends at the view's keyed address, /view/KEY/doc.html.
  const frame = page.frames().find((f) => f.url().endsWith('/doc.html'));
  await frame.waitForSelector('#last');
  const post = (m) =>
    page.evaluate((x) => document.getElementById('view').contentWindow.postMessage(x, '*'), m);
  const ask = async (message, first = async () => {}) => {
    const seen = await page.evaluate(() => window.answers.length);
    await first();
    await post(message);
    await page.waitForFunction((n) => window.answers.length > n, seen);
    return page.evaluate((n) => window.answers[n], seen);
  };
  const marks = () =>
    frame.evaluate(() =>
      [...document.querySelectorAll('mark')].map((m) => ({
        text: m.textContent,
        bg: getComputedStyle(m).backgroundColor,
        color: getComputedStyle(m).color,
        style: m.getAttribute('style'),
      })),
    );
  return { page, frame, ask, post, marks, done: () => page.done() };
}

const current = 'rgb(255, 179, 0)';
const other = 'rgba(255, 200, 0, 0.38)';

test('find marks non-overlapping matches across text nodes, skipping scripts, styles and fields', async () => {
  const v = await framedView();
  const before = await v.frame.evaluate(() => document.body.innerHTML);
  assert.deepEqual(await v.ask({ veskFind: { op: 'find', q: 'bEtA' } }), {
    veskFound: { n: 4, cur: 0 },
  });
  const marks = await v.marks();
  assert.deepEqual(
    marks.map((m) => m.text),
    ['be', 'ta', 'BETA', 'beta', 'beta'],
  );
  assert.deepEqual(
    marks.map((m) => m.bg),
    [current, current, other, other, other],
  );
  assert.equal(marks[0].color, 'rgb(29, 29, 31)');
  assert.match(marks[2].style, /border-radius: ?2px/);
  assert.match(marks[2].style, /padding: ?0/);
  assert.equal(await v.frame.evaluate(() => document.querySelector('textarea').value), 'beta');

  assert.deepEqual(await v.ask({ veskFind: { op: 'find', q: 'aa' } }), {
    veskFound: { n: 1, cur: 0 },
  });
  assert.deepEqual(
    (await v.marks()).map((m) => m.text),
    ['aa'],
  );
  assert.deepEqual(await v.ask({ veskFind: { op: 'find', q: 'a.a' } }), {
    veskFound: { n: 0, cur: -1 },
  });

  assert.deepEqual(await v.ask({ veskFind: { op: 'clear' } }), { veskFound: { n: 0, cur: -1 } });
  const after = await v.frame.evaluate(() => ({
    html: document.body.innerHTML,
    firstNodes: document.getElementById('first').childNodes.length,
  }));
  assert.equal(after.html, before);
  assert.equal(after.firstNodes, 3, 'text nodes split by marks are merged again');
  await v.done();
});

test('step moves the current match modulo the count and scrolls it to the middle', async () => {
  const v = await framedView();
  await v.ask({ veskFind: { op: 'find', q: 'beta' } });
  const steps = [
    [1, 1],
    [-1, 0],
    [-1, 3],
    [5, 0],
    [-6, 2],
  ];
  for (const [d, cur] of steps) {
    assert.deepEqual(
      await v.ask({ veskFind: { op: 'step', d } }),
      { veskFound: { n: 4, cur } },
      `d ${d}`,
    );
  }
  const bgs = (await v.marks()).map((m) => m.bg);
  assert.deepEqual(bgs, [other, other, other, current, other]);

  assert.deepEqual(await v.ask({ veskFind: { op: 'find', q: 'omega' } }), {
    veskFound: { n: 1, cur: 0 },
  });
  const place = await v.frame.evaluate(() => ({
    top: document.querySelector('mark').getBoundingClientRect().top,
    height: innerHeight,
    y: scrollY,
  }));
  assert.ok(place.y > 1000, `scrolled to ${place.y}`);
  assert.ok(Math.abs(place.top - place.height / 2) < 40, `mark at ${place.top} of ${place.height}`);
  await v.done();
});

test('empty queries, steps without matches, other ops and foreign messages', async () => {
  const v = await framedView();
  const none = { veskFound: { n: 0, cur: -1 } };
  assert.deepEqual(await v.ask({ veskFind: { op: 'find', q: '' } }), none);
  assert.deepEqual(await v.ask({ veskFind: { op: 'step', d: 1 } }), none);
  assert.deepEqual(await v.ask({ veskFind: { op: 'find' } }), none);
  await v.ask({ veskFind: { op: 'find', q: 'gamma' } });
  assert.deepEqual(await v.ask({ veskFind: { op: 'zoom' } }), { veskFound: { n: 1, cur: 0 } });
  assert.deepEqual(await v.ask({ veskFind: { op: 'step', d: 'x' } }), {
    veskFound: { n: 1, cur: 0 },
  });
  // Each of these goes unanswered: the first reply after it is the one to the next find.
  const beta = { veskFind: { op: 'find', q: 'beta' } };
  for (const m of [
    { other: 1 },
    { veskFind: 'find' },
    { veskFind: { q: 'gamma' } },
    'veskFind',
    null,
  ]) {
    assert.deepEqual(
      await v.ask(beta, () => v.post(m)),
      { veskFound: { n: 4, cur: 0 } },
      JSON.stringify(m),
    );
  }
  await v.ask({ veskFind: { op: 'find', q: 'gamma' } });
  // The same message from a sibling frame or from the view itself is not the parent's: it is
  // neither answered nor obeyed.
  const sibling = v.page.frame({ name: 'other' });
  const fromOthers = async () => {
    await sibling.evaluate(() => parent.frames[0].postMessage({ veskFind: { op: 'clear' } }, '*'));
    await v.frame.evaluate(() => window.postMessage({ veskFind: { op: 'clear' } }, '*'));
  };
  assert.deepEqual(
    await v.ask({ veskFind: { op: 'step', d: 0 } }, fromOthers),
    { veskFound: { n: 1, cur: 0 } },
    "only the parent's messages are answered and obeyed",
  );
  assert.equal((await v.marks()).length, 1, 'messages from others are ignored');
  await v.done();
});

test('a sandboxed view gets in-memory storage; a page with storage keeps its own', async () => {
  const v = await framedView();
  const got = await v.frame.evaluate(() => {
    localStorage.setItem('b', 2);
    localStorage.setItem('a', { toString: () => 'one' });
    sessionStorage.setItem('s', 'x');
    const out = {
      a: localStorage.getItem('a'),
      missing: localStorage.getItem('zz'),
      length: localStorage.length,
      keys: [localStorage.key(0), localStorage.key(1), localStorage.key(2)],
      session: [sessionStorage.getItem('s'), sessionStorage.length, localStorage.getItem('s')],
    };
    localStorage.removeItem('b');
    out.afterRemove = [localStorage.length, localStorage.key(0)];
    localStorage.clear();
    out.afterClear = localStorage.length;
    return out;
  });
  assert.deepEqual(got, {
    a: 'one',
    missing: null,
    length: 2,
    keys: ['b', 'a', null],
    session: ['x', 1, null],
    afterRemove: [1, 'a'],
    afterClear: 0,
  });
  await v.done();
  const page = await newPage();
  await page.goto(`${outerURL}/plain`);
  assert.equal(
    await page.evaluate(() => localStorage instanceof Storage && sessionStorage instanceof Storage),
    true,
  );
  await page.done();
});
