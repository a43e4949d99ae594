// Small DOM helpers shared by every module of the page.

export function h(tag, attrs, ...kids) {
  const el = document.createElement(tag);
  if (attrs) {
    for (const [k, v] of Object.entries(attrs)) {
      if (v == null || v === false) continue;
      if (k === 'class') el.className = v;
      else if (k === 'text') el.textContent = v;
      else if (k.startsWith('on')) el.addEventListener(k.slice(2), v);
      else if (k === 'dataset') Object.assign(el.dataset, v);
      else el.setAttribute(k, v === true ? '' : v);
    }
  }
  for (const kid of kids.flat()) {
    if (kid == null || kid === false) continue;
    el.append(kid instanceof Node ? kid : String(kid));
  }
  return el;
}

export const $ = (sel, root = document) => root.querySelector(sel);

export function clear(el) {
  while (el.firstChild) el.firstChild.remove();
  return el;
}

// Runs fn after the browser had a chance to paint.
export const nextFrame = () => new Promise((r) => setTimeout(r, 0));

// Wraps fn so that any number of calls within a frame run it once, just before that frame is
// drawn: work that reads the layout then meets the layout the frame computes anyway, instead of
// forcing one of its own at every call.
export function oncePerFrame(fn) {
  let queued = 0;
  return () => {
    if (queued) return;
    queued = requestAnimationFrame(() => {
      queued = 0;
      fn();
    });
  };
}

export function debounce(fn, ms) {
  let t = 0;
  return (...a) => {
    clearTimeout(t);
    t = setTimeout(() => fn(...a), ms);
  };
}

const kindNames = {
  md: 'Markdown',
  text: '文本',
  code: '代码',
  pdf: 'PDF',
  docx: 'Word',
  office: '文档',
  html: '网页',
  csv: '表格',
};
export const kindName = (k) => kindNames[k] || '文件';

export function formatSize(n) {
  if (n < 1024) return `${n} B`;
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(n < 10240 ? 1 : 0)} KB`;
  if (n < 1024 ** 3) return `${(n / 1024 / 1024).toFixed(1)} MB`;
  return `${(n / 1024 ** 3).toFixed(1)} GB`;
}

export function formatTime(sec, now = Date.now()) {
  const d = new Date(sec * 1000);
  const diff = (now - d.getTime()) / 1000;
  if (diff < 60 && diff > -60) return '刚刚';
  if (diff > 0 && diff < 3600) return `${Math.floor(diff / 60)} 分钟前`;
  if (diff > 0 && diff < 86400) return `${Math.floor(diff / 3600)} 小时前`;
  if (diff > 0 && diff < 2 * 86400) return '昨天';
  const day = `${d.getMonth() + 1}月${d.getDate()}日`;
  return d.getFullYear() === new Date(now).getFullYear() ? day : `${d.getFullYear()}年${day}`;
}

export const baseName = (p) => p.slice(p.lastIndexOf('/') + 1);
export const dirName = (p) => (p.includes('/') ? p.slice(0, p.lastIndexOf('/')) : '');
