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

# The corpus: the store's generated tree (bench/make_corpus.py, 3000 documents, one in eight
# GB18030, four over 8 MiB), with a marker line appended to 20 of its UTF-8 line-scanned
# documents; and a second root holding copies of its GB18030 line-scanned documents, 20 of
# them with a Chinese marker line.
[ -d "$work/gb" ] || {
  python3 "$here/make_corpus.py" "$work/corpus"
  python3 - "$work" <<'PY2'
import os, sys
root = sys.argv[1]
files = sorted(os.path.join(d, f) for d, _, fs in os.walk(f"{root}/corpus") for f in fs)
def is_gb(path):
    try:
        open(path, "rb").read().decode("utf-8")
        return False
    except UnicodeDecodeError:
        return True
scanned = [p for p in files if p.endswith((".md", ".txt", ".log", ".csv"))
           and not any(s in p for s in ("/src/", "/node_modules/", "/build/", "/.git/"))]
utf8 = [p for p in scanned if not is_gb(p)]
gb = [p for p in scanned if is_gb(p)]
for p in utf8[7::len(utf8) // 20][:20]:
    with open(p, "a", encoding="utf-8") as f:
        f.write("A line with the KivoMarker word.\n")
os.makedirs(f"{root}/gb", exist_ok=True)
step = len(gb) // 20
for i, p in enumerate(gb):
    data = open(p, "rb").read()
    if i % step == 0 and i // step < 20:
        data += "这里写着中文检索标记\n".encode("gb18030")
    with open(f"{root}/gb/g{i:03d}{os.path.splitext(p)[1]}", "wb") as f:
        f.write(data)
PY2
}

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

# Bytes read: the engine reads every file up to 8 MiB, rg every file whole (the few files
# the listing passes over are a few bytes each).
capped() { find "$1" -type f -printf '%s\n' | awk '{s += ($1 > 8388608 ? 8388608 : $1)} END {print s}'; }
whole() { find "$1" -type f -printf '%s\n' | awk '{s += $1} END {print s}'; }
engineBytes=$(capped "$work/corpus")
rgBytes=$(whole "$work/corpus")
gbEngineBytes=$(capped "$work/gb")
gbBytes=$(whole "$work/gb")
find "$work/corpus" "$work/gb" -type f -exec cat {} + >/dev/null  # hot caches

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
row "GB18030 $q ($hits)" "$t" "$gbEngineBytes" "$r" "$gbBytes"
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
