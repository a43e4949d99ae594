// The strip of open documents in the top bar. A tab keeps its file's extension in sight however
// narrow it gets; when the tabs do not fit, the strip scrolls and a button lists them all.
import { h, clear, dirName, oncePerFrame } from './dom.js';
import { icon } from './icons.js';
import { popupMenu } from './ui.js';

// A file name as the base, which may be cut short, and the extension, which always shows.
export function nameParts(name) {
  const dot = name.lastIndexOf('.');
  if (dot <= 0 || name.length - dot > 9) return [name, ''];
  return [name.slice(0, dot), name.slice(dot)];
}

const nameEl = (name) => {
  const [base, ext] = nameParts(name);
  return h(
    'span',
    { class: 'tab-name' },
    h('span', { class: 'tab-base', text: base }),
    ext && h('span', { class: 'tab-ext', text: ext }),
  );
};

export function createTabStrip({ onPick, onClose }) {
  const list = h('div', { class: 'tabs', role: 'tablist', 'aria-label': '打开的文档' });
  const more = h(
    'button',
    {
      type: 'button',
      class: 'icon-btn tabs-more',
      title: '所有打开的文档',
      'aria-label': '所有打开的文档',
      'aria-haspopup': 'menu',
      hidden: true,
      onclick: () => showAll(),
    },
    icon('more'),
  );
  const el = h('div', { class: 'tab-strip' }, list, more);
  let shown = [];
  let current = null;

  function showAll() {
    popupMenu(
      more,
      shown.map((t) => ({
        label: nameEl(t.name),
        detail: dirName(t.path),
        checked: t === current,
        run: () => onPick(t),
      })),
      '所有打开的文档',
    );
  }

  // The list button shows only while some tab is out of sight; the active tab stays in sight
  // whole, also when the strip narrows.
  function fit() {
    more.hidden = list.scrollWidth <= list.clientWidth + 1;
    const a = list.querySelector('.tab.active');
    if (a) a.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }
  new ResizeObserver(fit).observe(list);
  const fitSoon = oncePerFrame(fit);

  function render(tabs, active) {
    shown = tabs;
    current = active;
    clear(list);
    for (const t of tabs) {
      const b = h(
        'div',
        {
          class: `tab${t === active ? ' active' : ''}${t.dirty ? ' dirty' : ''}`,
          role: 'tab',
          title: t.path,
          'aria-selected': String(t === active),
          tabindex: '0',
          dataset: { path: t.path },
          onclick: () => onPick(t),
          onauxclick: (e) => {
            if (e.button === 1) onClose(t);
          },
          onkeydown: (e) => {
            if (e.key === 'Enter') onPick(t);
          },
        },
        nameEl(t.name),
        h(
          'button',
          {
            class: 'tab-close',
            type: 'button',
            'aria-label': `关闭 ${t.name}`,
            title: '关闭',
            onclick: (e) => {
              e.stopPropagation();
              onClose(t);
            },
          },
          icon('close'),
        ),
      );
      list.append(b);
    }
    fitSoon();
  }
  return { el, render };
}
