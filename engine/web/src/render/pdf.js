// PDF through pdf.js, read as in a PDF reader: a bar with zoom out and in, fit width, fit page
// and the page indicator with a field to jump to a page. Pages are laid out at once with their
// sizes and drawn (canvas plus a selectable, searchable text layer) only near the visible area;
// a change of zoom lays them out again and draws the visible ones afresh.
import { pdfjs } from '../lazy.js';
import { rawURL } from '../api.js';
import { h } from '../dom.js';
import { inApp } from '../bridge.js';
import { withKey } from '../shortcuts.js';

// pdf.js scale that shows a page at its printed size: 96 CSS pixels per 72 points.
const actualSize = 96 / 72;
// Zoom steps, in percent of the printed size.
const steps = [25, 33, 50, 67, 75, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400];
// Opening zoom: the page fits the width, but the body text is at least this many CSS pixels
// high (a narrow window scrolls sideways rather than shrink it) and the page at most this much
// of its printed size.
const readablePx = 12;
const autoMaxScale = 1.25 * actualSize;
// Room kept free around the pages: the reading column's side padding and the gap below the bar.
const edge = 16;

// The body text size of a page in points: the size that covers most characters.
function bodySize(items) {
  const bySize = new Map();
  for (const it of items) {
    if (!it.str || !it.str.trim()) continue;
    const size = Math.round(Math.hypot(it.transform[2], it.transform[3]) * 2) / 2;
    bySize.set(size, (bySize.get(size) || 0) + it.str.length);
  }
  let best = 0;
  let most = 0;
  for (const [size, n] of bySize) {
    if (n > most) {
      most = n;
      best = size;
    }
  }
  return best;
}

export async function renderPDF(ctx) {
  const lib = await pdfjs();
  lib.GlobalWorkerOptions.workerSrc = '/vendor/pdf.worker.min.mjs';
  ctx.el.classList.add('wide', 'pdf');
  const task = lib.getDocument({
    url: rawURL(ctx.path),
    disableRange: true,
    disableStream: true,
    isEvalSupported: false,
  });
  let doc;
  try {
    doc = await task.promise;
  } catch (e) {
    throw new Error(`无法打开这个 PDF：${e && e.message ? e.message : e}`, { cause: e });
  }
  const first = await doc.getPage(1);
  const base = first.getViewport({ scale: 1 });
  const body = bodySize((await first.getTextContent().catch(() => ({ items: [] }))).items);
  const count = doc.numPages;

  const percentText = h('span', { class: 'pdf-zoom', 'aria-live': 'polite' });
  const pageField = h('input', {
    type: 'text',
    inputmode: 'numeric',
    class: 'pdf-page-no',
    'aria-label': '页码',
    autocomplete: 'off',
    spellcheck: 'false',
    value: '1',
  });
  const tool = (label, name, onclick, cls = 'icon-btn', title = name) =>
    h('button', { type: 'button', class: cls, title, 'aria-label': name, onclick }, label);
  const fitButtons = {
    width: tool('适合宽度', '适合宽度', () => setZoom('width'), 'btn small'),
    page: tool('适合页面', '适合页面', () => setZoom('page'), 'btn small'),
  };
  const bar = h(
    'div',
    { class: 'pdf-bar', role: 'toolbar', 'aria-label': 'PDF' },
    tool('−', '缩小', () => zoom(-1), 'icon-btn', withKey('缩小', 'fs', inApp, -1)),
    percentText,
    tool('+', '放大', () => zoom(1), 'icon-btn', withKey('放大', 'fs', inApp, 1)),
    fitButtons.width,
    fitButtons.page,
    h('span', { class: 'pdf-pages' }, '第 ', pageField, ` / ${count} 页`),
  );
  const sheet = h('div', { class: 'pdf-sheet' });
  // The bar stands before the document, so that finding in it never meets the bar's words.
  ctx.el.before(bar);
  ctx.el.append(sheet);

  const pages = [];
  for (let i = 1; i <= count; i++) {
    const box = h('div', { class: 'pdf-page', dataset: { page: String(i) } });
    sheet.append(box);
    pages.push({ box, width: base.width, height: base.height, drawn: 0, task: null });
  }

  // The width and height the pages may take in the view.
  function room() {
    const v = ctx.view;
    return {
      width: Math.max(120, sheet.clientWidth || v.clientWidth - 2 * edge),
      height: Math.max(120, v.clientHeight - bar.offsetHeight - 3 * edge),
    };
  }
  function scaleFor(mode) {
    const r = room();
    const fitWidth = r.width / base.width;
    if (mode === 'width') return fitWidth;
    if (mode === 'page') return Math.min(fitWidth, r.height / base.height);
    const readable = body ? readablePx / body : 0;
    return Math.max(readable, Math.min(autoMaxScale, fitWidth));
  }

  let mode = 'auto';
  let scale = scaleFor(mode);
  let generation = 0;

  function showZoom() {
    percentText.textContent = `${Math.round((scale / actualSize) * 100)}%`;
    for (const [m, b] of Object.entries(fitButtons))
      b.setAttribute('aria-pressed', String(m === mode));
  }

  // Sizes every page for the current scale; pages drawn at another scale stretch until they are
  // drawn again, their text layer already in place.
  function layout() {
    for (const p of pages) {
      p.box.style.width = `${Math.round(p.width * scale)}px`;
      p.box.style.height = `${Math.round(p.height * scale)}px`;
      const layer = p.box.querySelector('.textLayer');
      if (layer) layer.style.setProperty('--total-scale-factor', String(scale));
    }
  }

  async function draw(i) {
    const p = pages[i - 1];
    const my = generation;
    if (p.drawn === my + 1) return;
    p.drawn = my + 1;
    if (p.task) p.task.cancel();
    const page = i === 1 ? first : await doc.getPage(i);
    if (my !== generation || ctx.gone()) return;
    const vp = page.getViewport({ scale });
    p.width = vp.width / scale;
    p.height = vp.height / scale;
    p.box.style.width = `${Math.round(vp.width)}px`;
    p.box.style.height = `${Math.round(vp.height)}px`;
    const canvas = document.createElement('canvas');
    const dpr = Math.min(2, window.devicePixelRatio || 1);
    canvas.width = Math.floor(vp.width * dpr);
    canvas.height = Math.floor(vp.height * dpr);
    p.task = page.render({
      canvas,
      canvasContext: canvas.getContext('2d'),
      viewport: vp,
      transform: dpr !== 1 ? [dpr, 0, 0, dpr, 0, 0] : null,
    });
    try {
      await p.task.promise;
    } catch {
      return;
    } finally {
      p.task = null;
    }
    if (my !== generation || ctx.gone()) return;
    const layer = document.createElement('div');
    layer.className = 'textLayer';
    layer.style.setProperty('--total-scale-factor', String(scale));
    layer.style.setProperty('--scale-factor', String(scale));
    if (lib.TextLayer) {
      await new lib.TextLayer({
        textContentSource: page.streamTextContent(),
        container: layer,
        viewport: vp,
      }).render();
    }
    if (my !== generation || ctx.gone()) return;
    p.box.replaceChildren(canvas, layer);
    ctx.changed();
  }

  const io = new IntersectionObserver(
    (es) => {
      for (const e of es) if (e.isIntersecting) draw(Number(e.target.dataset.page)).catch(() => {});
    },
    { root: ctx.view, rootMargin: '800px' },
  );
  const observeAll = () => {
    io.disconnect();
    for (const p of pages) io.observe(p.box);
  };

  // The page at the upper third of the view, and where in it the view stands (0 to 1).
  function position() {
    const v = ctx.view;
    const line = v.getBoundingClientRect().top + v.clientHeight / 3;
    for (let i = 0; i < pages.length; i++) {
      const r = pages[i].box.getBoundingClientRect();
      if (r.bottom >= line || i === pages.length - 1)
        return { page: i + 1, at: Math.min(1, Math.max(0, (line - r.top) / (r.height || 1))) };
    }
    return { page: 1, at: 0 };
  }

  let current = 1;
  function follow() {
    const n = position().page;
    if (n !== current) {
      current = n;
      if (document.activeElement !== pageField) pageField.value = String(n);
    }
  }
  let following = 0;
  const onScroll = () => {
    if (!following)
      following = requestAnimationFrame(() => {
        following = 0;
        follow();
      });
  };
  ctx.view.addEventListener('scroll', onScroll, { passive: true });

  function goToPage(n) {
    const i = Math.max(1, Math.min(count, Math.round(n) || 1));
    const box = pages[i - 1].box;
    const v = ctx.view;
    v.scrollTop +=
      box.getBoundingClientRect().top - v.getBoundingClientRect().top - bar.offsetHeight - edge;
    current = i;
    pageField.value = String(i);
  }
  pageField.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      goToPage(Number(pageField.value.replace(/[^\d]/g, '')));
      ctx.view.focus({ preventScroll: true });
    } else if (e.key === 'Escape') {
      pageField.value = String(current);
      ctx.view.focus({ preventScroll: true });
    }
  });
  pageField.addEventListener('focus', () => pageField.select());
  pageField.addEventListener('blur', () => {
    pageField.value = String(current);
  });

  // Applies a zoom mode ('auto', 'width', 'page') or a scale, keeping the place being read.
  function setZoom(to) {
    const keep = position();
    mode = typeof to === 'number' ? 'custom' : to;
    const next = typeof to === 'number' ? to : scaleFor(to);
    showZoom();
    if (Math.abs(next - scale) < 1e-4) return;
    scale = next;
    generation++;
    layout();
    showZoom();
    const r = pages[keep.page - 1].box.getBoundingClientRect();
    const v = ctx.view;
    v.scrollTop +=
      r.top + keep.at * r.height - (v.getBoundingClientRect().top + v.clientHeight / 3);
    observeAll();
  }

  // One zoom step in (1) or out (-1); 0 goes back to the opening zoom.
  function zoom(d) {
    if (!d) return setZoom('auto');
    const now = (scale / actualSize) * 100;
    const next =
      d > 0 ? steps.find((s) => s > now + 0.5) : [...steps].reverse().find((s) => s < now - 0.5);
    if (next) setZoom((next / 100) * actualSize);
  }

  // A window that changes size keeps a fitted zoom fitted.
  let resizing = 0;
  const ro = new ResizeObserver(() => {
    clearTimeout(resizing);
    resizing = setTimeout(() => {
      // A hidden view (another tab is shown) has no size to fit.
      if (mode !== 'custom' && !ctx.gone() && ctx.view.clientWidth) setZoom(mode);
    }, 120);
  });
  ro.observe(ctx.view);

  layout();
  showZoom();
  observeAll();
  return {
    done: draw(1),
    zoom,
    async renderAll() {
      for (let i = 1; i <= pages.length; i++) await draw(i);
    },
    destroy() {
      bar.remove();
      io.disconnect();
      ro.disconnect();
      clearTimeout(resizing);
      ctx.view.removeEventListener('scroll', onScroll);
      task.destroy();
    },
  };
}
