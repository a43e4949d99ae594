// The table of contents of the shown document, built from its headings, following the section
// being read while scrolling.
import { h, clear } from './dom.js';

export function createToc({ onJump }) {
  const list = h('ol', { class: 'toc-list' });
  const empty = h('p', { class: 'muted pad', text: '这篇文档没有标题' });
  const el = h('nav', { class: 'toc', 'aria-label': '本页目录' }, list, empty);
  let heads = [];
  let items = [];
  let view = null;
  let active = -1;

  function build(root, scroller) {
    view = scroller;
    heads = root
      ? [...root.querySelectorAll('h1, h2, h3, h4')].filter((x) => x.id && x.textContent.trim())
      : [];
    clear(list);
    const top = Math.min(...heads.map((x) => Number(x.tagName[1])), 6);
    items = heads.map((x) =>
      h(
        'li',
        { class: `lvl-${Number(x.tagName[1]) - top}` },
        h('a', {
          href: `#${x.id}`,
          text: x.textContent.trim(),
          onclick: (e) => {
            e.preventDefault();
            onJump(x);
          },
        }),
      ),
    );
    list.append(...items);
    empty.hidden = heads.length > 0;
    active = -1;
    follow();
  }
  function follow() {
    if (!view || !heads.length) return;
    const limit = view.getBoundingClientRect().top + 80;
    let i = 0;
    // Binary search on the heading positions, which grow down the page.
    let lo = 0;
    let hi = heads.length - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (heads[mid].getBoundingClientRect().top <= limit) {
        i = mid;
        lo = mid + 1;
      } else hi = mid - 1;
    }
    if (i === active) return;
    if (items[active]) items[active].classList.remove('active');
    active = i;
    items[i].classList.add('active');
    if (!el.closest('[hidden]')) items[i].scrollIntoView({ block: 'nearest' });
  }
  return { el, build, follow };
}
