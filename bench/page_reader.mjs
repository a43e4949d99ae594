// Reader page figures on the folder of bench/page_corpus.mjs, in headless Chromium against the
// real engine:
//   - find in page: 琉璃盏 (10,000 matches) and 的 in the 1.4 MB novel, 琉璃盏 in the part of the
//     9.5 MB log that is loaded; time from the query's input to its count shown, and the long
//     tasks (over 50 ms) meanwhile;
//   - typing in the editor on the 1.4 MB novel: time from each key to the frame after it;
//   - first text of the 1.4 MB novel: page load at its address to its first text drawn;
//   - reading the log piece by piece to its end: the longest task meanwhile.
// Usage: KIVO_BUNDLE=build/Kivo.app/Contents node bench/page_reader.mjs [runs] [--seed N]
import { makeCorpus, needle, novelNeedles } from './page_corpus.mjs';
import { startEngine, openPage, closeBrowser, launch } from '../engine/tests/browser/page_env.mjs';

const runs = Number(process.argv[2]) > 0 ? Number(process.argv[2]) : 5;
const at = process.argv.indexOf('--seed');
const seed = at > 0 ? Number(process.argv[at + 1]) : 1;
const novel = '小说/琉璃盏.md';
const log = '日志/server.log';
const corpus = makeCorpus(seed);
// A document of one line, the baseline of typing.
const small = '小说/短文.md';
corpus[small] = '# 短文\n';
const engine = await startEngine(corpus);
// The novel's last heading, shown once the whole novel is rendered.
const lastChapter = corpus[novel]
  .match(/^## (.*)$/gm)
  .pop()
  .slice(3);

const median = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];
const ms = (x) => `${x.toFixed(1)} ms`;
const all = (a) => a.map((x) => x.toFixed(0)).join(', ');

// Records the page's long tasks from now on, into window.__long.
const watchLongTasks = () =>
  new Promise((r) => {
    window.__long = [];
    new PerformanceObserver((l) => {
      for (const e of l.getEntries()) window.__long.push(e.duration);
    }).observe({ type: 'longtask' });
    r();
  });

// Opens path and waits until its whole text is rendered.
async function openWhole(path, text) {
  const page = await openPage(engine, { hash: `#/p/${encodeURIComponent(path)}` });
  await page.waitForFunction(
    (t) => {
      const v = document.querySelector('.doc-view:not([hidden])');
      return v && v.innerText.includes(t);
    },
    text,
    { timeout: 120000 },
  );
  await page.evaluate(() => window.tavlen.find());
  return page;
}

// Times a find of q: from the input event to the count shown, with the long tasks meanwhile.
async function timeFind(page, q) {
  await page.fill('.findbar input', '');
  await page.waitForFunction(() => document.querySelector('.findbar .count').textContent === '');
  await page.evaluate(watchLongTasks);
  const r = await page.evaluate(
    (query) =>
      new Promise((resolve) => {
        const input = document.querySelector('.findbar input');
        const count = document.querySelector('.findbar .count');
        const t0 = performance.now();
        const obs = new MutationObserver(() => {
          if (/^1 \//.test(count.textContent)) {
            obs.disconnect();
            requestAnimationFrame(() =>
              setTimeout(() => resolve({ t: performance.now() - t0, text: count.textContent })),
            );
          }
        });
        obs.observe(count, { childList: true, characterData: true, subtree: true });
        input.value = query;
        input.dispatchEvent(new Event('input', { bubbles: true }));
      }),
    q,
  );
  const long = await page.evaluate(() => window.__long);
  return { ...r, long };
}

async function findFigures(path, text, q) {
  const page = await openWhole(path, text);
  const times = [];
  let longest = 0;
  let longCount = 0;
  let shown = '';
  for (let i = 0; i < runs; i++) {
    const r = await timeFind(page, q);
    times.push(r.t);
    shown = r.text;
    longCount += r.long.length;
    longest = Math.max(longest, ...r.long, 0);
  }
  await page.done();
  console.log(
    `find ${q} in ${path}: "${shown}", input to count shown, median of ${runs}: ${ms(median(times))} (all: ${all(times)}); long tasks over 50 ms: ${longCount}${longCount ? `, longest ${ms(longest)}` : ''}`,
  );
}

// Types keys into the editor on path, 50 ms apart, and takes each key's latency from the Event
// Timing API: from the key's event to the next frame painted after it was handled. The API
// reports only latencies of 16 ms or more; a key without a report took less.
async function typingFigures(path, text, keys = 60) {
  const page = await openWhole(path, text);
  await page.evaluate(() => window.tavlen.edit());
  await page.waitForSelector('.cm-content');
  await page.click('.cm-content');
  await page.keyboard.press('Control+End');
  await page.waitForTimeout(500);
  await page.evaluate(() => {
    window.__keys = new Map();
    new PerformanceObserver((l) => {
      for (const e of l.getEntries())
        if (e.interactionId)
          window.__keys.set(
            e.interactionId,
            Math.max(window.__keys.get(e.interactionId) || 0, e.duration),
          );
    }).observe({ type: 'event', durationThreshold: 16 });
  });
  await page.evaluate(watchLongTasks);
  for (let i = 0; i < keys; i++) {
    await page.keyboard.press(i % 7 === 6 ? 'Space' : 'KeyA');
    await page.waitForTimeout(50);
  }
  await page.waitForTimeout(500);
  const slow = await page.evaluate(() => [...window.__keys.values()].sort((a, b) => a - b));
  const long = await page.evaluate(() => window.__long);
  page.allowErrors(/./);
  await page.done();
  // Keys under 16 ms count as 0 here; the median is under 16 ms when most keys are.
  const t = [...new Array(keys - slow.length).fill(0), ...slow];
  const m = median(t);
  console.log(
    `typing ${keys} keys, 50 ms apart, in the editor on ${path}: key to next paint (Event Timing), median ${m ? ms(m) : 'under 16 ms'}; ${slow.length} keys at 16 ms or more${slow.length ? `, slowest ${ms(slow[slow.length - 1])}` : ''}; long tasks over 50 ms: ${long.length}`,
  );
}

// Times a page load at path's address until the frame after its first text shows: in a fresh
// browser context (nothing cached) and then reloaded in it (the page's libraries cached, as in
// the app's web view after its first start). The page reports the time in a console message, so
// that no script of the harness runs in it meanwhile.
async function firstTextFigures(path) {
  const fresh = [];
  const reloaded = [];
  const b = await launch();
  const shown = (page) =>
    page
      .waitForEvent('console', (m) => m.text().startsWith('kivo-first-text '))
      .then((m) => Number(m.text().split(' ')[1]));
  for (let i = 0; i < runs; i++) {
    const context = await b.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.addInitScript(() => {
      const tick = () =>
        document.querySelector('.doc-view:not([hidden]) .doc h1')
          ? requestAnimationFrame(() => console.info(`kivo-first-text ${performance.now()}`))
          : requestAnimationFrame(tick);
      requestAnimationFrame(tick);
    });
    let t = shown(page);
    await page.goto(`${engine.url}#/p/${encodeURIComponent(path)}`);
    fresh.push(await t);
    t = shown(page);
    await page.reload();
    reloaded.push(await t);
    await context.close();
  }
  console.log(
    `first text of ${path}, page load at its address to the frame after it, median of ${runs}: fresh context ${ms(median(fresh))} (all: ${all(fresh)}), reloaded ${ms(median(reloaded))} (all: ${all(reloaded)})`,
  );
}

// Reads the log to its end, piece by piece as the reader scrolls, and reports the longest task.
async function piecesFigures(path) {
  const page = await openPage(engine, { hash: `#/p/${encodeURIComponent(path)}` });
  await page.waitForSelector('.more-note');
  await page.evaluate(watchLongTasks);
  while (await page.$('.more-note')) {
    await page.evaluate(() => {
      const v = document.querySelector('.doc-view:not([hidden])');
      v.scrollTop = v.scrollHeight;
    });
    await page.waitForFunction(
      (n) =>
        document.querySelectorAll('.doc p').length > n || !document.querySelector('.more-note'),
      await page.$$eval('.doc p', (ps) => ps.length),
      { timeout: 60000 },
    );
  }
  const long = await page.evaluate(() => window.__long);
  await page.done();
  console.log(
    `reading ${path} to its end in pieces: long tasks over 50 ms: ${long.length}${long.length ? `, longest ${ms(Math.max(...long))}` : ''}`,
  );
}

console.log(`corpus of seed ${seed}: ${novel} holds ${needle} ${novelNeedles} times`);
await findFigures(novel, lastChapter, needle);
await findFigures(novel, lastChapter, '的');
await findFigures(log, '请求 1 处理完成', needle);
await typingFigures(novel, lastChapter);
await typingFigures(small, '短文');
await firstTextFigures(novel);
await piecesFigures(log);
await closeBrowser();
await engine.stop();
