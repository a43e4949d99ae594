// Finding text within the shown document: every match is marked, the current one is scrolled
// to the middle and the bar shows "n / m". Documents in a frame answer through their renderer.
//
// Matches are marked with the CSS Custom Highlight API where the web view has it, so the
// document's DOM is never touched; elsewhere they are wrapped in marks. Either way the work runs
// in slices between which the page answers input, and a newer query cancels an older one.
import { h, formatSize } from './dom.js';
import { matchSearch, wrapMatch, unmark } from '../shim/marks.js';

const highlights = typeof CSS !== 'undefined' && CSS.highlights && typeof Highlight === 'function';
// How many matches get marked; beyond that the count goes on and the bar says "n+".
export const maxMarks = highlights ? 100000 : 10000;
// Work per slice before the page gets a turn, in milliseconds.
const sliceMs = 8;
// How long typing must pause before a search starts, in milliseconds; a search started earlier
// is cancelled by the next key anyway, so this only spares work.
const typingPause = 60;
const skip = new Set(['SCRIPT', 'STYLE', 'NOSCRIPT', 'TEXTAREA', 'svg']);
const skipClasses = ['gutter', 'katex-mathml'];
const allName = 'kivo-find';
const currentName = 'kivo-find-current';

// Gives the page a turn: input, rendering and timers run before the work goes on.
const channel = new MessageChannel();
const waiting = [];
channel.port1.onmessage = () => waiting.shift()();
const yieldTurn = () =>
  new Promise((r) => {
    waiting.push(r);
    channel.port2.postMessage(0);
  });

// Runs step() until it answers false, in slices of sliceMs; stops early when alive() is false.
// Answers whether it ran to the end.
async function sliced(step, alive) {
  for (;;) {
    const end = performance.now() + sliceMs;
    do {
      if (!step()) return true;
    } while (performance.now() < end);
    await yieldTurn();
    if (!alive()) return false;
  }
}

// Whether a text node's words are the document's own: code gutters, the MathML copy of
// formulas and the skipped elements are not.
function accepted(root, n) {
  for (let p = n.parentElement; p && p !== root; p = p.parentElement) {
    if (skip.has(p.tagName) || skipClasses.some((c) => p.classList.contains(c))) return false;
  }
  return true;
}

// Finds every match of q under root in slices. Answers null when cancelled, else the search
// (matchSearch's found and total) with each kept match also as a StaticRange.
export async function findMatches(root, q, alive = () => true) {
  const search = matchSearch(root, q, { accept: (n) => accepted(root, n), limit: maxMarks });
  if (!(await sliced(search.step, alive))) return null;
  search.ranges = search.found.map((parts) => {
    const [first] = parts;
    const last = parts[parts.length - 1];
    return new StaticRange({
      startContainer: first[0],
      startOffset: first[1],
      endContainer: last[0],
      endOffset: last[2],
    });
  });
  return search;
}

// Marks without the highlight API, in slices from the last match to the first; answers the
// marks of each match, or null when cancelled (the marks made so far are taken away).
async function wrapMatches(found, alive) {
  const groups = found.map(() => []);
  let x = found.length;
  const makeMark = () => h('mark', { class: 'hit' });
  const ok = await sliced(() => {
    if (--x < 0) return false;
    groups[x] = wrapMatch(found, x, makeMark);
    return true;
  }, alive);
  if (!ok) unmark(groups.flat());
  return ok ? groups : null;
}

export function clearMarks(root) {
  unmark(root.querySelectorAll('mark.hit'));
}

function clearHighlights() {
  if (!highlights) return;
  CSS.highlights.delete(allName);
  CSS.highlights.delete(currentName);
}

const measure = document.createRange();
function measured(range) {
  measure.setStart(range.startContainer, range.startOffset);
  measure.setEnd(range.endContainer, range.endOffset);
  return measure;
}

// Scrolls every scrolling box around range so that it shows, vertically centred.
function reveal(range) {
  measured(range);
  for (let el = range.startContainer.parentElement; el; el = el.parentElement) {
    const s = getComputedStyle(el);
    const box = el.getBoundingClientRect();
    const r = measure.getClientRects()[0] || measure.getBoundingClientRect();
    if (/auto|scroll/.test(s.overflowY) && el.scrollHeight > el.clientHeight)
      el.scrollTop += r.top + r.height / 2 - (box.top + el.clientHeight / 2);
    if (/auto|scroll/.test(s.overflowX) && el.scrollWidth > el.clientWidth) {
      if (r.left < box.left) el.scrollLeft -= box.left - r.left + 24;
      else if (r.right > box.left + el.clientWidth)
        el.scrollLeft += r.right - box.left - el.clientWidth + 24;
    }
  }
}

// The highlight holds only the matches in and around the visible part of the document: what a
// highlight costs the browser grows with its ranges, and ten thousand of them made a frame take
// tens of milliseconds. It follows the scrolling of the box the document scrolls in.
const nearby = 1; // viewports above and below the visible one
const maxPainted = 2000;

function scrollerOf(el) {
  for (let p = el; p; p = p.parentElement) {
    if (/auto|scroll/.test(getComputedStyle(p).overflowY) && p.scrollHeight > p.clientHeight)
      return p;
  }
  return document.scrollingElement;
}

// The index of the first of ranges (in document order) whose bottom lies below y, or their
// number when none does.
function firstBelow(ranges, y) {
  let lo = 0;
  let hi = ranges.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (measured(ranges[mid]).getBoundingClientRect().bottom > y) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

function painter(ranges, scroller) {
  let shown = '';
  function paint() {
    const box = scroller.getBoundingClientRect();
    const margin = scroller.clientHeight * nearby;
    const a = firstBelow(ranges, box.top - margin);
    const b = Math.min(firstBelow(ranges, box.bottom + margin) + 1, a + maxPainted, ranges.length);
    if (`${a}:${b}` === shown) return;
    shown = `${a}:${b}`;
    const hl = new Highlight();
    for (let i = a; i < b; i++) hl.add(ranges[i]);
    CSS.highlights.set(allName, hl);
  }
  scroller.addEventListener('scroll', paint, { passive: true });
  paint();
  return { paint, stop: () => scroller.removeEventListener('scroll', paint) };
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
  const button = (title, label, onclick, text) =>
    h('button', { class: 'icon-btn', type: 'button', title, 'aria-label': label, onclick }, text);
  const bar = h(
    'div',
    { class: 'findbar', hidden: true },
    input,
    count,
    button('上一个', '上一个', () => step(-1), '↑'),
    button('下一个', '下一个', () => step(1), '↓'),
    button('关闭', '关闭查找', () => close(), '✕'),
    rest,
  );
  // What the last search found: its root, the matches as ranges (and their marks without the
  // highlight API), the full count and the current index.
  let found = { root: null, matches: [], groups: null, total: 0 };
  let painted = null;
  let cur = -1;
  let frame = null;
  let seq = 0;
  let running = null;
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

  // "3 / 120", with "+" when there are more matches than marks.
  function show() {
    const { total, matches } = found;
    const shown = total > matches.length ? `${matches.length}+` : String(total);
    count.textContent = input.value ? (total ? `${cur + 1} / ${shown}` : '无结果') : '';
  }
  function drop() {
    if (painted) painted.stop();
    painted = null;
    clearHighlights();
    if (found.groups && found.root) clearMarks(found.root);
    found = { root: null, matches: [], groups: null, total: 0 };
    cur = -1;
  }
  function highlight(scroll = true) {
    const r = found.matches[cur];
    if (found.groups) {
      for (const m of bar.ownerDocument.querySelectorAll('mark.hit.current'))
        m.classList.remove('current');
      const g = found.groups[cur] || [];
      for (const m of g) m.classList.add('current');
      if (scroll && g[0]) g[0].scrollIntoView({ block: 'center' });
    } else if (r) {
      CSS.highlights.set(currentName, Object.assign(new Highlight(r), { priority: 1 }));
      if (scroll) reveal(r);
      if (painted) painted.paint();
    }
    show();
  }
  async function search(t, q, pick, my) {
    const alive = () => my === seq;
    await t.prepare();
    if (!alive()) return;
    drop();
    if (!q) return show();
    count.textContent = '正在查找…';
    const r = await findMatches(t.root, q, alive);
    if (!r) return;
    let groups = null;
    let matches = r.ranges;
    if (highlights) painted = painter(matches, scrollerOf(t.root));
    else {
      groups = await wrapMatches(r.found, alive);
      if (!groups) return;
      // The ranges now point into split nodes; the marks stand for the matches.
      matches = groups.map((g) => new StaticRange(rangeOfMarks(g)));
    }
    found = { root: t.root, matches, groups, total: r.total };
    const n = matches.length;
    cur = n
      ? Math.max(0, Math.min(n - 1, pick ? pick(matches.map((m) => m.startContainer)) : 0))
      : -1;
    highlight();
    showRest(t);
  }
  async function run(q, pick) {
    const my = ++seq;
    const t = target();
    if (!t) return;
    if (t.find) {
      frame = t.find;
      const r = await (q ? frame.query(q) : frame.clear());
      if (my !== seq) return;
      found = { root: null, matches: [], groups: null, total: r.n };
      cur = r.cur;
      rest.hidden = true;
      count.textContent = q ? (r.n ? `${r.cur + 1} / ${r.n}` : '无结果') : '';
      return;
    }
    frame = null;
    running = search(t, q, pick, my);
    await running;
  }
  async function step(d) {
    if (!input.value) return open();
    if (frame) {
      const r = await frame.step(d);
      count.textContent = r.n ? `${r.cur + 1} / ${r.n}` : '无结果';
      return;
    }
    await running;
    const n = found.matches.length;
    if (!n) return show();
    cur = (cur + d + n) % n;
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
    seq++;
    const t = target();
    if (t && t.find) t.find.clear();
    drop();
    input.value = '';
    rest.hidden = true;
    show();
  }
  let timer = 0;
  input.addEventListener('input', () => {
    clearTimeout(timer);
    seq++;
    timer = setTimeout(() => run(input.value), typingPause);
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
    // Searches again when what was found is no longer in the document (it was reloaded or
    // rendered anew), so the count never speaks of text that is gone.
    revalidate: () => {
      const r = found.matches[Math.max(0, cur)];
      if (!bar.hidden && input.value && r && !r.startContainer.isConnected) run(input.value);
    },
    // Finds q and makes current the match chosen by pick(nodes), nodes holding each match's
    // first node; used to open a search hit.
    findAt: (q, pick) => {
      bar.hidden = false;
      input.value = q;
      return run(q, pick);
    },
    reset: () => {
      seq++;
      drop();
      rest.hidden = true;
      show();
    },
  };
}

function rangeOfMarks(marks) {
  const last = marks[marks.length - 1];
  return {
    startContainer: marks[0].firstChild,
    startOffset: 0,
    endContainer: last.firstChild,
    endOffset: last.firstChild.data.length,
  };
}
