// Marking the matches of a query in a DOM tree, shared by the reader page's find bar and the
// find script of standalone views. Matches are sought in the text of the accepted text nodes
// taken together, so one may span elements; case is ignored, matches do not overlap, and each
// is wrapped in mark elements, one per text node it touches.

const special = /[.*+?^${}()|[\]\\]/g;

// The marks of every match of `q` under `root`, grouped by match in document order.
// `accept(textNode)` says whether a text node counts, `makeMark()` makes one mark element, and
// at most `limit` matches are marked.
export function markMatches(root, q, { accept, makeMark, limit = Infinity }) {
  if (!q) return [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const nodes = [];
  const starts = [];
  let text = '';
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (!accept(n)) continue;
    nodes.push(n);
    starts.push(text.length);
    text += n.data;
  }
  const re = new RegExp(q.replace(special, '\\$&'), 'gi');
  const found = [];
  let i = 0;
  for (let m = re.exec(text); m && found.length < limit; m = re.exec(text)) {
    const a = m.index;
    const b = a + m[0].length;
    const parts = [];
    while (starts[i] + nodes[i].length <= a) i++;
    for (let j = i; j < nodes.length && starts[j] < b; j++) {
      const from = Math.max(a - starts[j], 0);
      const to = Math.min(b - starts[j], nodes[j].length);
      if (to > from) parts.push([nodes[j], from, to]);
    }
    found.push(parts);
  }
  // Wrapped from the end, so that the offsets of earlier matches stay valid.
  const groups = found.map(() => []);
  for (let x = found.length - 1; x >= 0; x--) {
    for (let y = found[x].length - 1; y >= 0; y--) {
      const [node, from, to] = found[x][y];
      const piece = node.splitText(from);
      piece.splitText(to - from);
      const mark = makeMark();
      piece.parentNode.insertBefore(mark, piece);
      mark.appendChild(piece);
      groups[x].unshift(mark);
    }
  }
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
