// The reader's keyboard shortcuts in one table: the keys the page binds in an ordinary browser,
// the same keys the app's menus give inside the app, their texts for tooltips, and the help
// sheet that lists them.
import { h } from './dom.js';
import { dialog } from './ui.js';

export const mac = /Mac|iPhone|iPad/.test(navigator.platform);

// command: the window.tavlen function (with arg) the key runs. where: 'app' for keys only the
// app's menus give (a browser keeps them for itself), 'page' for keys only the page binds.
// also: further keys for the same command, each with its own modifiers. shift, alt: modifiers
// besides the command key.
export const shortcuts = [
  { group: '查找', command: 'find', key: 'f', label: '在本文中查找' },
  { group: '查找', command: 'findNext', key: 'g', label: '查找下一个' },
  { group: '查找', command: 'findPrev', key: 'g', shift: true, label: '查找上一个' },
  {
    group: '查找',
    command: 'searchAll',
    key: 'f',
    shift: true,
    also: [{ key: 'k' }],
    label: '在所有文件中搜索',
  },
  { group: '浏览', command: 'files', key: '1', label: '主页' },
  { group: '浏览', command: 'toc', key: '2', label: '本页目录' },
  { group: '浏览', command: 'back', key: '[', label: '返回' },
  { group: '浏览', command: 'prev', key: '[', alt: true, label: '上一篇' },
  { group: '浏览', command: 'next', key: ']', alt: true, label: '下一篇' },
  { group: '浏览', command: 'side', key: '\\', where: 'page', label: '显示或隐藏侧栏' },
  { group: '阅读', command: 'theme', key: 't', shift: true, label: '切换主题' },
  { group: '阅读', command: 'width', key: 'l', shift: true, label: '切换版式（居中 / 铺满）' },
  {
    group: '阅读',
    command: 'fs',
    arg: 1,
    key: '+',
    also: [{ key: '=' }],
    label: '放大字号（PDF 放大）',
  },
  { group: '阅读', command: 'fs', arg: -1, key: '-', label: '缩小字号（PDF 缩小）' },
  { group: '阅读', command: 'fs', arg: 0, key: '0', label: '实际大小' },
  { group: '阅读', command: 'settings', key: ',', label: '设置' },
  { group: '文件', command: 'newFile', key: 'n', where: 'app', label: '新建' },
  { group: '文件', command: 'edit', key: 'e', label: '编辑 / 完成' },
  { group: '文件', command: 'save', key: 's', label: '保存' },
  { group: '文件', command: 'reload', key: 'r', where: 'app', label: '重新载入' },
  { group: '文件', command: 'closeTab', key: 'w', where: 'app', label: '关闭标签页' },
];

// Keys of the page itself, without the command key.
const pageKeys = [
  { group: '浏览', keys: ['↑', '↓', '←', '→'], label: '在文件列表中移动、展开和收起' },
  { group: '浏览', keys: ['?'], label: '显示快捷键' },
  { group: '浏览', keys: ['Esc'], label: '关闭查找、设置或对话框' },
];

const keyName = (k) => (k === '\\' ? '\\' : k.toUpperCase());

// The key combinations of a shortcut: its own and its further ones.
const combos = (s) => [s, ...(s.also || [])];

// A key combination as the platform writes it: ⇧⌘F on a Mac, Ctrl+Shift+F elsewhere.
export function keyText(c) {
  if (mac) return `${c.alt ? '⌥' : ''}${c.shift ? '⇧' : ''}⌘${keyName(c.key)}`;
  return ['Ctrl', c.alt && 'Alt', c.shift && 'Shift', keyName(c.key)].filter(Boolean).join('+');
}

const available = (s, inApp) => (inApp ? s.where !== 'page' : s.where !== 'app');

// The text of a tooltip: the label with the key of the command, when the key works here.
export function withKey(label, command, inApp, arg) {
  const s = shortcuts.find((x) => x.command === command && x.arg === arg);
  return s && available(s, inApp) ? `${label}（${keyText(s)}）` : label;
}

// The shortcut a key press stands for, among those the page binds in an ordinary browser.
export function matchKey(e) {
  const command = mac ? e.metaKey && !e.ctrlKey : e.ctrlKey && !e.metaKey;
  if (!command) return null;
  const k = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  const brackets = { BracketLeft: '[', BracketRight: ']' };
  const matches = (c) => {
    // With the option key held a Mac types another character: the key's place counts then.
    if (c.alt) return e.altKey && brackets[e.code] === c.key;
    if (e.altKey || k !== c.key) return false;
    // "+" is typed with the shift key on most layouts.
    return c.key === '+' || !!e.shiftKey === !!c.shift;
  };
  return shortcuts.find((s) => available(s, false) && combos(s).some(matches)) || null;
}

// The help sheet: every shortcut that works here, by group.
export function showShortcuts(inApp) {
  const rows = [
    ...shortcuts
      .filter((s) => available(s, inApp))
      .map((s) => ({
        group: s.group,
        keys: combos(s).map(keyText),
        label: s.label,
      })),
    ...pageKeys,
  ];
  const groups = [...new Set(rows.map((r) => r.group))];
  return dialog({
    title: '快捷键',
    wide: true,
    body: [
      h(
        'div',
        { class: 'shortcut-sheet' },
        groups.map((g) =>
          h(
            'section',
            null,
            h('h3', { text: g }),
            h(
              'dl',
              null,
              rows
                .filter((r) => r.group === g)
                .flatMap((r) => [
                  h('dt', { text: r.label }),
                  h(
                    'dd',
                    null,
                    r.keys.map((k) => h('kbd', { text: k })),
                  ),
                ]),
            ),
          ),
        ),
      ),
    ],
    buttons: [{ label: '关闭', value: null, primary: true }],
  });
}
