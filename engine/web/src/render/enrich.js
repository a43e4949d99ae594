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
      code.innerHTML = hljs.highlight(code.textContent, { language: lang, ignoreIllegals: true }).value;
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
      katex.render(el.dataset.tex, el, { displayMode: el.classList.contains('display'), throwOnError: false, output: 'htmlAndMathml' });
    } catch {
      el.classList.add('math-error');
    }
  }
}

let mermaidReady = '';
export async function renderDiagrams(root) {
  const els = [...root.querySelectorAll('.mermaid-src')].filter((e) => !e.dataset.done);
  if (!els.length) return;
  const mermaid = await lazy.mermaid();
  const theme = document.documentElement.dataset.theme === 'dark' ? 'dark' : 'neutral';
  if (mermaidReady !== theme) {
    mermaid.initialize({ startOnLoad: false, theme, securityLevel: 'strict', fontFamily: 'inherit' });
    mermaidReady = theme;
  }
  let i = 0;
  for (const el of els) {
    el.dataset.done = '1';
    try {
      const { svg } = await mermaid.render(`kivo-mmd-${Date.now()}-${i++}`, el.textContent);
      const fig = document.createElement('figure');
      fig.className = 'diagram';
      fig.innerHTML = svg;
      el.replaceWith(fig);
    } catch (e) {
      el.classList.add('diagram-error');
      el.title = `图表无法绘制:${e.message || e}`;
    }
  }
}

export const enrich = (root) => Promise.all([highlightBlocks(root), renderMath(root), renderDiagrams(root)]).catch(() => {});
