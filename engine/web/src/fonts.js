// User fonts: listed from /api/fonts, declared as web fonts under "kivo-<name>", uploaded and
// deleted through the engine.
import { get, post } from './api.js';

let fonts = [];
let bust = '';
const listeners = new Set();
export const onFonts = (fn) => listeners.add(fn);
export const userFonts = () => fonts;

function declare() {
  let style = document.getElementById('kivo-user-fonts');
  if (!style) {
    style = document.createElement('style');
    style.id = 'kivo-user-fonts';
    document.head.append(style);
  }
  style.textContent = fonts
    .map(
      (f) =>
        `@font-face{font-family:"kivo-${f.name.replace(/["\\]/g, '')}";src:url("/userfont/${encodeURIComponent(f.file)}${bust}");font-display:swap}`,
    )
    .join('\n');
}

function set(list) {
  fonts = list || [];
  declare();
  for (const fn of listeners) fn(fonts);
  return fonts;
}

export async function loadFonts(fresh) {
  if (fresh) bust = `?v=${Date.now()}`;
  return set((await get('/api/fonts')).fonts);
}

export async function uploadFont(file) {
  const r = await post('/api/font', file, { name: file.name });
  return set(r.fonts);
}

export async function deleteFont(file) {
  const r = await post('/api/font-delete', { file });
  return set(r.fonts);
}
