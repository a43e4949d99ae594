// Puts the reader page's libraries into a vendor folder under the names the page template
// expects: copies the browser builds the packages ship and builds, with esbuild, those they
// do not ship (marked's minified file, the CodeMirror module).
// Usage: node scripts/vendor.mjs VENDOR_DIR   (run from anywhere; reads ./node_modules)
import { build } from 'esbuild';
import { copyFile, cp, mkdir, readFile, rm, stat } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const top = join(dirname(fileURLToPath(import.meta.url)), '..');
const modules = join(top, 'node_modules');

// Files copied as they are: vendor name -> place in node_modules.
const copies = {
  'highlight.min.js': '@highlightjs/cdn-assets/highlight.min.js',
  'hl-light.min.css': '@highlightjs/cdn-assets/styles/github.min.css',
  'hl-dark.min.css': '@highlightjs/cdn-assets/styles/github-dark-dimmed.min.css',
  'mermaid.min.js': 'mermaid/dist/mermaid.min.js',
  'katex.min.js': 'katex/dist/katex.min.js',
  'katex.min.css': 'katex/dist/katex.min.css',
  'mammoth.browser.min.js': 'mammoth/mammoth.browser.min.js',
  'purify.min.js': 'dompurify/dist/purify.min.js',
  'pdf.min.mjs': 'pdfjs-dist/build/pdf.min.mjs',
  'pdf.worker.min.mjs': 'pdfjs-dist/build/pdf.worker.min.mjs',
};

// Copies when the target is missing or differs in size or age, so a rerun is cheap.
async function copyIfChanged(from, to) {
  const [a, b] = await Promise.all([stat(from), stat(to).catch(() => null)]);
  if (b && b.size === a.size && b.mtimeMs >= a.mtimeMs) return;
  await copyFile(from, to);
}

async function main() {
  const out = process.argv[2];
  if (!out) throw new Error('usage: node scripts/vendor.mjs VENDOR_DIR');
  await stat(modules).catch(() => {
    throw new Error(`${modules} is missing: run npm ci first`);
  });
  await mkdir(out, { recursive: true });

  await Promise.all(Object.entries(copies).map(([name, src]) =>
    copyIfChanged(join(modules, src), join(out, name))));
  await cp(join(modules, 'katex/dist/fonts'), join(out, 'fonts'), { recursive: true });

  await build({
    entryPoints: [join(modules, 'marked/lib/marked.umd.js')],
    outfile: join(out, 'marked.min.js'),
    minify: true,
    logLevel: 'warning',
  });

  // The grammars of language-data load on demand: split them into chunks of their own.
  const chunks = join(out, 'codemirror');
  await rm(chunks, { recursive: true, force: true });
  await build({
    entryPoints: { 'codemirror.min': join(top, 'scripts/codemirror-entry.mjs') },
    outdir: out,
    chunkNames: 'codemirror/[name]-[hash]',
    bundle: true,
    splitting: true,
    format: 'esm',
    minify: true,
    target: 'es2020',
    legalComments: 'none',
    logLevel: 'warning',
  });

  const version = JSON.parse(await readFile(join(modules, 'marked/package.json'), 'utf8')).version;
  console.log(`vendor: libraries in ${out} (marked ${version})`);
}

main().catch((e) => {
  console.error(`vendor: ${e.message}`);
  process.exit(1);
});
