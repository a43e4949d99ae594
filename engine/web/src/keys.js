// Keyboard shortcuts in an ordinary browser. Inside the app its menus own these keys and call
// the page functions themselves, so the page leaves every such key alone there. The "?" key
// shows the help sheet in both.
import { inApp } from './bridge.js';
import { matchKey, showShortcuts } from './shortcuts.js';

// Whether the key goes to a field the reader types in.
const typing = (t) =>
  t instanceof Element && t.closest('input, textarea, select, [contenteditable]') !== null;

export function bindKeys(t, { onEscape }) {
  let helpShown = false;
  addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !e.defaultPrevented) {
      if (onEscape()) e.preventDefault();
      return;
    }
    if (e.defaultPrevented) return;
    if (e.key === '?' && !e.ctrlKey && !e.metaKey && !e.altKey && !typing(e.target)) {
      e.preventDefault();
      if (!helpShown) {
        helpShown = true;
        showShortcuts(inApp).then(() => {
          helpShown = false;
        });
      }
      return;
    }
    if (inApp) return;
    const s = matchKey(e);
    if (!s) return;
    e.preventDefault();
    if ('arg' in s) t[s.command](s.arg);
    else t[s.command]();
  });
}
