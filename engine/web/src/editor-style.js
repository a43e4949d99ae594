// How the editor looks: the page's palette and syntax colours through its custom properties (so
// the editor matches the reading view in every theme and follows a change of theme without
// being rebuilt), and the tab characters of a table made visible.

export function pageTheme(cm) {
  return cm.EditorView.theme({
    '&': { color: 'var(--fg)', backgroundColor: 'var(--bg)' },
    '.cm-content': { caretColor: 'var(--accent)' },
    '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--accent)' },
    '.cm-gutters': { backgroundColor: 'var(--bg)', color: 'var(--faint)', border: 'none' },
    '.cm-activeLine': { backgroundColor: 'var(--hover)' },
    '.cm-activeLineGutter': { backgroundColor: 'transparent', color: 'var(--muted)' },
    '&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection':
      { backgroundColor: 'var(--selection)' },
    '.cm-selectionMatch': { backgroundColor: 'var(--mark)' },
    '.cm-searchMatch': { backgroundColor: 'var(--mark)', outline: 'none' },
    '.cm-searchMatch.cm-searchMatch-selected': { backgroundColor: 'var(--mark-cur)' },
    '&.cm-focused .cm-matchingBracket': {
      backgroundColor: 'var(--active)',
      outline: '1px solid var(--line)',
    },
    '.cm-foldPlaceholder': {
      backgroundColor: 'var(--code-bg)',
      border: '1px solid var(--line)',
      color: 'var(--muted)',
    },
    // The find and replace panel, in the palette of the page's own controls.
    '.cm-panels': {
      backgroundColor: 'var(--side-bg)',
      color: 'var(--fg)',
      fontFamily: 'var(--ui)',
      fontSize: '13px',
    },
    '.cm-panels.cm-panels-top': { borderBottom: '1px solid var(--line)' },
    '.cm-panels.cm-panels-bottom': { borderTop: '1px solid var(--line)' },
    '.cm-panel.cm-search': { padding: '8px 36px 8px 12px' },
    '.cm-panel.cm-search label': { color: 'var(--muted)', fontSize: '12.5px' },
    '.cm-panel.cm-search input[type=checkbox]': { accentColor: 'var(--accent)' },
    '.cm-textfield': {
      backgroundColor: 'var(--bg)',
      color: 'var(--fg)',
      border: '1px solid var(--line)',
      borderRadius: '6px',
      padding: '3px 8px',
      fontSize: '13px',
    },
    '.cm-textfield:focus': { outline: 'none', borderColor: 'var(--accent)' },
    '.cm-textfield::placeholder': { color: 'var(--faint)' },
    '.cm-button': {
      backgroundImage: 'none',
      backgroundColor: 'var(--card)',
      color: 'var(--fg)',
      border: '1px solid var(--line)',
      borderRadius: '6px',
      padding: '3px 10px',
      fontSize: '12.5px',
    },
    '.cm-button:hover': { backgroundColor: 'var(--hover)' },
    '.cm-button:active': { backgroundImage: 'none', backgroundColor: 'var(--active)' },
    '.cm-panel.cm-search [name=close]': { color: 'var(--fg)', fontSize: '18px' },
    // Tab characters of a tab-separated table, shown as arrows.
    '.cm-tab': { position: 'relative', backgroundColor: 'var(--hover)', borderRadius: '2px' },
    '.cm-tab::before': {
      content: '"→"',
      position: 'absolute',
      left: '2px',
      color: 'var(--faint)',
      pointerEvents: 'none',
    },
    '.cm-tooltip': {
      backgroundColor: 'var(--card)',
      color: 'var(--fg)',
      border: '1px solid var(--line)',
    },
    '.cm-tooltip-autocomplete > ul > li[aria-selected]': {
      backgroundColor: 'var(--selection)',
      color: 'var(--fg)',
    },
  });
}

export function pageHighlight(cm) {
  const t = cm.tags;
  return cm.syntaxHighlighting(
    cm.HighlightStyle.define([
      {
        tag: [t.keyword, t.operatorKeyword, t.modifier, t.controlKeyword],
        color: 'var(--syn-keyword)',
      },
      { tag: [t.string, t.special(t.string), t.regexp, t.inserted], color: 'var(--syn-string)' },
      { tag: [t.number, t.bool, t.null, t.atom, t.unit], color: 'var(--syn-number)' },
      {
        tag: [t.comment, t.meta, t.processingInstruction],
        color: 'var(--syn-comment)',
        fontStyle: 'italic',
      },
      {
        tag: [t.function(t.variableName), t.function(t.propertyName), t.macroName],
        color: 'var(--syn-fn)',
      },
      {
        tag: [t.typeName, t.className, t.namespace, t.tagName, t.attributeName],
        color: 'var(--syn-type)',
      },
      { tag: [t.definition(t.variableName), t.propertyName, t.labelName], color: 'var(--fg)' },
      { tag: [t.heading], color: 'var(--syn-heading)', fontWeight: '650' },
      { tag: [t.strong], fontWeight: '650' },
      { tag: [t.emphasis], fontStyle: 'italic' },
      { tag: [t.strikethrough, t.deleted], textDecoration: 'line-through' },
      { tag: [t.link, t.url], color: 'var(--accent)' },
      { tag: [t.quote, t.contentSeparator, t.monospace], color: 'var(--muted)' },
      { tag: [t.invalid], color: 'var(--danger)' },
    ]),
  );
}

// Marks every tab character in the visible part of the document, so the columns of a
// tab-separated table show.
export function tabMarks(cm) {
  const mark = cm.Decoration.mark({ class: 'cm-tab' });
  const build = (view) => {
    const ranges = [];
    for (const { from, to } of view.visibleRanges) {
      const text = view.state.doc.sliceString(from, to);
      for (let i = text.indexOf('\t'); i >= 0; i = text.indexOf('\t', i + 1))
        ranges.push(mark.range(from + i, from + i + 1));
    }
    return cm.Decoration.set(ranges);
  };
  return cm.ViewPlugin.fromClass(
    class {
      constructor(view) {
        this.decorations = build(view);
      }
      update(u) {
        if (u.docChanged || u.viewportChanged) this.decorations = build(u.view);
      }
    },
    { decorations: (p) => p.decorations },
  );
}
