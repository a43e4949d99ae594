// Word .docx documents converted in the page by mammoth from the raw bytes, and office
// documents from the converter's HTML; both are sanitised and shown like Markdown.
import { mammoth } from '../lazy.js';
import { fetchBytes } from '../api.js';
import { sanitizer } from './sanitize.js';
import { fixLinks, headingIds } from './links.js';
import { enrich } from './enrich.js';

async function show(ctx, html) {
  const clean = await sanitizer();
  const part = document.createElement('div');
  part.className = 'part';
  part.append(clean(html));
  fixLinks(part, ctx.path);
  headingIds(part, new Set());
  ctx.el.append(part);
  ctx.changed();
  return { done: enrich(part).then(() => ctx.changed()) };
}

export async function renderDocx(ctx) {
  const [lib, bytes] = await Promise.all([mammoth(), fetchBytes(ctx.path)]);
  let out;
  try {
    out = await lib.convertToHtml({ arrayBuffer: bytes });
  } catch (e) {
    throw new Error(`无法打开这个 Word 文档：${e && e.message ? e.message : e}`, { cause: e });
  }
  return show(ctx, out.value);
}

export const renderOffice = (ctx) => show(ctx, ctx.text);
