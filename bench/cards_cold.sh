#!/bin/bash
# Where the cold time of /api/cards goes, on a folder like a reader's notes:
#   bench/cards_cold.sh [BUILD_DIR]   (default build; needs soffice)
# Writes 180 Markdown notes by month, 10 texts, 5 tables, 3 web pages and 6 each of .doc, .rtf,
# .odt and .docx made by LibreOffice from one report, then times /api/list and /api/cards on a
# fresh engine (cold) and again (warm): for the whole folder, for it without the office files,
# and for each office kind alone.
set -euo pipefail
"$(dirname "$0")/setup"
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
engine=$build/Kivo.app/Contents/MacOS/tavlen-engine
work=$(mktemp -d /tmp/kivo-cards-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p tree/office src home

python3 - <<'PY'
import os, random
random.seed(7)
for m in range(1, 13):
    d = f'tree/notes/2024-{m:02d}'
    os.makedirs(d, exist_ok=True)
    for i in range(15):
        body = ('今天读了一些书，记下几句。' * random.randint(5, 80) + '\n\n') * random.randint(1, 6)
        open(f'{d}/笔记{i + 1}.md', 'w').write(f'# {m}月第{i + 1}篇\n\n{body}')
for i in range(10):
    open(f'tree/文本{i}.txt', 'w').write('一段纯文本。\n' * 200)
for i in range(5):
    open(f'tree/表{i}.csv', 'w').write('名,数\n' + ''.join(f'行{j},{j}\n' for j in range(300)))
for i in range(3):
    open(f'tree/页{i}.html', 'w').write('<html><body><h1>网页</h1><p>正文</p></body></html>')
open('src/src.html', 'w').write(
    '<html><body><h1>报告</h1>' + '<p>第二季度的销售情况良好，各地区均有增长。</p>' * 60 + '</body></html>')
PY
for f in "doc:MS Word 97" "rtf:Rich Text Format" "odt:writer8" "docx:MS Word 2007 XML"; do
  HOME=$work/home soffice -env:UserInstallation="file://$work/lo" --headless --norestore \
    --infilter="HTML (StarWriter)" --convert-to "$f" --outdir src src/src.html >/dev/null 2>&1
done
for k in doc rtf odt docx; do
  for i in 1 2 3 4 5 6; do cp "src/src.$k" "tree/office/报告$i.$k"; done
  mkdir -p "only-$k" && cp tree/office/*."$k" "only-$k/"
done
cp -r tree tree-without-office && rm -rf tree-without-office/office

# Prints the times of one fresh engine on the folder given.
measure() {
  local run
  run=$(mktemp -d "$work/run.XXXXXX")
  mkdir -p "$run/home"
  HOME=$run/home TMPDIR=$run "$engine" "$1" --no-browser --urlfile "$run/url" -p 0 \
    >"$run/log" 2>&1 &
  local pid=$!
  for _ in $(seq 200); do [ -s "$run/url" ] && break; sleep 0.05; done
  local url
  url=$(cat "$run/url" 2>/dev/null) || { cat "$run/log" >&2; return 1; }
  t() { curl -s -o /dev/null -w '%{time_total}' "$url$1"; }
  printf '%-22s %5s documents  list %ss  cards cold %ss  warm %ss\n' "$(basename "$1")" \
    "$(find "$1" -type f | wc -l)" "$(t api/list)" "$(t api/cards)" "$(t api/cards)"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

measure "$work/tree"
measure "$work/tree-without-office"
for k in doc rtf odt docx; do measure "$work/only-$k"; done
