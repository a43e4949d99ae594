// Source code with highlighting and a line-number gutter. The gutter is a column of its own, so
// copying code never copies the numbers.
import * as lazy from '../lazy.js';
import { countLines } from './markdown.js';

const highlightLimit = 400000;
const aliases = {
  h: 'c',
  hpp: 'cpp',
  mjs: 'javascript',
  jsx: 'javascript',
  tsx: 'typescript',
  yml: 'yaml',
  zsh: 'bash',
  sh: 'bash',
  jsonl: 'json',
  conf: 'ini',
  cfg: 'ini',
  vue: 'xml',
  svelte: 'xml',
  htm: 'xml',
  html: 'xml',
  csv: 'plaintext',
  tsv: 'plaintext',
  kt: 'kotlin',
  rs: 'rust',
  rb: 'ruby',
  py: 'python',
  md: 'markdown',
  cs: 'csharp',
};

// Names of languages as their users write them, by highlighting name; others are written as
// their extension in capitals.
const languageNames = {
  bash: 'Shell',
  c: 'C',
  cpp: 'C++',
  csharp: 'C#',
  css: 'CSS',
  dockerfile: 'Dockerfile',
  go: 'Go',
  ini: 'INI',
  java: 'Java',
  javascript: 'JavaScript',
  json: 'JSON',
  kotlin: 'Kotlin',
  makefile: 'Makefile',
  markdown: 'Markdown',
  php: 'PHP',
  python: 'Python',
  ruby: 'Ruby',
  rust: 'Rust',
  sql: 'SQL',
  swift: 'Swift',
  typescript: 'TypeScript',
  xml: 'XML',
  yaml: 'YAML',
};

export function languageName(name) {
  const lang = languageOf(name);
  return languageNames[lang] || (lang ? lang.toUpperCase() : '代码');
}

export function languageOf(name) {
  if (name === 'Makefile') return 'makefile';
  if (name === 'Dockerfile') return 'dockerfile';
  const ext = name.includes('.') ? name.slice(name.lastIndexOf('.') + 1).toLowerCase() : '';
  return aliases[ext] || ext;
}

export function renderCode(ctx) {
  const wrap = document.createElement('div');
  wrap.className = 'code-view';
  const gutter = document.createElement('pre');
  gutter.className = 'gutter';
  gutter.setAttribute('aria-hidden', 'true');
  const pre = document.createElement('pre');
  const code = document.createElement('code');
  pre.append(code);
  wrap.append(gutter, pre);
  ctx.el.classList.add('wide');
  ctx.el.append(wrap);
  let lines = 0;
  const addLines = (text) => {
    const n = countLines(text) + (text.endsWith('\n') || !text ? 0 : 1);
    let s = '';
    for (let i = 1; i <= n; i++) s += `${lines + i}\n`;
    lines += n;
    gutter.append(s);
  };
  addLines(ctx.text);
  code.textContent = ctx.text;
  ctx.changed();
  const lang = languageOf(ctx.name);
  const done =
    ctx.text.length > highlightLimit || lang === 'plaintext'
      ? Promise.resolve()
      : Promise.all([lazy.hljs(), lazy.codeThemes()])
          .then(([hljs]) => {
            if (ctx.gone() || ctx.text.length !== code.textContent.length) return;
            const known = hljs.getLanguage(lang);
            if (!known && ctx.text.length > 50000) return;
            code.innerHTML = known
              ? hljs.highlight(ctx.text, { language: lang, ignoreIllegals: true }).value
              : hljs.highlightAuto(ctx.text).value;
            code.classList.add('hljs');
            ctx.changed();
          })
          .catch(() => {});
  return {
    done,
    append(text) {
      addLines(text);
      code.append(text);
      ctx.changed();
    },
    // Line positions: every line has the same height in this view.
    lineTop(line) {
      const h = gutter.scrollHeight / Math.max(1, lines);
      return wrap.offsetTop + (line - 1) * h;
    },
  };
}
