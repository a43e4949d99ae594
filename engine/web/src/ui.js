// Transient notices, modal dialogs and pop-up menus; every text the user sees is passed in by
// the caller.
import { h, $ } from './dom.js';

// At most this many notices show at once; the oldest gives way to a new one.
const maxToasts = 3;
let toastBox;

// Shows a notice for ms milliseconds. The same text again renews the notice already shown
// instead of stacking a copy; an error stays longer and can be closed.
export function toast(text, { error = false, ms = error ? 6000 : 3200 } = {}) {
  toastBox ||= document.body.appendChild(h('div', { class: 'toasts' }));
  let t = [...toastBox.children].find((x) => x.dataset.text === text);
  if (!t) {
    t = h(
      'div',
      {
        class: error ? 'toast error' : 'toast',
        role: error ? 'alert' : 'status',
        dataset: { text },
      },
      h('span', { text }),
      error &&
        h(
          'button',
          {
            type: 'button',
            class: 'toast-close',
            'aria-label': '关闭',
            title: '关闭',
            onclick: () => t.remove(),
          },
          '✕',
        ),
    );
    toastBox.append(t);
    while (toastBox.children.length > maxToasts) toastBox.firstChild.remove();
  }
  clearTimeout(t.timer);
  t.timer = setTimeout(() => t.remove(), ms);
  return t;
}

// A modal dialog. buttons: [{label, value, primary, danger}]; resolves with the value of the
// button pressed, or null on Escape. body: nodes shown above the buttons; wide: room for a
// table.
export function dialog({ title, body = [], buttons, onOpen, wide = false }) {
  return new Promise((resolve) => {
    const prev = document.activeElement;
    const done = (v) => {
      back.remove();
      document.removeEventListener('keydown', onKey, true);
      if (prev && prev.focus) prev.focus();
      resolve(v);
    };
    const onKey = (e) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        done(null);
      }
    };
    const btns = buttons.map((b) =>
      h(
        'button',
        {
          class: ['btn', b.primary && 'primary', b.danger && 'danger'].filter(Boolean).join(' '),
          type: b.primary ? 'submit' : 'button',
          'data-value': String(b.value),
          onclick: (e) => {
            e.preventDefault();
            done(typeof b.value === 'function' ? b.value() : b.value);
          },
        },
        b.label,
      ),
    );
    const form = h(
      'form',
      {
        class: wide ? 'dialog wide' : 'dialog',
        role: 'dialog',
        'aria-modal': 'true',
        onsubmit: (e) => {
          e.preventDefault();
          const p = buttons.find((b) => b.primary);
          if (p) done(typeof p.value === 'function' ? p.value() : p.value);
        },
      },
      h('h2', { text: title }),
      ...body,
      h('div', { class: 'dialog-buttons' }, btns),
    );
    const back = h(
      'div',
      {
        class: 'backdrop',
        onmousedown: (e) => {
          if (e.target === back) done(null);
        },
      },
      form,
    );
    document.body.append(back);
    document.addEventListener('keydown', onKey, true);
    (onOpen && onOpen(form)) ||
      ($('input', form) || btns.find((b) => b.type === 'submit') || btns[0]).focus();
  });
}

export const confirmDialog = (title, text, okLabel = '确定', cancelLabel = '取消') =>
  dialog({
    title,
    body: [h('p', { text })],
    buttons: [
      { label: cancelLabel, value: false },
      { label: okLabel, value: true, primary: true },
    ],
  });

// A menu below anchor: items are {label (text or node), detail, checked, run}. Arrow keys move,
// Enter picks, Escape or a click elsewhere closes; focus goes back to the anchor.
export function popupMenu(anchor, items, label) {
  const buttons = items.map((it) =>
    h(
      'button',
      {
        type: 'button',
        role: 'menuitemradio',
        'aria-checked': String(!!it.checked),
        class: it.checked ? 'menu-item on' : 'menu-item',
        onclick: () => {
          close();
          it.run();
        },
      },
      it.label,
      it.detail && h('span', { class: 'menu-detail', text: it.detail }),
    ),
  );
  const menu = h('div', { class: 'menu', role: 'menu', 'aria-label': label }, buttons);
  const r = anchor.getBoundingClientRect();
  menu.style.top = `${Math.round(r.bottom + 4)}px`;
  menu.style.right = `${Math.max(8, Math.round(innerWidth - r.right))}px`;
  const onDown = (e) => {
    if (!menu.contains(e.target) && e.target !== anchor) close();
  };
  const onKey = (e) => {
    const i = buttons.indexOf(document.activeElement);
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      close();
      anchor.focus();
    } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const d = e.key === 'ArrowDown' ? 1 : -1;
      buttons[(i + d + buttons.length) % buttons.length].focus();
    }
  };
  function close() {
    menu.remove();
    document.removeEventListener('mousedown', onDown, true);
    document.removeEventListener('keydown', onKey, true);
  }
  document.body.append(menu);
  document.addEventListener('mousedown', onDown, true);
  document.addEventListener('keydown', onKey, true);
  (buttons.find((b) => b.classList.contains('on')) || buttons[0])?.focus();
  return close;
}
