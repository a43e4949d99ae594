// Unsaved edits kept in the browser's local storage from the first change until a save
// succeeds, one entry per served folder and document, so that a reload of the page, a crash or
// a restart of the engine loses nothing. Entries are read with care: a damaged one is removed
// and reported, never trusted.

const prefix = 'kivo.draft:';
let root = null;
let rootKnown;
const ready = new Promise((r) => {
  rootKnown = r;
});

// The browser's storage, or null where the page may not use it.
function storage() {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

const keyOf = (path) => `${prefix}${JSON.stringify([root, path])}`;

// Names the served folder (its absolute path) the drafts belong to; the first call counts.
export function useRoot(abs) {
  if (root !== null) return;
  root = abs;
  rootKnown(abs);
}

// Keeps text as the draft of path, edited from the file as it was at modification time base
// (null when unknown). Answers whether it was stored.
export function keepDraft(path, text, base) {
  const s = storage();
  if (!s || root === null) return false;
  try {
    s.setItem(keyOf(path), JSON.stringify({ text, base: base ?? null, at: Date.now() }));
    return true;
  } catch {
    return false;
  }
}

export function dropDraft(path) {
  const s = storage();
  if (!s || root === null) return;
  try {
    s.removeItem(keyOf(path));
  } catch {
    /* nothing stored can be removed either */
  }
}

// The draft of path once the folder is known: null when there is none, {damaged: true} when
// the entry could not be read (it is removed), else {text, base, at}.
export async function readDraft(path) {
  await ready;
  const s = storage();
  if (!s) return null;
  let raw;
  try {
    raw = s.getItem(keyOf(path));
  } catch {
    return null;
  }
  if (raw == null) return null;
  let d;
  try {
    d = JSON.parse(raw);
  } catch {
    d = null;
  }
  const valid =
    d &&
    typeof d.text === 'string' &&
    (d.base === null || Number.isFinite(d.base)) &&
    Number.isFinite(d.at);
  if (valid) return { text: d.text, base: d.base, at: d.at };
  dropDraft(path);
  return { damaged: true };
}

// The paths of the served folder that have drafts, once the folder is known.
export async function draftPaths() {
  await ready;
  const s = storage();
  const out = [];
  if (!s) return out;
  try {
    for (let i = 0; i < s.length; i++) {
      const k = s.key(i);
      if (!k || !k.startsWith(prefix)) continue;
      try {
        const [r, p] = JSON.parse(k.slice(prefix.length));
        if (r === root && typeof p === 'string') out.push(p);
      } catch {
        /* a key of another shape is not ours to read */
      }
    }
  } catch {
    return out;
  }
  return out;
}
