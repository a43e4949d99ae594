// Finding and marking the matches of a query in a DOM tree, shared by the reader page's find bar
// and the find script of standalone views. Matches are sought in the text of the accepted text
// nodes taken together, so one may span elements; case is ignored and matches do not overlap.
// The search runs a step at a time, so the page can spread it over many tasks; the views run it
// to the end at once.

const special = /[.*+?^${}()|[\]\\]/g;

// A search for `q` under `root`. `accept(textNode)` says whether a text node counts; at most
// `limit` matches are kept. Each step() does one piece of work (one text node collected, or one
// match found) and answers false once the search is complete. Then `found` holds the kept
// matches in document order, each as its pieces [textNode, from, to], one per text node it
// touches, and `total` counts every match, also those past the limit.
export function matchSearch(root, q, { accept, limit = Infinity }) {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const nodes = [];
  const starts = [];
  const texts = [];
  let length = 0;
  let text = null;
  let re = null;
  let i = 0;
  const search = { found: [], total: 0, step };
  function collect() {
    const n = walker.nextNode();
    if (!n) {
      text = texts.join('');
      re = new RegExp(q.replace(special, '\\$&'), 'gi');
      return;
    }
    if (!accept(n)) return;
    nodes.push(n);
    starts.push(length);
    texts.push(n.data);
    length += n.length;
  }
  function step() {
    if (!q) return false;
    if (text === null) {
      collect();
      return true;
    }
    const m = re.exec(text);
    if (!m) return false;
    search.total++;
    if (search.found.length >= limit) return true;
    const a = m.index;
    const b = a + m[0].length;
    const parts = [];
    while (starts[i] + nodes[i].length <= a) i++;
    for (let j = i; j < nodes.length && starts[j] < b; j++) {
      const from = Math.max(a - starts[j], 0);
      const to = Math.min(b - starts[j], nodes[j].length);
      if (to > from) parts.push([nodes[j], from, to]);
    }
    search.found.push(parts);
    return true;
  }
  return search;
}

// Wraps the pieces of match x of found in marks made by makeMark(), answering them. Matches are
// wrapped from the last to the first, so that the offsets of earlier ones stay valid.
export function wrapMatch(found, x, makeMark) {
  const marks = [];
  for (let y = found[x].length - 1; y >= 0; y--) {
    const [node, from, to] = found[x][y];
    const piece = node.splitText(from);
    piece.splitText(to - from);
    const mark = makeMark();
    piece.parentNode.insertBefore(mark, piece);
    mark.appendChild(piece);
    marks.unshift(mark);
  }
  return marks;
}

// The marks of every match of `q` under `root`, grouped by match in document order, found and
// wrapped at once; `makeMark()` makes one mark element, the other options are matchSearch's.
export function markMatches(root, q, { accept, makeMark, limit = Infinity }) {
  const search = matchSearch(root, q, { accept, limit });
  while (search.step());
  const groups = search.found.map(() => []);
  for (let x = search.found.length - 1; x >= 0; x--)
    groups[x] = wrapMatch(search.found, x, makeMark);
  return groups;
}

// Puts the text of every mark back in its place and merges the text nodes marking split.
export function unmark(marks) {
  const parents = new Set();
  for (const mark of marks) {
    const parent = mark.parentNode;
    if (!parent) continue;
    parent.replaceChild(document.createTextNode(mark.textContent), mark);
    parents.add(parent);
  }
  for (const parent of parents) parent.normalize();
}
