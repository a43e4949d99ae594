// The home view: a card for every document, newest first, narrowed by typing.
import { h, clear, kindName, formatSize, formatTime, baseName, dirName } from './dom.js';
import { get } from './api.js';

const page = 120;

export function createHome({ onOpen }) {
  const filter = h('input', {
    type: 'search',
    class: 'home-filter',
    placeholder: '筛选文件…',
    'aria-label': '筛选文件',
    spellcheck: 'false',
  });
  const status = h('p', { class: 'muted home-status' });
  const grid = h('div', { class: 'cards' });
  const sentinel = h('div', { class: 'sentinel' });
  const el = h(
    'section',
    { class: 'home' },
    h('header', { class: 'home-head' }, h('h1', { class: 'home-title', text: '主页' }), filter),
    status,
    grid,
    sentinel,
  );
  let cards = [];
  let shown = [];
  let count = 0;
  let loaded = false;

  function card(c) {
    const folder = dirName(c.path);
    return h(
      'a',
      {
        class: 'card',
        href: `#/p/${encodeURIComponent(c.path)}`,
        dataset: { path: c.path },
        onclick: (e) => {
          e.preventDefault();
          onOpen(c.path, { newTab: e.metaKey || e.ctrlKey });
        },
      },
      h(
        'div',
        { class: 'card-top' },
        h('span', { class: `badge k-${c.kind}`, text: kindName(c.kind) }),
        folder && h('span', { class: 'card-dir', text: folder }),
      ),
      h('h3', { class: 'card-title', text: c.title || baseName(c.path) }),
      c.excerpt
        ? h('p', { class: 'card-excerpt', text: c.excerpt })
        : h('p', { class: 'card-excerpt empty', text: baseName(c.path) }),
      h(
        'div',
        { class: 'card-meta' },
        h('span', { text: formatTime(c.mtime) }),
        h('span', { text: formatSize(c.size) }),
      ),
    );
  }
  function more() {
    grid.append(...shown.slice(count, count + page).map(card));
    count = Math.min(shown.length, count + page);
  }
  function apply() {
    const words = filter.value.trim().toLowerCase().split(/\s+/).filter(Boolean);
    shown = words.length
      ? cards.filter((c) => {
          const hay = `${c.title}\n${c.path}\n${c.excerpt}`.toLowerCase();
          return words.every((w) => hay.includes(w));
        })
      : cards;
    clear(grid);
    count = 0;
    more();
    status.textContent = !cards.length
      ? '这里还没有文档'
      : words.length
        ? `${shown.length} / ${cards.length} 个文档`
        : `${cards.length} 个文档`;
  }
  let timer = 0;
  filter.addEventListener('input', () => {
    clearTimeout(timer);
    timer = setTimeout(apply, 80);
  });
  filter.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && shown[0]) onOpen(shown[0].path, {});
  });
  let io;
  async function load() {
    status.textContent = '正在读取…';
    try {
      cards = (await get('/api/cards')).cards || [];
      loaded = true;
      apply();
    } catch (e) {
      status.textContent = `读取失败：${e.message}`;
    }
  }
  return {
    el,
    async show(view) {
      if (!io) {
        io = new IntersectionObserver(
          (es) => {
            if (es.some((x) => x.isIntersecting) && count < shown.length) more();
          },
          { root: view, rootMargin: '600px' },
        );
        io.observe(sentinel);
      }
      await load();
    },
    focus: () => filter.focus(),
    isLoaded: () => loaded,
  };
}
