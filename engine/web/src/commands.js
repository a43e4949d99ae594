// The reader's commands, as the app's menus, the keyboard and the page's own buttons run them:
// every function of window.tavlen.
import { h, baseName, dirName } from './dom.js';
import { post } from './api.js';
import { pref, setPref } from './prefs.js';
import { cycleTheme, stepFont } from './settings.js';
import { loadFonts } from './fonts.js';
import { toast, dialog, confirmDialog } from './ui.js';
import { state, shownDoc } from './state.js';

export function createCommands({ layout, docs, listing, finder, search, settings, home }) {
  function find() {
    const d = state.active;
    if (d && d.editing && d.editor) {
      d.editor.openSearch();
      return;
    }
    finder.open();
  }

  // Starts or finishes editing the shown document; answers whether that happened.
  async function edit() {
    if (!shownDoc()) return false;
    const r = await state.active.edit();
    layout.renderChrome();
    layout.refreshToc();
    return r;
  }

  // Saves every document with unsaved edits; answers false when any of them failed.
  async function save() {
    const all = state.tabs.filter((t) => t.dirty);
    let ok = true;
    for (const t of all) ok = (await t.save()) && ok;
    layout.renderChrome();
    return ok;
  }

  // Opens the document d places after (or before) the shown one in the listing's order.
  function step(d) {
    const flat = (state.listing && state.listing.flat) || [];
    if (!flat.length) return;
    const shown = shownDoc();
    const cur = shown ? flat.indexOf(shown.path) : -1;
    const i = cur < 0 ? (d > 0 ? 0 : flat.length - 1) : cur + d;
    if (i >= 0 && i < flat.length) docs.open(flat[i]);
    else toast(d > 0 ? '已经是最后一篇' : '已经是第一篇');
  }

  // Asks for a name and creates a file (opened for editing) or a folder beside the shown
  // document; answers the new path, or null.
  async function newFile() {
    const shown = shownDoc();
    const dir = shown ? dirName(shown.path) : '';
    const name = h('input', {
      type: 'text',
      name: 'name',
      placeholder: '例如：笔记.md',
      'aria-label': '名字',
      spellcheck: 'false',
      autocomplete: 'off',
    });
    const isFolder = h('input', { type: 'checkbox', name: 'folder' });
    const root = state.listing ? state.listing.root : null;
    const where = dir ? `位置：${root ?? ''}/${dir}` : `位置：${root ?? '根目录'}`;
    const r = await dialog({
      title: '新建',
      body: [
        h('p', { class: 'muted', text: where }),
        name,
        h('label', { class: 'check' }, isFolder, '新建文件夹'),
        h('p', { class: 'muted small', text: '没有扩展名的文件会保存为 Markdown（.md）。' }),
      ],
      buttons: [
        { label: '取消', value: null },
        {
          label: '新建',
          value: () => ({ name: name.value, folder: isFolder.checked }),
          primary: true,
        },
      ],
    });
    if (!r || !r.name.trim()) return null;
    try {
      const res = await post('/api/create', { name: r.name, dir, folder: r.folder });
      await listing.load();
      if (r.folder) {
        toast(`已新建文件夹 ${baseName(res.path)}`);
        return res.path;
      }
      const doc = await docs.open(res.path, { newTab: true });
      if (doc && !doc.error) await doc.edit();
      layout.renderChrome();
      return res.path;
    } catch (e) {
      toast(`新建失败：${e.message}`, { error: true });
      return null;
    }
  }

  // Reads the listing and the shown document again, asking first when that drops edits.
  async function reload() {
    await listing.load().catch(() => {});
    const d = shownDoc();
    if (d) {
      if (d.dirty) {
        if (
          !(await confirmDialog(
            '重新载入',
            '重新载入会放弃还没有保存的修改。',
            '放弃修改并重新载入',
          ))
        )
          return;
        d.closeEditor();
      }
      await d.reload();
    } else if (state.homeShown) home.show(layout.homeView);
  }

  function width() {
    const v = pref('width', 'center') === 'full' ? 'center' : 'full';
    setPref('width', v);
    return v;
  }

  function toc() {
    const hidden = layout.sideHidden();
    if (!hidden && state.pane === 'toc') layout.showPane('files');
    else {
      if (hidden) layout.toggleSide(true);
      layout.showPane('toc');
    }
  }

  function searchAll() {
    if (layout.sideHidden()) layout.toggleSide(true);
    layout.showPane('search');
    search.focus();
  }

  // Picks up a font the app has just copied into the fonts folder and reads with it.
  async function reloadFonts(name) {
    const list = await loadFonts(true).catch(() => []);
    const base = typeof name === 'string' ? name.replace(/^.*\//, '') : '';
    const f = list.find((x) => x.file === base || x.name === base.replace(/\.[^.]*$/, ''));
    if (f) setPref('font', `user:${f.name}`);
  }

  // The text size keys: a PDF zooms, every other document changes the reading size.
  function fs(d) {
    const step = Number(d) > 0 ? 1 : Number(d) < 0 ? -1 : 0;
    const zoom = shownDoc()?.renderer?.zoom;
    if (zoom) zoom(step);
    else stepFont(step);
  }

  // Answers at once for the app: true when a tab is being closed (after asking about unsaved
  // edits), false when none is shown.
  function closeTab() {
    if (!shownDoc() || !state.tabs.includes(state.active)) return false;
    docs.closeTab();
    return true;
  }

  return {
    find,
    findNext: () => (finder.isOpen() ? finder.step(1) : finder.open()),
    findPrev: () => (finder.isOpen() ? finder.step(-1) : finder.open()),
    searchAll,
    files: () => docs.showHome(),
    toc,
    prev: () => step(-1),
    next: () => step(1),
    theme: () => cycleTheme(),
    width,
    settings: () => settings.toggle(),
    side: () => layout.toggleSide(),
    back: () => docs.back(),
    fs,
    reload,
    newFile,
    edit,
    save,
    closeTab,
    current: () => shownDoc()?.path ?? '',
    reloadFonts,
  };
}
