#!/bin/bash
# Load and soak on loopback: 64 connections for 60 s over a mix of /api/stat (16), /api/list
# (8), /api/file (16), /api/search (8) and saves (16), one wrk per route so that each route's
# figures stand apart, then the same 16 connections of file GETs against nginx (1 worker)
# serving the same tree as the reference.
#   bench/soak.sh [BUILD_DIR] [SECONDS]   (default build and 60; needs wrk, nginx, python3)
# Prints requests per second, p99 latency and error answers per route; checks that every saved
# file holds one whole save and no other file changed; and prints the engine's resident memory
# idle, at its peak, right after the load and after two periods of its memory release.
set -euo pipefail
"$(dirname "$0")/setup"
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build=${1:-$top/build}
seconds=${2:-60}
engine=$build/Kivo.app/Contents/MacOS/tavlen-engine
work=$(mktemp -d /tmp/kivo-soak-bench.XXXXXX)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/root" "$work/home" "$work/nginx" "$work/wrk"
chmod 755 "$work" "$work/root"  # nginx workers drop to an unprivileged user
# 1000 notes of about 4 KiB in 20 folders, and 64 documents the saves rewrite.
python3 - "$work/root" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
words = "阅读 文档 search engine 笔记 report 数据 kivo 测试 line".split()
for i in range(1000):
    d = os.path.join(root, f"notes{i % 20:02d}")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, f"n{i:04d}.md"), "w") as f:
        f.write(f"# note {i}\n\n")
        while f.tell() < 4096:
            f.write(" ".join(rng.choice(words) for _ in range(12)) + "\n")
os.makedirs(os.path.join(root, "edit"))
for i in range(64):
    with open(os.path.join(root, "edit", f"s{i:02d}.md"), "w") as f:
        f.write(f"# s{i:02d} r0\n" + "x" * 4096 + "\n")
PY
(cd "$work/root" && find . -type f -path "./notes*" -print0 | sort -z | xargs -0 sha256sum) > "$work/notes.sha"

freePort() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
. "$here/nginx.sh"
HOME="$work/home" "$engine" "$work/root" --no-browser --urlfile "$work/url" -p "$(freePort)" \
  >"$work/engine.log" 2>&1 & pids+=($!)
enginePid=${pids[0]}
for _ in $(seq 100); do [ -s "$work/url" ] && break; sleep 0.05; done
url=$(cat "$work/url")
token=$(curl -s "$url" | sed -n 's/.*__TAVLEN_TOKEN__ = "\([^"]*\)".*/\1/p')
[ -n "$token" ] || { echo "no token in the page" >&2; exit 1; }
curl -s -o /dev/null "${url}api/list"  # the listing is built once before the load

# Each script picks its document per request from a fixed sequence, the same on every run.
cat > "$work/wrk/stat.lua" <<'LUA'
local n = 0
request = function()
  n = n + 1
  return wrk.format("GET", string.format("/api/stat?path=notes%02d%%2Fn%04d.md", n % 20, n % 1000))
end
LUA
cat > "$work/wrk/file.lua" <<'LUA'
local n = 0
request = function()
  n = n + 7
  return wrk.format("GET", string.format("/api/file?path=notes%02d%%2Fn%04d.md", n % 20, n % 1000))
end
LUA
cat > "$work/wrk/search.lua" <<'LUA'
local queries = {"kivo", "%E6%B5%8B%E8%AF%95", "report%20%E6%95%B0%E6%8D%AE", "nothing-matches-this"}
local n = 0
request = function()
  n = n + 1
  return wrk.format("GET", "/api/search?q=" .. queries[n % #queries + 1])
end
LUA
cat > "$work/wrk/save.lua" <<LUA
local n = 0
wrk.headers["X-Tavlen-Token"] = "$token"
wrk.headers["Content-Type"] = "application/json"
local filler = string.rep("x", 4096)
request = function()
  n = n + 1
  local doc = string.format("s%02d", n % 64)
  local body = string.format('{"path":"edit/%s.md","text":"# %s r%d\\\\n%s\\\\n"}', doc, doc, n, filler)
  return wrk.format("POST", "/api/save", nil, body)
end
LUA

rssKiB() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
hwmKiB() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }
idleRSS=$(rssKiB "$enginePid")

# route connections script target
routes=(
  "stat 16 stat.lua ${url}"
  "list 8 - ${url}api/list"
  "file 16 file.lua ${url}"
  "search 8 search.lua ${url}"
  "save 16 save.lua ${url}"
)
runs=()
for r in "${routes[@]}"; do
  read -r name conns script target <<<"$r"
  args=(-t1 -c"$conns" -d"${seconds}s" --timeout 10s --latency)
  [ "$script" != - ] && args+=(-s "$work/wrk/$script")
  wrk "${args[@]}" "$target" >"$work/wrk/$name.out" 2>&1 & runs+=($!)
done
for p in "${runs[@]}"; do wait "$p"; done
loadedHWM=$(hwmKiB "$enginePid")
afterRSS=$(rssKiB "$enginePid")

report() {  # name file
  awk -v name="$1" '
    /Requests\/sec/ {rps = $2}
    / 99%/ {p99 = $2}
    /Non-2xx or 3xx responses/ {bad = $5}
    /Socket errors/ {sock = $0; sub(/.*Socket errors: /, "", sock)}
    END {printf "  %-8s %10.0f %10s %8d  %s\n", name, rps, p99, bad + 0, sock == "" ? "-" : sock}' "$2"
}
echo "engine, 64 connections for ${seconds} s (wrk -t1 per route):"
printf '  %-8s %10s %10s %8s  %s\n' route "req/s" p99 errors "socket errors"
for r in "${routes[@]}"; do
  read -r name _ <<<"$r"
  report "$name" "$work/wrk/$name.out"
done

# Every saved document holds exactly one whole save; no note changed.
damaged=0
for f in "$work"/root/edit/s*.md; do
  python3 - "$f" <<'PY' || damaged=$((damaged + 1))
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
sys.exit(0 if re.fullmatch(r"# s\d\d r\d+\nx{4096}\n", text) else 1)
PY
done
leftovers=$(find "$work/root" -name '*.tavlen-tmp*' | wc -l)
(cd "$work/root" && sha256sum --quiet -c "$work/notes.sha") >/dev/null 2>&1 && notes=unchanged || notes=CHANGED
echo "  saved documents damaged: $damaged of 64; temporary files left: $leftovers; notes: $notes"

echo "engine resident memory (KiB): idle $idleRSS, peak $loadedHWM, right after $afterRSS"
sleep 65
echo "  after two memory-release periods idle: $(rssKiB "$enginePid")"

nginxPort=$(freePort)
startNginx "$work" "$nginxPort" "$work/root" "text/markdown md;"
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$nginxPort/" && break; sleep 0.05; done
cat > "$work/wrk/nginx.lua" <<'LUA'
local n = 0
request = function()
  n = n + 7
  return wrk.format("GET", string.format("/notes%02d/n%04d.md", n % 20, n % 1000))
end
LUA
wrk -t1 -c16 -d"${seconds}s" --timeout 10s --latency -s "$work/wrk/nginx.lua" \
  "http://127.0.0.1:$nginxPort/" >"$work/wrk/nginx.out" 2>&1
echo "nginx (1 worker, sendfile), the same documents as file, 16 connections for ${seconds} s:"
report "nginx" "$work/wrk/nginx.out"
