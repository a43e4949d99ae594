// The file tree of the side panel. Folder contents are built only when a folder is first
// opened, so a tree of thousands of documents costs only its visible rows. One row at a time
// takes the keyboard focus (Tab reaches the tree once); the arrow keys move through the rows
// that show, open and close folders, and Home and End go to the first and last row.
import { h, clear, oncePerFrame } from './dom.js';

const icons = {
  d: '▸',
  md: '✎',
  pdf: '◧',
  docx: 'W',
  office: '◫',
  html: '⌘',
  csv: '▦',
  text: '¶',
  code: '⟨⟩',
};

export function createTree({ onOpen }) {
  const el = h('nav', { class: 'tree', role: 'tree', 'aria-label': '文件' });
  const open = new Set();
  let current = '';
  let rows = new Map();

  function fileRow(n, depth) {
    const row = h(
      'a',
      {
        class: 'row file',
        href: `#/p/${encodeURIComponent(n.path)}`,
        role: 'treeitem',
        tabindex: '-1',
        style: `--depth:${depth}`,
        title: n.path,
        dataset: { path: n.path },
        onclick: (e) => {
          if (e.button !== 0) return;
          e.preventDefault();
          onOpen(n.path, { newTab: e.metaKey || e.ctrlKey });
        },
      },
      h('span', { class: `icon k-${n.k}`, text: icons[n.k] || '·' }),
      h('span', { class: 'label', text: n.name }),
    );
    rows.set(n.path, row);
    if (n.path === current) row.classList.add('current');
    return row;
  }

  function folder(n, depth) {
    const kids = h('div', { class: 'kids', role: 'group' });
    const row = h(
      'button',
      {
        class: 'row dir',
        type: 'button',
        style: `--depth:${depth}`,
        role: 'treeitem',
        tabindex: '-1',
        title: n.path,
        dataset: { path: n.path },
        onclick: () => toggle(),
      },
      h('span', { class: 'icon twisty', text: icons.d }),
      h('span', { class: 'label', text: n.name }),
    );
    const box = h('div', { class: 'folder' }, row, kids);
    let built = false;
    function toggle(force) {
      const want = force ?? !open.has(n.path);
      if (want) open.add(n.path);
      else open.delete(n.path);
      box.classList.toggle('open', want);
      row.setAttribute('aria-expanded', String(want));
      if (want && !built) {
        built = true;
        kids.append(...n.children.map((c) => node(c, depth + 1)));
      }
    }
    box.toggle = toggle;
    row.setAttribute('aria-expanded', 'false');
    if (open.has(n.path)) toggle(true);
    return box;
  }

  const node = (n, depth) => (n.t === 'd' ? folder(n, depth) : fileRow(n, depth));
  let tree = [];

  // The rows that show, in order: those not inside a closed folder.
  const visibleRows = () =>
    [...el.querySelectorAll('.row')].filter(
      (r) => !r.parentElement.closest('.folder:not(.open) > .kids'),
    );

  // Gives row the tree's one place in the tab order; with focus true, also the focus.
  function setFocusRow(row, focus = false) {
    if (!row) return;
    for (const r of el.querySelectorAll('.row[tabindex="0"]')) r.tabIndex = -1;
    row.tabIndex = 0;
    if (focus) {
      row.focus();
      row.scrollIntoView({ block: 'nearest' });
    }
  }

  el.addEventListener('focusin', (e) => {
    if (e.target.classList.contains('row')) setFocusRow(e.target);
  });

  el.addEventListener('keydown', (e) => {
    const row = e.target.closest && e.target.closest('.row');
    if (!row || e.ctrlKey || e.metaKey || e.altKey) return;
    const rows = visibleRows();
    const i = rows.indexOf(row);
    const box = row.classList.contains('dir') ? row.parentElement : null;
    const parentRow = () => row.parentElement.closest('.kids')?.parentElement.firstChild;
    let to = null;
    switch (e.key) {
      case 'ArrowDown':
        to = rows[i + 1];
        break;
      case 'ArrowUp':
        to = rows[i - 1];
        break;
      case 'Home':
        to = rows[0];
        break;
      case 'End':
        to = rows[rows.length - 1];
        break;
      case 'ArrowRight':
        if (box && !box.classList.contains('open')) box.toggle(true);
        else if (box) to = rows[i + 1];
        break;
      case 'ArrowLeft':
        if (box && box.classList.contains('open')) box.toggle(false);
        else to = parentRow();
        break;
      case ' ':
        if (!box) row.click();
        else return;
        break;
      default:
        return;
    }
    e.preventDefault();
    if (to) setFocusRow(to, true);
  });

  function setTree(nodes, truncated) {
    tree = nodes;
    rows = new Map();
    clear(el);
    el.append(...nodes.map((n) => node(n, 0)));
    if (!nodes.length)
      el.append(h('p', { class: 'muted pad', text: '这个文件夹里没有可以阅读的文档' }));
    if (truncated)
      el.append(h('p', { class: 'muted pad truncated', text: '文件太多，只列出了一部分' }));
    setFocusRow(el.querySelector('.row'));
    reveal(current);
  }

  // The current row comes into sight in the next frame, as the rows and the document shown
  // beside them may still change before it.
  const scrollToCurrent = oncePerFrame(() => {
    const row = rows.get(current);
    if (row && row.isConnected) row.scrollIntoView({ block: 'nearest' });
  });

  // Opens the folders above path and highlights its row.
  function reveal(path) {
    const prev = rows.get(current);
    if (prev) prev.classList.remove('current');
    current = path || '';
    if (!current) return;
    const parts = current.split('/');
    let level = tree;
    let container = el;
    for (let i = 0; i < parts.length - 1; i++) {
      const p = parts.slice(0, i + 1).join('/');
      const n = level.find((x) => x.t === 'd' && x.path === p);
      if (!n) break;
      const box = [...container.children].find(
        (c) => c.classList.contains('folder') && c.firstChild.dataset.path === p,
      );
      if (!box) break;
      box.toggle(true);
      level = n.children;
      container = box.lastChild;
    }
    const row = rows.get(current);
    if (row) {
      row.classList.add('current');
      scrollToCurrent();
      if (!el.contains(document.activeElement)) setFocusRow(row);
    }
  }

  return { el, setTree, reveal };
}
