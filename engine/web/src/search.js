// Searching all documents through /api/search: hits grouped by file with their line numbers,
// the matched text highlighted and in sight, and a note of what the engine left out, with a way
// to search on.
import { h, clear, baseName, dirName } from './dom.js';
import { get } from './api.js';

// How much of a hit's line shows before the match, in code points; the rest is cut with "…",
// so a match deep in a long paragraph is in sight.
const lead = 8;

function highlighted(text, q, centre = false) {
  const lower = text.toLowerCase();
  const needle = q.toLowerCase();
  const first = needle ? lower.indexOf(needle) : -1;
  if (centre && first > lead) {
    const cut = [...text.slice(0, first)].slice(-lead).join('').length;
    const from = first - cut;
    return highlighted(`…${text.slice(from)}`, q);
  }
  const out = h('span', { class: 'hit-text' });
  let at = 0;
  for (let i = first; i >= 0 && needle; i = lower.indexOf(needle, i + needle.length)) {
    out.append(text.slice(at, i), h('mark', { text: text.slice(i, i + needle.length) }));
    at = i + needle.length;
  }
  out.append(text.slice(at));
  return out;
}

export function createSearch({ onOpenHit }) {
  const input = h('input', {
    type: 'search',
    placeholder: '在所有文件中搜索',
    'aria-label': '在所有文件中搜索',
    spellcheck: 'false',
  });
  const status = h('p', { class: 'muted search-status', 'aria-live': 'polite' });
  const results = h('div', { class: 'results' });
  const el = h(
    'section',
    { class: 'search' },
    h('div', { class: 'search-box' }, input),
    status,
    results,
  );
  let seq = 0;

  async function run() {
    const q = input.value.trim();
    const my = ++seq;
    if (!q) {
      clear(results);
      status.textContent = '';
      return;
    }
    status.textContent = '正在搜索…';
    let r;
    try {
      r = await get('/api/search', { q });
    } catch (e) {
      if (my === seq) {
        clear(results);
        status.textContent = `搜索失败：${e.message}`;
      }
      return;
    }
    if (my !== seq) return;
    clear(results);
    const groups = new Map();
    for (const hit of r.results || []) {
      if (!groups.has(hit.path)) groups.set(hit.path, []);
      groups.get(hit.path).push(hit);
    }
    const hits = (r.results || []).length;
    status.textContent = hits ? `${groups.size} 个文件，${hits} 处` : '没有找到';
    // What the answer left out: documents not reached within the engine's time budget or hit
    // limit (another round reads them from its warm cache), and large files searched only in
    // their first 8 MiB.
    if (r.partial) {
      status.append(
        h('span', {
          class: 'partial',
          text: ` · 结果不完整（已搜索 ${r.scanned} / ${r.total} 个文档）`,
        }),
        h('button', { class: 'link-btn more-search', type: 'button', onclick: run }, '继续搜索'),
      );
    }
    if (r.big > 0)
      status.append(
        h('span', { class: 'big-note', text: ` · ${r.big} 个大文件只搜索了开头的 8 MB` }),
      );
    for (const [path, list] of groups) {
      const lines = list.filter((x) => x.line > 0);
      const head = h(
        'button',
        { class: 'result-file', type: 'button', title: path, onclick: () => onOpenHit(path, 0, q) },
        highlighted(baseName(path), q),
        dirName(path) && h('span', { class: 'result-dir', text: dirName(path) }),
      );
      const group = h('div', { class: 'result-group' }, head);
      for (const x of lines) {
        group.append(
          h(
            'button',
            { class: 'result-line', type: 'button', onclick: () => onOpenHit(path, x.line, q) },
            h('span', { class: 'lineno', text: String(x.line) }),
            highlighted(x.text, q, true),
          ),
        );
      }
      results.append(group);
    }
  }
  let timer = 0;
  input.addEventListener('input', () => {
    clearTimeout(timer);
    timer = setTimeout(run, 250);
  });
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      clearTimeout(timer);
      run();
    }
  });
  return {
    el,
    focus() {
      input.focus();
      input.select();
    },
  };
}
