// The reader's settings: read from the page's embedded preferences, applied to the root element
// as data attributes and custom properties, and stored back as one whole set through /api/prefs.
import { post } from './api.js';
import { debounce } from './dom.js';
import { toast } from './ui.js';

export const themes = ['light', 'dark', 'sepia'];
export const themeNames = { system: '跟随系统', light: '浅色', dark: '深色', sepia: '护眼' };
export const fontSizes = { min: 12, max: 28, base: 17 };
export const lineHeights = ['1.6', '1.75', '1.9', '2.1'];

const stored = { ...(window.__TAVLEN_PREFS__ || {}) };
const listeners = new Set();

export const pref = (k, fallback = '') =>
  stored[k] != null && stored[k] !== '' ? String(stored[k]) : fallback;
export const onPrefs = (fn) => listeners.add(fn);

const save = debounce(() => {
  post('/api/prefs', stored).catch((e) => toast(`设置没有保存：${e.message}`, { error: true }));
}, 250);

export function setPref(k, v) {
  stored[k] = String(v);
  apply();
  save();
}

// The theme chosen: one of themes, or 'system' when none is (the stored value is then empty,
// which the page's first script also reads as following the system).
export const themeChoice = () => (themes.includes(pref('theme')) ? pref('theme') : 'system');

const systemDark = matchMedia('(prefers-color-scheme: dark)');

// The theme shown: the chosen one, or the system's light or dark.
export function currentTheme() {
  const t = themeChoice();
  if (t !== 'system') return t;
  return systemDark.matches ? 'dark' : 'light';
}

systemDark.addEventListener('change', () => {
  if (themeChoice() === 'system') apply();
});

export function fontSize() {
  const n = parseInt(pref('fontSize'), 10);
  return n >= fontSizes.min && n <= fontSizes.max ? n : fontSizes.base;
}

export function apply() {
  const d = document.documentElement;
  d.dataset.theme = currentTheme();
  d.dataset.width = pref('width', 'center') === 'full' ? 'full' : 'center';
  d.style.setProperty('--fs', `${fontSize()}px`);
  d.style.setProperty(
    '--lh',
    lineHeights.includes(pref('lineHeight')) ? pref('lineHeight') : '1.75',
  );
  const font = pref('font', 'sans');
  d.dataset.font = font.startsWith('user:') ? 'user' : font;
  if (font.startsWith('user:')) d.style.setProperty('--user-font', `"kivo-${font.slice(5)}"`);
  d.classList.toggle('no-side', pref('side') === '0');
  for (const fn of listeners) fn();
}
