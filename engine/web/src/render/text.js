// Plain text as readable paragraphs (split at blank lines, line breaks kept), rendered in
// slices so that even a very large text keeps the page responsive.
import { countLines } from './markdown.js';

const slice = 120000;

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
  const done = feed(ctx.text, true);
  return { done, append: (t) => feed(t, false) };
}
