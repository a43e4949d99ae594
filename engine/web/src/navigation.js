// Where links and the address take the reader: a click on a link inside a document opens a
// document of the tree in the reader (in a new tab with the command key) or scrolls to an
// anchor; a "#/p/" address opens its document, and "#/p/" alone shows the home view. A link to
// a document that does not exist, or one clicked while the engine is away, leaves the reader
// where it is and says why.
import { onRoute } from './router.js';
import { state, shownDoc } from './state.js';
import { get } from './api.js';
import { toast } from './ui.js';

// The element of doc's view that anchor names, as written or percent-decoded.
function anchored(doc, anchor) {
  try {
    return (
      doc.view.querySelector(`#${CSS.escape(anchor)}`) ||
      doc.view.querySelector(`#${CSS.escape(decodeURIComponent(anchor))}`)
    );
  } catch {
    return null;
  }
}

function jumpTo(doc, anchor) {
  if (!anchor || !doc) return;
  const el = anchored(doc, anchor);
  if (el) el.scrollIntoView({ block: 'start' });
}

export function bindNavigation({ views, docs }) {
  views.addEventListener('click', (e) => {
    const a = e.target.closest && e.target.closest('a[data-doc], a[data-anchor]');
    if (!a || e.button !== 0) return;
    e.preventDefault();
    const anchor = a.dataset.anchor;
    if (a.dataset.doc && a.dataset.doc !== (state.active && state.active.path)) {
      follow(a.dataset.doc, anchor, e.metaKey || e.ctrlKey);
    } else jumpTo(state.active, anchor);
  });

  async function follow(path, anchor, newTab) {
    let s;
    try {
      s = await get('/api/stat', { path });
    } catch (err) {
      toast(`没有打开链接：${err.message}`, { error: true });
      return;
    }
    if (!s.exists) {
      toast(`链接指向的文档不存在：${path}`, { error: true });
      return;
    }
    const d = await docs.open(path, { newTab, remember: !anchor });
    if (d) d.ready.then(() => jumpTo(d, anchor));
  }

  onRoute((p) => {
    if (!p) docs.showHome(true);
    else if (!shownDoc() || state.active.path !== p) docs.open(p, { push: false });
  });
}
