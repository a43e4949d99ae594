// Keyboard shortcuts in an ordinary browser. Inside the app its menus own these keys and call
// the page functions themselves, so the page leaves every such key alone there.
import { inApp } from './bridge.js';

const mac = /Mac|iPhone|iPad/.test(navigator.platform);

export function bindKeys(t, { onEscape }) {
  addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !e.defaultPrevented) {
      if (onEscape()) e.preventDefault();
      return;
    }
    if (inApp || e.defaultPrevented) return;
    const mod = mac ? e.metaKey && !e.ctrlKey : e.ctrlKey && !e.metaKey;
    if (!mod) return;
    const k = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    const run = (fn) => {
      e.preventDefault();
      fn();
    };
    if (e.altKey) {
      if (e.code === 'BracketLeft') run(t.prev);
      else if (e.code === 'BracketRight') run(t.next);
      return;
    }
    if (e.shiftKey) {
      if (k === 'f') run(t.searchAll);
      else if (k === 'g') run(t.findPrev);
      else if (k === 't') run(t.theme);
      else if (k === 'l') run(t.width);
      else if (k === '+') run(() => t.fs(1));
      return;
    }
    const table = {
      f: t.find,
      g: t.findNext,
      k: t.searchAll,
      1: t.files,
      2: t.toc,
      '[': t.back,
      e: t.edit,
      s: t.save,
      ',': t.settings,
      '\\': t.side,
      '=': () => t.fs(1),
      '+': () => t.fs(1),
      '-': () => t.fs(-1),
      0: () => t.fs(0),
    };
    if (table[k]) run(table[k]);
  });
}
