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
// new top-level block. Each part remembers its first line number. The parts come one at a time,
// so the first can be rendered before the rest of a long text has been looked at.
export function* splitParts(src) {
  let start = 0;
  let line = 1;
  let startLine = 1;
  let fence = '';
  let inMath = false;
  let pos = 0;
  let target = firstPart;
  let any = false;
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
        yield { text: src.slice(start, pos), line: startLine };
        any = true;
        start = pos;
        startLine = line;
        target = laterPart;
      }
    }
  }
  if (start < src.length || !any) yield { text: src.slice(start), line: startLine };
}

// The reference definitions of src ("[name]: address"), which links of every part may use.
// Each holds "]:", so only the lines that hold it are matched, not the whole text.
const definitions = /^ {0,3}\[(?!\^)[^\]\n]+\]:[ \t]*\S.*$/gm;
function referenceDefinitions(src) {
  const found = [];
  for (let i = src.indexOf(']:'); i >= 0;) {
    const from = src.lastIndexOf('\n', i) + 1;
    let end = src.indexOf('\n', i);
    if (end < 0) end = src.length;
    found.push(...(src.slice(from, end).match(definitions) || []));
    i = src.indexOf(']:', end);
  }
  return found.join('\n');
}

// The text a render starts from: the source without its front matter, and the line its first
// part starts on.
function source(text) {
  const fm = text.match(frontMatter);
  if (!fm) return { src: text, lineBase: 1 };
  return { src: text.slice(fm[0].length), lineBase: 1 + countLines(fm[0]) };
}

// Renders parts of one document into ctx.el, each part's blocks carrying their source lines;
// defs are the document's reference definitions, added to every part but the whole.
async function partRenderer(ctx, defs, whole) {
  const [md, clean] = await Promise.all([getParser(), sanitizer()]);
  const used = new Set();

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

  return function renderPart(p, base) {
    const el = document.createElement('div');
    el.className = 'part';
    const first = p.line + base - 1;
    el.dataset.line = String(first);
    const frag = clean(
      toHTML(defs && p.text.length < whole ? `${p.text}\n\n${defs}\n` : p.text, first),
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
  };
}

// Shows the first part of a document from the head of its text (ctx.text), before the whole
// text has arrived; answers what renderMarkdown, given it as ctx.head, takes over when the whole
// text starts with the same part and has no reference definitions. Answers null when the head
// does not hold a whole first part.
export async function renderMarkdownHead(ctx) {
  const { src, lineBase } = source(ctx.text);
  const parts = splitParts(src);
  const first = parts.next().value;
  if (parts.next().done) return null;
  const render = await partRenderer(ctx, '', Infinity);
  if (ctx.gone()) return null;
  return { text: first.text, line: first.line + lineBase, el: render(first, lineBase), render };
}

export async function renderMarkdown(ctx) {
  const { src, lineBase } = source(ctx.text);
  const defs = referenceDefinitions(src);
  const parts = splitParts(src);
  const first = parts.next().value;
  const head = ctx.head;
  let renderPart;
  if (head && !defs && head.text === first.text && head.line === first.line + lineBase)
    renderPart = head.render;
  else {
    if (head) head.el.remove();
    renderPart = await partRenderer(ctx, defs, src.length);
    renderPart(first, lineBase);
  }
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
  const done = rest(parts, lineBase);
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
