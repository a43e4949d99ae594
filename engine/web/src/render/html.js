// HTML documents run in a sandboxed frame of their standalone view; find talks to the frame
// through the view's "veskFind" messages.
import { viewURL } from '../api.js';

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
