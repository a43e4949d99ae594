// A diagram seen enlarged over the page: it opens fitted to the window, zooms in and out with
// the buttons, the keys + and - or the wheel with the command key, scrolls when larger than the
// window, and closes with Escape, the close button or a click beside it.
import { h } from './dom.js';
import { icon } from './icons.js';

const minZoom = 0.25;
const maxZoom = 8;

export function showDiagram(svg) {
  if (!svg) return;
  const box =
    svg.viewBox && svg.viewBox.baseVal && svg.viewBox.baseVal.width
      ? svg.viewBox.baseVal
      : svg.getBBox();
  const copy = svg.cloneNode(true);
  copy.removeAttribute('width');
  copy.removeAttribute('height');
  copy.style.maxWidth = 'none';
  const stage = h('div', { class: 'lightbox-stage' }, copy);
  const level = h('span', { class: 'lightbox-level' });
  const button = (label, title, onclick) =>
    h('button', { type: 'button', class: 'icon-btn', title, 'aria-label': title, onclick }, label);
  const bar = h(
    'div',
    { class: 'lightbox-bar' },
    button('−', '缩小', () => setZoom(zoom / 1.25)),
    level,
    button('+', '放大', () => setZoom(zoom * 1.25)),
    button('适合窗口', '适合窗口', () => setZoom(fit())),
    button(icon('close'), '关闭', () => close()),
  );
  const back = h(
    'div',
    { class: 'lightbox', role: 'dialog', 'aria-modal': 'true', 'aria-label': '图表' },
    bar,
    stage,
  );
  const prev = document.activeElement;
  let zoom = 1;
  const fit = () =>
    Math.min((stage.clientWidth - 48) / box.width, (stage.clientHeight - 48) / box.height);
  function setZoom(z) {
    zoom = Math.max(minZoom, Math.min(maxZoom, z));
    copy.style.width = `${Math.round(box.width * zoom)}px`;
    copy.style.height = `${Math.round(box.height * zoom)}px`;
    level.textContent = `${Math.round(zoom * 100)}%`;
  }
  function onKey(e) {
    if (e.key === 'Escape') close();
    else if (e.key === '+' || e.key === '=') setZoom(zoom * 1.25);
    else if (e.key === '-') setZoom(zoom / 1.25);
    else return;
    e.preventDefault();
    e.stopPropagation();
  }
  function close() {
    back.remove();
    document.removeEventListener('keydown', onKey, true);
    if (prev && prev.focus) prev.focus({ preventScroll: true });
  }
  stage.addEventListener('click', (e) => {
    if (e.target === stage) close();
  });
  stage.addEventListener(
    'wheel',
    (e) => {
      if (!e.ctrlKey && !e.metaKey) return;
      e.preventDefault();
      setZoom(zoom * (e.deltaY < 0 ? 1.1 : 1 / 1.1));
    },
    { passive: false },
  );
  document.body.append(back);
  document.addEventListener('keydown', onKey, true);
  setZoom(fit());
  bar.querySelector('button:last-child').focus();
}
