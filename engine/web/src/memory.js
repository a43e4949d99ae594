// Where the reader was, per served folder: the reading position of each document (the source
// line at the top of its view and how far into it, or the scroll offset where a kind has no
// lines) and the open tabs with the active one. Kept in local storage, so a reload, going back
// or opening a document again returns to the same place.
import { rootReady, currentRoot, readJSON, writeJSON } from './local-store.js';

// How many documents' positions are kept; the least recently read go first.
const keptPlaces = 300;
const placesKey = () => `kivo.places:${JSON.stringify(currentRoot())}`;
const tabsKey = () => `kivo.tabs:${JSON.stringify(currentRoot())}`;

const isPlace = (p) =>
  p &&
  typeof p === 'object' &&
  Number.isFinite(p.top) &&
  (p.line == null || (Number.isInteger(p.line) && p.line > 0)) &&
  Number.isFinite(p.off ?? 0);

function places() {
  const all = readJSON(placesKey());
  return all && typeof all === 'object' && !Array.isArray(all) ? all : {};
}

// Remembers place ({line, off, top}) for path.
export function keepPlace(path, place) {
  if (currentRoot() === null) return;
  const all = places();
  all[path] = { ...place, at: Date.now() };
  const paths = Object.keys(all);
  if (paths.length > keptPlaces) {
    paths.sort((a, b) => (all[a].at || 0) - (all[b].at || 0));
    for (const p of paths.slice(0, paths.length - keptPlaces)) delete all[p];
  }
  writeJSON(placesKey(), all);
}

// The place last kept for path, or null.
export async function placeOf(path) {
  await rootReady();
  const p = places()[path];
  return isPlace(p) ? p : null;
}

// Remembers the open tabs' paths in order, the active one's (empty when none) and the document
// the engine offered first when the page started (its listing's "initial").
export function keepTabs(paths, active, initial) {
  if (currentRoot() === null) return;
  writeJSON(tabsKey(), { paths, active, initial });
}

// The tabs last kept: {paths, active, initial}, with anything unreadable left out.
export async function lastTabs() {
  await rootReady();
  const t = readJSON(tabsKey());
  const text = (v) => (typeof v === 'string' ? v : '');
  const paths = t && Array.isArray(t.paths) ? t.paths.filter((p) => typeof p === 'string') : [];
  return { paths: [...new Set(paths)], active: text(t && t.active), initial: text(t && t.initial) };
}
