// One open document: loading it from the engine, rendering it by kind, loading the rest of a
// large text piece by piece while the reader nears the end, editing and saving it, and keeping
// its unsaved edits as a draft that a reload brings back.
import { h, clear, baseName, dirName, kindName, formatSize, formatTime } from './dom.js';
import { get, post } from './api.js';
import { saveText } from './saving.js';
import { keepDraft, dropDraft, readDraft } from './drafts.js';
import { keepPlace } from './memory.js';
import { renderMarkdown, renderMarkdownHead } from './render/markdown.js';
import { renderText } from './render/text.js';
import { renderCode, languageName } from './render/code.js';
import { renderCSV } from './render/csv.js';
import { renderHTML } from './render/html.js';
import { renderPDF } from './render/pdf.js';
import { renderDocx, renderOffice } from './render/docx.js';
import { openEditor } from './editor.js';
import { createPreview } from './preview.js';
import { countLines } from './render/markdown.js';
import * as lazy from './lazy.js';

export const textKinds = ['md', 'text', 'code', 'csv', 'html'];
const renderers = {
  md: renderMarkdown,
  text: renderText,
  code: renderCode,
  csv: renderCSV,
  html: renderHTML,
  pdf: renderPDF,
  docx: renderDocx,
  office: renderOffice,
};
const pieceSize = 2 * 1024 * 1024;
// Libraries a kind needs, fetched while its text is on the way.
const warm = {
  md: () => [lazy.marked(), lazy.purify()],
  docx: () => [lazy.mammoth(), lazy.purify()],
  office: () => [lazy.purify()],
  pdf: () => [lazy.pdfjs()],
};
const kindByName = (n) =>
  /\.(md|markdown|mdx)$/i.test(n)
    ? 'md'
    : /\.docx$/i.test(n)
      ? 'docx'
      : /\.pdf$/i.test(n)
        ? 'pdf'
        : /\.(doc|rtf|rtfd|odt|wordml|webarchive)$/i.test(n)
          ? 'office'
          : '';
// How close to the end of what is shown the next piece starts loading, in pixels.
const nearEnd = 2500;
// How much of a Markdown document's head is asked for beside its whole text, in bytes: enough
// for its first part, which shows while the whole text is on the way.
const headSize = 32 * 1024;
// How long a document may take before its view says it is on the way, in milliseconds.
const slowAfter = 250;
// How often, at most, a draft of unsaved edits is written while they change, in milliseconds.
const draftEvery = 500;
// How long after scrolling stops the reading position is kept, in milliseconds.
const placeAfter = 300;
// How often a position being restored looks whether its line has been rendered, in milliseconds.
const placePoll = 50;
const sameTime = (a, b) => a != null && b != null && Math.abs(a - b) <= 0.001;
const lineEnds = (t) => t.replace(/\r\n?/g, '\n');

// onChanged(doc) and onDirty(doc) follow what is shown and whether edits are unsaved; openCopy
// opens a copy saved beside the document; toast shows a notice.
export function createDoc(path, { onChanged, onDirty, ownKeys, toast, openCopy }) {
  const view = h('div', { class: 'view doc-view', tabindex: '-1' });
  const doc = {
    path,
    name: baseName(path),
    view,
    article: null,
    data: null,
    mtime: null,
    kind: '',
    renderer: null,
    editor: null,
    editing: false,
    dirty: false,
    closed: false,
    ready: Promise.resolve(),
    error: '',
  };
  let generation = 0;
  let io = null;
  let preview = null;
  let loadingMore = null;
  // The first part shown from the head of the text by the load of generation my.
  let shownHead = null;

  // The line above a document: its folder (written as a folder, so that one named like a kind
  // does not read as the kind twice), its kind (the language, for code), size and time, and the
  // renderer's tools at its end.
  function meta(d, tools) {
    const dir = dirName(d.path);
    const bits = [
      dir ? `${dir}/` : null,
      d.kind === 'code' ? languageName(d.name) : kindName(d.kind),
      formatSize(d.size),
      `修改于 ${formatTime(d.mtime)}`,
    ].filter(Boolean);
    return h('div', { class: 'doc-meta' }, h('span', { text: bits.join(' · ') }), tools);
  }

  function fail(msg) {
    doc.error = msg;
    clear(view).append(
      h(
        'div',
        { class: 'doc-error' },
        h('h2', { text: '无法打开这个文档' }),
        h('p', { text: msg }),
        h('p', { class: 'muted', text: path }),
        h('button', { type: 'button', class: 'btn', onclick: () => load() }, '重试'),
      ),
    );
  }

  function dropRenderer() {
    try {
      if (doc.renderer && doc.renderer.destroy) doc.renderer.destroy();
    } catch {
      /* a renderer that fails to let go must not keep the page from moving on */
    }
    doc.renderer = null;
  }

  // Loads the next piece when the reader is near the end of what is shown, or at once when
  // asked (find, a search hit further on). Answers whether a piece was added.
  async function loadMore(now = false) {
    const d = doc.data;
    if (!d || !d.truncated || !d.next) return false;
    if (loadingMore) return loadingMore;
    const my = generation;
    const note = view.querySelector('.more-note');
    loadingMore = (async () => {
      try {
        await doc.ready;
        const rect = note && note.getBoundingClientRect();
        if (
          my !== generation ||
          (!now && rect && rect.top > view.getBoundingClientRect().bottom + nearEnd)
        )
          return false;
        const c = await get('/api/chunk', { path: d.path, off: d.next, n: pieceSize });
        if (my !== generation) return false;
        d.next = c.eof ? 0 : c.next;
        if (c.eof) d.truncated = false;
        d.loaded = c.next;
        d.lines += countLines(c.text);
        if (doc.renderer.append) await doc.renderer.append(c.text, c.eof);
        if (c.eof) {
          if (io) io.disconnect();
          if (note) note.remove();
        } else if (note)
          note.textContent = `已载入 ${formatSize(d.loaded)} / ${formatSize(d.size)}，继续向下滚动载入更多`;
        return true;
      } catch (e) {
        if (note) note.textContent = `载入后续内容失败：${e.message}`;
        return false;
      } finally {
        loadingMore = null;
      }
    })();
    return loadingMore;
  }

  // Loads piece after piece until enough() holds or the document is whole; each piece renders
  // in slices of its own, so the page stays responsive. progress(loaded, size) follows along.
  async function loadUntil(enough, progress = () => {}) {
    const my = generation;
    while (my === generation && doc.data && doc.data.truncated && doc.data.next && !enough()) {
      if (!(await loadMore(true))) break;
      progress(doc.data.loaded, doc.data.size);
    }
    return my === generation && !!doc.data && !doc.data.truncated;
  }

  // Makes sure a 1-based source line is loaded, for opening a search hit further on.
  const reach = (line) => loadUntil(() => !line || doc.data.lines >= line);

  async function load({ keepScroll = false } = {}) {
    const my = ++generation;
    const top = keepScroll ? view.scrollTop : 0;
    if (io) io.disconnect();
    dropRenderer();
    doc.error = '';
    const guess = warm[kindByName(doc.name)];
    if (guess) guess().forEach((p) => p.catch(() => {}));
    // A document that takes a moment (a large file, an office document being converted) shows
    // a quiet note instead of an empty view; a reload keeps what is shown meanwhile.
    const slow = view.firstChild
      ? 0
      : setTimeout(() => {
          if (my === generation) {
            clear(view).append(
              h('p', {
                class: 'doc-loading muted',
                role: 'status',
                text: kindByName(doc.name) === 'office' ? '正在转换这个文档…' : '正在打开…',
              }),
            );
          }
        }, slowAfter);
    const whole = get('/api/file', { path });
    if (!view.firstChild && kindByName(doc.name) === 'md') showHead(my, whole, slow);
    let d;
    try {
      d = await whole;
    } catch (e) {
      clearTimeout(slow);
      if (my !== generation) return;
      fail(e.status === 404 ? '找不到这个文件，它可能已被删除或移动。' : e.message);
      if (e.status === 404) offerGoneDraft(my);
      onChanged(doc);
      return;
    }
    clearTimeout(slow);
    if (my !== generation) return;
    doc.data = d;
    doc.kind = d.kind;
    doc.mtime = d.mtime;
    d.loaded = d.next || d.size;
    d.lines = d.truncated ? countLines(d.text) : Infinity;
    // The first part shown meanwhile stays when the document is what its name promised.
    const head = shownHead && shownHead.my === my && d.kind === 'md' && d.path === path;
    const article = head
      ? shownHead.article
      : h('article', { class: `doc kind-${d.kind}`, lang: 'zh-CN' });
    doc.article = article;
    const tools = head ? shownHead.tools : h('div', { class: 'doc-tools' });
    // An empty text says so; the words come from the style sheet, outside the text.
    if (textKinds.includes(d.kind) && !d.truncated && !d.text.trim())
      article.classList.add('empty');
    if (head) shownHead.line.replaceWith(meta(d, tools));
    else
      clear(view).append(
        h('div', { class: 'doc-wrap' }, d.kind === 'html' ? tools : meta(d, tools), article),
      );
    const ctx = {
      path: d.path,
      name: d.name,
      kind: d.kind,
      text: d.text,
      truncated: d.truncated,
      el: article,
      view,
      tools,
      changed: () => onChanged(doc),
      gone: () => doc.closed || my !== generation,
      head: head ? shownHead.head : null,
    };
    shownHead = null;
    try {
      doc.renderer = await renderers[d.kind](ctx);
    } catch (e) {
      if (my === generation) fail(e.message || String(e));
      onChanged(doc);
      return;
    }
    if (my !== generation) return;
    d.text = d.truncated ? '' : d.text;
    if (d.truncated && d.next) {
      const sentinel = h('div', {
        class: 'sentinel more-note muted',
        text: `已载入 ${formatSize(d.next)} / ${formatSize(d.size)}，继续向下滚动载入更多`,
      });
      view.querySelector('.doc-wrap').append(sentinel);
      io = new IntersectionObserver(
        (es) => {
          if (es.some((x) => x.isIntersecting)) loadMore();
        },
        { root: view, rootMargin: `${nearEnd}px` },
      );
      io.observe(sentinel);
    }
    doc.ready = Promise.resolve(doc.renderer.done).catch(() => {});
    if (keepScroll)
      doc.ready.then(() => {
        view.scrollTop = top;
      });
    onChanged(doc);
    if (!doc.editing) restoreDraft(my);
  }

  // Shows the first part of a Markdown document from the head of its text while the whole text
  // (whole) is on the way, which takes several times longer for a long text; nothing when the
  // whole comes first.
  async function showHead(my, whole, slow) {
    let arrived = false;
    const stop = () => {
      arrived = true;
    };
    whole.then(stop, stop);
    const gone = () => arrived || doc.closed || my !== generation;
    const c = await get('/api/chunk', { path, off: 0, n: headSize }).catch(() => null);
    if (!c || gone()) return;
    const article = h('article', { class: 'doc kind-md', lang: 'zh-CN' });
    const tools = h('div', { class: 'doc-tools' });
    const head = await renderMarkdownHead({
      path,
      text: c.text,
      el: article,
      changed: () => onChanged(doc),
      gone,
    });
    if (!head || gone()) return;
    clearTimeout(slow);
    // The line above the document needs the whole answer; an empty one holds its place.
    const line = h('div', { class: 'doc-meta' }, h('span', { text: '\u00a0' }), tools);
    clear(view).append(h('div', { class: 'doc-wrap' }, line, article));
    shownHead = { my, article, tools, line, head };
    onChanged(doc);
  }

  // The elements that carry a source line, in document order and so in line order (the parts
  // of a Markdown document, which hold such elements, left out).
  const lined = () => doc.article.querySelectorAll('[data-line]:not(.part)');

  // The index of the first of els for which test holds, where it fails for the ones before and
  // holds for the ones after; -1 when it holds for none.
  function search(els, test) {
    let lo = 0;
    let hi = els.length - 1;
    let found = -1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (test(els[mid])) {
        found = mid;
        hi = mid - 1;
      } else lo = mid + 1;
    }
    return found;
  }

  // The reading position: the source line at the top of the view and how many pixels into it
  // the view begins, or only the scroll offset for a kind without lines; null while editing.
  function place() {
    if (!doc.article || doc.editing || doc.error) return null;
    const top = view.scrollTop;
    const r = doc.renderer;
    if (r && r.lineTop) {
      const h1 = r.lineTop(2) - r.lineTop(1) || 1;
      const line = Math.max(1, Math.floor((top - r.lineTop(1)) / h1) + 1);
      return { line, off: top - r.lineTop(line), top };
    }
    const els = lined();
    const viewTop = view.getBoundingClientRect().top;
    const i = search(els, (el) => el.getBoundingClientRect().bottom > viewTop);
    if (i < 0) return { top };
    const el = els[i];
    return { line: Number(el.dataset.line), off: viewTop - el.getBoundingClientRect().top, top };
  }

  let placeTimer = 0;
  let restoring = false;
  function keepPlaceNow() {
    clearTimeout(placeTimer);
    placeTimer = 0;
    const p = !restoring && place();
    if (p) keepPlace(path, p);
  }
  view.addEventListener(
    'scroll',
    () => {
      clearTimeout(placeTimer);
      placeTimer = setTimeout(keepPlaceNow, placeAfter);
    },
    { passive: true },
  );

  // Returns to a kept reading position once its line is loaded and rendered; the reader's own
  // scrolling meanwhile wins.
  async function restorePlace(p) {
    if (!p || !doc.article) return;
    const my = generation;
    let moved = false;
    const stop = () => {
      moved = true;
    };
    const events = ['wheel', 'keydown', 'pointerdown', 'touchstart'];
    for (const e of events) view.addEventListener(e, stop, { passive: true });
    restoring = true;
    try {
      let rendered = false;
      doc.ready.then(() => {
        rendered = true;
      });
      if (p.line) await reach(p.line);
      const r = doc.renderer;
      // Waits until an element past the line exists, or everything is rendered.
      while (!rendered && p.line && !(r && r.lineTop)) {
        const els = lined();
        if (els.length && Number(els[els.length - 1].dataset.line) > p.line) break;
        await new Promise((res) => setTimeout(res, placePoll));
        if (moved || my !== generation) return;
      }
      if (!p.line) await doc.ready;
      if (moved || my !== generation || !doc.article) return;
      if (p.line && r && r.lineTop) view.scrollTop = r.lineTop(p.line) + p.off;
      else if (p.line) {
        const els = lined();
        const i = search(els, (el) => Number(el.dataset.line) > p.line);
        const el = els[i < 0 ? els.length - 1 : Math.max(0, i - 1)];
        if (el)
          view.scrollTop +=
            el.getBoundingClientRect().top - view.getBoundingClientRect().top + p.off;
      } else view.scrollTop = p.top;
    } finally {
      restoring = false;
      for (const e of events) view.removeEventListener(e, stop);
    }
  }

  // Scrolls to a 1-based line of the source; used when a search hit is opened.
  function locate(line) {
    if (!line || !doc.article) return null;
    if (doc.renderer && doc.renderer.lineTop) {
      view.scrollTop = Math.max(0, doc.renderer.lineTop(line) - view.clientHeight / 3);
      return null;
    }
    let best = null;
    for (const el of doc.article.querySelectorAll('[data-line]')) {
      if (Number(el.dataset.line) <= line) best = el;
      else break;
    }
    if (best) best.scrollIntoView({ block: 'start' });
    return best;
  }

  function setDirty(v) {
    doc.dirty = v;
    onDirty(doc);
  }

  // Opens the editor on the file's current text, or on draft ({text, base}: edits made from the
  // file as it was at modification time base), which then counts as unsaved.
  async function edit(draft = null) {
    if (doc.editing) return finish();
    const d = doc.data;
    if (!d || doc.error) return false;
    if (!textKinds.includes(d.kind)) {
      toast('这种文件不能在这里编辑');
      return false;
    }
    if (d.truncated || d.size > 8 * 1024 * 1024) {
      toast('文件太大，不能在这里编辑');
      return false;
    }
    let text = d.text;
    const fresh = await get('/api/file', { path }).catch(() => null);
    if (fresh && !fresh.truncated) {
      text = fresh.text;
      doc.mtime = fresh.mtime;
    }
    if (draft) doc.mtime = draft.base;
    // Markdown is edited in the reading font, with its preview at hand.
    const box = h('div', { class: d.kind === 'md' ? 'editor-box prose' : 'editor-box' });
    const pane = h('div', { class: 'editor-pane' });
    box.append(pane);
    view.querySelector('.doc-wrap').hidden = true;
    view.append(box);
    doc.editing = true;
    view.classList.add('editing');
    try {
      doc.editor = await openEditor({
        parent: pane,
        text: draft ? draft.text : text,
        saved: text,
        kind: d.kind,
        name: d.name,
        ownKeys,
        onChange: setDirty,
        onEdit: () => {
          edited();
          if (preview) preview.changed();
        },
        onSave: () => save(),
      });
    } catch (e) {
      box.remove();
      view.querySelector('.doc-wrap').hidden = false;
      doc.editing = false;
      view.classList.remove('editing');
      toast(e.message, { error: true });
      return false;
    }
    if (d.kind === 'md')
      preview = createPreview({ box, path, name: d.name, text: () => doc.editor.text() });
    onChanged(doc);
    return true;
  }

  // Leaves the editor after saving what is unsaved; stays when saving did not succeed.
  async function finish() {
    if (!doc.editing) return true;
    if (doc.dirty && !(await save())) return false;
    closeEditor();
    await load({ keepScroll: false });
    return true;
  }

  // Leaves the editor; unsaved edits, and their draft, are given up.
  function closeEditor() {
    if (doc.editor) doc.editor.destroy();
    doc.editor = null;
    if (preview) preview.destroy();
    preview = null;
    doc.editing = false;
    view.classList.remove('editing');
    const box = view.querySelector('.editor-box');
    if (box) box.remove();
    const wrap = view.querySelector('.doc-wrap');
    if (wrap) wrap.hidden = false;
    clearTimeout(draftTimer);
    draftTimer = 0;
    dropDraft(path);
    hideDraftNote();
    if (doc.dirty) setDirty(false);
  }

  // The draft of unsaved edits: written a moment after a change (at most every draftEvery ms)
  // and when the page is hidden; removed once the edits are saved or given up.
  let draftTimer = 0;
  let draftWarned = false;
  function keepDraftNow() {
    clearTimeout(draftTimer);
    draftTimer = 0;
    if (!doc.editor) return;
    if (!doc.dirty) {
      dropDraft(path);
      return;
    }
    if (!keepDraft(path, doc.editor.text(), doc.mtime) && !draftWarned) {
      draftWarned = true;
      toast('没能在浏览器里存下草稿（本地存储已满或不可用），请尽快保存。', {
        error: true,
        ms: 8000,
      });
    }
  }
  function edited() {
    if (!draftTimer) draftTimer = setTimeout(keepDraftNow, draftEvery);
  }

  // A line above the document about its draft, with buttons [label, action].
  let draftNote = null;
  function showDraftNote(text, buttons) {
    hideDraftNote();
    draftNote = h(
      'div',
      { class: 'draft-note', role: 'status' },
      h('span', { text }),
      buttons.map(([label, action]) =>
        h('button', { class: 'link-btn', type: 'button', onclick: action }, label),
      ),
    );
    view.prepend(draftNote);
  }
  function hideDraftNote() {
    if (draftNote) draftNote.remove();
    draftNote = null;
  }

  // Brings back the draft of this document when it opens: into the editor when the file is as
  // the draft left it, and after asking when the file was changed since.
  async function restoreDraft(my) {
    const d = await readDraft(path);
    if (!d || my !== generation || doc.editing || doc.closed || !doc.data) return;
    if (d.damaged) {
      toast(`“${doc.name}”的草稿已损坏，无法恢复。`, { error: true, ms: 6000 });
      return;
    }
    if (!doc.data.truncated && d.text === lineEnds(doc.data.text)) {
      dropDraft(path);
      return;
    }
    const when = formatTime(d.at / 1000);
    if (sameTime(d.base, doc.mtime)) {
      if (!(await edit(d))) return;
      showDraftNote(`已恢复没有保存的修改（${when}）。`, [
        ['放弃这些修改', () => discardRestored()],
        ['知道了', hideDraftNote],
      ]);
      return;
    }
    showDraftNote(`这个文件有一份没有保存的草稿（${when}），但文件在那之后被修改过。`, [
      [
        '恢复草稿',
        async () => {
          if (!(await edit(d))) return;
          showDraftNote('已恢复草稿。保存时可以选择另存为副本或覆盖磁盘上较新的版本。', [
            ['放弃这些修改', () => discardRestored()],
          ]);
        },
      ],
      [
        '丢弃草稿',
        () => {
          dropDraft(path);
          hideDraftNote();
        },
      ],
    ]);
  }

  async function discardRestored() {
    closeEditor();
    await load({ keepScroll: true });
  }

  // A document that is gone from disk but has a draft can be created again from it.
  async function offerGoneDraft(my) {
    const d = await readDraft(path);
    const box = view.querySelector('.doc-error');
    if (!d || d.damaged || my !== generation || !box) return;
    const actions = h(
      'div',
      { class: 'doc-error-actions' },
      h(
        'button',
        {
          class: 'btn primary',
          type: 'button',
          onclick: async () => {
            try {
              await post('/api/create', {
                name: doc.name,
                dir: dirName(path),
                text: d.text,
                ensureDir: true,
              });
              dropDraft(path);
            } catch (e) {
              // A file of that name appeared meanwhile: it opens, and the draft is offered on it.
              if (e.status !== 409) {
                toast(`重新创建失败：${e.message}`, { error: true, ms: 6000 });
                return;
              }
            }
            await load();
          },
        },
        '用这些修改重新创建',
      ),
      h(
        'button',
        {
          class: 'btn',
          type: 'button',
          onclick: () => {
            dropDraft(path);
            actions.remove();
            note.remove();
          },
        },
        '丢弃草稿',
      ),
    );
    const note = h('p', { text: `你还有这个文件没有保存的修改（${formatTime(d.at / 1000)}）。` });
    box.append(note, actions);
  }

  // Takes the result of a save: the new modification time, the saved text as the baseline, the
  // draft dropped unless edits came in meanwhile.
  function saved(text, mtime) {
    doc.mtime = mtime;
    if (doc.data) doc.data.text = text;
    doc.editor.markSaved(text);
    if (doc.editor.text() === text && doc.dirty) setDirty(false);
    hideDraftNote();
    keepDraftNow();
  }

  // One save at a time: one asked for while another is on its way waits for it, so that it
  // starts from the time the first saved rather than meeting that time as a change made
  // elsewhere.
  let saving = Promise.resolve();
  function save() {
    const next = saving.then(saveNow);
    saving = next.catch(() => {});
    return next;
  }

  // Saves the editor's text; answers false when it was not saved (the edits stay). A copy
  // saved beside a file changed elsewhere counts as saved: the editor then shows the file as it
  // is on disk, and the copy opens in a tab of its own.
  async function saveNow() {
    if (!doc.editing || !doc.editor) return true;
    const text = doc.editor.text();
    keepDraftNow();
    const r = await saveText({ path: doc.data.path, name: doc.name, mtime: doc.mtime }, text);
    if (r.outcome === 'saved') {
      saved(text, r.mtime);
      toast('已保存');
      return true;
    }
    if (r.outcome === 'copy') {
      closeEditor();
      await load();
      openCopy(r.path);
      return true;
    }
    if (r.outcome === 'reload') {
      closeEditor();
      await load();
      await edit();
    }
    return false;
  }

  async function reload() {
    if (doc.editing) {
      if (doc.dirty) return false;
      closeEditor();
      await load({ keepScroll: true });
      await edit();
      return true;
    }
    await load({ keepScroll: true });
    return true;
  }

  // What find works on: the rendered article, everything of it rendered first.
  function findTarget() {
    if (doc.renderer && doc.renderer.find) return { find: doc.renderer.find };
    if (!doc.article) return null;
    return {
      root: doc.article,
      // What is not loaded yet of a large document, and a way to load it.
      rest: () =>
        doc.data && doc.data.truncated && doc.data.next
          ? { loaded: doc.data.loaded, size: doc.data.size }
          : null,
      loadRest: (progress) => loadUntil(() => false, progress),
      prepare: async () => {
        await doc.ready;
        if (doc.renderer && doc.renderer.renderAll) await doc.renderer.renderAll();
      },
    };
  }

  // Closes the document for good; its tab was closed after its edits were saved or given up.
  function destroy() {
    doc.closed = true;
    generation++;
    if (io) io.disconnect();
    dropRenderer();
    if (doc.editing) closeEditor();
    view.remove();
  }

  Object.assign(doc, {
    load,
    reload,
    edit,
    finish,
    save,
    locate,
    reach,
    findTarget,
    destroy,
    loadMore,
    closeEditor,
    restorePlace,
    // Keeps the draft of unsaved edits and the reading position now, as the page goes away.
    keepState: () => {
      keepDraftNow();
      if (placeTimer) keepPlaceNow();
    },
  });
  return doc;
}
