// CSV and TSV as a table with a sticky header. Quoted fields may hold separators, quotes and
// line breaks; a broken file (an unclosed quote, ragged rows) still shows everything it holds.
// Rows are added in batches as the reader scrolls.

const batch = 400;

// Parses text into rows. Returns {rows, broken, rest}: rest is an unfinished last record when
// more text may follow (final false).
export function parseCSV(text, sep, final = true) {
  const rows = [];
  let row = [];
  let field = '';
  let quoted = false;
  let broken = false;
  let recordStart = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"') {
        if (text[i + 1] === '"') {
          field += '"';
          i++;
        } else quoted = false;
      } else field += c;
    } else if (c === '"' && field === '') quoted = true;
    else if (c === sep) {
      row.push(field);
      field = '';
    } else if (c === '\n' || c === '\r') {
      if (c === '\r' && text[i + 1] === '\n') i++;
      row.push(field);
      rows.push(row);
      row = [];
      field = '';
      recordStart = i + 1;
    } else field += c;
  }
  if (!final) return { rows, broken, rest: text.slice(recordStart) };
  if (quoted) broken = true;
  if (field !== '' || row.length) {
    row.push(field);
    rows.push(row);
  }
  return { rows, broken, rest: '' };
}

export function sniffSeparator(name, text) {
  if (/\.tsv$/i.test(name)) return '\t';
  const head = text.slice(0, 4000).split('\n')[0];
  const count = (ch) => head.split(ch).length - 1;
  return count('\t') > count(',') && count('\t') > count(';')
    ? '\t'
    : count(';') > count(',')
      ? ';'
      : ',';
}

const numeric = /^\s*[-+]?[\d,]*\.?\d+(?:[eE][-+]?\d+)?%?\s*$/;
// Columns start as wide as their longest line among the first rows (wide characters count whole,
// others about half), up to a cap past which a cell wraps; without this a wide table squeezes
// every column down to a character or two.
const sampleRows = 200;
const maxColumnEm = 24;

export function columnWidths(rows, count) {
  const widths = new Array(count).fill(0);
  for (const r of rows.slice(0, sampleRows)) {
    for (let i = 0; i < count; i++) {
      for (const line of String(r[i] ?? '').split('\n')) {
        let w = 0;
        for (const ch of line) w += ch.codePointAt(0) >= 0x2e80 ? 1 : 0.56;
        if (w > widths[i]) widths[i] = w;
      }
    }
  }
  return widths.map((w) => Math.min(maxColumnEm, Math.ceil(w)));
}

export function renderCSV(ctx) {
  const sep = sniffSeparator(ctx.name, ctx.text);
  const first = parseCSV(ctx.text, sep, !ctx.truncated);
  const pending = first.rows;
  let rest = first.rest;
  const width = Math.max(1, ...pending.slice(0, 1000).map((r) => r.length));
  const table = document.createElement('table');
  table.className = 'sheet';
  const thead = table.createTHead();
  const tbody = table.createTBody();
  const head = pending.shift() || [];
  const hr = thead.insertRow();
  hr.append(Object.assign(document.createElement('th'), { className: 'rownum', textContent: '' }));
  const columns = Math.max(width, head.length);
  const widths = columnWidths([head, ...pending], columns);
  for (let i = 0; i < columns; i++) {
    const th = Object.assign(document.createElement('th'), { textContent: head[i] ?? '' });
    th.style.minWidth = `calc(${widths[i]}em + 21px)`;
    hr.append(th);
  }
  let n = 1;
  const box = document.createElement('div');
  box.className = 'sheet-box';
  box.append(table);
  ctx.el.classList.add('wide');
  if (first.broken) {
    const note = document.createElement('p');
    note.className = 'note';
    note.textContent = '这个表格的格式有误（引号没有闭合），按能读出的内容显示。';
    ctx.el.append(note);
  }
  ctx.el.append(box);
  const more = document.createElement('div');
  more.className = 'sentinel';
  ctx.el.append(more);

  function addRows() {
    const frag = document.createDocumentFragment();
    for (const r of pending.splice(0, batch)) {
      const tr = document.createElement('tr');
      tr.dataset.line = String(++n);
      tr.append(
        Object.assign(document.createElement('td'), {
          className: 'rownum',
          textContent: String(n),
        }),
      );
      for (let i = 0; i < Math.max(width, r.length); i++) {
        const td = document.createElement('td');
        const v = r[i] ?? '';
        td.textContent = v;
        if (numeric.test(v)) td.className = 'num';
        tr.append(td);
      }
      frag.append(tr);
    }
    tbody.append(frag);
    ctx.changed();
  }
  addRows();
  const io = new IntersectionObserver(
    (es) => {
      if (es.some((e) => e.isIntersecting) && pending.length) addRows();
    },
    { root: ctx.view, rootMargin: '1200px' },
  );
  io.observe(more);
  return {
    done: Promise.resolve(),
    // Rows are kept until scrolled to; find and search see every row once rendered all.
    renderAll() {
      while (pending.length) addRows();
    },
    hasPending: () => pending.length > 0,
    append(text, eof) {
      const r = parseCSV(rest + text, sep, eof);
      rest = r.rest;
      pending.push(...r.rows);
      if (tbody.rows.length < batch) addRows();
    },
    destroy: () => io.disconnect(),
  };
}
