// The find script of standalone views: answers the reader page's "veskFind" messages (find,
// step, clear) with "veskFound" {n, cur}. Matches are marked with inline styles, since the
// viewed document's own styles are unknown; only the parent window is listened to.
import { markMatches, unmark } from './marks.js';

const background = 'rgba(255,200,0,.38)';
const markStyle = `background:${background};color:inherit;border-radius:2px;padding:0`;
const skipped = /^(SCRIPT|STYLE|NOSCRIPT|TEXTAREA)$/;

let groups = [];
let marks = [];
let cur = -1;

function clear() {
  unmark(marks);
  groups = [];
  marks = [];
  cur = -1;
}

function show() {
  for (const mark of marks) {
    mark.style.background = background;
    mark.style.color = 'inherit';
  }
  const group = groups[cur];
  for (const mark of group) {
    mark.style.background = '#FFB300';
    mark.style.color = '#1D1D1F';
  }
  group[0].scrollIntoView({ block: 'center' });
}

function find(q) {
  clear();
  if (!q || !document.body) return;
  groups = markMatches(document.body, q, {
    accept: (node) => !(node.parentNode && skipped.test(node.parentNode.nodeName.toUpperCase())),
    makeMark: () => {
      const mark = document.createElement('mark');
      mark.setAttribute('style', markStyle);
      return mark;
    },
  });
  marks = groups.flat();
  if (groups.length) {
    cur = 0;
    show();
  }
}

window.addEventListener('message', (ev) => {
  const data = ev.data;
  const ask = data && typeof data === 'object' && data.veskFind;
  if (ev.source !== window.parent || !ask || typeof ask !== 'object' || !('op' in ask)) return;
  if (ask.op === 'find') {
    find(typeof ask.q === 'string' ? ask.q : '');
  } else if (ask.op === 'step') {
    const count = groups.length;
    const by = Math.trunc(Number(ask.d)) || 0;
    if (count) {
      cur = (((cur + by) % count) + count) % count;
      show();
    }
  } else if (ask.op === 'clear') {
    clear();
  }
  window.parent.postMessage({ veskFound: { n: groups.length, cur } }, '*');
});
