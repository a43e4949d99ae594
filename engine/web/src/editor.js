// Editing a text document in place with CodeMirror 6, loaded only when editing starts.
import { codemirror } from './lazy.js';

let lib;
async function library() {
  lib ||= await codemirror();
  if (!lib.EditorView) throw new Error('编辑器加载失败');
  return lib;
}

async function languageFor(cm, kind, name) {
  if (kind === 'md' && cm.markdown) return cm.markdown({ codeLanguages: cm.languages || [] });
  const list = cm.languages || [];
  const desc = cm.LanguageDescription.matchFilename(list, name);
  if (!desc) return [];
  try {
    return await desc.load();
  } catch {
    return [];
  }
}

// The editor wears the page's own palette through its custom properties, so it matches the
// reading view in every theme and follows a change of theme without being rebuilt.
function pageTheme(cm) {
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
    '.cm-panels': { backgroundColor: 'var(--side-bg)', color: 'var(--fg)' },
    '.cm-panels.cm-panels-top': { borderBottom: '1px solid var(--line)' },
    '.cm-panels.cm-panels-bottom': { borderTop: '1px solid var(--line)' },
    '.cm-panel input, .cm-panel button': { color: 'var(--fg)' },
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

function pageHighlight(cm) {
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

// Opens an editor on text inside parent; saved is the text as last saved (text itself when
// absent). onChange(dirty) follows whether the text differs from it, onEdit() hears of every
// change, and onSave is bound to the save key when keys are the page's own.
export async function openEditor({
  parent,
  text,
  saved: savedText = text,
  kind,
  name,
  ownKeys,
  onChange,
  onEdit,
  onSave,
}) {
  const cm = await library();
  let saved = savedText;
  let dirty = false;
  let check = 0;
  const extensions = [
    cm.basicSetup,
    cm.EditorView.lineWrapping,
    await languageFor(cm, kind, name),
    pageTheme(cm),
    cm.Prec.high(pageHighlight(cm)),
    cm.EditorView.updateListener.of((u) => {
      if (!u.docChanged) return;
      onEdit();
      if (!dirty) {
        dirty = true;
        onChange(true);
      }
      clearTimeout(check);
      check = setTimeout(() => {
        const now = view.state.doc.length === saved.length && view.state.doc.toString() === saved;
        if (now && dirty) {
          dirty = false;
          onChange(false);
        }
      }, 300);
    }),
  ];
  if (ownKeys)
    extensions.unshift(
      cm.keymap.of([
        {
          key: 'Mod-s',
          preventDefault: true,
          run: () => {
            onSave();
            return true;
          },
        },
      ]),
    );
  const view = new cm.EditorView({ doc: text, extensions, parent });
  if (text !== saved) {
    dirty = true;
    onChange(true);
  }
  view.focus();
  return {
    text: () => view.state.doc.toString(),
    isDirty: () => dirty,
    markSaved(t) {
      saved = t;
      if (dirty && view.state.doc.toString() === t) {
        dirty = false;
        onChange(false);
      }
    },
    focus: () => view.focus(),
    openSearch: () => cm.openSearchPanel(view),
    destroy: () => {
      clearTimeout(check);
      view.destroy();
    },
  };
}
