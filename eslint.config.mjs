// Lint rules for the reader page's own code: its sources (browser modules), its build script and
// its browser tests (Node, with functions that run inside the page).
import js from '@eslint/js';
import globals from 'globals';

export default [
  js.configs.recommended,
  {
    files: ['engine/web/src/**/*.js', 'engine/web/shim/**/*.js'],
    languageOptions: { sourceType: 'module', globals: globals.browser },
    rules: {
      // The page's own Chinese texts take full-width punctuation: an ASCII , : ; ? ! ( ) next to
      // a Chinese character or mark in a string is a slip.
      'no-restricted-syntax': [
        'error',
        ...['Literal[value', 'TemplateElement[value.raw'].map((at) => ({
          selector: `${at}=/[\\u3000-\\u9fff\\uff00-\\uffef][,:;?!()]|[,:;?!()][\\u3000-\\u9fff]/]`,
          message: 'Chinese texts use full-width punctuation (，：；？！（）).',
        })),
      ],
    },
  },
  {
    files: ['engine/web/build.mjs', 'engine/web/shim/embed.mjs'],
    languageOptions: { globals: globals.node },
  },
  {
    files: ['engine/tests/browser/**/*.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    rules: {
      eqeqeq: ['error', 'smart'],
      'no-var': 'error',
      'prefer-const': 'error',
      'no-unused-vars': ['error', { caughtErrors: 'none' }],
      'no-implicit-coercion': ['error', { allow: ['!!'] }],
      'no-return-assign': 'error',
      'no-throw-literal': 'error',
      'no-unreachable-loop': 'error',
      'no-useless-concat': 'error',
      'object-shorthand': 'error',
    },
  },
];
