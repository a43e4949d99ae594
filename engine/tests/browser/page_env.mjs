// Shared set-up of the reader page tests: a real engine from the bundle on a temporary tree with
// its own HOME, headless Chromium with a home of its own, pages that fail their test on any page
// error, waits for conditions, and small document builders (PDF, .docx) for fixtures.
import { spawn, execFileSync } from 'node:child_process';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { chromium } from 'playwright-core';

const require = createRequire(import.meta.url);
const bundle = process.env.KIVO_BUNDLE;
const startTimeout = 15000;

// Everything this test process writes (engine trees, the browser's profile, home and caches)
// lives in one temporary folder, removed when the process ends.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kivo-browser-'));
for (const d of ['tmp', 'home']) fs.mkdirSync(path.join(scratch, d));
process.env.TMPDIR = path.join(scratch, 'tmp');
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));

export function writeTree(root, files) {
  for (const [rel, content] of Object.entries(files)) {
    const p = path.join(root, rel);
    fs.mkdirSync(path.dirname(p), { recursive: true });
    fs.writeFileSync(p, content);
  }
}

// Polls check() until it answers true; what names the condition in the failure.
export async function waitFor(check, what, timeout = 10000) {
  const t0 = Date.now();
  while (!(await check())) {
    if (Date.now() - t0 > timeout) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

// Starts the engine on a fresh temporary tree, on a port the system picks; stop() ends it and
// removes every file it made.
export async function startEngine(files = {}) {
  if (!bundle) throw new Error('KIVO_BUNDLE is not set');
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'kivo-page-'));
  const root = path.join(base, 'tree');
  const home = path.join(base, 'home');
  fs.mkdirSync(root);
  fs.mkdirSync(home);
  writeTree(root, files);
  const urlFile = path.join(base, 'url');
  const logFile = path.join(base, 'engine.log');
  const log = fs.openSync(logFile, 'w');
  let child;
  async function spawnEngine(port) {
    fs.rmSync(urlFile, { force: true });
    child = spawn(
      path.join(bundle, 'MacOS', 'tavlen-engine'),
      [root, '--no-browser', '--urlfile', urlFile, '-p', String(port)],
      { env: { ...process.env, HOME: home }, stdio: ['ignore', log, log] },
    );
    const urlWritten = () => {
      if (child.exitCode !== null)
        throw new Error(`engine exited: ${fs.readFileSync(logFile, 'utf8')}`);
      return fs.existsSync(urlFile) && fs.readFileSync(urlFile, 'utf8').trim() !== '';
    };
    await waitFor(urlWritten, 'the engine to write its URL', startTimeout);
  }
  const stopEngine = async () => {
    if (child.exitCode === null) {
      child.kill('SIGTERM');
      await new Promise((r) => child.once('exit', r));
    }
    // A sanitized engine reports its leaks and faults in its log, at the latest when it exits.
    const log = fs.readFileSync(logFile, 'utf8');
    if (/SUMMARY: \w+Sanitizer/.test(log)) throw new Error(`the engine's sanitizer:\n${log}`);
  };
  await spawnEngine(0);
  const supportDir = path.join(home, 'Library', 'Application Support', 'tavlen');
  const prefsFile = path.join(supportDir, 'prefs.json');
  const prefsText = () => (fs.existsSync(prefsFile) ? fs.readFileSync(prefsFile, 'utf8') : '');
  const url = fs.readFileSync(urlFile, 'utf8').trim();
  return {
    url,
    root,
    home,
    get child() {
      return child;
    },
    // Stops the engine and starts a new one (with a new token) on the same port and tree, as
    // the app does when its engine ended.
    async restart() {
      await stopEngine();
      await spawnEngine(new URL(url).port);
      const now = fs.readFileSync(urlFile, 'utf8').trim();
      if (now !== url) throw new Error(`the engine came back at ${now}, not ${url}`);
    },
    fontsDir: path.join(supportDir, 'fonts'),
    file: (rel) => path.join(root, rel),
    read: (rel) => fs.readFileSync(path.join(root, rel), 'utf8'),
    // Replaces a file's text and dates it the given seconds ahead, so that the change shows
    // even within the file system's time resolution.
    rewrite(rel, text, ahead = 5) {
      const p = path.join(root, rel);
      fs.writeFileSync(p, text);
      const t = Date.now() / 1000 + ahead;
      fs.utimesSync(p, t, t);
    },
    // Waits until the stored preferences match re.
    waitPrefs: (re) => waitFor(() => re.test(prefsText()), `the preferences to match ${re}`),
    async stop() {
      await stopEngine();
      fs.closeSync(log);
      fs.rmSync(base, { recursive: true, force: true });
    },
  };
}

// Debian's chromium, found on PATH unless KIVO_CHROMIUM names another.
function chromiumPath() {
  if (process.env.KIVO_CHROMIUM) return process.env.KIVO_CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

let browser;
export async function launch() {
  const home = path.join(scratch, 'home');
  browser ||= await chromium.launch({
    executablePath: chromiumPath(),
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
    },
  });
  return browser;
}

export async function closeBrowser() {
  if (browser) await browser.close();
  browser = null;
}

// The console error of a request to url (or a part of it) that failed with what: an HTTP
// status or a network error name; for allowErrors.
export const failedLoad = (what, url) =>
  new RegExp(
    `Failed to load resource: .*${what}.* at \\S*${url.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}`,
  );

// A new page in a context of its own. Uncaught exceptions and console errors of the page and
// its frames are collected; done() closes the context and fails the test if any came that the
// test did not announce with allowErrors(re, ...).
export async function newPage(options = {}) {
  const context = await (await launch()).newContext(options);
  const page = await context.newPage();
  const errors = [];
  const allowed = [];
  page.on('pageerror', (e) => errors.push(`uncaught ${e.name}: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(`console error: ${m.text()} at ${m.location().url}`);
  });
  page.allowErrors = (...res) => allowed.push(...res);
  page.done = async () => {
    await context.close();
    const unexpected = errors.filter((e) => !allowed.some((re) => re.test(e)));
    assert.deepEqual(unexpected, [], 'the page reported errors');
  };
  return page;
}

// Stand-ins for the app's transports, installed before the page's scripts run: window.tavlenPost
// as the app defines it, or a "tavlen" script-message handler. Both collect the messages in
// window.__sent.
const transports = {
  post: () => {
    window.__sent = [];
    window.tavlenPost = (m) => window.__sent.push(JSON.parse(JSON.stringify(m)));
  },
  handler: () => {
    window.__sent = [];
    window.webkit = {
      messageHandlers: {
        tavlen: { postMessage: (m) => window.__sent.push(JSON.parse(JSON.stringify(m))) },
      },
    };
  },
};

// A page of the reader. app: true (or 'post') runs it as inside the app, 'handler' through a
// script-message handler instead; init runs in the page before its scripts; sent() answers the
// messages posted to the app.
export async function openPage(
  engine,
  { app = false, hash = '', viewport = { width: 1280, height: 800 }, init = null } = {},
) {
  const page = await newPage({ viewport });
  if (app) await page.addInitScript(transports[app === true ? 'post' : app]);
  if (init) await page.addInitScript(init);
  await page.goto(engine.url + hash);
  page.sent = () => page.evaluate(() => window.__sent || []);
  return page;
}

// Waits until the shown document's article holds text matching re.
export async function waitText(page, re, timeout = 10000) {
  await page.waitForFunction(
    ([src, flags]) => {
      const v = [...document.querySelectorAll('.doc-view')].find((x) => !x.hidden);
      return v && new RegExp(src, flags).test(v.innerText);
    },
    [re.source, re.flags],
    { timeout },
  );
}

// Types text at the end of the open editor's document.
export async function typeAtEnd(page, text) {
  await page.waitForSelector('.cm-content');
  await page.click('.cm-content');
  await page.keyboard.press('Control+End');
  await page.keyboard.type(text);
}

// The shown document's path, and a wait until it is path.
export const current = (page) => page.evaluate(() => window.tavlen.current());
export const waitCurrent = (page, path, timeout = 10000) =>
  page.waitForFunction((p) => window.tavlen.current() === p, path, { timeout });

// Whether the element matching selector lies wholly within the window's height; the same as a
// wait.
const withinWindow = (selector) => {
  const r = document.querySelector(selector).getBoundingClientRect();
  return r.top >= 0 && r.bottom <= innerHeight;
};
export const inView = (page, selector) => page.evaluate(withinWindow, selector);
export const waitInView = (page, selector) => page.waitForFunction(withinWindow, selector);

// Points the running page's address at a document ("#/p/" and the encoded path).
export const goTo = (page, path) =>
  page.evaluate((p) => {
    location.hash = `#/p/${encodeURIComponent(p)}`;
  }, path);

// Holds the requests matching pattern until release() is called.
export async function holdRequests(page, pattern) {
  let release;
  const held = new Promise((r) => {
    release = r;
  });
  await page.route(pattern, async (r) => {
    await held;
    await r.continue();
  });
  return release;
}

// A Letter-sized PDF with a page for each text given (one text or a list), each text in the
// built-in Helvetica font at size points, one line per line of the text.
export function makePDF(texts, { size = 24 } = {}) {
  const list = Array.isArray(texts) ? texts : [texts];
  const esc = (t) => t.replace(/[()\\]/g, '\\$&');
  const stream = (t) =>
    `BT /F1 ${size} Tf ${size * 1.3} TL 72 720 Td ${t
      .split('\n')
      .map((l) => `(${esc(l)}) '`)
      .join(' ')} ET`;
  const n = list.length;
  const page = (i) => 3 + 2 * i;
  const font = 3 + 2 * n;
  const objs = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    `<< /Type /Pages /Kids [${list.map((_, i) => `${page(i)} 0 R`).join(' ')}] /Count ${n} >>`,
  ];
  list.forEach((t, i) => {
    const s = stream(t);
    objs.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents ${page(i) + 1} 0 R /Resources << /Font << /F1 ${font} 0 R >> >> >>`,
      `<< /Length ${s.length} >>\nstream\n${s}\nendstream`,
    );
  });
  objs.push('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
  let out = '%PDF-1.4\n';
  const offsets = [];
  objs.forEach((o, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${o}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objs.length + 1}\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('')}`;
  out += `trailer\n<< /Size ${objs.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

// A minimal .docx with one heading and the given paragraphs.
export async function makeDocx(heading, paragraphs) {
  const JSZip = require('jszip');
  const zip = new JSZip();
  const esc = (s) => s.replace(/[<&]/g, (c) => (c === '<' ? '&lt;' : '&amp;'));
  zip.file(
    '[Content_Types].xml',
    '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
  );
  zip.file(
    '_rels/.rels',
    '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
  );
  const para = (t, style) =>
    `<w:p>${style ? `<w:pPr><w:pStyle w:val="${style}"/></w:pPr>` : ''}<w:r><w:t xml:space="preserve">${esc(t)}</w:t></w:r></w:p>`;
  zip.file(
    'word/document.xml',
    `<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${para(heading, 'Heading1')}${paragraphs.map((p) => para(p)).join('')}</w:body></w:document>`,
  );
  return zip.generateAsync({ type: 'nodebuffer' });
}
