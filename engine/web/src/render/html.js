// HTML documents run in a sandboxed frame of their standalone view; find talks to the frame
// through the view's "veskFind" messages. In the dark theme a page made for white paper is shown
// dimmed, unless the reader turns that off (remembered for every HTML document).
import { viewURL } from '../api.js';
import { h } from '../dom.js';
import { pref, setPref } from '../prefs.js';

function dimTool(ctx) {
  const on = () => pref('htmlDim', '1') === '1';
  const show = () => {
    ctx.el.classList.toggle('dim', on());
    b.setAttribute('aria-pressed', String(on()));
  };
  const b = h(
    'button',
    {
      type: 'button',
      class: 'tool dim-tool',
      title: '在深色主题下调暗网页',
      onclick: () => {
        setPref('htmlDim', on() ? '0' : '1');
        show();
      },
    },
    '调暗',
  );
  ctx.tools.append(b);
  show();
}

export function renderHTML(ctx) {
  const frame = document.createElement('iframe');
  frame.className = 'html-view';
  frame.setAttribute(
    'sandbox',
    'allow-scripts allow-forms allow-popups allow-popups-to-escape-sandbox allow-modals allow-downloads',
  );
  frame.setAttribute('referrerpolicy', 'no-referrer');
  frame.title = ctx.name;
  frame.src = viewURL(ctx.path);
  ctx.el.classList.add('frame');
  ctx.el.append(frame);
  dimTool(ctx);
  let answer = null;
  const onMsg = (e) => {
    if (e.source === frame.contentWindow && e.data && e.data.veskFound && answer)
      answer(e.data.veskFound);
  };
  addEventListener('message', onMsg);
  const ask = (msg) =>
    new Promise((resolve) => {
      answer = resolve;
      frame.contentWindow.postMessage({ veskFind: msg }, '*');
      setTimeout(() => resolve({ n: 0, cur: -1 }), 1500);
    });
  return {
    done: new Promise((r) => frame.addEventListener('load', r, { once: true })),
    find: {
      query: (q) => ask({ op: 'find', q }),
      step: (d) => ask({ op: 'step', d }),
      clear: () => ask({ op: 'clear' }),
    },
    destroy: () => removeEventListener('message', onMsg),
  };
}
