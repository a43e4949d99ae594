// The open documents and what the main area shows: opening a document into a tab or in place of
// the current one, switching, closing with a question about unsaved edits, and the home view.
// Tells the app whenever unsaved edits appear or are gone. The open tabs are remembered and come
// back with the page; a document opened again returns to where the reader was in it.
import { h } from './dom.js';
import { createDoc } from './doc.js';
import { inApp, postToApp, messages } from './bridge.js';
import { toast, dialog } from './ui.js';
import { setFragment } from './router.js';
import { state, shownDoc, anyDirty } from './state.js';
import { keepTabs, lastTabs, placeOf } from './memory.js';
import { draftPaths } from './drafts.js';

export function createDocuments({ layout, finder, home }) {
  let lastDirty = false;
  function onDirty() {
    const now = anyDirty();
    if (now !== lastDirty) {
      lastDirty = now;
      postToApp(messages.dirty, { dirty: now });
    }
    layout.renderChrome();
  }

  const changedDocs = new Set();
  let changedTimer = 0;
  function onChanged(doc) {
    changedDocs.add(doc);
    if (changedTimer) return;
    changedTimer = requestAnimationFrame(() => {
      changedTimer = 0;
      if (changedDocs.has(state.active)) {
        layout.refreshToc();
        layout.renderChrome();
        finder.revalidate();
      }
      changedDocs.clear();
    });
  }

  let startedOn = '';
  const rememberTabs = () =>
    keepTabs(
      state.tabs.map((t) => t.path),
      state.active ? state.active.path : '',
      startedOn,
    );

  // Loads doc the first time it is to show; with remember, it then returns to where the reader
  // was in it (a search hit or an anchor says otherwise).
  function start(doc, remember = true) {
    if (!doc.started) {
      doc.started = doc.load();
      if (remember) doc.started.then(() => placeOf(doc.path)).then((p) => doc.restorePlace(p));
    }
    return doc.started;
  }

  const makeDoc = (path) =>
    createDoc(path, {
      onChanged,
      onDirty,
      ownKeys: !inApp,
      toast,
      openCopy: (p) => open(p, { newTab: true }),
    });

  function activate(doc, { push = true, record = true } = {}) {
    if (record && state.active && state.active !== doc && !state.homeShown)
      state.history.push(state.active.path);
    state.active = doc;
    start(doc);
    state.homeShown = false;
    layout.showView(doc.view);
    finder.reset();
    if (finder.isOpen()) finder.refresh();
    setFragment(doc.path, push);
    layout.refreshToc();
    layout.renderChrome();
    if (!doc.editing) doc.view.focus({ preventScroll: true });
    rememberTabs();
  }

  // Opens path: switches to its tab when it is open; otherwise it replaces the current tab
  // unless that one has unsaved edits or a new tab was asked for. remember false leaves the
  // reading position to the caller.
  async function open(path, { newTab = false, push = true, record = true, remember = true } = {}) {
    if (!path) return null;
    let doc = state.tabs.find((t) => t.path === path);
    if (doc) {
      activate(doc, { push, record });
      await doc.started;
      return doc;
    }
    doc = makeDoc(path);
    const cur = state.active;
    const replace = !newTab && cur && !cur.dirty && !cur.editing && !state.homeShown;
    if (replace) {
      const i = state.tabs.indexOf(cur);
      state.tabs.splice(i, 1, doc);
      if (record) state.history.push(cur.path);
      cur.keepState();
      cur.destroy();
      state.active = null;
    } else {
      const i = cur ? state.tabs.indexOf(cur) + 1 : state.tabs.length;
      state.tabs.splice(i, 0, doc);
    }
    layout.views.append(doc.view);
    const loading = start(doc, remember);
    activate(doc, { push, record });
    await loading;
    return doc;
  }

  // Brings back the tabs open when the page was last shown, those whose documents still exist
  // (the listing's flat paths) or have drafts, in their order. They load when first shown,
  // except those with drafts, which load at once so that their unsaved edits count. Answers the
  // document to show: the one that was active when the engine offers the same first document
  // (initial) as then, so the reader goes on where they were; else the one offered now, as the
  // engine was started on another document.
  async function restoreTabs(flat, initial) {
    const { paths, active, initial: before } = await lastTabs();
    startedOn = initial;
    const drafts = await draftPaths();
    const exists = new Set(flat);
    const wanted = [...new Set([...paths, ...drafts])].filter(
      (p) => exists.has(p) || drafts.includes(p),
    );
    const open = new Map(state.tabs.map((t) => [t.path, t]));
    const restored = wanted.map((p) => {
      if (open.has(p)) return open.get(p);
      const doc = makeDoc(p);
      doc.view.hidden = true;
      layout.views.append(doc.view);
      if (drafts.includes(p)) start(doc);
      return doc;
    });
    state.tabs = [...restored, ...state.tabs.filter((t) => !wanted.includes(t.path))];
    layout.renderChrome();
    rememberTabs();
    return initial === before && wanted.includes(active) ? active : initial;
  }

  // Opens a search hit: the document at its 1-based line, with the match of q nearest to it
  // marked as the current one.
  async function openHit(path, line, q) {
    const doc = await open(path, { remember: false });
    if (!doc) return;
    await doc.ready;
    await doc.reach(line);
    const anchor = doc.locate(line);
    if (q && line > 0) {
      await finder.findAt(q, (nodes) => {
        if (!anchor) return 0;
        const after = Node.DOCUMENT_POSITION_FOLLOWING | Node.DOCUMENT_POSITION_CONTAINED_BY;
        const i = nodes.findIndex((n) => anchor.compareDocumentPosition(n) & after);
        return i < 0 ? 0 : i;
      });
    }
  }

  // Shows the home view; when it already shows, goes back to the active document unless force.
  function showHome(force) {
    if (state.homeShown && !force && state.active) {
      activate(state.active);
      return;
    }
    state.homeShown = true;
    layout.showView(layout.homeView);
    finder.close();
    layout.renderChrome();
    layout.refreshToc();
    home.show(layout.homeView).then(() => {
      if (!inApp) home.focus();
    });
  }

  // Closes doc (the active document by default), asking first about unsaved edits; answers
  // false when doc is not open, true otherwise, also when the reader chose to keep it.
  async function closeTab(doc = state.active) {
    if (!doc || !state.tabs.includes(doc)) return false;
    if (doc.dirty) {
      const c = await dialog({
        title: `要保存对“${doc.name}”的修改吗？`,
        body: [h('p', { text: '如果不保存，你的修改会丢失。' })],
        buttons: [
          { label: '取消', value: 'cancel' },
          { label: '不保存', value: 'discard', danger: true },
          { label: '保存', value: 'save', primary: true },
        ],
      });
      if (c === 'cancel' || c === null) return true;
      if (c === 'save' && !(await doc.save())) return true;
    }
    const i = state.tabs.indexOf(doc);
    state.tabs.splice(i, 1);
    doc.keepState();
    doc.destroy();
    doc.dirty = false;
    onDirty();
    if (state.active === doc) {
      state.active = null;
      const next = state.tabs[Math.min(i, state.tabs.length - 1)];
      if (next) activate(next, { push: false });
      else showHome(true);
    }
    layout.renderChrome();
    rememberTabs();
    return true;
  }

  // Goes back to the document shown before the current one; answers whether there was one.
  function back() {
    while (state.history.length) {
      const p = state.history.pop();
      if (shownDoc() && p === state.active.path) continue;
      open(p, { record: false });
      return true;
    }
    return false;
  }

  // Loads again every open document that failed to load, once the engine answers again.
  function retryFailed() {
    for (const t of state.tabs) if (t.error && !t.editing) t.load();
  }

  return { open, openHit, activate, showHome, closeTab, back, retryFailed, restoreTabs };
}
