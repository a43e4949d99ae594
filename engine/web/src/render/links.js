// Resolving links and image sources of rendered documents inside the served tree: documents
// open in the reader, images come from /raw, outside addresses open in a new window.
import { rawURL } from '../api.js';
import { fragmentFor } from '../router.js';
import { dirName } from '../dom.js';

const scheme = /^[a-z][a-z0-9+.-]*:/i;

// Joins a relative reference to the folder of the document; null when it leaves the tree.
export function resolvePath(docPath, ref) {
  let p = ref;
  try {
    p = decodeURIComponent(ref);
  } catch {
    /* keep the reference as written */
  }
  const parts = p.startsWith('/') ? [] : dirName(docPath).split('/').filter(Boolean);
  for (const seg of p.split('/')) {
    if (seg === '' || seg === '.') continue;
    if (seg === '..') {
      if (!parts.length) return null;
      parts.pop();
    } else parts.push(seg);
  }
  return parts.join('/');
}

export function fixLinks(root, docPath) {
  for (const a of root.querySelectorAll('a[href]')) {
    const href = a.getAttribute('href');
    if (href.startsWith('#')) {
      a.dataset.anchor = href.slice(1);
      continue;
    }
    if (scheme.test(href) || href.startsWith('//')) {
      a.target = '_blank';
      a.rel = 'noopener noreferrer';
      continue;
    }
    const [ref, frag] = href.split('#');
    const target = ref ? resolvePath(docPath, ref.split('?')[0]) : null;
    if (target === null) {
      a.removeAttribute('href');
      continue;
    }
    a.href = fragmentFor(target);
    a.dataset.doc = target;
    if (frag) a.dataset.anchor = frag;
  }
  for (const img of root.querySelectorAll('img[src]')) {
    const src = img.getAttribute('src');
    img.loading = 'lazy';
    if (scheme.test(src) || src.startsWith('//')) continue;
    const target = resolvePath(docPath, src.split('?')[0]);
    if (target === null) img.removeAttribute('src');
    else img.src = rawURL(target);
  }
}

// Gives the headings stable ids so the table of contents and anchors can find them.
export function headingIds(root, used) {
  for (const el of root.querySelectorAll('h1, h2, h3, h4, h5, h6')) {
    if (el.id && !used.has(el.id)) {
      used.add(el.id);
      continue;
    }
    const base =
      el.textContent
        .trim()
        .toLowerCase()
        .replace(/[\s]+/g, '-')
        .replace(/[^\p{L}\p{N}_-]/gu, '') || 'section';
    let id = base;
    for (let i = 1; used.has(id); i++) id = `${base}-${i}`;
    used.add(id);
    el.id = id;
  }
}
