// Highlighting, math and diagrams inside rendered documents; each library loads only when the
// document holds something for it. Code blocks get their language and a copy button, diagrams
// a way to see them enlarged.
import * as lazy from '../lazy.js';
import { toast } from '../ui.js';
import { showDiagram } from '../lightbox.js';

const highlightLimit = 200000;

// Copies text to the clipboard; answers whether that worked.
async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    const area = document.createElement('textarea');
    area.value = text;
    area.style.cssText = 'position:fixed;opacity:0';
    document.body.append(area);
    area.select();
    const ok = document.execCommand('copy');
    area.remove();
    return ok;
  }
}

// A head above a code block with its language and a copy button. Their words come from the
// style sheet, so finding, searching and copying the document never meet them.
function codeHead(pre, code, language) {
  const copy = document.createElement('button');
  copy.type = 'button';
  copy.className = 'code-copy';
  copy.title = '复制代码';
  copy.setAttribute('aria-label', '复制代码');
  copy.addEventListener('click', async () => {
    if (await copyText(code.textContent.replace(/\n$/, ''))) {
      copy.classList.add('copied');
      setTimeout(() => copy.classList.remove('copied'), 1500);
    } else toast('没能复制，请选中代码后手动复制', { error: true });
  });
  const head = document.createElement('div');
  head.className = 'code-head';
  if (language) head.dataset.lang = language;
  head.append(copy);
  const box = document.createElement('div');
  box.className = 'code-block';
  pre.replaceWith(box);
  box.append(head, pre);
}

export async function highlightBlocks(root) {
  const blocks = [...root.querySelectorAll('pre > code')].filter((c) => !c.dataset.done);
  if (!blocks.length) return;
  const [hljs] = await Promise.all([lazy.hljs(), lazy.codeThemes()]);
  for (const code of blocks) {
    code.dataset.done = '1';
    const lang = (/language-([\w+#.-]+)/.exec(code.className) || [])[1];
    if (code.parentElement.parentElement && !code.parentElement.closest('.code-block'))
      codeHead(code.parentElement, code, lang ? hljs.getLanguage(lang)?.name || lang : '');
    if (code.textContent.length > highlightLimit) continue;
    if (lang && hljs.getLanguage(lang)) {
      code.innerHTML = hljs.highlight(code.textContent, {
        language: lang,
        ignoreIllegals: true,
      }).value;
    } else if (!lang && code.textContent.length < 20000) {
      code.innerHTML = hljs.highlightAuto(code.textContent).value;
    }
    code.classList.add('hljs');
  }
}

export async function renderMath(root) {
  const els = [...root.querySelectorAll('.math[data-tex]')].filter((e) => !e.dataset.done);
  if (!els.length) return;
  const katex = await lazy.katex();
  for (const el of els) {
    el.dataset.done = '1';
    try {
      katex.render(el.dataset.tex, el, {
        displayMode: el.classList.contains('display'),
        throwOnError: false,
        output: 'htmlAndMathml',
      });
    } catch {
      el.classList.add('math-error');
    }
  }
}

// Diagrams are drawn in the page's own palette, read from the theme's custom properties, and
// keep their source so a change of theme draws them again.
let mermaidTheme = '';
let drawn = 0;
function diagramPalette() {
  const css = getComputedStyle(document.documentElement);
  const v = (name) => css.getPropertyValue(name).trim();
  return {
    darkMode: document.documentElement.dataset.theme === 'dark',
    background: v('--bg'),
    fontFamily: v('--sans') || 'sans-serif',
    primaryColor: v('--code-bg'),
    primaryTextColor: v('--fg'),
    primaryBorderColor: v('--faint'),
    secondaryColor: v('--side-bg'),
    tertiaryColor: v('--card'),
    lineColor: v('--muted'),
    textColor: v('--fg'),
    mainBkg: v('--code-bg'),
    nodeBorder: v('--faint'),
    clusterBkg: v('--side-bg'),
    clusterBorder: v('--line'),
    edgeLabelBackground: v('--bg'),
    noteBkgColor: v('--card'),
    noteTextColor: v('--fg'),
    noteBorderColor: v('--line'),
  };
}

async function draw(mermaid, el, src) {
  try {
    const { svg } = await mermaid.render(`kivo-mmd-${++drawn}`, src);
    const fig = document.createElement('figure');
    fig.className = 'diagram';
    fig.dataset.theme = mermaidTheme;
    fig.kivoSource = src;
    fig.innerHTML = svg;
    const zoom = document.createElement('button');
    zoom.type = 'button';
    zoom.className = 'diagram-zoom';
    zoom.title = '放大查看';
    zoom.setAttribute('aria-label', '放大查看');
    fig.append(zoom);
    fig.addEventListener('click', () => showDiagram(fig.querySelector('svg')));
    el.replaceWith(fig);
  } catch (e) {
    el.classList.add('diagram-error');
    el.dataset.done = '1';
    el.title = `图表无法绘制：${e.message || e}`;
  }
}

async function mermaidFor(theme) {
  const mermaid = await lazy.mermaid();
  if (mermaidTheme !== theme) {
    mermaid.initialize({
      startOnLoad: false,
      theme: 'base',
      themeVariables: diagramPalette(),
      securityLevel: 'strict',
    });
    mermaidTheme = theme;
  }
  return mermaid;
}

export async function renderDiagrams(root) {
  const els = [...root.querySelectorAll('.mermaid-src')].filter((e) => !e.dataset.done);
  if (!els.length) return;
  for (const el of els) el.dataset.done = '1';
  const mermaid = await mermaidFor(document.documentElement.dataset.theme);
  for (const el of els) await draw(mermaid, el, el.textContent);
}

// Draws every diagram on the page again when it was drawn in another theme than the current one.
let redrawing = Promise.resolve();
export function redrawDiagrams(root = document) {
  redrawing = redrawing
    .then(async () => {
      const theme = document.documentElement.dataset.theme;
      const figs = [...root.querySelectorAll('figure.diagram')].filter(
        (f) => f.kivoSource && f.dataset.theme !== theme,
      );
      if (!figs.length) return;
      const mermaid = await mermaidFor(theme);
      for (const f of figs) if (f.isConnected) await draw(mermaid, f, f.kivoSource);
    })
    .catch(() => {});
  return redrawing;
}

export const enrich = (root) =>
  Promise.all([highlightBlocks(root), renderMath(root), renderDiagrams(root)]).catch(() => {});
