// Settings in the page: theme, size, width and line height stored through the engine and back
// before the first paint; user fonts; the version line and update controls inside the app.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  startEngine,
  openPage,
  closeBrowser,
  waitText,
  holdRequests,
  failedLoad,
} from './page_env.mjs';

// A real font file, from the page's math library.
const fontBytes = fs.readFileSync(
  new URL('../../../node_modules/katex/dist/fonts/KaTeX_Main-Regular.ttf', import.meta.url),
);

let engine;
before(async () => {
  engine = await startEngine({ 'README.md': '# 设置\n\n正文。\n' });
});
after(async () => {
  await closeBrowser();
  await engine.stop();
});

const rootState = (page) =>
  page.evaluate(() => {
    const d = document.documentElement;
    const cs = getComputedStyle(d);
    return {
      theme: d.dataset.theme,
      width: d.dataset.width,
      fs: cs.getPropertyValue('--fs'),
      lh: cs.getPropertyValue('--lh'),
      font: d.dataset.font,
    };
  });

test('theme, size, width and line height persist and apply before the page script runs', async () => {
  const page = await openPage(engine, { app: true });
  await waitText(page, /正文/);
  const themes = [];
  for (let i = 0; i < 3; i++) themes.push(await page.evaluate(() => window.tavlen.theme()));
  assert.deepEqual(themes.slice().sort(), ['dark', 'light', 'sepia']);
  const posted = (await page.sent()).filter((m) => m.type === 'theme').map((m) => m.theme);
  assert.deepEqual(posted.slice(-3), themes);
  if ((await rootState(page)).theme !== 'sepia')
    await page.evaluate(() => {
      while (window.tavlen.theme() !== 'sepia');
    });
  await page.evaluate(() => {
    window.tavlen.fs(1);
    window.tavlen.fs(1);
    window.tavlen.width();
  });
  await page.evaluate(() => window.tavlen.settings());
  await page.click('.settings .segmented button[data-value="2.1"]');
  await engine.waitPrefs(/"lineHeight": "2.1"/);
  await engine.waitPrefs(/"theme": "sepia"/);
  assert.deepEqual(await rootState(page), {
    theme: 'sepia',
    width: 'full',
    fs: '19px',
    lh: '2.1',
    font: 'sans',
  });
  await page.done();

  const next = await openPage(engine);
  const release = await holdRequests(next, '**/vendor/kivo.js');
  await next.goto(engine.url, { waitUntil: 'commit' });
  await next.waitForFunction(() => document.documentElement.dataset.theme);
  const early = await next.evaluate(() => ({
    theme: document.documentElement.dataset.theme,
    width: document.documentElement.dataset.width,
    api: typeof window.tavlen,
  }));
  assert.deepEqual(early, { theme: 'sepia', width: 'full', api: 'undefined' });
  release();
  await waitText(next, /正文/);
  assert.deepEqual(await rootState(next), {
    theme: 'sepia',
    width: 'full',
    fs: '19px',
    lh: '2.1',
    font: 'sans',
  });
  await next.evaluate(() => window.tavlen.fs(0));
  assert.equal((await rootState(next)).fs, '17px');
  await next.done();
});

test('a user font is uploaded, used for reading, deleted; reloadFonts picks up an imported one', async () => {
  const page = await openPage(engine);
  page.allowErrors(failedLoad(400, '/api/font?name=bad.zip'));
  await waitText(page, /正文/);
  await page.evaluate(() => window.tavlen.settings());
  await page.setInputFiles('.settings input.font-file', {
    name: 'Not A Font.ttf',
    mimeType: 'font/ttf',
    buffer: Buffer.from('not really a font'),
  });
  await page.waitForSelector('.toast.error');
  assert.equal(
    await page.textContent('.toast.error span'),
    '“Not A Font.ttf”不是能用的字体文件，没有添加。',
  );
  assert.ok(!fs.existsSync(path.join(engine.fontsDir, 'Not A Font.ttf')), 'nothing was uploaded');
  await page.click('.toast.error .toast-close');
  await page.setInputFiles('.settings input.font-file', {
    name: 'My Font.ttf',
    mimeType: 'font/ttf',
    buffer: fontBytes,
  });
  await page.waitForSelector('.font-list .font-name');
  assert.equal(await page.textContent('.font-list .font-name'), 'My Font');
  assert.ok(fs.existsSync(path.join(engine.fontsDir, 'My Font.ttf')));
  await page.click('.font-list button:has-text("使用")');
  assert.equal((await rootState(page)).font, 'user');
  assert.match(
    await page.evaluate(() => getComputedStyle(document.querySelector('.doc')).fontFamily),
    /kivo-My Font/,
  );
  assert.match(
    await page.evaluate(() => document.getElementById('kivo-user-fonts').textContent),
    /\/userfont\/My%20Font\.ttf/,
  );
  await page.click('.font-list button:has-text("删除")');
  await page.waitForSelector('.font-list', { state: 'detached' });
  assert.equal((await rootState(page)).font, 'sans');
  await page.setInputFiles('.settings input.font-file', {
    name: 'bad.zip',
    mimeType: 'application/zip',
    buffer: fontBytes,
  });
  await page.waitForSelector('.toast.error');
  assert.match(await page.textContent('.toast.error'), /只支持/);
  fs.mkdirSync(engine.fontsDir, { recursive: true });
  fs.writeFileSync(path.join(engine.fontsDir, '导入.otf'), 'font bytes');
  await page.evaluate(() => window.tavlen.reloadFonts('导入.otf'));
  assert.match(
    await page.evaluate(() =>
      getComputedStyle(document.documentElement).getPropertyValue('--user-font'),
    ),
    /kivo-导入/,
  );
  await page.waitForSelector('.font-list .font-name:has-text("导入")');
  await page.done();
});

test('inside the app: the version line and the update controls post their messages', async () => {
  const page = await openPage(engine, { app: true });
  await waitText(page, /正文/);
  await page.evaluate(() => window.tavlen.settings());
  assert.ok((await page.sent()).some((m) => m.type === 'version'));
  await page.evaluate(() =>
    window.tavlenSetVersion({ version: '1.4.2 (142)', auto: true, state: 'ready:1.5.0' }),
  );
  assert.equal(await page.textContent('.settings .version'), '版本 1.4.2 (142)');
  assert.match(await page.textContent('.settings .update-state'), /1\.5\.0/);
  assert.equal(await page.isChecked('.settings .app-only input[type="checkbox"]'), true);
  await page.click('.settings .app-only input[type="checkbox"]');
  await page.click('.settings button:has-text("检查更新")');
  await page.click('.settings button:has-text("安装并重新启动")');
  const sent = (await page.sent()).filter((m) =>
    ['autoUpdate', 'checkUpdate', 'installUpdate'].includes(m.type),
  );
  assert.deepEqual(sent, [
    { type: 'autoUpdate', on: false },
    { type: 'checkUpdate' },
    { type: 'installUpdate' },
  ]);
  await page.evaluate(() =>
    window.tavlenSetVersion({ version: '1.4.2 (142)', auto: false, state: 'failed:网络错误' }),
  );
  assert.match(await page.textContent('.settings .update-state'), /更新失败：网络错误/);
  assert.equal(await page.$('.settings button:has-text("安装并重新启动")'), null);
  await page.done();
});

test('in an ordinary browser the settings hold no version line and no stray text', async () => {
  const page = await openPage(engine);
  await waitText(page, /正文/);
  await page.evaluate(() => window.tavlen.settings());
  await page.waitForSelector('.settings:not([hidden])');
  const r = await page.evaluate(() => ({
    text: document.querySelector('.settings').innerText,
    version: !!document.querySelector('.settings .version'),
  }));
  assert.equal(r.version, false);
  assert.doesNotMatch(r.text, /null|undefined/);
  await page.done();
});
