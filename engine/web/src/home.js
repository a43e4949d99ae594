// The home view: a card for every document, newest first, narrowed by typing. The cards'
// previews can take a while on a fresh engine (office documents are converted for them), so the
// listing's documents show at once by name, and their previews fill in when they arrive.
import { h, clear, kindName, formatSize, formatTime, baseName, dirName } from './dom.js';
import { get } from './api.js';
import { state } from './state.js';

// The listing's documents as cards that wait for their preview.
function listedCards() {
  const out = [];
  const walk = (nodes) => {
    for (const n of nodes) {
      if (n.t === 'd') walk(n.children || []);
      else out.push({ path: n.path, kind: n.k, title: '', excerpt: '', pending: true });
    }
  };
  walk((state.listing && state.listing.tree) || []);
  return out;
}

const plainName = (path) => baseName(path).replace(/\.[^.]*$/, '') || baseName(path);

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
        class: c.pending ? 'card pending' : 'card',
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
      h('h3', { class: 'card-title', text: c.title || plainName(c.path) }),
      c.pending
        ? h('p', { class: 'card-excerpt waiting', 'aria-hidden': 'true' })
        : c.excerpt
          ? h('p', { class: 'card-excerpt', text: c.excerpt })
          : h('p', { class: 'card-excerpt empty', text: baseName(c.path) }),
      c.pending
        ? h('div', { class: 'card-meta' })
        : h(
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
    const typed = filter.value.trim();
    const words = typed.toLowerCase().split(/\s+/).filter(Boolean);
    shown = words.length
      ? cards.filter((c) => {
          const hay = `${c.title || plainName(c.path)}\n${c.path}\n${c.excerpt}`.toLowerCase();
          return words.every((w) => hay.includes(w));
        })
      : cards;
    clear(grid);
    count = 0;
    more();
    if (!shown.length)
      grid.append(
        h('p', {
          class: 'home-empty muted',
          text: cards.length ? `没有符合“${typed}”的文档` : '这个文件夹里没有可以阅读的文档',
        }),
      );
    const n = words.length ? `${shown.length} / ${cards.length} 个文档` : `${cards.length} 个文档`;
    status.textContent = loaded || !cards.length ? n : `${n}，正在读取摘要…`;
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
  let loads = 0;
  // Shows what is known at once (the cards of before, else the listing's documents by name)
  // and the cards when they come; answers when they came.
  async function load() {
    const my = ++loads;
    if (!loaded) cards = listedCards();
    apply();
    try {
      const r = await get('/api/cards');
      if (my !== loads) return;
      cards = r.cards || [];
      loaded = true;
      apply();
    } catch (e) {
      if (my === loads) status.textContent = `没能读取文档摘要：${e.message}`;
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
      load();
    },
    focus: () => filter.focus(),
    isLoaded: () => loaded,
  };
}
