// Unsaved edits kept in the browser's local storage from the first change until a save
// succeeds, one entry per served folder and document, so that a reload of the page, a crash or
// a restart of the engine loses nothing. Entries are read with care: a damaged one is removed
// and reported, never trusted.
import { storage, rootReady, currentRoot, writeJSON } from './local-store.js';

const prefix = 'kivo.draft:';
const keyOf = (path) => `${prefix}${JSON.stringify([currentRoot(), path])}`;

// Keeps text as the draft of path, edited from the file as it was at modification time base
// (null when unknown). Answers whether it was stored.
export function keepDraft(path, text, base) {
  if (currentRoot() === null) return false;
  return writeJSON(keyOf(path), { text, base: base ?? null, at: Date.now() });
}

export function dropDraft(path) {
  const s = storage();
  if (!s || currentRoot() === null) return;
  try {
    s.removeItem(keyOf(path));
  } catch {
    /* nothing stored can be removed either */
  }
}

// The draft of path once the folder is known: null when there is none, {damaged: true} when
// the entry could not be read (it is removed), else {text, base, at}.
export async function readDraft(path) {
  await rootReady();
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
  const root = await rootReady();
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
