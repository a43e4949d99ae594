// Editing a text document in place with CodeMirror 6, loaded only when editing starts; its words
// are Chinese, its colours the page's, the tabs of a tab-separated table visible.
import { codemirror } from './lazy.js';
import { pageTheme, pageHighlight, tabMarks } from './editor-style.js';
import { phrases } from './editor-phrases.js';
import { sniffSeparator } from './render/csv.js';

let lib;
async function library() {
  lib ||= await codemirror();
  if (!lib.EditorView) throw new Error('编辑器加载失败');
  return lib;
}

// From this many characters on a document is edited as plain text: keeping its syntax tree
// up to date costs several milliseconds a key, which typing then feels.
const plainFrom = 256 * 1024;

async function languageFor(cm, kind, name, text) {
  if (text.length >= plainFrom) return [];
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
    cm.EditorState.phrases.of(phrases),
    await languageFor(cm, kind, name, text),
    pageTheme(cm),
    cm.Prec.high(pageHighlight(cm)),
    kind === 'csv' && sniffSeparator(name, text) === '\t' ? tabMarks(cm) : [],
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
