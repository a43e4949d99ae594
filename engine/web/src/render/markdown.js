// Markdown documents: front matter hidden, math and diagrams recognised, rendered with marked
// and sanitised. Long documents are cut into parts at block boundaries; the first part is shown
// at once and the rest follows a part per task, so reading starts before the whole is rendered.
import { marked as loadMarked } from '../lazy.js';
import { sanitizer } from './sanitize.js';
import { fixLinks, headingIds } from './links.js';
import { enrich } from './enrich.js';

const frontMatter = /^---[ \t]*\r?\n[\s\S]*?\r?\n(?:---|\.\.\.)[ \t]*(?:\r?\n|$)/;
const firstPart = 4000;
// Later parts are small enough that rendering one leaves room for the frames around it.
const laterPart = 24000;
// How long the rest waits for the first part's frame in a page that draws none, in milliseconds.
const paintWait = 100;
const esc = (s) =>
  s.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);

export function countLines(s) {
  let n = 0;
  for (let i = s.indexOf('\n'); i >= 0; i = s.indexOf('\n', i + 1)) n++;
  return n;
}

let parser;
async function getParser() {
  if (parser) return parser;
  const m = await loadMarked();
  const md = new m.Marked({ gfm: true });
  md.use({
    extensions: [
      {
        name: 'mathBlock',
        level: 'block',
        start(src) {
          const i = src.indexOf('$$');
          return i < 0 ? undefined : i;
        },
        tokenizer(src) {
          const x = /^\$\$([\s\S]+?)\$\$[ \t]*(?:\n|$)/.exec(src);
          if (x) return { type: 'mathBlock', raw: x[0], text: x[1].trim() };
          return undefined;
        },
        renderer: (t) =>
          `<div class="math display" data-tex="${esc(t.text)}">${esc(t.text)}</div>\n`,
      },
      {
        name: 'mathInline',
        level: 'inline',
        start(src) {
          const i = src.indexOf('$');
          return i < 0 ? undefined : i;
        },
        tokenizer(src) {
          const x = /^\$(?![\s$])((?:\\.|[^\\$\n])+?)(?<!\s)\$(?![\d$])/.exec(src);
          if (x) return { type: 'mathInline', raw: x[0], text: x[1] };
          return undefined;
        },
        renderer: (t) => `<span class="math" data-tex="${esc(t.text)}">${esc(t.text)}</span>`,
      },
      {
        // A footnote's text, shown where it is written (usually the end) with a way back to the
        // first place that refers to it.
        name: 'footnote',
        level: 'block',
        // Called at every block, so it looks for the marker with indexOf, not a scan by line.
        start(src) {
          for (let i = src.indexOf('[^'); i >= 0; i = src.indexOf('[^', i + 2)) {
            const line = src.lastIndexOf('\n', i - 1) + 1;
            if (i - line <= 3 && src.slice(line, i).trim() === '') return line;
          }
          return undefined;
        },
        tokenizer(src) {
          const x = /^ {0,3}\[\^([^\]\s]+)\]:[ \t]*([^\n]*(?:\n(?: {2,}|\t)[^\n]*)*)(?:\n|$)/.exec(
            src,
          );
          if (!x) return undefined;
          const t = { type: 'footnote', raw: x[0], id: x[1], tokens: [] };
          this.lexer.inline(x[2].replace(/\n[ \t]+/g, '\n'), t.tokens);
          return t;
        },
        renderer(t) {
          const id = esc(t.id);
          return `<div class="footnote" id="fn-${id}"><span class="fn-label">${id}</span><span class="fn-text">${this.parser.parseInline(t.tokens)}<a class="fn-back" href="#fnref-${id}" aria-label="返回正文">↩</a></span></div>\n`;
        },
      },
      {
        name: 'footnoteRef',
        level: 'inline',
        start(src) {
          const i = src.indexOf('[^');
          return i < 0 ? undefined : i;
        },
        tokenizer(src) {
          const x = /^\[\^([^\]\s]+)\](?!:)/.exec(src);
          if (x) return { type: 'footnoteRef', raw: x[0], id: x[1] };
          return undefined;
        },
        renderer: (t) =>
          `<sup class="fnref" id="fnref-${esc(t.id)}"><a href="#fn-${esc(t.id)}">${esc(t.id)}</a></sup>`,
      },
    ],
    renderer: {
      code(t) {
        if ((t.lang || '').trim() === 'mermaid')
          return `<div class="mermaid-src">${esc(t.text)}</div>\n`;
        return false;
      },
    },
  });
  parser = md;
  return md;
}

// Cuts the source at blank lines outside fences and math blocks, where the next line starts a
// new top-level block. Each part remembers its first line number.
export function splitParts(src) {
  const parts = [];
  let start = 0;
  let line = 1;
  let startLine = 1;
  let fence = '';
  let inMath = false;
  let pos = 0;
  let target = firstPart;
  while (pos < src.length) {
    let end = src.indexOf('\n', pos);
    if (end < 0) end = src.length;
    const text = src.slice(pos, end);
    const f = /^ {0,3}(`{3,}|~{3,})/.exec(text);
    if (fence) {
      if (f && f[1][0] === fence[0] && f[1].length >= fence.length) fence = '';
    } else if (f) fence = f[1];
    else if (/^\s*\$\$\s*$/.test(text)) inMath = !inMath;
    pos = end + 1;
    line++;
    if (!fence && !inMath && text.trim() === '' && pos - start >= target && pos < src.length) {
      const next = src.charCodeAt(pos);
      if (next !== 32 && next !== 9 && next !== 10) {
        parts.push({ text: src.slice(start, pos), line: startLine });
        start = pos;
        startLine = line;
        target = laterPart;
      }
    }
  }
  if (start < src.length || !parts.length) parts.push({ text: src.slice(start), line: startLine });
  return parts;
}

export async function renderMarkdown(ctx) {
  const [md, clean] = await Promise.all([getParser(), sanitizer()]);
  const used = new Set();
  let lineBase = 1;
  const fm = ctx.text.match(frontMatter);
  let src = ctx.text;
  if (fm) {
    src = src.slice(fm[0].length);
    lineBase += countLines(fm[0]);
  }
  const defs = (src.match(/^ {0,3}\[(?!\^)[^\]\n]+\]:[ \t]*\S.*$/gm) || []).join('\n');

  // Each top-level block carries the source line it starts on, so a search hit can be found.
  function toHTML(text, line) {
    const tokens = md.lexer(text);
    let out = '';
    for (const t of tokens) {
      if (t.type !== 'space')
        out += `<i data-l="${line}"></i>${md.parser(Object.assign([t], { links: tokens.links }))}`;
      line += countLines(t.raw);
    }
    return out;
  }

  function renderPart(p, base) {
    const el = document.createElement('div');
    el.className = 'part';
    const first = p.line + base - 1;
    el.dataset.line = String(first);
    const frag = clean(
      toHTML(defs && p.text.length < src.length ? `${p.text}\n\n${defs}\n` : p.text, first),
    );
    for (const marker of frag.querySelectorAll('i[data-l]')) {
      const next = marker.nextElementSibling;
      if (next && marker.parentNode === frag && !next.dataset.line)
        next.dataset.line = marker.dataset.l;
      marker.remove();
    }
    el.append(frag);
    fixLinks(el, ctx.path);
    headingIds(el, used);
    ctx.el.append(el);
    enrich(el).then(() => ctx.changed());
    return el;
  }

  const parts = splitParts(src);
  renderPart(parts[0], lineBase);
  ctx.changed();
  let nextLine;
  // The rest starts once the first part has been painted, or soon in a page that is not drawn.
  const shown = new Promise((r) => {
    requestAnimationFrame(() => setTimeout(r, 0));
    setTimeout(r, paintWait);
  });
  const rest = async (list, base) => {
    await shown;
    for (const p of list) {
      await new Promise((r) => setTimeout(r, 0));
      if (ctx.gone()) return;
      renderPart(p, base);
      ctx.changed();
    }
  };
  const done = rest(parts.slice(1), lineBase);
  nextLine = lineBase + countLines(src);
  return {
    done,
    // A further piece of a large document, line-aligned by the engine.
    async append(text) {
      const base = nextLine;
      nextLine += countLines(text);
      await rest(splitParts(text), base);
    },
  };
}
