// Shared set-up of the reader page tests: a real engine from the bundle on a temporary tree with
// its own HOME, headless Chromium, and small document builders (PDF, .docx) for fixtures.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { chromium } from 'playwright-core';

const require = createRequire(import.meta.url);
const bundle = process.env.KIVO_BUNDLE;
const startTimeout = 15000;

export function writeTree(root, files) {
  for (const [rel, content] of Object.entries(files)) {
    const p = path.join(root, rel);
    fs.mkdirSync(path.dirname(p), { recursive: true });
    fs.writeFileSync(p, content);
  }
}

// Starts the engine on a fresh temporary tree; stop() ends it and removes every file it made.
export async function startEngine(files = {}) {
  if (!bundle) throw new Error('KIVO_BUNDLE is not set');
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'kivo-page-'));
  const root = path.join(base, 'tree');
  const home = path.join(base, 'home');
  fs.mkdirSync(root);
  fs.mkdirSync(home);
  writeTree(root, files);
  const urlFile = path.join(base, 'url');
  const port = String(20000 + Math.floor(Math.random() * 30000));
  const log = fs.openSync(path.join(base, 'engine.log'), 'w');
  const child = spawn(
    path.join(bundle, 'MacOS', 'tavlen-engine'),
    [root, '--no-browser', '--urlfile', urlFile, '-p', port],
    {
      env: { ...process.env, HOME: home },
      stdio: ['ignore', log, log],
    },
  );
  const t0 = Date.now();
  let url = '';
  while (!url) {
    if (child.exitCode !== null)
      throw new Error(`engine exited: ${fs.readFileSync(path.join(base, 'engine.log'), 'utf8')}`);
    if (Date.now() - t0 > startTimeout) throw new Error('engine did not write its URL');
    try {
      url = fs.readFileSync(urlFile, 'utf8').trim();
    } catch {
      /* not yet */
    }
    if (!url) await new Promise((r) => setTimeout(r, 50));
  }
  return {
    url,
    root,
    home,
    child,
    file: (rel) => path.join(root, rel),
    read: (rel) => fs.readFileSync(path.join(root, rel), 'utf8'),
    async stop() {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await new Promise((r) => child.once('exit', r));
      }
      fs.closeSync(log);
      fs.rmSync(base, { recursive: true, force: true });
    },
  };
}

let browser;
export async function launch() {
  browser ||= await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox'],
  });
  return browser;
}

export async function closeBrowser() {
  if (browser) await browser.close();
  browser = null;
}

// A page of the reader. app: true installs a stand-in for the app's message handler, whose
// messages are collected in window.__sent.
export async function openPage(
  engine,
  { app = false, hash = '', viewport = { width: 1280, height: 800 } } = {},
) {
  const b = await launch();
  const context = await b.newContext({ viewport });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  if (app) {
    await page.addInitScript(() => {
      window.__sent = [];
      window.webkit = {
        messageHandlers: {
          tavlen: { postMessage: (m) => window.__sent.push(JSON.parse(JSON.stringify(m))) },
        },
      };
    });
  }
  await page.goto(engine.url + hash);
  page.errors = errors;
  page.sent = () => page.evaluate(() => window.__sent || []);
  page.done = () => context.close();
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

// A one-page PDF showing text with the built-in Helvetica font.
export function makePDF(text) {
  const stream = `BT /F1 24 Tf 72 720 Td (${text.replace(/[()\\]/g, '\\$&')}) Tj ET`;
  const objs = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ];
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
