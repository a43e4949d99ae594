// Highlighting, math and diagrams inside rendered documents; each library loads only when the
// document holds something for it.
import * as lazy from '../lazy.js';

const highlightLimit = 200000;

export async function highlightBlocks(root) {
  const blocks = [...root.querySelectorAll('pre > code')].filter((c) => !c.dataset.done);
  if (!blocks.length) return;
  const [hljs] = await Promise.all([lazy.hljs(), lazy.codeThemes()]);
  for (const code of blocks) {
    code.dataset.done = '1';
    const lang = (/language-([\w+#.-]+)/.exec(code.className) || [])[1];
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
