// A reader's folder for the page benchmarks, the same for a given seed: about 200 documents —
// notes by month, a 1.4 MB Markdown novel, a 9.5 MB log, CSV and TSV, HTML, a GB18030 text, and
// office documents and a PDF from examples/. The novel holds the word 琉璃盏 exactly 10,000 times
// and the log 16,000 times.
// Usage: node bench/page_corpus.mjs DIR [--seed N]   (writes the folder; DIR must not exist)
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const needle = '琉璃盏';
export const novelNeedles = 10000;
export const logNeedles = 16000;

// A small seeded generator (mulberry32), so the folder is the same on every machine.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const phrases = [
  '清晨的雾气还没有散去',
  '他推开门',
  '院子里的桂花开了',
  '远处传来钟声',
  '她把信折好放进抽屉',
  '街上的人渐渐多了起来',
  '灯下的影子很长',
  '我们沿着河岸走了很久',
  '风从山那边吹过来',
  '窗外下着细雨',
  '茶已经凉了',
  '书页上写满了批注',
  '谁也没有说话',
  '月光落在石阶上',
  '孩子们在巷口追逐',
  '旧相册里夹着一张车票',
];
const marks = ['，', '，', '。', '。', '；', '！', '？'];

// The novel: chapters of paragraphs of phrases, the needle put into 10,000 of its sentences.
function novel(rnd) {
  const target = 1.4 * 1024 * 1024 - novelNeedles * Buffer.byteLength(needle);
  const sentences = [];
  let bytes = 0;
  while (bytes < target) {
    const s = phrases[Math.floor(rnd() * phrases.length)] + marks[Math.floor(rnd() * marks.length)];
    sentences.push(s);
    bytes += Buffer.byteLength(s);
  }
  // Spread the needles over the whole text, one per chosen sentence.
  const step = sentences.length / novelNeedles;
  for (let i = 0; i < novelNeedles; i++) {
    const at = Math.floor(i * step + rnd() * step * 0.9);
    sentences[at] = `${needle}${sentences[at]}`;
  }
  let out = '# 长夜\n\n';
  let chapter = 0;
  for (let i = 0; i < sentences.length;) {
    if (i >= chapter * 400) out += `## 第 ${++chapter} 章\n\n`;
    const n = 6 + Math.floor(rnd() * 12);
    out += `${sentences.slice(i, i + n).join('')}\n\n`;
    i += n;
  }
  return out;
}

// The log: timestamped lines, the needle in 16,000 of them.
function log(rnd) {
  const target = 9.5 * 1024 * 1024 - logNeedles * Buffer.byteLength(` 物件=${needle}`);
  const levels = ['INFO', 'INFO', 'INFO', 'DEBUG', 'WARN', 'ERROR'];
  const lines = [];
  let bytes = 0;
  for (let i = 0; bytes < target; i++) {
    const s = i % 60;
    const m = Math.floor(i / 60) % 60;
    const line = `2024-05-01 ${String(Math.floor(i / 3600) % 24).padStart(2, '0')}:${String(m).padStart(2, '0')}:${String(s).padStart(2, '0')} ${levels[Math.floor(rnd() * levels.length)]} worker-${Math.floor(rnd() * 8)} 请求 ${i} 处理完成，用时 ${Math.floor(rnd() * 900)} ms`;
    lines.push(line);
    bytes += Buffer.byteLength(line) + 1;
  }
  const step = lines.length / logNeedles;
  for (let i = 0; i < logNeedles; i++) {
    const at = Math.floor(i * step + rnd() * step * 0.9);
    lines[at] += ` 物件=${needle}`;
  }
  return `${lines.join('\n')}\n`;
}

function table(rnd, sep) {
  const rows = [['日期', '城市', '温度', '备注'].join(sep)];
  for (let i = 0; i < 2000; i++)
    rows.push(
      [
        `2024-${String(1 + (i % 12)).padStart(2, '0')}-${String(1 + (i % 28)).padStart(2, '0')}`,
        ['北京', '上海', '广州', '成都'][i % 4],
        String(Math.floor(rnd() * 40) - 5),
        phrases[Math.floor(rnd() * phrases.length)],
      ].join(sep),
    );
  return `${rows.join('\n')}\n`;
}

// Every file of the folder: relative path to its content (text or bytes).
export function makeCorpus(seed = 1) {
  const rnd = random(seed);
  const files = {};
  for (let month = 1; month <= 12; month++) {
    for (let d = 1; d <= 15; d++) {
      const day = `2024-${String(month).padStart(2, '0')}-${String(d * 2 - 1).padStart(2, '0')}`;
      const paras = Array.from({ length: 3 + Math.floor(rnd() * 8) }, () =>
        Array.from(
          { length: 3 + Math.floor(rnd() * 6) },
          () => phrases[Math.floor(rnd() * phrases.length)],
        ).join('，'),
      );
      files[`笔记/${month} 月/${day}.md`] = `# ${day} 的笔记\n\n${paras.join('。\n\n')}。\n`;
    }
  }
  files['小说/琉璃盏.md'] = novel(rnd);
  files['日志/server.log'] = log(rnd);
  files['数据/天气.csv'] = table(rnd, ',');
  files['数据/天气.tsv'] = table(rnd, '\t');
  files['网页/说明.html'] =
    `<!doctype html><html><head><meta charset="utf-8"><title>说明</title></head><body><h1>说明</h1>${phrases.map((p) => `<p>${p}。</p>`).join('')}</body></html>`;
  const examples = path.join(top, 'examples');
  for (const rel of [
    'notes/唐诗三首.txt',
    'office/旅行清单.odt',
    'office/读书会纪要.docx',
    'office/旅行清单.pdf',
    'office/旅行清单.rtf',
  ])
    files[`资料/${path.basename(rel)}`] = fs.readFileSync(path.join(examples, rel));
  return files;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const dir = process.argv[2];
  const at = process.argv.indexOf('--seed');
  const seed = at > 0 ? Number(process.argv[at + 1]) : 1;
  if (!dir || fs.existsSync(dir)) {
    console.error('usage: node bench/page_corpus.mjs DIR [--seed N]  (DIR must not exist)');
    process.exit(2);
  }
  const files = makeCorpus(seed);
  for (const [rel, content] of Object.entries(files)) {
    const p = path.join(dir, rel);
    fs.mkdirSync(path.dirname(p), { recursive: true });
    fs.writeFileSync(p, content);
  }
  console.log(`wrote ${Object.keys(files).length} documents into ${dir}`);
}
