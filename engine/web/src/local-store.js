// What the page keeps in the browser's local storage for one served folder (drafts, reading
// positions, open tabs): the storage itself where the page may use it, and the folder the
// entries belong to, known once the engine's listing has named it.

let root = null;
let rootKnown;
const known = new Promise((r) => {
  rootKnown = r;
});

// The browser's storage, or null where the page may not use it.
export function storage() {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

// Names the served folder (its absolute path) the entries belong to; the first call counts.
export function useRoot(abs) {
  if (root !== null) return;
  root = abs;
  rootKnown(abs);
}

// The served folder once it is known; currentRoot() answers it at once, null before.
export const rootReady = () => known;
export const currentRoot = () => root;

// Reads the JSON value stored under key, or null when there is none or it cannot be read.
export function readJSON(key) {
  const s = storage();
  try {
    const raw = s && s.getItem(key);
    return raw == null ? null : JSON.parse(raw);
  } catch {
    return null;
  }
}

// Stores value as JSON under key; answers whether it was stored.
export function writeJSON(key, value) {
  const s = storage();
  if (!s) return false;
  try {
    s.setItem(key, JSON.stringify(value));
    return true;
  } catch {
    return false;
  }
}
