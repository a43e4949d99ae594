// The strip of open documents in the top bar.
import { h, clear } from './dom.js';
import { icon } from './icons.js';

export function createTabStrip({ onPick, onClose }) {
  const el = h('div', { class: 'tabs', role: 'tablist', 'aria-label': '打开的文档' });
  function render(tabs, active) {
    clear(el);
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
        h('span', { class: 'tab-name', text: t.name }),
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
      el.append(b);
    }
    const a = el.querySelector('.tab.active');
    if (a) a.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }
  return { el, render };
}
