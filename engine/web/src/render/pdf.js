// PDF through pdf.js: pages are laid out at once with their sizes and drawn (canvas plus a
// selectable, searchable text layer) only when they come near the visible area.
import { pdfjs } from '../lazy.js';
import { rawURL } from '../api.js';

const maxWidth = 960;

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
  // Pages fit the reading column, which is narrower than the view by its padding.
  const width = Math.min(maxWidth, Math.max(320, ctx.el.clientWidth || ctx.view.clientWidth - 96));
  const scale = width / base.width;
  const pages = [];
  for (let i = 1; i <= doc.numPages; i++) {
    const box = document.createElement('div');
    box.className = 'pdf-page';
    box.dataset.page = String(i);
    box.style.width = `${width}px`;
    box.style.height = `${Math.round(base.height * scale)}px`;
    ctx.el.append(box);
    pages.push(box);
  }
  const drawn = new Set();
  async function draw(i) {
    if (drawn.has(i)) return;
    drawn.add(i);
    const page = i === 1 ? first : await doc.getPage(i);
    const vp = page.getViewport({ scale });
    const box = pages[i - 1];
    box.style.height = `${Math.round(vp.height)}px`;
    const canvas = document.createElement('canvas');
    const dpr = Math.min(2, window.devicePixelRatio || 1);
    canvas.width = Math.floor(vp.width * dpr);
    canvas.height = Math.floor(vp.height * dpr);
    canvas.style.width = `${vp.width}px`;
    canvas.style.height = `${vp.height}px`;
    box.append(canvas);
    await page.render({
      canvas,
      canvasContext: canvas.getContext('2d'),
      viewport: vp,
      transform: dpr !== 1 ? [dpr, 0, 0, dpr, 0, 0] : null,
    }).promise;
    const layer = document.createElement('div');
    layer.className = 'textLayer';
    layer.style.setProperty('--total-scale-factor', String(scale));
    layer.style.setProperty('--scale-factor', String(scale));
    box.append(layer);
    if (lib.TextLayer) {
      await new lib.TextLayer({
        textContentSource: page.streamTextContent(),
        container: layer,
        viewport: vp,
      }).render();
    }
    ctx.changed();
  }
  const io = new IntersectionObserver(
    (es) => {
      for (const e of es) if (e.isIntersecting) draw(Number(e.target.dataset.page)).catch(() => {});
    },
    { root: ctx.view, rootMargin: '800px' },
  );
  for (const p of pages) io.observe(p);
  return {
    done: draw(1),
    async renderAll() {
      for (let i = 1; i <= pages.length; i++) await draw(i);
    },
    destroy() {
      io.disconnect();
      task.destroy();
    },
  };
}
