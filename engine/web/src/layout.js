// The page's frame: the side panel with its three panes, the top bar with the tab strip and the
// action buttons, the notice and offline banners, and the views of the main area. It draws what
// the shared state says; the actions of its buttons are passed in.
import { h } from './dom.js';
import { icon } from './icons.js';
import { textKinds } from './doc.js';
import { setPref } from './prefs.js';
import { state, shownDoc } from './state.js';
import { inApp } from './bridge.js';
import { withKey } from './shortcuts.js';

const paneNames = [
  ['files', '文件'],
  ['toc', '目录'],
  ['search', '搜索'],
];

// parts: the tree, toc, search, home, settings, strip and finder components. actions: home,
// edit, find, newFile and help, run by the buttons of the same names.

// A button's tooltip names its shortcut where one works.
const tip = (label, command) => withKey(label, command, inApp);
export function createLayout(parts, actions) {
  const { tree, toc, search, home, settings, strip, finder } = parts;
  const panes = { files: tree.el, toc: toc.el, search: search.el };
  const paneButtons = {};
  const rootName = h('div', { class: 'root-name', title: '' });
  const sideHead = h(
    'div',
    { class: 'side-head' },
    rootName,
    h(
      'div',
      { class: 'pane-tabs', role: 'tablist' },
      paneNames.map(([k, label]) => {
        paneButtons[k] = h(
          'button',
          {
            type: 'button',
            role: 'tab',
            class: 'pane-tab',
            dataset: { pane: k },
            onclick: () => showPane(k),
          },
          label,
        );
        return paneButtons[k];
      }),
    ),
  );
  const side = h(
    'aside',
    { class: 'side', 'aria-label': '侧栏' },
    sideHead,
    h('div', { class: 'side-body' }, Object.values(panes)),
    h(
      'div',
      { class: 'side-foot' },
      h(
        'button',
        {
          type: 'button',
          class: 'link-btn',
          title: tip('新建', 'newFile'),
          onclick: () => actions.newFile(),
        },
        icon('plus'),
        '新建',
      ),
      h(
        'button',
        {
          type: 'button',
          class: 'link-btn help-btn',
          title: '快捷键（按 ? 键）',
          onclick: () => actions.help(),
        },
        icon('keys'),
        '快捷键',
      ),
    ),
  );
  const homeView = h('div', { class: 'view home-view', tabindex: '-1' }, home.el);
  const views = h('main', { class: 'views', id: 'content' }, homeView);
  const notice = h('div', { class: 'notice', hidden: true, role: 'status' });
  const offline = h('div', {
    class: 'offline',
    hidden: true,
    role: 'alert',
    text: '与 Kivo 引擎的连接已断开，正在重新连接…',
  });
  const homeBtn = h(
    'button',
    {
      type: 'button',
      class: 'icon-btn home-btn',
      title: tip('主页', 'files'),
      'aria-label': '主页',
      'aria-pressed': 'false',
      onclick: () => actions.home(),
    },
    icon('home'),
  );
  const editBtn = h(
    'button',
    {
      type: 'button',
      class: 'icon-btn',
      title: tip('编辑', 'edit'),
      'aria-label': '编辑',
      onclick: () => actions.edit(),
    },
    icon('edit'),
  );
  const topbar = h(
    'header',
    { class: 'topbar' },
    h(
      'button',
      {
        type: 'button',
        class: 'icon-btn side-btn',
        title: tip('侧栏', 'side'),
        'aria-label': '显示或隐藏侧栏',
        onclick: () => toggleSide(),
      },
      icon('side'),
    ),
    homeBtn,
    strip.el,
    h(
      'div',
      { class: 'top-actions' },
      h(
        'button',
        {
          type: 'button',
          class: 'icon-btn',
          title: tip('在本文中查找', 'find'),
          'aria-label': '在本文中查找',
          onclick: () => actions.find(),
        },
        icon('find'),
      ),
      editBtn,
      h(
        'button',
        {
          type: 'button',
          class: 'icon-btn',
          title: tip('设置', 'settings'),
          'aria-label': '设置',
          onclick: () => settings.toggle(),
        },
        icon('settings'),
      ),
    ),
  );
  const main = h('div', { class: 'main' }, topbar, finder.el, notice, offline, views);

  function mount() {
    document.body.append(h('div', { class: 'app' }, side, main), settings.el);
  }

  function showPane(k) {
    state.pane = k;
    for (const [name, el] of Object.entries(panes)) el.hidden = name !== k;
    for (const [name, b] of Object.entries(paneButtons))
      b.setAttribute('aria-selected', String(name === k));
    if (k === 'toc') refreshToc();
  }

  const sideHidden = () => document.documentElement.classList.contains('no-side');

  // Shows or hides the side panel (force: true shows it); answers whether it shows.
  function toggleSide(force) {
    const shown = force ?? sideHidden();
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

  function renderChrome() {
    const d = state.active;
    const shown = shownDoc();
    strip.render(state.tabs, shown);
    // On the home view the open documents stay in the strip as plain tabs, and the home button
    // shows where the reader is.
    homeBtn.setAttribute('aria-pressed', String(state.homeShown));
    topbar.classList.toggle('at-home', state.homeShown);
    const editable = shown && shown.data && textKinds.includes(shown.kind) && !shown.error;
    editBtn.hidden = !editable;
    editBtn.replaceChildren(icon(d && d.editing ? 'done' : 'edit'));
    editBtn.title = tip(d && d.editing ? '完成' : '编辑', 'edit');
    document.title = shown
      ? `${shown.dirty ? '• ' : ''}${shown.name} — Kivo`
      : state.listing
        ? `${state.listing.root} — Kivo`
        : 'Kivo';
    tree.reveal(shown ? shown.path : '');
  }

  function showView(el) {
    for (const v of views.children) v.hidden = v !== el;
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

  // Whether the notice shown is about the document at path.
  const noticeIsFor = (path) => notice.dataset.path === path;

  function setRoot(name, abs) {
    rootName.textContent = name;
    rootName.title = abs;
  }

  return {
    views,
    homeView,
    offline,
    mount,
    showPane,
    sideHidden,
    toggleSide,
    refreshToc,
    renderChrome,
    showView,
    showNotice,
    hideNotice,
    noticeIsFor,
    setRoot,
  };
}
