#!/bin/bash
# Search and cards side by side with ripgrep, on one generated corpus, hot caches:
#   bench/search.sh [BUILD_DIR]   (default build-search; needs curl, rg and python3)
# SEARCH_BENCH_DIR=DIR keeps the generated corpus in DIR and reuses it on the next run.
# Prints, per query, the engine's /api/search time and MB/s over the bytes it read, rg's
# (`rg -j1 -i -F -m 15`) over the same files, and their ratio; then the first and cached
# /api/cards over 3000 documents, and the engine's resident memory after the full scans.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-search}
engine=$build/Kivo.app/Contents/MacOS/tavlen-engine
work=${SEARCH_BENCH_DIR:-$(mktemp -d /tmp/kivo-search-bench.XXXXXX)}
mkdir -p "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "${SEARCH_BENCH_DIR:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# The corpus: 2990 Markdown files (mixed English and Chinese, 2-60 KiB, 20 carry a marker
# word) plus 10 text files of 10 MiB; and 300 GB18030 text files in a second root.
[ -d "$work/gb" ] || python3 - "$work" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(42)
words = ("the of and to in is that for it as with was on be by this are from at or an "
         "reader document search folder page engine index value system local memory line "
         "text query result budget").split()
han = "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处队南给色光门即保治北造百规热领七海口东导器压志世金增争济阶油思术极交受联什认六共权收证改清己美再采转更单风切打白教速花带安场身车例真务具万每目至达走积示议声报斗完类八离华名确才科张信马节话米整空元况今集温传土许步群广石记需段研界拉林律叫且究观越织装影算低持音众书布复容儿须际商非验连断深难近矿千周委素技备半办青省列习响约支般史感劳便团往酸历市克何除消构府称太准精值号率族维划选标写存候毛亲快效斯院查江型眼王按格养易置派层片始却专状育厂京识适属圆包火住调满县局照参红细引听该铁价严"
def para(n):
    out = []
    for _ in range(n):
        if rng.random() < 0.5:
            out.append(" ".join(rng.choice(words) for _ in range(rng.randint(6, 16))).capitalize() + ".")
        else:
            out.append("".join(rng.choice(han) for _ in range(rng.randint(10, 40))) + "。")
    return "\n".join(out)
os.makedirs(f"{root}/corpus/notes", exist_ok=True)
marked = set(rng.sample(range(2990), 20))
for i in range(2990):
    sub = f"{root}/corpus/notes/d{i % 30:02d}"
    os.makedirs(sub, exist_ok=True)
    body = f"# Note {i}\n\n" + para(rng.randint(20, 600))
    if i in marked:
        body += "\nA line with the KivoMarker word.\n"
    with open(f"{sub}/note{i:04d}.md", "w", encoding="utf-8") as f:
        f.write(body + "\n")
os.makedirs(f"{root}/corpus/big", exist_ok=True)
block = para(4000) + "\n"
for i in range(10):
    with open(f"{root}/corpus/big/big{i}.txt", "w", encoding="utf-8") as f:
        data = block * (10 * 1024 * 1024 // len(block.encode()) + 1)
        f.write(data.encode()[:10 * 1024 * 1024].decode("utf-8", "ignore"))
os.makedirs(f"{root}/gb", exist_ok=True)
for i in range(300):
    text = "".join(rng.choice(han) for _ in range(rng.randint(2000, 60000)))
    lines = [text[k:k + 40] for k in range(0, len(text), 40)]
    if i % 15 == 0:
        lines.insert(len(lines) // 2, "这里写着中文检索标记")
    with open(f"{root}/gb/g{i:03d}.txt", "w", encoding="gb18030") as f:
        f.write("\n".join(lines) + "\n")
PY

start() {  # root -> port in $port, pid appended to pids
  local urlfile=$work/url.$RANDOM
  "$engine" "$1" --no-browser --urlfile "$urlfile" -p 18700 2>"$work/engine.log" &
  pids+=($!)
  epid=$!
  for _ in $(seq 200); do [ -s "$urlfile" ] && break; sleep 0.05; done
  port=$(sed -E 's#.*:([0-9]+)/.*#\1#' "$urlfile")
}
ms() { python3 -c "import sys; print(round(float(sys.argv[1]) * 1000, 1))" "$1"; }
best() {  # best of 5 curl times in seconds for a URL
  local b=99
  for _ in 1 2 3 4 5; do
    t=$(curl -s -o "$work/out.json" -w '%{time_total}' "$1")
    b=$(python3 -c "print(min($b, $t))")
  done
  echo "$b"
}
rgbest() {  # best of 5 wall times of rg over a folder
  local b=99
  for _ in 1 2 3 4 5; do
    s=$(date +%s.%N); rg -j1 -i -F -m 15 "$@" >/dev/null || true; e=$(date +%s.%N)
    b=$(python3 -c "print(min($b, $e - $s))")
  done
  echo "$b"
}
enc() { python3 -c "import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))" "$1"; }

# Bytes the engine reads: every listed file up to 8 MiB; rg reads every file whole.
engineBytes=$(find "$work/corpus" -type f -printf '%s\n' | awk '{s += ($1 > 8388608 ? 8388608 : $1)} END {print s}')
rgBytes=$(find "$work/corpus" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
gbBytes=$(find "$work/gb" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
cat "$work"/corpus/notes/*/* "$work"/corpus/big/* "$work"/gb/* >/dev/null  # hot caches

start "$work/corpus"
first=$(curl -s -o "$work/cards.json" -w '%{time_total}' "http://127.0.0.1:$port/api/cards")
cards=$(python3 -c "import json; print(len(json.load(open('$work/cards.json'))['cards']))")
cached=$(best "http://127.0.0.1:$port/api/cards")
printf '/api/cards over %s documents: first %s ms, cached %s ms\n' "$cards" "$(ms "$first")" "$(ms "$cached")"

printf '%-28s %10s %10s %10s %10s %7s\n' query engine_ms engine_MB/s rg_ms rg_MB/s ratio
row() {  # name, engine seconds, engine bytes, rg seconds, rg bytes
  python3 -c "
import sys
n, et, eb, rt, rb = sys.argv[1], *map(float, sys.argv[2:])
emb, rmb = eb / et / 1e6, rb / rt / 1e6
print(f'{n:<28} {et*1000:10.1f} {emb:10.0f} {rt*1000:10.1f} {rmb:10.0f} {emb/rmb:7.2f}')" "$@"
}
for q in zqxjvwunfound KivoMarker; do
  t=$(best "http://127.0.0.1:$port/api/search?q=$(enc "$q")")
  hits=$(python3 -c "import json; r = json.load(open('$work/out.json')); print(len(r['results']), r['scanned'], r['partial'])")
  r=$(rgbest "$q" "$work/corpus")
  row "$q ($hits)" "$t" "$engineBytes" "$r" "$rgBytes"
done
rss() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
hwm() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }
corpusPid=$epid

start "$work/gb"
q="中文检索"
t=$(best "http://127.0.0.1:$port/api/search?q=$(enc "$q")")
hits=$(python3 -c "import json; r = json.load(open('$work/out.json')); print(len(r['results']), r['scanned'], r['partial'])")
r=$(rgbest -E gb18030 "$q" "$work/gb")
row "GB18030 $q ($hits)" "$t" "$gbBytes" "$r" "$gbBytes"
gbPid=$epid

# A 100 MiB line without a line feed: the scan reads 8 MiB of it.
mkdir -p "$work/longline"
head -c 104857600 /dev/zero | tr '\0' 'x' >"$work/longline/one.txt"
start "$work/longline"
t=$(best "http://127.0.0.1:$port/api/search?q=needle")
printf '100 MiB line: %s ms, %s; peak RSS %s KiB\n' "$(ms "$t")" "$(cat "$work/out.json")" "$(hwm "$epid")"

printf 'RSS after the full scans (KiB): corpus engine %s, GB engine %s\n' "$(rss "$corpusPid")" "$(rss "$gbPid")"
for s in 10 20 30 40 50 60; do
  sleep 10
  printf '  after %2ss: corpus engine %s KiB, GB engine %s KiB\n' "$s" "$(rss "$corpusPid")" "$(rss "$gbPid")"
done
