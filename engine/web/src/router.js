// "#/p/<percent-encoded relative path>" fragments: the address of the shown document, used by
// the app to open a document in a running page and by the browser's history.

export const fragmentFor = (path) => `#/p/${encodeURIComponent(path)}`;

export function pathFromHash(hash = location.hash) {
  if (!hash.startsWith('#/p/')) return null;
  try {
    return decodeURIComponent(hash.slice(4));
  } catch {
    return null;
  }
}

export function onRoute(fn) {
  addEventListener('hashchange', () => {
    const p = pathFromHash();
    if (p !== null) fn(p);
  });
}

export function setFragment(path, push) {
  const f = fragmentFor(path);
  if (location.hash === f) return;
  if (push) history.pushState(null, '', f);
  else history.replaceState(null, '', f);
}
