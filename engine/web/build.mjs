// Bundles the reader page's own scripts and styles into the folder given as the first argument
// (kivo.js and kivo.css); the rendering libraries stay separate and load on demand.
import { build } from 'esbuild';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
  console.error('usage: node build.mjs OUTPUT_FOLDER');
  process.exit(2);
}

// The page names its libraries by key; their files come from the manifest the vendor step
// follows.
const { libraries } = JSON.parse(await readFile(path.join(here, 'libraries.json'), 'utf8'));
const libraryFiles = Object.fromEntries(libraries.filter((l) => l.key).map((l) => [l.key, l.file]));

await build({
  entryPoints: { kivo: path.join(here, 'src/main.js') },
  define: { KIVO_LIBRARY_FILES: JSON.stringify(libraryFiles) },
  bundle: true,
  minify: true,
  format: 'iife',
  target: ['chrome100', 'safari15'],
  outdir: out,
  legalComments: 'none',
  logLevel: 'warning',
});
await build({
  entryPoints: { kivo: path.join(here, 'styles/kivo.css') },
  bundle: true,
  minify: true,
  outdir: out,
  logLevel: 'warning',
});
