#!/bin/bash
# The document store side by side with fd in one run, on the corpus of make_corpus.py:
#   bench/store.sh [BUILD_DIR] [RUNS]   (default build, 21 runs; needs fdfind and curl)
# Over HTTP (curl's own timings, so process start of curl is not counted):
#   - cold /api/list: the first request after the engine starts, then after each change of
#     the root (a hidden file made or removed, which the walk skips but the cache notices);
#   - cached /api/list, /api/stat, and /api/file of an 8 MiB document and of the first piece
#     of a 9 MiB one; "server" is the time to the first byte after the request was sent.
# Beside them `fdfind -j1` listing the same tree (process start included; the corpus holds a
# .git folder, so fd also reads ignore files, hence the --no-ignore row), and the in-process
# store_bench (no HTTP). Page cache warm: the tree is read once before measuring.
set -euo pipefail
"$(dirname "$0")/setup"
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${2:-21}
engine=$build/Kivo.app/Contents/MacOS/tavlen-engine
corpus=${KIVO_CORPUS:-/tmp/kivo-corpus}
work=$(mktemp -d /tmp/kivo-store-bench.XXXXXX)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

[ -d "$corpus/large" ] || python3 "$here/make_corpus.py" "$corpus"
cat $(find "$corpus" -type f) > /dev/null  # warm page cache

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# One request; prints "total server" in milliseconds.
timed() {
  curl -s -o /dev/null -w '%{time_pretransfer} %{time_starttransfer} %{time_total}\n' "$1" |
    awk '{printf "%.3f %.3f\n", $3 * 1000, ($2 - $1) * 1000}'
}

start_engine() {
  rm -f "$work/url"
  "$engine" "$corpus" --no-browser --urlfile "$work/url" -p 18642 > /dev/null 2>&1 &
  pid=$!
  for _ in $(seq 200); do [ -s "$work/url" ] && break; sleep 0.01; done
  url=$(cat "$work/url")
}
stop_engine() { kill "$pid"; wait "$pid" 2>/dev/null || true; pid=; }

# Cold: first request after start, RUNS engine starts.
: > "$work/cold-start"
for _ in $(seq "$runs"); do
  start_engine
  timed "${url}api/list" >> "$work/cold-start"
  stop_engine
done

start_engine
: > "$work/cold-touch"
for i in $(seq "$runs"); do
  if [ $((i % 2)) = 1 ]; then : > "$corpus/.kivo-bench-touch"; else rm -f "$corpus/.kivo-bench-touch"; fi
  timed "${url}api/list" >> "$work/cold-touch"
done
rm -f "$corpus/.kivo-bench-touch"
timed "${url}api/list" > /dev/null
: > "$work/cached"; : > "$work/stat"; : > "$work/file8"; : > "$work/piece9"
for _ in $(seq $((runs * 5))); do
  timed "${url}api/list" >> "$work/cached"
  timed "${url}api/stat?path=large/big-9m.md" >> "$work/stat"
done
for _ in $(seq "$runs"); do
  timed "${url}api/file?path=large/exact-8m.md" >> "$work/file8"
  timed "${url}api/file?path=large/big-9m.md" >> "$work/piece9"
done
documents=$(curl -s "${url}api/list" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["flat"]))')
stop_engine

: > "$work/fd"; : > "$work/fd-noignore"
for _ in $(seq "$runs"); do
  for variant in fd fd-noignore; do
    flags=; [ "$variant" = fd-noignore ] && flags=--no-ignore
    s=$(date +%s%N)
    fdfind -j1 $flags . "$corpus" > /dev/null
    e=$(date +%s%N)
    echo "scale=3; ($e - $s) / 1000000" | bc >> "$work/$variant"
  done
done
fdfiles=$(fdfind -j1 . "$corpus" | wc -l)

row() { # label file
  printf '%-44s %10s %10s\n' "$1" "$(cut -d' ' -f1 "$2" | median)" "$(cut -d' ' -f2 "$2" | median)"
}
echo "corpus: $corpus ($documents documents listed; fd lists $fdfiles entries), $runs runs, medians"
printf '%-44s %10s %10s\n' "" "total ms" "server ms"
row "cold /api/list (first after engine start)" "$work/cold-start"
row "cold /api/list (after a root change)" "$work/cold-touch"
printf '%-44s %10s %10s\n' "fdfind -j1 . (whole process)" "$(median < "$work/fd")" "-"
printf '%-44s %10s %10s\n' "fdfind -j1 --no-ignore . (whole process)" "$(median < "$work/fd-noignore")" "-"
row "cached /api/list" "$work/cached"
row "/api/stat" "$work/stat"
row "/api/file, 8 MiB document" "$work/file8"
row "/api/file, first piece of 9 MiB" "$work/piece9"
echo
echo "in-process (bench/store_bench, no HTTP):"
KIVO_CORPUS=$corpus "$build/bench/store_bench" --benchmark_repetitions=1 2>/dev/null |
  grep -E '^(coldWalk|coldListRoute|cachedListRoute|statRoute|fileRoute)'
