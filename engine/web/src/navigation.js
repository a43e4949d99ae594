// Where links and the address take the reader: a click on a link inside a document opens a
// document of the tree in the reader (in a new tab with the command key) or scrolls to an
// anchor; a "#/p/" address opens its document, and "#/p/" alone shows the home view.
import { onRoute } from './router.js';
import { state, shownDoc } from './state.js';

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
      docs
        .open(a.dataset.doc, { newTab: e.metaKey || e.ctrlKey })
        .then((d) => d && d.ready.then(() => jumpTo(d, anchor)));
    } else jumpTo(state.active, anchor);
  });

  onRoute((p) => {
    if (!p) docs.showHome(true);
    else if (!shownDoc() || state.active.path !== p) docs.open(p, { push: false });
  });
}
