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

function lightTheme(cm) {
  return cm.EditorView.theme({
    '&': { color: 'var(--fg)', backgroundColor: 'transparent' },
    '.cm-content': { caretColor: 'var(--accent)' },
    '.cm-gutters': { backgroundColor: 'transparent', color: 'var(--faint)', border: 'none' },
    '.cm-activeLine': { backgroundColor: 'var(--hover)' },
    '.cm-activeLineGutter': { backgroundColor: 'transparent', color: 'var(--muted)' },
    '&.cm-focused .cm-selectionBackground, .cm-selectionBackground, ::selection': { backgroundColor: 'var(--selection)' },
  });
}

// Opens an editor on text inside parent. onChange(dirty) follows whether the text differs from
// the last saved one; onSave is bound to the save key when keys are the page's own.
export async function openEditor({ parent, text, kind, name, ownKeys, onChange, onSave }) {
  const cm = await library();
  const dark = document.documentElement.dataset.theme === 'dark';
  let saved = text;
  let dirty = false;
  let check = 0;
  const extensions = [
    cm.basicSetup,
    cm.EditorView.lineWrapping,
    await languageFor(cm, kind, name),
    dark && cm.theme ? cm.theme : lightTheme(cm),
    cm.EditorView.updateListener.of((u) => {
      if (!u.docChanged) return;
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
  if (ownKeys) extensions.unshift(cm.keymap.of([{ key: 'Mod-s', preventDefault: true, run: () => { onSave(); return true; } }]));
  const view = new cm.EditorView({ doc: text, extensions, parent });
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
