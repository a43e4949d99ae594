#!/usr/bin/env python3
"""Kivo's start-up under Xvfb: from exec of the bundle's Kivo on a document to its window shown
(mapped on the X server), and to the frame after the page's first document heading is drawn;
then the resident memory of the app process, of its web processes and of its network process,
read from /proc once the document is drawn.

Usage: bench/app_start.py [RUNS] [BUILD_DIR]   (default 7 runs, build/)
The times come from the app's state log (KIVO_STATE_LOG, wall-clock milliseconds written by the
app and, for the document, by the page), against the wall clock just before exec."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 7
top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[2] if len(sys.argv) > 2 else os.path.join(top, "build")
kivo = os.path.join(build, "Kivo.app", "Contents", "MacOS", "Kivo")
document = os.path.join(top, "examples", "README.md")
probe = ".doc-view:not([hidden]) .doc h1"


def start_xvfb():
    read, write = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", "1400x1000x24", "-nolisten", "tcp"],
        pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    display = ":" + number
    deadline = time.time() + 10
    while subprocess.run(["xdpyinfo", "-display", display], stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL).returncode != 0:
        if time.time() > deadline:
            sys.exit("Xvfb did not come up")
        time.sleep(0.05)
    return server, display


def memory_kib(pid):
    """Resident and proportional set size: the second shares library pages among processes."""
    rss = pss = 0
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Rss:"):
                rss = int(line.split()[1])
            elif line.startswith("Pss:"):
                pss = int(line.split()[1])
    return rss, pss


def descendants(pid):
    found = []
    for child in open(f"/proc/{pid}/task/{pid}/children").read().split():
        found.append(int(child))
        found.extend(descendants(int(child)))
    return found


def comm(pid):
    with open(f"/proc/{pid}/comm") as f:
        return f.read().strip()


def state(path):
    events = {}
    if os.path.exists(path):
        for line in open(path, encoding="utf-8"):
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 3:
                events.setdefault(parts[1], parts)
    return events


def one_run(display):
    work = tempfile.mkdtemp(prefix="kivo-app-bench-")
    try:
        home = os.path.join(work, "home")
        for sub in ("home/.config", "home/.local/share", "home/.cache", "tmp", "runtime"):
            os.makedirs(os.path.join(work, sub))
        os.chmod(os.path.join(work, "runtime"), 0o700)
        log = os.path.join(work, "state.log")
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": display, "HOME": home,
            "TMPDIR": os.path.join(work, "tmp"), "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(work, "runtime"),
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(work, "no-bus"),
            "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11", "WEBKIT_DISABLE_DMABUF_RENDERER": "1",
            "LANG": "C.UTF-8", "KIVO_STATE_LOG": log, "KIVO_STATE_PROBE": probe,
        }
        t0 = time.time() * 1000
        app = subprocess.Popen([kivo, document], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        deadline = time.time() + 60
        while "painted" not in state(log):
            if time.time() > deadline or app.poll() is not None:
                app.kill()
                sys.exit("the document was not drawn within 60 s")
            time.sleep(0.01)
        events = state(log)
        shown = int(events["shown"][0]) - t0
        painted = int(events["painted"][2]) - t0
        web = [0, 0]
        network = [0, 0]
        for pid in descendants(app.pid):
            name = comm(pid)
            total = web if name.startswith("WebKitWebProces") else network if name.startswith(
                "WebKitNetworkPr") else None
            if total is not None:
                total[:] = [a + b for a, b in zip(total, memory_kib(pid))]
        memory = (memory_kib(app.pid), tuple(web), tuple(network))
        app.terminate()
        app.wait(timeout=10)
        return shown, painted, memory
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    server, display = start_xvfb()
    try:
        one_run(display)  # warms the file cache and WebKit's own caches on disk
        results = [one_run(display) for _ in range(runs)]
    finally:
        server.terminate()
        server.wait()
    shown = [r[0] for r in results]
    painted = [r[1] for r in results]
    def mib(i, kind):
        return statistics.median(r[2][i][kind] for r in results) / 1024

    print(f"exec to window shown, median of {runs}: {statistics.median(shown):.0f} ms "
          f"(all: {', '.join(f'{x:.0f}' for x in shown)}; target 300 ms)")
    print(f"exec to first document drawn, median of {runs}: {statistics.median(painted):.0f} ms "
          f"(all: {', '.join(f'{x:.0f}' for x in painted)}; target 1500 ms)")
    for kind, label in ((0, "resident (RSS)"), (1, "proportional (PSS)")):
        print(f"{label} memory once drawn, median: app {mib(0, kind):.1f} MiB (target 60), "
              f"web processes {mib(1, kind):.1f} MiB, network process {mib(2, kind):.1f} MiB")


main()
