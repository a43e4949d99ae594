// Loads the rendering libraries from the vendor folder only when a document needs them;
// each library is fetched once. Libraries are named by their key in engine/web/libraries.json,
// whose files the page build hands in as KIVO_LIBRARY_FILES.
/* global KIVO_LIBRARY_FILES */

const libs = window.__KIVO_LIBS__ || {};
const loading = new Map();
const url = (key) =>
  libs[key] && !libs[key].startsWith('__') ? libs[key] : `/vendor/${KIVO_LIBRARY_FILES[key]}`;

function once(key, make) {
  if (!loading.has(key)) {
    const p = make();
    p.catch(() => loading.delete(key));
    loading.set(key, p);
  }
  return loading.get(key);
}

export function loadScript(name, globalName) {
  return once(
    name,
    () =>
      new Promise((resolve, reject) => {
        const s = document.createElement('script');
        s.src = url(name);
        s.onload = () =>
          window[globalName] ? resolve(window[globalName]) : reject(new Error(name));
        s.onerror = () => reject(new Error(`加载 ${name} 失败`));
        document.head.append(s);
      }),
  );
}

export function loadCSS(name, id) {
  return once(
    `css:${name}`,
    () =>
      new Promise((resolve) => {
        const l = document.createElement('link');
        l.rel = 'stylesheet';
        l.href = url(name);
        if (id) l.id = id;
        l.onload = l.onerror = () => resolve(l);
        document.head.append(l);
      }),
  );
}

export const loadModule = (key) =>
  once(`mod:${key}`, () => import(/* @vite-ignore */ `/vendor/${KIVO_LIBRARY_FILES[key]}`));

export const marked = () => loadScript('marked', 'marked');
export const purify = () => loadScript('purify', 'DOMPurify');
export const hljs = () => loadScript('hljs', 'hljs');
export const mermaid = () => loadScript('mermaid', 'mermaid');
export const mammoth = () => loadScript('mammoth', 'mammoth');
export const katex = () =>
  Promise.all([loadScript('katex', 'katex'), loadCSS('katexCss')]).then(([k]) => k);
export const pdfjs = () => loadModule('pdfjs');
export const codemirror = () => loadModule('codemirror');

// Highlighting styles follow the theme: the light sheet for light and sepia, the dark one for dark.
export function syncCodeTheme(theme) {
  const dark = theme === 'dark';
  const light = document.getElementById('hl-light');
  const darkSheet = document.getElementById('hl-dark');
  if (light) light.disabled = dark;
  if (darkSheet) darkSheet.disabled = !dark;
}

export function codeThemes() {
  return Promise.all([loadCSS('hlLight', 'hl-light'), loadCSS('hlDark', 'hl-dark')]).then(() =>
    syncCodeTheme(document.documentElement.dataset.theme),
  );
}
