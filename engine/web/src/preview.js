// The preview beside the Markdown editor: the edited text rendered as it will read, refreshed a
// moment after typing stops while the preview shows. It stands beside the editor where the
// window is wide and in its place where it is not; a button in the editor's corner shows and
// hides it.
import { h } from './dom.js';
import { renderMarkdown } from './render/markdown.js';

// How long after the last change the preview is rendered again, in milliseconds.
const refreshAfter = 400;

// Adds the preview to the editor box; text() answers the editor's current text.
export function createPreview({ box, path, name, text }) {
  const pane = h('div', { class: 'preview-pane', tabindex: '-1', 'aria-label': '预览' });
  const button = h(
    'button',
    {
      class: 'preview-toggle btn',
      type: 'button',
      'aria-pressed': 'false',
      title: '在编辑器旁显示排版后的样子',
      onclick: () => toggle(),
    },
    '预览',
  );
  box.append(pane, button);
  let shown = false;
  let timer = 0;
  let round = 0;

  async function render() {
    const my = ++round;
    const article = h('article', { class: 'doc kind-md', lang: 'zh-CN' });
    const ctx = {
      path,
      name,
      kind: 'md',
      text: text(),
      truncated: false,
      el: article,
      view: pane,
      changed: () => {},
      gone: () => my !== round || !shown,
    };
    try {
      const r = await renderMarkdown(ctx);
      if (my !== round) return;
      // The new rendering replaces the old one at the same place in the text.
      const at = pane.scrollHeight ? pane.scrollTop / pane.scrollHeight : 0;
      pane.replaceChildren(article);
      await r.done;
      if (my === round) pane.scrollTop = at * pane.scrollHeight;
    } catch (e) {
      if (my === round)
        pane.replaceChildren(h('p', { class: 'muted', text: `预览失败：${e.message}` }));
    }
  }

  function toggle(on = !shown) {
    shown = on;
    box.classList.toggle('with-preview', on);
    button.setAttribute('aria-pressed', String(on));
    button.textContent = on ? '关闭预览' : '预览';
    clearTimeout(timer);
    if (on) render();
    else {
      round++;
      pane.replaceChildren();
    }
  }

  return {
    toggle,
    // The editor's text changed: the preview follows a moment later.
    changed() {
      if (!shown) return;
      clearTimeout(timer);
      timer = setTimeout(render, refreshAfter);
    },
    destroy() {
      clearTimeout(timer);
      round++;
    },
  };
}
