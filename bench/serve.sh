#!/bin/bash
# Serving side by side with a single-worker nginx and node's http-server, all on 127.0.0.1 in
# the same run, then the page request alone:
#   bench/serve.sh [BUILD_DIR]   (default build; needs wrk, nginx, python3, node_modules)
# Prints requests per second of `wrk -t2 -c16 -d10s` on an 8 KiB file for the engine's /raw,
# nginx with one worker and with one per core, and http-server, with the engine's ratios, and
# of the engine's /api/stat of that file; the median time of one GET of a
# 10 MiB file (curl, 21 runs) from the engine and nginx; the peak resident memory of each while
# 8 clients download a 257 MiB file at once; and the page request's latency under
# `wrk -t1 -c1 -d5s --latency`.
set -euo pipefail
"$(dirname "$0")/setup"
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build=${1:-$top/build}
engine=$build/Kivo.app/Contents/MacOS/tavlen-engine
work=$(mktemp -d /tmp/kivo-serve-bench.XXXXXX)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/root" "$work/home" "$work/nginx" "$work/all/nginx"
chmod 755 "$work" "$work/root"  # nginx workers drop to an unprivileged user
head -c 8192 /dev/urandom | base64 -w 100 | head -c 8192 > "$work/root/doc8k.txt"
head -c 10485760 /dev/urandom > "$work/root/big10m.pdf"
head -c 269484032 /dev/urandom > "$work/root/huge257m.pdf"

freePort() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
. "$here/nginx.sh"
waitPort() {
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$1/" && return 0
    sleep 0.05
  done
  echo "nothing answers on port $1" >&2; exit 1
}

HOME="$work/home" "$engine" "$work/root" --no-browser --urlfile "$work/url" -p "$(freePort)" \
  >"$work/engine.log" 2>&1 & pids+=($!)
for _ in $(seq 100); do [ -s "$work/url" ] && break; sleep 0.05; done
engineURL=$(cat "$work/url")

nginxPort=$(freePort)
startNginx "$work" "$nginxPort" "$work/root" "text/plain txt; application/pdf pdf;"
waitPort "$nginxPort"
allPort=$(freePort)
startNginx "$work/all" "$allPort" "$work/root" "text/plain txt; application/pdf pdf;" auto
waitPort "$allPort"

nodePort=$(freePort)
node "$top/node_modules/http-server/bin/http-server" "$work/root" -a 127.0.0.1 -p "$nodePort" \
  -s -c-1 >"$work/http-server.log" 2>&1 & pids+=($!)
waitPort "$nodePort"

rps() { wrk -t2 -c16 -d10s "$1" | awk '/Requests\/sec/ {print $2}'; }
check() { curl -s "$1" | cmp -s - "$work/root/doc8k.txt" || { echo "wrong body from $1" >&2; curl -s -D - -o /dev/null "$1" >&2; exit 1; }; }
check "${engineURL}raw?path=doc8k.txt"
check "http://127.0.0.1:$nginxPort/doc8k.txt"
check "http://127.0.0.1:$allPort/doc8k.txt"
check "http://127.0.0.1:$nodePort/doc8k.txt"

engineRPS=$(rps "${engineURL}raw?path=doc8k.txt")
statRPS=$(rps "${engineURL}api/stat?path=doc8k.txt")
nginxRPS=$(rps "http://127.0.0.1:$nginxPort/doc8k.txt")
allRPS=$(rps "http://127.0.0.1:$allPort/doc8k.txt")
nodeRPS=$(rps "http://127.0.0.1:$nodePort/doc8k.txt")
echo "8 KiB file, wrk -t2 -c16 -d10s, requests/s:"
printf '  engine /raw      %10.0f\n  engine /api/stat %10.0f\n  nginx (1 worker) %10.0f\n' \
  "$engineRPS" "$statRPS" "$nginxRPS"
printf '  nginx (%d workers) %8.0f\n  http-server      %10.0f\n' "$(nproc)" "$allRPS" "$nodeRPS"
awk -v e="$engineRPS" -v n="$nginxRPS" -v a="$allRPS" -v h="$nodeRPS" 'BEGIN {
  printf "  engine/nginx %.2f (1 worker), %.2f (all workers, target >= 1)\n", e/n, e/a
  printf "  engine/http-server %.2f (target >= 3)\n", e/h }'

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
getMs() {  # median milliseconds of 21 GETs of a URL
  for _ in $(seq 21); do curl -s -o /dev/null -w '%{time_total}\n' "$1"; done |
    awk '{printf "%.3f\n", $1 * 1000}' | median
}
hwm() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }
# Peak resident KiB of a process while 8 clients download the 257 MiB file from a URL at once.
downloadPeak() {
  local c=()
  for _ in $(seq 8); do curl -s -o /dev/null "$1" & c+=($!); done
  for p in "${c[@]}"; do wait "$p"; done
  hwm "$2"
}
nginxWorker=$(pgrep -P "${pids[1]}" | head -1)
echo "10 MiB file, one GET, median of 21 (ms):"
printf '  engine /raw      %10s\n  nginx (1 worker) %10s\n' \
  "$(getMs "${engineURL}raw?path=big10m.pdf")" "$(getMs "http://127.0.0.1:$nginxPort/big10m.pdf")"
echo "257 MiB file, 8 clients at once, peak resident memory (KiB):"
printf '  engine /raw      %10s\n  nginx worker     %10s\n' \
  "$(downloadPeak "${engineURL}raw?path=huge257m.pdf" "${pids[0]}")" \
  "$(downloadPeak "http://127.0.0.1:$nginxPort/huge257m.pdf" "$nginxWorker")"

echo "page request, wrk -t1 -c1 -d5s --latency (client-side, so it bounds the server's time):"
wrk -t1 -c1 -d5s --latency "$engineURL" | awk '/Latency  |50%|90%|99%|Requests\/sec/ {print "  " $0}'
echo "engine resident memory after the runs: $(awk '/VmRSS/ {print $2, $3}' /proc/"${pids[0]}"/status)"
