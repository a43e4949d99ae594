// Finding text within the shown document: every match is marked, the current one is scrolled
// to the middle and the bar shows "n / m". Documents in a frame answer through their renderer.
import { h, formatSize } from './dom.js';
import { markMatches, unmark } from '../shim/marks.js';

const maxMarks = 10000;
const skip = new Set(['SCRIPT', 'STYLE', 'NOSCRIPT', 'TEXTAREA', 'svg']);

export function clearMarks(root) {
  unmark(root.querySelectorAll('mark.hit'));
}

// Whether a text node's words are the document's own: code gutters, the MathML copy of
// formulas and the skipped elements are not.
function accepted(root, n) {
  for (let p = n.parentElement; p && p !== root; p = p.parentElement) {
    if (
      skip.has(p.tagName) ||
      p.classList.contains('gutter') ||
      p.classList.contains('katex-mathml')
    )
      return false;
  }
  return true;
}

// Marks every occurrence of q (without regard to case) under root; returns the marks grouped
// by match, in document order.
export function markAll(root, q) {
  clearMarks(root);
  return markMatches(root, q, {
    accept: (n) => accepted(root, n),
    makeMark: () => {
      const mark = document.createElement('mark');
      mark.className = 'hit';
      return mark;
    },
    limit: maxMarks,
  });
}

export function createFindBar({ target }) {
  const input = h('input', {
    type: 'search',
    placeholder: '在本文中查找',
    'aria-label': '在本文中查找',
    spellcheck: 'false',
  });
  const count = h('span', { class: 'count', 'aria-live': 'polite' });
  // A large document loads in pieces: find says when it searched only the loaded part and offers
  // to load the rest.
  const restText = h('span', { class: 'find-rest-text' });
  const restBtn = h(
    'button',
    { class: 'link-btn', type: 'button', onclick: () => loadRest() },
    '载入其余部分并查找',
  );
  const rest = h(
    'div',
    { class: 'find-rest', hidden: true, 'aria-live': 'polite' },
    restText,
    restBtn,
  );
  const bar = h(
    'div',
    { class: 'findbar', hidden: true },
    input,
    count,
    h(
      'button',
      {
        class: 'icon-btn',
        type: 'button',
        title: '上一个',
        'aria-label': '上一个',
        onclick: () => step(-1),
      },
      '↑',
    ),
    h(
      'button',
      {
        class: 'icon-btn',
        type: 'button',
        title: '下一个',
        'aria-label': '下一个',
        onclick: () => step(1),
      },
      '↓',
    ),
    h(
      'button',
      {
        class: 'icon-btn',
        type: 'button',
        title: '关闭',
        'aria-label': '关闭查找',
        onclick: () => close(),
      },
      '✕',
    ),
    rest,
  );
  let groups = [];
  let cur = -1;
  let frame = null;
  let total = 0;
  let seq = 0;
  let restLoading = false;

  function showRest(t) {
    const r = input.value && !restLoading && t && t.rest ? t.rest() : null;
    rest.hidden = !r;
    if (r) {
      restText.textContent = `只查找了已载入的 ${formatSize(r.loaded)} / ${formatSize(r.size)}`;
      restBtn.hidden = false;
    }
  }
  async function loadRest() {
    const t = target();
    if (!t || !t.loadRest || restLoading) return;
    restLoading = true;
    restBtn.hidden = true;
    const r = t.rest();
    restText.textContent = `正在载入其余部分… ${formatSize(r ? r.loaded : 0)}`;
    try {
      await t.loadRest((loaded, size) => {
        restText.textContent = `正在载入其余部分… ${formatSize(loaded)} / ${formatSize(size)}`;
      });
    } finally {
      restLoading = false;
    }
    const keep = cur;
    await run(input.value, () => keep);
  }

  const show = () => {
    count.textContent = input.value ? (total ? `${cur + 1} / ${total}` : '无结果') : '';
  };
  function highlight(scroll = true) {
    for (const m of bar.ownerDocument.querySelectorAll('mark.hit.current'))
      m.classList.remove('current');
    const g = groups[cur];
    if (g) {
      for (const m of g) m.classList.add('current');
      if (scroll) g[0].scrollIntoView({ block: 'center' });
    }
    show();
  }
  async function run(q, pick) {
    const my = ++seq;
    const t = target();
    if (!t) return;
    if (t.find) {
      frame = t.find;
      const r = await (q ? frame.query(q) : frame.clear());
      if (my !== seq) return;
      total = r.n;
      cur = r.cur;
      rest.hidden = true;
      show();
      return;
    }
    frame = null;
    await t.prepare();
    if (my !== seq) return;
    groups = markAll(t.root, q);
    total = groups.length;
    cur = total ? Math.max(0, Math.min(total - 1, pick ? pick(groups) : 0)) : -1;
    highlight();
    showRest(t);
  }
  async function step(d) {
    if (!input.value) return open();
    if (frame) {
      const r = await frame.step(d);
      total = r.n;
      cur = r.cur;
      return show();
    }
    if (!total) return show();
    cur = (cur + d + total) % total;
    highlight();
  }
  function open(q) {
    bar.hidden = false;
    if (q != null) input.value = q;
    input.focus();
    input.select();
    if (input.value) run(input.value);
  }
  function close() {
    bar.hidden = true;
    const t = target();
    if (t && t.find) t.find.clear();
    else if (t) clearMarks(t.root);
    groups = [];
    total = 0;
    cur = -1;
    input.value = '';
    rest.hidden = true;
    show();
  }
  let timer = 0;
  input.addEventListener('input', () => {
    clearTimeout(timer);
    timer = setTimeout(() => run(input.value), 120);
  });
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      step(e.shiftKey ? -1 : 1);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      close();
    }
  });
  return {
    el: bar,
    open,
    close,
    step,
    run,
    isOpen: () => !bar.hidden,
    // After a document changed underneath the marks, search again.
    refresh: () => {
      if (!bar.hidden && input.value) run(input.value);
    },
    // Finds q and picks the match chosen by pick(groups), used to open a search hit.
    findAt: (q, pick) => {
      bar.hidden = false;
      input.value = q;
      return run(q, pick);
    },
    reset: () => {
      groups = [];
      total = 0;
      cur = -1;
      rest.hidden = true;
      show();
    },
  };
}
