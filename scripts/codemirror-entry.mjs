// The editor library of the reader page: one ES module, built by scripts/vendor.mjs into the
// bundle's vendor folder as codemirror.min.js (language grammars split into lazily loaded
// chunks beside it). The page imports it with `import('/vendor/codemirror.min.js')`.
//
// Exports:
//   views and state   EditorView, EditorState, EditorSelection, Compartment, StateEffect,
//                     StateField, Prec, Facet, Transaction, Annotation, Decoration,
//                     ViewPlugin, WidgetType
//   setups            basicSetup, minimalSetup
//   view helpers      lineNumbers, highlightActiveLine, highlightActiveLineGutter,
//                     highlightSpecialChars, drawSelection, dropCursor, rectangularSelection,
//                     crosshairCursor, placeholder, scrollPastEnd, keymap
//   commands          defaultKeymap, historyKeymap, history, undo, redo, indentWithTab,
//                     selectAll, cursorDocStart, cursorDocEnd, insertNewlineAndIndent,
//                     toggleComment
//   keymaps           keymaps: { default, history, search, completion, closeBrackets, fold }
//   search            search, searchKeymap, openSearchPanel, closeSearchPanel, findNext,
//                     findPrevious, selectMatches, highlightSelectionMatches, SearchQuery,
//                     setSearchQuery, getSearchQuery, gotoLine
//   completion        autocompletion, closeBrackets, closeBracketsKeymap, completionKeymap
//   languages         markdown, markdownLanguage, commonmarkLanguage, languages (every
//                     language description), LanguageDescription, LanguageSupport,
//                     StreamLanguage, syntaxHighlighting, defaultHighlightStyle,
//                     HighlightStyle, indentUnit, bracketMatching, foldGutter, foldKeymap,
//                     indentOnInput, syntaxTree, tags
//   themes            theme (the dark theme), oneDark, oneDarkTheme, oneDarkHighlightStyle
export { basicSetup, minimalSetup } from 'codemirror';
export {
  EditorView, Decoration, ViewPlugin, WidgetType, keymap, lineNumbers, highlightActiveLine,
  highlightActiveLineGutter, highlightSpecialChars, drawSelection, dropCursor,
  rectangularSelection, crosshairCursor, placeholder, scrollPastEnd,
} from '@codemirror/view';
export {
  EditorState, EditorSelection, Compartment, StateEffect, StateField, Prec, Facet, Transaction,
  Annotation,
} from '@codemirror/state';
export {
  defaultKeymap, historyKeymap, history, undo, redo, indentWithTab, selectAll, cursorDocStart,
  cursorDocEnd, insertNewlineAndIndent, toggleComment,
} from '@codemirror/commands';
export {
  search, searchKeymap, openSearchPanel, closeSearchPanel, findNext, findPrevious,
  selectMatches, highlightSelectionMatches, SearchQuery, setSearchQuery, getSearchQuery, gotoLine,
} from '@codemirror/search';
export {
  autocompletion, closeBrackets, closeBracketsKeymap, completionKeymap,
} from '@codemirror/autocomplete';
export {
  LanguageDescription, LanguageSupport, StreamLanguage, syntaxHighlighting,
  defaultHighlightStyle, HighlightStyle, indentUnit, bracketMatching, foldGutter, foldKeymap,
  indentOnInput, syntaxTree,
} from '@codemirror/language';
export { tags } from '@lezer/highlight';
export { markdown, markdownLanguage, commonmarkLanguage } from '@codemirror/lang-markdown';
export { languages } from '@codemirror/language-data';
export { oneDark, oneDarkTheme, oneDarkHighlightStyle, oneDark as theme } from '@codemirror/theme-one-dark';

import { defaultKeymap, historyKeymap } from '@codemirror/commands';
import { searchKeymap } from '@codemirror/search';
import { completionKeymap, closeBracketsKeymap } from '@codemirror/autocomplete';
import { foldKeymap } from '@codemirror/language';

export const keymaps = {
  default: defaultKeymap,
  history: historyKeymap,
  search: searchKeymap,
  completion: completionKeymap,
  closeBrackets: closeBracketsKeymap,
  fold: foldKeymap,
};
