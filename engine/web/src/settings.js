// The settings sheet: theme, reading font and size, line height, width, user fonts, and (inside
// the app) the version line with the update controls.
import { h, clear } from './dom.js';
import {
  pref,
  setPref,
  currentTheme,
  themeChoice,
  themes,
  themeNames,
  fontSize,
  lineHeights,
  fontSizes,
  onPrefs,
} from './prefs.js';
import { userFonts, onFonts, uploadFont, deleteFont, loadFonts } from './fonts.js';
import { inApp, postToApp, messages } from './bridge.js';
import { toast } from './ui.js';

const lineNames = { 1.6: '紧凑', 1.75: '适中', 1.9: '宽松', 2.1: '很宽' };

function segmented(label, options, value, onPick) {
  return h(
    'div',
    { class: 'field' },
    h('span', { class: 'field-label', text: label }),
    h(
      'div',
      { class: 'segmented', role: 'radiogroup', 'aria-label': label },
      options.map(([v, name]) =>
        h(
          'button',
          {
            type: 'button',
            role: 'radio',
            'aria-checked': String(v === value),
            class: v === value ? 'on' : '',
            dataset: { value: v },
            onclick: () => onPick(v),
          },
          name,
        ),
      ),
    ),
  );
}

export function updateText(state) {
  if (!state) return '';
  if (state === 'checking') return '正在检查更新…';
  if (state === 'downloading') return '正在下载更新…';
  if (state.startsWith('ready:')) return `新版本 ${state.slice(6)} 已下载，重新启动即可安装`;
  if (state.startsWith('failed:')) return `更新失败：${state.slice(7)}`;
  return state;
}

// Whether the browser can read file as a font, tried before it is uploaded.
async function loadsAsFont(file) {
  try {
    await new FontFace('kivo-font-check', await file.arrayBuffer()).load();
    return true;
  } catch {
    return false;
  }
}

export function createSettings() {
  let version = null;
  const body = h('div', { class: 'settings-body' });
  const el = h(
    'aside',
    { class: 'settings', hidden: true, role: 'dialog', 'aria-label': '设置' },
    h(
      'header',
      { class: 'settings-head' },
      h('h2', { text: '设置' }),
      h(
        'button',
        {
          class: 'icon-btn',
          type: 'button',
          'aria-label': '关闭设置',
          title: '关闭',
          onclick: () => close(),
        },
        '✕',
      ),
    ),
    body,
  );

  function fontSection() {
    const file = h('input', {
      type: 'file',
      accept: '.ttf,.otf,.woff,.woff2',
      class: 'font-file',
      hidden: true,
      onchange: async () => {
        for (const f of file.files) {
          if (!(await loadsAsFont(f))) {
            toast(`“${f.name}”不是能用的字体文件，没有添加。`, { error: true });
            continue;
          }
          try {
            await uploadFont(f);
            toast(`已添加字体 ${f.name}`);
          } catch (e) {
            toast(e.message, { error: true });
          }
        }
        file.value = '';
      },
    });
    const list = h(
      'ul',
      { class: 'font-list' },
      userFonts().map((f) =>
        h(
          'li',
          null,
          h('span', { class: 'font-name', style: `font-family:"kivo-${f.name}"`, text: f.name }),
          h(
            'button',
            {
              type: 'button',
              class: 'btn small',
              onclick: () => setPref('font', `user:${f.name}`),
            },
            pref('font') === `user:${f.name}` ? '使用中' : '使用',
          ),
          h(
            'button',
            {
              type: 'button',
              class: 'btn small danger',
              'aria-label': `删除 ${f.name}`,
              onclick: async () => {
                try {
                  await deleteFont(f.file);
                  if (pref('font') === `user:${f.name}`) setPref('font', 'sans');
                } catch (e) {
                  toast(e.message, { error: true });
                }
              },
            },
            '删除',
          ),
        ),
      ),
    );
    return h(
      'section',
      { class: 'group' },
      h('h3', { text: '我的字体' }),
      userFonts().length
        ? list
        : h('p', { class: 'muted', text: '还没有添加字体。支持 .ttf / .otf / .woff / .woff2。' }),
      file,
      h('button', { type: 'button', class: 'btn', onclick: () => file.click() }, '添加字体…'),
    );
  }

  function aboutSection() {
    if (!inApp) return null;
    const v = version || {};
    return h(
      'section',
      { class: 'group app-only' },
      h('h3', { text: '关于 Kivo' }),
      h('p', { class: 'version', text: v.version ? `版本 ${v.version}` : '版本 …' }),
      v.state ? h('p', { class: 'update-state', text: updateText(v.state) }) : null,
      h(
        'label',
        { class: 'check' },
        h('input', {
          type: 'checkbox',
          checked: !!v.auto,
          onchange: (e) => postToApp(messages.autoUpdate, { on: e.target.checked }),
        }),
        '自动检查更新',
      ),
      h(
        'div',
        { class: 'row-buttons' },
        h(
          'button',
          {
            type: 'button',
            class: 'btn',
            disabled: v.state === 'checking' || v.state === 'downloading',
            onclick: () => postToApp(messages.checkUpdate),
          },
          '检查更新',
        ),
        (v.state || '').startsWith('ready:')
          ? h(
              'button',
              {
                type: 'button',
                class: 'btn primary',
                onclick: () => postToApp(messages.installUpdate),
              },
              '安装并重新启动',
            )
          : null,
      ),
    );
  }

  function render() {
    if (el.hidden) return;
    const font = pref('font', 'sans');
    const fontOptions = [
      ['sans', '无衬线'],
      ['serif', '衬线'],
      ...userFonts().map((f) => [`user:${f.name}`, f.name]),
    ];
    clear(body).append(
      h(
        'section',
        { class: 'group' },
        h('h3', { text: '阅读' }),
        segmented(
          '主题',
          ['system', ...themes].map((t) => [t, themeNames[t]]),
          themeChoice(),
          (t) => setTheme(t),
        ),
        segmented('字体', fontOptions, fontOptions.some(([v]) => v === font) ? font : 'sans', (v) =>
          setPref('font', v),
        ),
        h(
          'div',
          { class: 'field' },
          h('span', { class: 'field-label', text: '字号' }),
          h(
            'div',
            { class: 'stepper' },
            h(
              'button',
              {
                type: 'button',
                class: 'btn small',
                'aria-label': '缩小字号',
                onclick: () => stepFont(-1),
              },
              'A−',
            ),
            h('span', { class: 'fs-value', text: `${fontSize()}` }),
            h(
              'button',
              {
                type: 'button',
                class: 'btn small',
                'aria-label': '放大字号',
                onclick: () => stepFont(1),
              },
              'A+',
            ),
            h('button', { type: 'button', class: 'btn small', onclick: () => stepFont(0) }, '默认'),
          ),
        ),
        segmented(
          '行高',
          lineHeights.map((v) => [v, lineNames[v]]),
          lineHeights.includes(pref('lineHeight')) ? pref('lineHeight') : '1.75',
          (v) => setPref('lineHeight', v),
        ),
        segmented(
          '版式',
          [
            ['center', '居中'],
            ['full', '铺满'],
          ],
          pref('width', 'center') === 'full' ? 'full' : 'center',
          (v) => setPref('width', v),
        ),
      ),
      ...[fontSection(), aboutSection()].filter(Boolean),
    );
  }
  function open() {
    el.hidden = false;
    render();
    loadFonts().catch(() => {});
    const first = el.querySelector('button.on') || el.querySelector('button');
    if (first) first.focus();
    postToApp(messages.version);
  }
  function close() {
    el.hidden = true;
  }
  onPrefs(render);
  onFonts(render);
  el.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      close();
    }
  });
  return {
    el,
    open,
    close,
    toggle: () => (el.hidden ? open() : close()),
    setVersion(v) {
      version = v && typeof v === 'object' ? v : null;
      render();
    },
  };
}

// Chooses a theme of themes, or 'system' to follow the system's light or dark.
export function setTheme(t) {
  setPref('theme', t === 'system' ? '' : t);
}

export function cycleTheme() {
  const t = themes[(themes.indexOf(currentTheme()) + 1) % themes.length];
  setTheme(t);
  return t;
}

export function stepFont(d) {
  const n =
    d === 0 ? fontSizes.base : Math.max(fontSizes.min, Math.min(fontSizes.max, fontSize() + d));
  setPref('fontSize', n);
  return n;
}
