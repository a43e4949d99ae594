// Reader page figures: time from navigation to the first rendered text of a 1 MiB Markdown
// document in headless Chromium against the real engine (in a loaded page and as a page load at
// the document's address), the same for a 3000-document tree's listing, and the size of the
// page's own bundle.
// Usage: KIVO_BUNDLE=build/Kivo.app/Contents node bench/page_open.mjs [runs]
import fs from 'node:fs';
import path from 'node:path';
import { startEngine, openPage, closeBrowser, launch } from '../engine/tests/browser/page_env.mjs';

const runs = Number(process.argv[2] || 7);
const section = (i) => `## 第 ${i} 节\n\n${'这是一段用来测量的正文,中英文 mixed text 混排。'.repeat(12)}\n\n\`\`\`js\nconst x${i} = ${i};\n\`\`\`\n\n- 列表 ${i}\n- 第二项 **粗体**\n\n`;
let md = '# 一兆字节的文档\n\n';
for (let i = 1; Buffer.byteLength(md) < 1024 * 1024; i++) md += section(i);

const files = { 'big.md': md };
for (let i = 0; i < 3000; i++) files[`d${i % 30}/s${i % 7}/n${i}.md`] = `# 笔记 ${i}\n`;
const engine = await startEngine(files);
const median = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];

// Times opening hash until sel shows: in a fresh page (libraries not loaded yet), or, with
// first, after the page has shown that document (libraries loaded, as during reading).
async function measure(hash, sel, first) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const page = await openPage(engine, { hash: first || '#/p/none' });
    // The blank start names no document: its failed read is expected.
    page.allowErrors(/api\/file\?path=none/);
    await page.waitForSelector(first ? sel : '.tree .row');
    const t = await page.evaluate(async ([h, s]) => {
      const t0 = performance.now();
      location.hash = h;
      await new Promise((r) => {
        const tick = () => (document.querySelector(s) ? r() : requestAnimationFrame(tick));
        tick();
      });
      await new Promise((r) => requestAnimationFrame(() => r()));
      return performance.now() - t0;
    }, [hash, first ? `${sel}[id^="一兆"]` : sel]);
    times.push(t);
    await page.done();
  }
  return times;
}

// Times a page load at an address naming the document, from the start of navigation until the
// frame after its first text shows.
async function measureLoad(hash, sel) {
  const times = [];
  const b = await launch();
  for (let i = 0; i < runs; i++) {
    const context = await b.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.addInitScript((s) => {
      const tick = () => (document.querySelector(s)
        ? requestAnimationFrame(() => { window.__shown = performance.now(); })
        : requestAnimationFrame(tick));
      requestAnimationFrame(tick);
    }, sel);
    await page.goto(engine.url + hash);
    await page.waitForFunction(() => window.__shown);
    times.push(await page.evaluate(() => window.__shown));
    await context.close();
  }
  return times;
}

const load = await measureLoad('#/p/big.md', '.doc-view:not([hidden]) .doc h1');
const open = await measure('#/p/big.md', '.doc-view:not([hidden]) .doc h1');
const warmOpen = await measure('#/p/big.md', '.doc-view:not([hidden]) .doc h1', '#/p/d0/s0/n0.md');
const bundleDir = path.join(process.env.KIVO_BUNDLE, 'Resources', 'vendor');
const js = fs.statSync(path.join(bundleDir, 'kivo.js')).size;
const css = fs.statSync(path.join(bundleDir, 'kivo.css')).size;
const mib = (Buffer.byteLength(md) / 1048576).toFixed(2);
console.log(`markdown ${mib} MiB, page load at its address to first rendered text, median of ${runs}: ${median(load).toFixed(0)} ms (all: ${load.map((x) => x.toFixed(0)).join(', ')})`);
console.log(`markdown ${mib} MiB, fresh page: navigation to first rendered text, median of ${runs}: ${median(open).toFixed(0)} ms (all: ${open.map((x) => x.toFixed(0)).join(', ')})`);
console.log(`markdown ${mib} MiB, libraries loaded: median of ${runs}: ${median(warmOpen).toFixed(0)} ms (all: ${warmOpen.map((x) => x.toFixed(0)).join(', ')})`);

const t0 = Date.now();
const page = await openPage(engine);
await page.waitForSelector('.tree .row');
console.log(`3000-document tree: page load to tree shown ${Date.now() - t0} ms; tree rows in the DOM: ${await page.evaluate(() => document.querySelectorAll('.tree .row').length)}`);
await page.done();
console.log(`page bundle: kivo.js ${(js / 1024).toFixed(1)} KiB, kivo.css ${(css / 1024).toFixed(1)} KiB (minified, libraries excluded)`);
await closeBrowser();
await engine.stop();
