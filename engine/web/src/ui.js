// Transient notices and modal dialogs; every text the user sees is passed in by the caller.
import { h, $ } from './dom.js';

let toastBox;
export function toast(text, { error = false, ms = 3200 } = {}) {
  toastBox ||= document.body.appendChild(h('div', { class: 'toasts', 'aria-live': 'polite' }));
  const t = toastBox.appendChild(h('div', { class: error ? 'toast error' : 'toast', text }));
  setTimeout(() => t.remove(), ms);
  return t;
}

// A modal dialog. buttons: [{label, value, primary, danger}]; resolves with the value of the
// button pressed, or null on Escape. body: nodes shown above the buttons.
export function dialog({ title, body = [], buttons, onOpen }) {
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
        class: 'dialog',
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
