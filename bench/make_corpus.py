#!/usr/bin/env python3
"""Writes the reproducible document corpus the store benchmarks run on.

3000 documents in nested folders (up to five levels), sizes log-uniform from 1 KiB to
512 KiB, about one in eight encoded in GB18030, four text files over 8 MiB among them, and
a few files the listing passes over (code, hidden and skipped folders). The same seed gives
the same tree byte for byte.

usage: make_corpus.py DIR [--seed N]
"""
import argparse
import math
import os
import random
import shutil

DOCUMENTS = 3000
LARGE = [("large/big-9m.md", 9 << 20), ("large/big-12m.txt", 12 << 20),
         ("large/exact-8m.md", 8 << 20), ("large/gb-9m.txt", 9 << 20)]
MIN_SIZE, MAX_SIZE = 1 << 10, 512 << 10
GB_SHARE = 8  # one document in this many is GB18030
KINDS = [(".md", 50), (".txt", 25), (".csv", 10), (".html", 10), (".log", 5)]
WORDS = ("reader document folder engine listing search cache piece line text encoding "
         "page tree walk limit budget version stat chunk offset").split()
HANZI = "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处队南给色光门即保治北造百规热领七海口东导器压志世金增争济阶油思术极交受联什认六共权收证改清己美再采转更单风切打白教速花带安场身车例真务具万每目至达走积示议声报斗完类八离华名确才科张信马节话米整空元况今集温传土许步群广石记需段研界拉林律叫且究观越织装影算低持音众书布复容儿须际商非验连断深难近矿千周委素技备半办青省列习响约支般史感劳便团往酸历市克何除消构府称太准精值号率族维划选标写存候毛亲快效斯院查江型眼王按格养易置派层片始却专状育厂京识适属圆包火住调满县局照参红细引听该铁价严"


POOLS = {}


def log_uniform(rng):
    return int(math.exp(rng.uniform(math.log(MIN_SIZE), math.log(MAX_SIZE))))


def line_pool(rng, chinese, count=4000):
    pool = []
    for _ in range(count):
        if chinese:
            line = "".join(rng.choice(HANZI) for _ in range(rng.randint(10, 60))) + "。"
        else:
            line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 16))) + "."
        pool.append(line + ("\n" if rng.random() < 0.15 else ""))
    return pool


def prose(rng, size, chinese):
    """About `size` bytes (UTF-8 measure) of lines, with blank lines between paragraphs."""
    pool = POOLS[chinese]
    out, n = [], 0
    while n < size:
        line = rng.choice(pool)
        out.append(line)
        n += len(line) * (3 if chinese else 1) + 1
    return "\n".join(out) + "\n"


def body(rng, ext, size, chinese):
    text = prose(rng, size, chinese)
    if ext == ".md":
        return "# " + text.split("\n", 1)[0] + "\n\n" + text
    if ext == ".csv":
        return "\n".join(",".join(line.split()[:6]) for line in text.split("\n")) + "\n"
    if ext == ".html":
        paras = "".join("<p>" + p + "</p>\n" for p in text.split("\n") if p)
        return "<!doctype html><html><body>\n" + paras + "</body></html>\n"
    return text


def folder(rng):
    depth = rng.choice([0, 1, 1, 2, 2, 2, 3, 3, 4, 5])
    return "/".join("d%02d" % rng.randint(0, 11) for _ in range(depth))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dir")
    ap.add_argument("--seed", type=int, default=20240918)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    POOLS[False] = line_pool(rng, False)
    POOLS[True] = line_pool(rng, True)
    if os.path.exists(args.dir):
        shutil.rmtree(args.dir)
    kinds = [k for k, w in KINDS for _ in range(w)]
    for i in range(DOCUMENTS - len(LARGE)):
        ext = rng.choice(kinds)
        gb = rng.randrange(GB_SHARE) == 0
        rel = os.path.join(folder(rng), "doc%04d%s" % (i, ext))
        text = body(rng, ext, log_uniform(rng), gb)
        write(os.path.join(args.dir, rel), text.encode("gb18030" if gb else "utf-8"))
    for rel, size in LARGE:
        gb = rel.startswith("large/gb")
        # Two GB18030 bytes stand for three UTF-8 bytes: ask for more text to reach the size.
        data = prose(rng, size * 3 // 2 if gb else size, gb).encode("gb18030" if gb else "utf-8")
        write(os.path.join(args.dir, rel), data[:size] if rel.startswith("large/exact") else data)
    # Entries the walk passes over: code, names without a kind, hidden and skipped folders.
    for rel in ["src/main.go", "src/util.py", "config.yaml", "Makefile",
                ".git/HEAD", "node_modules/pkg/readme.md", "build/out.md"]:
        write(os.path.join(args.dir, rel), b"x\n")


if __name__ == "__main__":
    main()
