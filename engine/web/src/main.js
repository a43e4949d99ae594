// The reader page: layout, open documents and tabs, the side panel, polling for changes on
// disk, and window.tavlen, the functions the app's menus and the keyboard call.
import { h, $, baseName, dirName } from './dom.js';
import { get, post, onOnlineChange, isOnline } from './api.js';
import { inApp, postToApp } from './bridge.js';
import { apply as applyPrefs, pref, setPref, currentTheme, onPrefs } from './prefs.js';
import { createTree } from './tree.js';
import { pathFromHash, onRoute, setFragment } from './router.js';
import { createDoc, textKinds } from './doc.js';
import { createTabStrip } from './tabs.js';
import { createFindBar } from './find.js';
import { createSearch } from './search.js';
import { createHome } from './home.js';
import { createToc } from './toc.js';
import { createSettings, cycleTheme, stepFont } from './settings.js';
import { loadFonts } from './fonts.js';
import { bindKeys } from './keys.js';
import { icon } from './icons.js';
import { toast, dialog, confirmDialog } from './ui.js';
import { syncCodeTheme } from './lazy.js';
import { redrawDiagrams } from './render/enrich.js';

const pollEvery = 2000;
const own = !inApp();

const state = { listing: null, tabs: [], active: null, history: [], homeShown: false, pane: 'files' };

// Layout
const tree = createTree({ onOpen: (p, o) => open(p, o) });
const toc = createToc({ onJump: (el) => el.scrollIntoView({ block: 'start' }) });
const search = createSearch({ onOpenHit: (p, line, q) => openHit(p, line, q) });
const home = createHome({ onOpen: (p, o) => open(p, o) });
const settings = createSettings();
const strip = createTabStrip({ onPick: (t) => activate(t), onClose: (t) => closeTab(t) });
const finder = createFindBar({ target: () => (state.active && !state.homeShown ? state.active.findTarget() : null) });

const paneButtons = {};
const panes = { files: tree.el, toc: toc.el, search: search.el };
const rootName = h('div', { class: 'root-name', title: '' });
const sideHead = h('div', { class: 'side-head' }, rootName,
  h('div', { class: 'pane-tabs', role: 'tablist' }, [['files', '文件'], ['toc', '目录'], ['search', '搜索']].map(([k, label]) => {
    paneButtons[k] = h('button', { type: 'button', role: 'tab', class: 'pane-tab', dataset: { pane: k }, onclick: () => showPane(k) }, label);
    return paneButtons[k];
  })));
const side = h('aside', { class: 'side', 'aria-label': '侧栏' }, sideHead,
  h('div', { class: 'side-body' }, Object.values(panes)),
  h('div', { class: 'side-foot' },
    h('button', { type: 'button', class: 'link-btn', onclick: () => newFile() }, icon('plus'), '新建')));
const homeView = h('div', { class: 'view home-view', tabindex: '-1' }, home.el);
const views = h('main', { class: 'views', id: 'content' }, homeView);
const notice = h('div', { class: 'notice', hidden: true, role: 'status' });
const offline = h('div', { class: 'offline', hidden: true, role: 'alert', text: '与 Kivo 引擎的连接已断开,正在重新连接…' });
const homeBtn = h('button', { type: 'button', class: 'icon-btn home-btn', title: '主页', 'aria-label': '主页', 'aria-pressed': 'false', onclick: () => files() }, icon('home'));
const editBtn = h('button', { type: 'button', class: 'icon-btn', title: '编辑', 'aria-label': '编辑', onclick: () => edit() }, icon('edit'));
const topbar = h('header', { class: 'topbar' },
  h('button', { type: 'button', class: 'icon-btn side-btn', title: '侧栏', 'aria-label': '显示或隐藏侧栏', onclick: () => toggleSide() }, icon('side')),
  homeBtn,
  strip.el,
  h('div', { class: 'top-actions' },
    h('button', { type: 'button', class: 'icon-btn', title: '在本文中查找', 'aria-label': '在本文中查找', onclick: () => find() }, icon('find')),
    editBtn,
    h('button', { type: 'button', class: 'icon-btn', title: '设置', 'aria-label': '设置', onclick: () => settings.toggle() }, icon('settings'))));
const main = h('div', { class: 'main' }, topbar, finder.el, notice, offline, views);
document.body.append(h('div', { class: 'app' }, side, main), settings.el);
document.body.classList.toggle('in-app', inApp());

function showPane(k) {
  state.pane = k;
  for (const [name, el] of Object.entries(panes)) el.hidden = name !== k;
  for (const [name, b] of Object.entries(paneButtons)) b.setAttribute('aria-selected', String(name === k));
  if (k === 'toc') refreshToc();
}
showPane('files');

function toggleSide(force) {
  const shown = force ?? document.documentElement.classList.contains('no-side');
  setPref('side', shown ? '1' : '0');
  return shown;
}

// The contents list is built only while its pane shows: building it reads heading positions,
// which lays out the whole document, and showing the pane builds it afresh.
function refreshToc() {
  if (state.pane !== 'toc') return;
  const d = state.active;
  toc.build(!state.homeShown && d && !d.editing ? d.article : null, d && d.view);
}

// Tabs and documents
function anyDirty() {
  return state.tabs.some((t) => t.dirty);
}
let lastDirty = false;
function onDirty() {
  const now = anyDirty();
  if (now !== lastDirty) {
    lastDirty = now;
    postToApp({ type: 'dirty', dirty: now });
  }
  renderChrome();
}

const changedDocs = new Set();
let changedTimer = 0;
function onChanged(doc) {
  changedDocs.add(doc);
  if (changedTimer) return;
  changedTimer = requestAnimationFrame(() => {
    changedTimer = 0;
    if (changedDocs.has(state.active)) {
      refreshToc();
      renderChrome();
    }
    changedDocs.clear();
  });
}

function renderChrome() {
  strip.render(state.tabs, state.homeShown ? null : state.active);
  // On the home view the open documents stay in the strip as plain tabs, and the home button shows
  // where the reader is.
  homeBtn.setAttribute('aria-pressed', String(state.homeShown));
  topbar.classList.toggle('at-home', state.homeShown);
  const d = state.active;
  const editable = d && !state.homeShown && d.data && textKinds.includes(d.kind) && !d.error;
  editBtn.hidden = !editable;
  editBtn.replaceChildren(icon(d && d.editing ? 'done' : 'edit'));
  editBtn.title = d && d.editing ? '完成' : '编辑';
  document.title = d && !state.homeShown ? `${d.dirty ? '• ' : ''}${d.name} — Kivo` : (state.listing ? `${state.listing.root} — Kivo` : 'Kivo');
  tree.reveal(d && !state.homeShown ? d.path : '');
}

function showView(el) {
  for (const v of views.children) v.hidden = v !== el;
}

function activate(doc, { push = true, record = true } = {}) {
  if (record && state.active && state.active !== doc && !state.homeShown) state.history.push(state.active.path);
  state.active = doc;
  state.homeShown = false;
  showView(doc.view);
  finder.reset();
  if (finder.isOpen()) finder.refresh();
  setFragment(doc.path, push);
  refreshToc();
  renderChrome();
  if (!doc.editing) doc.view.focus({ preventScroll: true });
}

// Opens path: switches to its tab when it is open; otherwise it replaces the current tab unless
// that one has unsaved edits or a new tab was asked for.
async function open(path, { newTab = false, push = true, record = true } = {}) {
  if (!path) return null;
  let doc = state.tabs.find((t) => t.path === path);
  if (doc) {
    activate(doc, { push, record });
    return doc;
  }
  doc = createDoc(path, { onChanged, onDirty, ownKeys: own, toast });
  const cur = state.active;
  const replace = !newTab && cur && !cur.dirty && !cur.editing && !state.homeShown;
  if (replace) {
    const i = state.tabs.indexOf(cur);
    state.tabs.splice(i, 1, doc);
    if (record) state.history.push(cur.path);
    cur.destroy();
    state.active = null;
  } else {
    const i = cur ? state.tabs.indexOf(cur) + 1 : state.tabs.length;
    state.tabs.splice(i, 0, doc);
  }
  views.append(doc.view);
  activate(doc, { push, record });
  await doc.load();
  return doc;
}

async function openHit(path, line, q) {
  const doc = await open(path);
  if (!doc) return;
  await doc.ready;
  await doc.reach(line);
  const anchor = doc.locate(line);
  if (q && line > 0) {
    await finder.findAt(q, (groups) => {
      if (!anchor) return 0;
      const i = groups.findIndex((g) => anchor.compareDocumentPosition(g[0]) & (Node.DOCUMENT_POSITION_FOLLOWING | Node.DOCUMENT_POSITION_CONTAINED_BY));
      return i < 0 ? 0 : i;
    });
  }
}

async function closeTab(doc = state.active) {
  if (!doc || !state.tabs.includes(doc)) return false;
  if (doc.dirty) {
    const c = await dialog({
      title: `要保存对“${doc.name}”的修改吗?`, body: [h('p', { text: '如果不保存,你的修改会丢失。' })],
      buttons: [{ label: '取消', value: 'cancel' }, { label: '不保存', value: 'discard', danger: true }, { label: '保存', value: 'save', primary: true }],
    });
    if (c === 'cancel' || c === null) return true;
    if (c === 'save' && !(await doc.save())) return true;
  }
  const i = state.tabs.indexOf(doc);
  state.tabs.splice(i, 1);
  doc.destroy();
  doc.dirty = false;
  onDirty();
  if (state.active === doc) {
    state.active = null;
    const next = state.tabs[Math.min(i, state.tabs.length - 1)];
    if (next) activate(next, { push: false });
    else files(true);
  }
  renderChrome();
  return true;
}

// Listing and polling
async function loadListing() {
  const l = await get('/api/list');
  const changed = !state.listing || state.listing.ver !== l.ver || state.listing.truncated !== l.truncated;
  state.listing = l;
  rootName.textContent = l.root || '';
  rootName.title = l.rootAbs || '';
  if (changed) tree.setTree(l.tree || [], l.truncated);
  renderChrome();
  return l;
}

let polling = false;
async function poll() {
  if (polling || document.visibilityState === 'hidden') return;
  polling = true;
  try {
    const d = state.active;
    const path = d && !d.closed ? d.path : '';
    const s = await get('/api/stat', { path });
    if (state.listing && s.listVer !== state.listing.ver) {
      await loadListing();
      if (state.homeShown) home.show(homeView);
    }
    if (d && d === state.active && !d.closed && d.data) {
      if (!s.exists) {
        showNotice(d, d.dirty ? '这个文件已在磁盘上被删除或移动。你的修改还在编辑器里,保存会失败,请先复制出来。' : '这个文件已在磁盘上被删除或移动。');
      } else if (d.mtime != null && Math.abs(s.mtime - d.mtime) > 0.0005) {
        if (d.dirty) showNotice(d, '这个文件已在别处被修改。保存时可以选择覆盖或载入磁盘上的版本。');
        else {
          hideNotice();
          await d.reload();
        }
      } else if (!d.dirty || notice.dataset.path !== d.path) hideNotice();
    }
  } catch {
    /* the offline banner says it */
  } finally {
    polling = false;
  }
}

function showNotice(doc, text) {
  notice.hidden = false;
  notice.dataset.path = doc.path;
  notice.textContent = text;
}
function hideNotice() {
  notice.hidden = true;
  notice.dataset.path = '';
}

onOnlineChange((on) => {
  offline.hidden = on;
  if (on && !state.listing) start();
});

// Commands
function files(force) {
  if (state.homeShown && !force && state.active) {
    activate(state.active);
    return;
  }
  state.homeShown = true;
  showView(homeView);
  finder.close();
  renderChrome();
  refreshToc();
  home.show(homeView).then(() => { if (own) home.focus(); });
}

function find() {
  const d = state.active;
  if (d && d.editing && d.editor) {
    d.editor.openSearch();
    return;
  }
  finder.open();
}

async function edit() {
  const d = state.active;
  if (!d || state.homeShown) return false;
  const r = await d.edit();
  renderChrome();
  refreshToc();
  return r;
}

async function save() {
  const all = state.tabs.filter((t) => t.dirty);
  let ok = true;
  for (const t of all) ok = (await t.save()) && ok;
  renderChrome();
  return ok;
}

function step(d) {
  const flat = (state.listing && state.listing.flat) || [];
  if (!flat.length) return;
  const cur = state.active && !state.homeShown ? flat.indexOf(state.active.path) : -1;
  const i = cur < 0 ? (d > 0 ? 0 : flat.length - 1) : cur + d;
  if (i >= 0 && i < flat.length) open(flat[i]);
  else toast(d > 0 ? '已经是最后一篇' : '已经是第一篇');
}

function back() {
  while (state.history.length) {
    const p = state.history.pop();
    if (state.active && p === state.active.path && !state.homeShown) continue;
    open(p, { record: false });
    return true;
  }
  return false;
}

async function newFile() {
  const d = state.active;
  const dir = d && !state.homeShown ? dirName(d.path) : '';
  const name = h('input', { type: 'text', name: 'name', placeholder: '例如:笔记.md', 'aria-label': '名字', spellcheck: 'false', autocomplete: 'off' });
  const isFolder = h('input', { type: 'checkbox', name: 'folder' });
  const where = dir ? `位置:${state.listing ? state.listing.root : ''}/${dir}` : `位置:${state.listing ? state.listing.root : '根目录'}`;
  const r = await dialog({
    title: '新建', body: [h('p', { class: 'muted', text: where }), name, h('label', { class: 'check' }, isFolder, '新建文件夹'),
      h('p', { class: 'muted small', text: '没有扩展名的文件会保存为 Markdown(.md)。' })],
    buttons: [{ label: '取消', value: null }, { label: '新建', value: () => ({ name: name.value, folder: isFolder.checked }), primary: true }],
  });
  if (!r || !r.name.trim()) return null;
  try {
    const res = await post('/api/create', { name: r.name, dir, folder: r.folder });
    await loadListing();
    if (r.folder) {
      toast(`已新建文件夹 ${baseName(res.path)}`);
      return res.path;
    }
    const doc = await open(res.path, { newTab: true });
    if (doc && !doc.error) await doc.edit();
    renderChrome();
    return res.path;
  } catch (e) {
    toast(`新建失败:${e.message}`, { error: true });
    return null;
  }
}

async function reload() {
  await loadListing().catch(() => {});
  const d = state.active;
  if (d && !state.homeShown) {
    if (d.dirty) {
      if (!(await confirmDialog('重新载入', '重新载入会放弃还没有保存的修改。', '放弃修改并重新载入'))) return;
      d.closeEditor();
    }
    await d.reload();
  } else if (state.homeShown) home.show(homeView);
}

function width() {
  const v = pref('width', 'center') === 'full' ? 'center' : 'full';
  setPref('width', v);
  return v;
}

// closeTab answers at once for the app: true when a tab is being closed (after asking about
// unsaved edits), false when none is open.
const tavlen = {
  find,
  findNext: () => (finder.isOpen() ? finder.step(1) : finder.open()),
  findPrev: () => (finder.isOpen() ? finder.step(-1) : finder.open()),
  searchAll() {
    if (document.documentElement.classList.contains('no-side')) toggleSide(true);
    showPane('search');
    search.focus();
  },
  files: () => files(),
  toc() {
    const hidden = document.documentElement.classList.contains('no-side');
    if (!hidden && state.pane === 'toc') showPane('files');
    else {
      if (hidden) toggleSide(true);
      showPane('toc');
    }
  },
  prev: () => step(-1),
  next: () => step(1),
  theme: () => cycleTheme(),
  width,
  settings: () => settings.toggle(),
  side: () => toggleSide(),
  back,
  fs: (d) => stepFont(Number(d) > 0 ? 1 : Number(d) < 0 ? -1 : 0),
  reload,
  newFile,
  edit,
  save,
  current: () => (state.active && !state.homeShown ? state.active.path : ''),
  async reloadFonts(name) {
    const list = await loadFonts(true).catch(() => []);
    const base = typeof name === 'string' ? name.replace(/^.*\//, '') : '';
    const f = list.find((x) => x.file === base || x.name === base.replace(/\.[^.]*$/, ''));
    if (f) setPref('font', `user:${f.name}`);
  },
};
tavlen.closeTab = () => {
  if (!state.active || state.homeShown || !state.tabs.includes(state.active)) return false;
  closeTab();
  return true;
};
window.tavlen = tavlen;

window.tavlenTL = (y, x) => {
  const d = document.documentElement.style;
  d.setProperty('--tl-y', `${Math.max(0, Number(y) || 0)}px`);
  d.setProperty('--tl-x', `${Math.max(0, Number(x) || 0)}px`);
  document.documentElement.classList.add('has-tl');
};
window.tavlenSetVersion = (v) => settings.setVersion(v);

bindKeys(tavlen, {
  onEscape() {
    if (!settings.el.hidden) {
      settings.close();
      return true;
    }
    if (finder.isOpen()) {
      finder.close();
      return true;
    }
    return false;
  },
});

addEventListener('beforeunload', (e) => {
  if (anyDirty()) {
    e.preventDefault();
    e.returnValue = '';
  }
});

// Links inside documents: tree documents open in the reader, anchors scroll.
views.addEventListener('click', (e) => {
  const a = e.target.closest && e.target.closest('a[data-doc], a[data-anchor]');
  if (!a || e.button !== 0) return;
  e.preventDefault();
  const jump = (doc) => {
    if (!a.dataset.anchor || !doc) return;
    const id = a.dataset.anchor;
    let el = null;
    try { el = doc.view.querySelector(`#${CSS.escape(id)}`) || doc.view.querySelector(`#${CSS.escape(decodeURIComponent(id))}`); } catch { el = null; }
    if (el) el.scrollIntoView({ block: 'start' });
  };
  if (a.dataset.doc && a.dataset.doc !== (state.active && state.active.path)) {
    open(a.dataset.doc, { newTab: e.metaKey || e.ctrlKey }).then((d) => d && d.ready.then(() => jump(d)));
  } else jump(state.active);
});

views.addEventListener('scroll', () => {
  if (state.pane === 'toc') toc.follow();
}, { capture: true, passive: true });

onPrefs(() => {
  syncCodeTheme(currentTheme());
  redrawDiagrams();
});

onRoute((p) => {
  if (!state.active || state.homeShown || state.active.path !== p) open(p, { push: false });
});

async function start() {
  applyPrefs();
  // A document named by the address loads while the listing is on the way.
  const named = pathFromHash();
  if (named) open(named, { push: false });
  let l;
  try {
    l = await loadListing();
  } catch (e) {
    offline.hidden = isOnline();
    views.prepend(h('div', { class: 'doc-error boot-error' }, h('h2', { text: '打不开这个文件夹' }), h('p', { text: e.message })));
    return;
  }
  $('.boot-error') && $('.boot-error').remove();
  loadFonts().catch(() => {});
  postToApp({ type: 'theme', theme: currentTheme() });
  if (!named) {
    const first = named ?? l.initial;
    if (first) open(first, { push: false });
    else files(true);
  }
  setInterval(poll, pollEvery);
}

start();
