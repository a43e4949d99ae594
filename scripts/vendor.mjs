// Puts the reader page's libraries into a vendor folder as engine/web/libraries.json lists
// them: copies the browser builds the packages ship and builds, with esbuild, those they do not
// ship (marked's minified file, the CodeMirror module).
// Usage: node scripts/vendor.mjs VENDOR_DIR   (run from anywhere; reads ./node_modules)
import { build } from 'esbuild';
import { copyFile, cp, mkdir, readFile, rm, stat } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const top = join(dirname(fileURLToPath(import.meta.url)), '..');
const modules = join(top, 'node_modules');

// What goes into the vendor folder, and from where.
const { libraries } = JSON.parse(await readFile(join(top, 'engine/web/libraries.json'), 'utf8'));

// Copies when the target is missing or differs in size or age, so a rerun is cheap.
async function copyIfChanged(from, to) {
  const [a, b] = await Promise.all([stat(from), stat(to).catch(() => null)]);
  if (b && b.size === a.size && b.mtimeMs >= a.mtimeMs) return;
  await copyFile(from, to);
}

// Copies a file or a whole folder.
async function copyEntry(from, to) {
  if ((await stat(from)).isDirectory()) await cp(from, to, { recursive: true });
  else await copyIfChanged(from, to);
}

async function place(lib, out) {
  const to = join(out, lib.file);
  if (lib.copy) return copyEntry(join(modules, lib.copy), to);
  if (lib.minify) {
    return build({
      entryPoints: [join(modules, lib.minify)],
      outfile: to,
      minify: true,
      logLevel: 'warning',
    });
  }
  if (lib.bundle) {
    // The grammars of language-data load on demand: split them into chunks of their own.
    const name = lib.file.replace(/\.js$/, '');
    const chunks = name.replace(/\.min$/, '');
    await rm(join(out, chunks), { recursive: true, force: true });
    return build({
      entryPoints: { [name]: join(top, lib.bundle) },
      outdir: out,
      chunkNames: `${chunks}/[name]-[hash]`,
      bundle: true,
      splitting: true,
      format: 'esm',
      minify: true,
      target: 'es2020',
      legalComments: 'none',
      logLevel: 'warning',
    });
  }
  throw new Error(`${lib.file}: no copy, minify or bundle source in libraries.json`);
}

async function main() {
  const out = process.argv[2];
  if (!out) throw new Error('usage: node scripts/vendor.mjs VENDOR_DIR');
  await stat(modules).catch(() => {
    throw new Error(`${modules} is missing: run npm ci first`);
  });
  await mkdir(out, { recursive: true });

  await Promise.all(libraries.map((lib) => place(lib, out)));

  const version = JSON.parse(await readFile(join(modules, 'marked/package.json'), 'utf8')).version;
  console.log(`vendor: libraries in ${out} (marked ${version})`);
}

main().catch((e) => {
  console.error(`vendor: ${e.message}`);
  process.exit(1);
});
