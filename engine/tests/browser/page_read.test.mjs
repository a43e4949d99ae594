// The reader page shows every kind of document from a real engine: Markdown with code, math,
// diagrams and resolved links, sanitised; text, code, tables, HTML views, PDF, Word and office
// documents; large documents in pieces; broken and vanished files with a clear message.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {
  startEngine,
  openPage,
  closeBrowser,
  waitText,
  waitCurrent,
  goTo,
  holdRequests,
  failedLoad,
  waitInView,
  makePDF,
  makeDocx,
} from './page_env.mjs';

let engine;
const big = Array.from(
  { length: 9000 },
  (_, i) => `第 ${i + 1} 段:${'长文本内容,'.repeat(60)}\n\n`,
).join('');

before(async () => {
  engine = await startEngine({
    'README.md': [
      '---',
      'title: 隐藏的标题',
      '---',
      '# 欢迎',
      '',
      '正文 $E=mc^2$ 结束',
      '',
      '$$',
      '\\frac{1}{2}',
      '$$',
      '',
      '```js',
      'const answer = 42;',
      '```',
      '',
      '```mermaid',
      'graph LR',
      '  A --> B',
      '```',
      '',
      '[下一篇](notes/next.md) [外部](https://example.com/x) ![点](img/dot.svg)',
      '',
    ].join('\n'),
    'hostile.md': [
      '# 不可信',
      '',
      '<script>window.__pwned = 1</script>',
      '<img src="nope.png" onerror="window.__pwned = 2">',
      '<a href="javascript:window.__pwned=3" id="bad">坏链接</a>',
      '<div onclick="window.__pwned=4" id="clicky">点我</div>',
      '',
    ].join('\n'),
    'notes/next.md': '# 下一篇\n\n回到 [首页](../README.md#欢迎)\n',
    'img/dot.svg':
      '<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8"/></svg>',
    'plain.txt': '第一段第一行\n第一段第二行\n\n第二段\n',
    'tool.py': 'def f(x):\n    return x * 2\n\nprint(f(21))\n',
    'table.csv': 'name,qty,note\napple,3,"has, comma"\nbanana,5,"two\nlines"\n',
    'broken.csv': 'a,b\n"open,1\n2,3\n',
    'tab.tsv': 'x\ty\n1\t2\n',
    // Many columns of Chinese text: each column keeps its short cells on one line and only a cell
    // past the cap wraps.
    'wide.csv': `${Array.from({ length: 20 }, (_, i) => `列${i}`).join(',')}\n${Array.from({ length: 20 }, (_, i) => (i === 5 ? '很长的内容'.repeat(30) : `第${i}格的中文内容`)).join(',')}\n`,
    'page.html':
      '<!doctype html><html><head><title>t</title></head><body><h1>网页标题</h1><p>apple</p></body></html>',
    'doc.pdf': makePDF('Hello PDF words'),
    'bad.pdf': 'this is not a pdf',
    'word.docx': await makeDocx('Word 标题', ['第一段内容', '第二段内容']),
    'broken.docx': 'not a zip',
    'letter.rtf': '{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 Office letter text\\par}',
    'big.txt': big,
    'gone.md': '# 将被删除\n',
    'notes/long.md': `# 长篇\n\n${'很长的一段正文内容。'.repeat(30).concat('\n\n').repeat(60)}## 终章\n`,
    'notes/align.md': '| 左 | 中 | 右 |\n| :--- | :---: | ---: |\n| 甲 | 乙 | 100 |\n',
    // Long enough to be rendered in several parts; the reference definitions are shared by all.
    'notes/footnotes.md':
      `# 脚注\n\n正文引用脚注[^a]和[参考][ref],再次引用[^a]。\n\n${'填充的段落内容。'.repeat(80).concat('\n\n').repeat(40)}` +
      '结尾引用[^长注]。\n\n[ref]: https://example.com/ref\n\n[^a]: 第一条脚注,含 **粗体**。\n[^长注]: 第二条脚注\n  接着写的一行。\n',
  });
});
after(async () => {
  await closeBrowser();
  await engine.stop();
});

test('Markdown: front matter hidden, code, math and diagrams rendered, links resolved in the tree', async () => {
  const page = await openPage(engine);
  await waitText(page, /正文/);
  await page.waitForSelector('.doc .katex');
  await page.waitForSelector('.doc pre code.hljs .hljs-keyword');
  await page.waitForSelector('.doc .diagram svg', { timeout: 20000 });
  const r = await page.evaluate(() => {
    const doc = document.querySelector('.doc');
    return {
      text: doc.innerText,
      displayMath: !!doc.querySelector('.math.display .katex-display'),
      next: doc.querySelector('a[data-doc]').getAttribute('href'),
      external: doc.querySelector('a[href^="https:"]').target,
      img: doc.querySelector('img[src*="dot"]').getAttribute('src'),
    };
  });
  assert.doesNotMatch(r.text, /隐藏的标题|title:/);
  assert.ok(r.displayMath);
  assert.equal(r.next, '#/p/notes%2Fnext.md');
  assert.equal(r.external, '_blank');
  assert.equal(r.img, '/raw?path=img%2Fdot.svg');
  await page.click('a[data-doc="notes/next.md"]');
  await waitText(page, /回到/);
  assert.equal(await page.evaluate(() => window.tavlen.current()), 'notes/next.md');
  assert.equal(await page.evaluate(() => location.hash), '#/p/notes%2Fnext.md');
  await page.done();
});

test('Markdown table columns keep the alignment their separator row asks for', async () => {
  const page = await openPage(engine, { hash: '#/p/notes/align.md' });
  await waitText(page, /甲/);
  const align = await page.evaluate(() =>
    [...document.querySelectorAll('.doc-view:not([hidden]) .doc tr')].map((r) =>
      [...r.cells].map((c) => getComputedStyle(c).textAlign),
    ),
  );
  assert.deepEqual(align, [
    ['left', 'center', 'right'],
    ['left', 'center', 'right'],
  ]);
  await page.done();
});

test('a document that takes a moment says it is on the way, then shows', async () => {
  for (const [path, note, text] of [
    ['letter.rtf', '正在转换这个文档…', /Office letter text/],
    ['notes/next.md', '正在打开…', /下一篇/],
  ]) {
    const page = await openPage(engine, { hash: '#/p/none' });
    page.allowErrors(failedLoad(404, '/api/file?path=none'));
    await page.waitForSelector('.tree .row');
    const release = await holdRequests(page, '**/api/file?*');
    await goTo(page, path);
    await page.waitForSelector('.doc-view:not([hidden]) .doc-loading');
    assert.equal(await page.textContent('.doc-view:not([hidden]) .doc-loading'), note, path);
    release();
    await waitText(page, text, 30000);
    assert.equal(await page.$('.doc-view:not([hidden]) .doc-loading'), null, path);
    await page.done();
  }
});

test('a long Markdown document shows its first part while its whole text is on the way', async () => {
  for (const [path, title, kept] of [
    // The whole text starts with the part shown: it stays as it is.
    ['notes/long.md', '长篇', true],
    // The whole text holds a reference definition the part uses: the part is drawn again.
    ['notes/footnotes.md', '脚注', false],
  ]) {
    const page = await openPage(engine, { hash: '#/p/none' });
    page.allowErrors(failedLoad(404, '/api/file?path=none'));
    await page.waitForSelector('.tree .row');
    const release = await holdRequests(page, '**/api/file?*');
    await goTo(page, path);
    await waitText(page, new RegExp(title));
    const shown = await page.evaluate(() => {
      const part = document.querySelector('.doc-view:not([hidden]) .doc .part');
      part.dataset.seen = '1';
      return {
        parts: document.querySelectorAll('.doc-view:not([hidden]) .doc .part').length,
        meta: document.querySelector('.doc-view:not([hidden]) .doc-meta').textContent.trim(),
        links: part.querySelectorAll('a[href="https://example.com/ref"]').length,
      };
    });
    assert.deepEqual(shown, { parts: 1, meta: '', links: 0 }, path);
    release();
    await page.waitForFunction(
      () => document.querySelectorAll('.doc-view:not([hidden]) .doc .part').length > 1,
    );
    const whole = await page.evaluate(() => {
      const v = document.querySelector('.doc-view:not([hidden])');
      const part = v.querySelector('.doc .part');
      return {
        seen: part.dataset.seen === '1',
        line: part.dataset.line,
        titles: v.querySelectorAll('.doc h1').length,
        meta: /修改于/.test(v.querySelector('.doc-meta').textContent),
        links: part.querySelectorAll('a[href="https://example.com/ref"]').length,
      };
    });
    assert.deepEqual(
      whole,
      { seen: kept, line: '1', titles: 1, meta: true, links: kept ? 0 : 1 },
      path,
    );
    await page.done();
  }
});

test('footnotes: references link to their note, written once, with a way back', async () => {
  const page = await openPage(engine, { hash: '#/p/notes/footnotes.md' });
  await waitText(page, /接着写的一行/);
  const r = await page.evaluate(() => {
    const doc = document.querySelector('.doc-view:not([hidden]) .doc');
    return {
      parts: doc.querySelectorAll('.part').length,
      notes: [...doc.querySelectorAll('.footnote')].map((n) => [
        n.id,
        n.querySelector('.fn-label').textContent,
        n.querySelector('.fn-text').innerText,
      ]),
      refs: [...doc.querySelectorAll('sup.fnref a')].map((a) => [a.dataset.anchor, a.textContent]),
      bold: !!doc.querySelector('.footnote strong'),
      link: doc.querySelector('a[href="https://example.com/ref"]') !== null,
      raw: /\[\^/.test(doc.innerText),
    };
  });
  assert.ok(r.parts > 1);
  assert.deepEqual(
    r.notes.map((n) => n.slice(0, 2)),
    [
      ['fn-a', 'a'],
      ['fn-长注', '长注'],
    ],
  );
  assert.match(r.notes[1][2], /第二条脚注\s*接着写的一行/);
  assert.deepEqual(r.refs, [
    ['fn-a', 'a'],
    ['fn-a', 'a'],
    ['fn-长注', '长注'],
  ]);
  assert.ok(r.bold && r.link && !r.raw);
  await page.click('sup.fnref a >> nth=0');
  await waitInView(page, '#fn-a');
  await page.click('#fn-a .fn-back');
  await waitInView(page, '#fnref-a');
  await page.done();
});

test('diagrams are drawn again in the palette of each theme', async () => {
  const page = await openPage(engine);
  await page.waitForSelector('.doc .diagram svg', { timeout: 20000 });
  const seen = [];
  for (let i = 0; i < 3; i++) {
    await page.evaluate(() => window.tavlen.theme());
    const theme = await page.evaluate(() => document.documentElement.dataset.theme);
    await page.waitForFunction(
      (t) => document.querySelector('.doc .diagram').dataset.theme === t,
      theme,
      { timeout: 20000 },
    );
    seen.push(
      await page.evaluate(() => {
        const node = document.querySelector(
          '.doc .diagram svg .node rect, .doc .diagram svg .node polygon',
        );
        const want = getComputedStyle(document.documentElement)
          .getPropertyValue('--code-bg')
          .trim();
        const probe = document.createElement('i');
        probe.style.color = want;
        document.body.append(probe);
        const same = getComputedStyle(node).fill === getComputedStyle(probe).color;
        probe.remove();
        return {
          theme: document.documentElement.dataset.theme,
          same,
          count: document.querySelectorAll('.doc .diagram svg').length,
        };
      }),
    );
  }
  assert.deepEqual(seen.map((x) => x.theme).sort(), ['dark', 'light', 'sepia']);
  for (const x of seen)
    assert.deepEqual(
      x,
      { theme: x.theme, same: true, count: 1 },
      `the diagram matches the ${x.theme} palette`,
    );
  await page.done();
});

test('Markdown with scripts, handlers and javascript: links never runs them', async () => {
  const page = await openPage(engine, { hash: '#/p/hostile.md' });
  // Looking at the handlers while it removes them, the sanitiser makes the page's policy report
  // them as refused; the image does not exist.
  page.allowErrors(
    /inline event handler violates .*Content Security Policy/,
    failedLoad(404, '/raw?path=nope.png'),
  );
  await waitText(page, /坏链接/);
  await page.click('#clicky').catch(() => {});
  await page.click('text=坏链接').catch(() => {});
  // The image's error handler would have run once the image failed to load.
  await page.waitForFunction(() =>
    [...document.querySelectorAll('.doc img')].every((i) => i.complete),
  );
  const r = await page.evaluate(() => ({
    pwned: window.__pwned ?? null,
    scripts: document.querySelectorAll('.doc script').length,
    handlers: document.querySelectorAll('.doc [onerror], .doc [onclick]').length,
    jsLinks: [...document.querySelectorAll('.doc a')].filter((a) =>
      /^javascript:/i.test(a.getAttribute('href') || ''),
    ).length,
  }));
  assert.deepEqual(r, { pwned: null, scripts: 0, handlers: 0, jsLinks: 0 });
  await page.done();
});

const kinds = [
  {
    path: 'plain.txt',
    check: (p) =>
      p.evaluate(() => [...document.querySelectorAll('.doc.plain p')].map((x) => x.textContent)),
    want: ['第一段第一行\n第一段第二行', '第二段'],
  },
  {
    path: 'tool.py',
    check: (p) =>
      p.evaluate(() => ({
        gutter: document.querySelector('.gutter').textContent,
        kw: !!document.querySelector('.code-view .hljs-keyword'),
      })),
    want: { gutter: '1\n2\n3\n4\n', kw: true },
    wait: '.code-view .hljs-keyword',
  },
  {
    path: 'table.csv',
    check: (p) =>
      p.evaluate(() => ({
        head: [...document.querySelectorAll('.sheet thead th')].map((x) => x.textContent),
        cells: [...document.querySelectorAll('.sheet tbody tr')].map((r) =>
          [...r.cells].slice(1).map((c) => c.textContent),
        ),
        sticky: getComputedStyle(document.querySelector('.sheet thead th')).position,
      })),
    want: {
      head: ['', 'name', 'qty', 'note'],
      cells: [
        ['apple', '3', 'has, comma'],
        ['banana', '5', 'two\nlines'],
      ],
      sticky: 'sticky',
    },
  },
  {
    path: 'broken.csv',
    check: (p) =>
      p.evaluate(() => ({
        note: !!document.querySelector('.doc .note'),
        rows: document.querySelectorAll('.sheet tbody tr').length,
        last: document.querySelector('.sheet tbody tr:last-child td:nth-child(2)').textContent,
      })),
    want: { note: true, rows: 1, last: 'open,1\n2,3\n' },
  },
  {
    path: 'wide.csv',
    check: (p) =>
      p.evaluate(() => {
        const cells = [...document.querySelectorAll('.sheet tbody tr:first-child td')].slice(1);
        const lines = (c) => {
          const r = document.createRange();
          r.selectNodeContents(c);
          return r.getClientRects().length;
        };
        return {
          oneLine: cells.filter((c, i) => i !== 5 && lines(c) === 1).length,
          longWraps: lines(cells[5]) > 2,
          scrolls:
            document.querySelector('.sheet-box').scrollWidth >
            document.querySelector('.sheet-box').clientWidth,
        };
      }),
    want: { oneLine: 19, longWraps: true, scrolls: true },
  },
  {
    path: 'tab.tsv',
    check: (p) =>
      p.evaluate(() =>
        [...document.querySelectorAll('.sheet tr')].map((r) =>
          [...r.cells].slice(1).map((c) => c.textContent),
        ),
      ),
    want: [
      ['x', 'y'],
      ['1', '2'],
    ],
  },
  {
    path: 'word.docx',
    check: (p) =>
      p.evaluate(() => ({
        h1: document.querySelector('.doc h1').textContent,
        p: [...document.querySelectorAll('.doc p')].map((x) => x.textContent),
      })),
    want: { h1: 'Word 标题', p: ['第一段内容', '第二段内容'] },
    wait: '.doc h1',
  },
  {
    path: 'doc.pdf',
    check: (p) =>
      p.evaluate(() => ({
        canvas: !!document.querySelector('.pdf-page canvas'),
        text: document.querySelector('.textLayer').textContent.replace(/\s+/g, ' ').trim(),
      })),
    want: { canvas: true, text: 'Hello PDF words' },
    wait: '.textLayer span',
  },
  {
    path: 'bad.pdf',
    check: (p) => p.evaluate(() => document.querySelector('.doc-error h2').textContent),
    want: '无法打开这个文档',
    wait: '.doc-error',
  },
  {
    path: 'broken.docx',
    check: (p) => p.evaluate(() => document.querySelector('.doc-error h2').textContent),
    want: '无法打开这个文档',
    wait: '.doc-error',
  },
  {
    path: 'missing.md',
    check: (p) => p.evaluate(() => document.querySelector('.doc-error p').textContent),
    want: '找不到这个文件，它可能已被删除或移动。',
    wait: '.doc-error',
  },
];

test('every kind is rendered by its own view', async () => {
  const page = await openPage(engine);
  // A Markdown document's head is asked for beside its whole text, and is missing as well.
  page.allowErrors(
    failedLoad(404, '/api/file?path=missing.md'),
    failedLoad(404, '/api/chunk?path=missing.md'),
  );
  for (const k of kinds) {
    await goTo(page, k.path);
    await waitCurrent(page, k.path).catch(async (e) => {
      throw new Error(
        `${k.path}: ${await page.evaluate(() => window.tavlen.current())} ${e.message}`,
      );
    });
    await page
      .waitForSelector(`.doc-view:not([hidden]) ${k.wait || '.doc > *'}`, { timeout: 15000 })
      .catch((e) => {
        throw new Error(`${k.path}: ${e.message}`);
      });
    assert.deepEqual(await k.check(page), k.want, k.path);
  }
  await page.done();
});

test('HTML documents show in a sandboxed frame of their view', async () => {
  const page = await openPage(engine, { hash: '#/p/page.html' });
  const frame = await page.waitForSelector('iframe.html-view');
  assert.equal(await frame.getAttribute('src'), '/view/page.html');
  assert.match(await frame.getAttribute('sandbox'), /allow-scripts/);
  assert.doesNotMatch(await frame.getAttribute('sandbox'), /allow-same-origin/);
  const inner = await (await frame.contentFrame()).waitForSelector('h1');
  assert.equal(await inner.textContent(), '网页标题');
  await page.done();
});

test('office documents are shown from the converter HTML', async () => {
  const page = await openPage(engine, { hash: '#/p/letter.rtf' });
  await waitText(page, /Office letter text/, 60000);
  await page.done();
});

test('a large text is read in pieces as the reader scrolls, the page staying responsive', async () => {
  assert.ok(Buffer.byteLength(big) > 8 * 1024 * 1024);
  const page = await openPage(engine, { hash: '#/p/big.txt' });
  const chunks = [];
  page.on('request', (r) => {
    if (r.url().includes('/api/chunk')) chunks.push(r.url());
  });
  await waitText(page, /第 1 段/);
  assert.equal(chunks.length, 0);
  assert.ok(
    await page.evaluate(() => !document.querySelector('.doc').innerText.includes('第 9000 段')),
  );
  await page.waitForSelector('.more-note');
  // A task of the page's own, queued again and again, notes how many paragraphs it finds each
  // time it gets a turn: a page that answers while pieces load sees them grow piece by piece and
  // slice by slice, not all at once.
  await page.evaluate(() => {
    window.__seen = new Set();
    const tick = () => {
      window.__seen.add(document.querySelectorAll('.doc.plain p').length);
      if (document.querySelector('.more-note')) setTimeout(tick, 0);
    };
    tick();
  });
  const paragraphs = () => page.evaluate(() => document.querySelectorAll('.doc.plain p').length);
  for (let i = 0; i < 40 && (await page.$('.more-note')); i++) {
    const shown = await paragraphs();
    await page.evaluate(() => {
      const v = document.querySelector('.doc-view:not([hidden])');
      v.scrollTop = v.scrollHeight;
    });
    await page.waitForFunction(
      (n) =>
        document.querySelectorAll('.doc.plain p').length > n ||
        !document.querySelector('.more-note'),
      shown,
    );
  }
  await page.waitForSelector('.more-note', { state: 'detached' });
  const seen = await page.evaluate(() => window.__seen.size);
  assert.ok(seen > 2 * chunks.length, `the page had a turn between slices (${seen} counts seen)`);
  assert.ok(chunks.length >= 1);
  assert.match(chunks[0], /off=\d+/);
  const paras = await page.evaluate(() =>
    [...document.querySelectorAll('.doc.plain p')].map((p) => p.textContent.slice(0, 9)),
  );
  assert.equal(paras.length, 9000, 'every paragraph once, none lost or doubled at piece borders');
  assert.equal(paras[8999], '第 9000 段:');
  await page.done();
});

test('a document deleted while open, and an engine that is gone, give clear messages', async () => {
  const page = await openPage(engine, { hash: '#/p/gone.md' });
  page.allowErrors(failedLoad('ERR_CONNECTION_REFUSED', '/api/'));
  await waitText(page, /将被删除/);
  fs.unlinkSync(engine.file('gone.md'));
  await page.waitForSelector('.notice:not([hidden])', { timeout: 8000 });
  assert.match(await page.textContent('.notice'), /已在磁盘上被删除或移动/);
  assert.match(
    await page.evaluate(() => document.querySelector('.doc').innerText),
    /将被删除/,
    'the text stays readable',
  );
  await page.route('**/api/**', (r) => r.abort('connectionrefused'));
  await page.waitForSelector('.offline:not([hidden])', { timeout: 8000 });
  assert.match(await page.textContent('.offline'), /连接已断开/);
  await page.unroute('**/api/**');
  await page.waitForSelector('.offline', { state: 'hidden', timeout: 8000 });
  await page.done();
});

test('changes on disk: the shown document reloads, a new document joins the tree', async () => {
  fs.writeFileSync(engine.file('live.md'), '# 活的\n\n第一版\n');
  const page = await openPage(engine, { hash: '#/p/live.md' });
  await waitText(page, /第一版/);
  engine.rewrite('live.md', '# 活的\n\n第二版\n');
  await waitText(page, /第二版/, 8000);
  fs.writeFileSync(engine.file('new-arrival.md'), '# 新来的\n');
  await page.waitForSelector('.tree .row[data-path="new-arrival.md"]', { timeout: 10000 });
  await page.done();
});
