// Plain text as readable paragraphs (split at blank lines, line breaks kept), rendered in
// slices so that even a very large text keeps the page responsive. The reader can set text in a
// monospaced font and without wrapping; logs start that way. Each choice is remembered, for
// logs and for other texts apart.
import { countLines } from './markdown.js';
import { h } from '../dom.js';
import { pref, setPref } from '../prefs.js';

const isLog = (name) => /\.log$/i.test(name);

// The two settings of a text: [preference name, default] for monospaced and for wrapping.
const settingsOf = (name) =>
  isLog(name)
    ? { mono: ['logMono', '1'], wrap: ['logWrap', '0'] }
    : { mono: ['textMono', '0'], wrap: ['textWrap', '1'] };

function styleTools(ctx) {
  const s = settingsOf(ctx.name);
  const on = (k) => pref(s[k][0], s[k][1]) === '1';
  const show = () => {
    ctx.el.classList.toggle('mono', on('mono'));
    ctx.el.classList.toggle('wide', on('mono'));
    ctx.el.classList.toggle('nowrap', !on('wrap'));
    mono.setAttribute('aria-pressed', String(on('mono')));
    wrap.setAttribute('aria-pressed', String(!on('wrap')));
  };
  const toggle = (k) => {
    setPref(s[k][0], on(k) ? '0' : '1');
    show();
  };
  const mono = h(
    'button',
    { type: 'button', class: 'tool', onclick: () => toggle('mono') },
    '等宽',
  );
  const wrap = h(
    'button',
    { type: 'button', class: 'tool', onclick: () => toggle('wrap') },
    '不换行',
  );
  ctx.tools.append(mono, wrap);
  show();
}

const slice = 30000;

export function renderText(ctx) {
  let line = 1;
  let carry = '';
  const paint = (text) => {
    const frag = document.createDocumentFragment();
    const re = /\n[ \t]*\n+/g;
    let at = 0;
    for (let m = re.exec(text); ; m = re.exec(text)) {
      const end = m ? m.index : text.length;
      const para = text.slice(at, end);
      if (para.trim()) {
        const p = document.createElement('p');
        p.dataset.line = String(line);
        p.textContent = para.replace(/\s+$/, '');
        frag.append(p);
      }
      line += countLines(para);
      if (!m) break;
      line += countLines(m[0]);
      at = m.index + m[0].length;
    }
    ctx.el.append(frag);
  };
  async function feed(text, first) {
    const src = carry + text;
    carry = '';
    let pos = 0;
    while (pos < src.length) {
      let end = Math.min(src.length, pos + (first && pos === 0 ? slice / 4 : slice));
      if (end < src.length) {
        const cut = src.lastIndexOf('\n\n', end);
        end = cut > pos ? cut + 2 : end;
      }
      paint(src.slice(pos, end));
      pos = end;
      ctx.changed();
      if (pos < src.length) await new Promise((r) => setTimeout(r, 0));
      if (ctx.gone()) return;
    }
  }
  ctx.el.classList.add('plain');
  styleTools(ctx);
  const done = feed(ctx.text, true);
  return { done, append: (t) => feed(t, false) };
}
