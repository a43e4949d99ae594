#!/bin/bash
# Time of one office conversion of each kind, through the converter in the bundle:
#   bench/convert.sh [BUILD_DIR] [RUNS]   (default build, 5 runs; needs soffice and plistutil)
# Documents are made here from one small source (headings, a table, Chinese and English
# text, an image): .doc, .rtf and .odt by LibreOffice, .rtfd, .wordml and .webarchive by hand.
# Prints, per kind and output format, the median and the slowest wall time of RUNS
# conversions run one after another (warm: the profile template exists after the first).
set -euo pipefail
"$(dirname "$0")/setup"
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${2:-5}
conv=$build/Kivo.app/Contents/MacOS/tavlen-textutil
work=$(mktemp -d /tmp/kivo-convert-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - <<'PY'
import base64, struct, zlib
def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
raw = b''.join(b'\x00' + b''.join(bytes((x * 4, y * 4, 128)) for x in range(64)) for y in range(64))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 64, 64, 8, 2, 0, 0, 0)) \
    + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
open('pic.png', 'wb').write(png)
paras = ''.join('<p>第%d段：你好，世界。The quick brown fox jumps over the lazy dog. 文档阅读器测试文本。</p>' % i
                for i in range(40))
table = '<table>' + ''.join('<tr><td>行%d</td><td>%d</td><td>值</td></tr>' % (i, i * i) for i in range(20)) + '</table>'
html = '<html><body><h1>标题</h1><h2>小节</h2>%s%s<img src="pic.png" width="64" height="64"></body></html>' % (paras, table)
open('source.html', 'w').write(html)
rtf_text = ''.join('\\u%d?' % ord(c) if ord(c) > 127 else c for c in '你好，世界。The quick brown fox jumps over the lazy dog. ')
import os
os.makedirs('doc.rtfd', exist_ok=True)
open('doc.rtfd/pic.png', 'wb').write(png)
open('doc.rtfd/TXT.rtf', 'w').write('{\\rtf1\\ansi\\uc1 ' + ''.join('\\par %s' % rtf_text for _ in range(40)) +
    '\\par {{\\NeXTGraphic pic.png \\width1280 \\height1280\n}\\\'ac}\\par}')
open('doc.wordml', 'w').write('<?xml version="1.0" encoding="UTF-8"?>\n<?mso-application progid="Word.Document"?>\n'
    '<w:wordDocument xmlns:w="http://schemas.microsoft.com/office/word/2003/wordml"><w:body>'
    + ''.join('<w:p><w:r><w:t>第%d段：你好，世界。The quick brown fox.</w:t></w:r></w:p>' % i for i in range(40))
    + '</w:body></w:wordDocument>\n')
def res(url, mime, data, enc=None):
    d = '<dict><key>WebResourceURL</key><string>%s</string><key>WebResourceMIMEType</key><string>%s</string>' \
        '<key>WebResourceData</key><data>%s</data>' % (url, mime, base64.b64encode(data).decode())
    if enc: d += '<key>WebResourceTextEncodingName</key><string>%s</string>' % enc
    return d + '</dict>'
page = html.replace('<img src="pic.png"', '<script>x()</script><img src="pic.png"').encode('gb18030')
open('web.xml', 'w').write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict><key>WebMainResource</key>'
    + res('https://example.com/a/index.html', 'text/html', page, 'GBK')
    + '<key>WebSubresources</key><array>' + res('https://example.com/a/pic.png', 'image/png', png) + '</array></dict></plist>\n')
PY
plistutil -i web.xml -o doc.webarchive -f bin
mkdir -p home out
for f in "doc:MS Word 97" "rtf:Rich Text Format" "odt:writer8"; do
  HOME=$work/home soffice -env:UserInstallation=file://$work/profile --headless --norestore \
    --infilter="HTML (StarWriter)" --convert-to "$f" --outdir out source.html >/dev/null 2>&1
done
mv out/source.doc doc.doc; mv out/source.rtf doc.rtf; mv out/source.odt doc.odt

# The first run makes the profile template when it is missing; it is not counted.
"$conv" -convert txt -stdout -noload -nostore doc.rtf >/dev/null

printf '%-12s %-5s %10s %10s %10s\n' kind out median_ms max_ms out_bytes
for kind in doc rtf odt wordml rtfd webarchive; do
  for fmt in html txt; do
    times=()
    bytes=0
    for ((i = 0; i < runs; i++)); do
      start=$(date +%s%N)
      bytes=$("$conv" -convert "$fmt" -stdout -noload -nostore "doc.$kind" | wc -c)
      end=$(date +%s%N)
      times+=($(((end - start) / 1000000)))
    done
    sorted=($(printf '%s\n' "${times[@]}" | sort -n))
    printf '%-12s %-5s %10s %10s %10d\n' ".$kind" "$fmt" "${sorted[$((runs / 2))]}" "${sorted[$((runs - 1))]}" "$bytes"
  done
done
