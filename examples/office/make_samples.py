#!/usr/bin/env python3
"""Writes the sample office documents of this folder from sources kept here.

The .docx is assembled from a minimal WordprocessingML package; the .odt, .rtf and .pdf are
written by LibreOffice from sample.html. Run it again after changing a source.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-'
    'officedocument.wordprocessingml.document.main+xml"/>'
    '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-'
    'officedocument.wordprocessingml.styles+xml"/>'
    '</Types>')
RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
    'relationships/officeDocument" Target="word/document.xml"/></Relationships>')
DOC_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
    'relationships/styles" Target="styles.xml"/></Relationships>')
STYLES = (
    f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:styles xmlns:w="{W}">'
    '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>'
    '<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/>'
    '<w:rPr><w:b/><w:sz w:val="40"/></w:rPr></w:style>'
    '<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/>'
    '<w:basedOn w:val="Normal"/><w:rPr><w:b/><w:sz w:val="30"/></w:rPr></w:style>'
    '<w:style w:type="paragraph" w:styleId="ListBullet"><w:name w:val="List Bullet"/>'
    '<w:basedOn w:val="Normal"/></w:style></w:styles>')


def esc(s):
    return s.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')


def run(text, bold=False, italic=False):
    props = ('<w:b/>' if bold else '') + ('<w:i/>' if italic else '')
    rpr = f'<w:rPr>{props}</w:rPr>' if props else ''
    return f'<w:r>{rpr}<w:t xml:space="preserve">{esc(text)}</w:t></w:r>'


def para(runs, style=None):
    ppr = f'<w:pPr><w:pStyle w:val="{style}"/></w:pPr>' if style else ''
    return f'<w:p>{ppr}{"".join(runs)}</w:p>'


def cell(text, bold=False):
    return f'<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr>{para([run(text, bold)])}</w:tc>'


def table(rows):
    borders = ''.join(f'<w:{side} w:val="single" w:sz="4" w:space="0" w:color="999999"/>'
                      for side in ('top', 'left', 'bottom', 'right', 'insideH', 'insideV'))
    body = ''.join('<w:tr>' + ''.join(cell(c, i == 0) for c in r) + '</w:tr>'
                   for i, r in enumerate(rows))
    return f'<w:tbl><w:tblPr><w:tblBorders>{borders}</w:tblBorders></w:tblPr>{body}</w:tbl>'


def write_docx(path):
    body = ''.join([
        para([run('季度读书会纪要')], 'Title'),
        para([run('时间：'), run('周四晚上七点', bold=True), run('，地点：图书馆二楼。')]),
        para([run('一、本次讨论')], 'Heading1'),
        para([run('大家读完了《城南旧事》，谈到了'), run('童年视角', italic=True),
              run('如何让平淡的日常显得动人。')]),
        para([run('• 语言朴素，细节准确。')], 'ListBullet'),
        para([run('• 结尾的离别写得克制。')], 'ListBullet'),
        para([run('二、下次书目')], 'Heading1'),
        table([['书名', '作者', '负责人'], ['边城', '沈从文', '小林'], ['呼兰河传', '萧红', '阿周']]),
        para([run('This sample was written by a script in the examples folder.', italic=True)]),
    ])
    document = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                f'<w:document xmlns:w="{W}"><w:body>{body}</w:body></w:document>')
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', CONTENT_TYPES)
        z.writestr('_rels/.rels', RELS)
        z.writestr('word/_rels/document.xml.rels', DOC_RELS)
        z.writestr('word/styles.xml', STYLES)
        z.writestr('word/document.xml', document)


def convert(source, fmt, out_dir):
    with tempfile.TemporaryDirectory() as profile, tempfile.TemporaryDirectory() as out:
        subprocess.run(['soffice', f'-env:UserInstallation=file://{profile}', '--headless',
                        '--norestore', '--convert-to', fmt, '--outdir', out, source],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        made = os.listdir(out)
        if len(made) != 1:
            sys.exit(f'LibreOffice wrote nothing for {fmt}')
        return shutil.move(os.path.join(out, made[0]), out_dir)


def main():
    write_docx(os.path.join(HERE, '读书会纪要.docx'))
    source = os.path.join(HERE, 'sample.html')
    for fmt, name in (('odt:writer8', '旅行清单.odt'), ('rtf:Rich Text Format', '旅行清单.rtf')):
        made = convert(source, fmt, tempfile.gettempdir())
        shutil.move(made, os.path.join(HERE, name))
    # The PDF comes from the RTF: exported from the HTML (or from the web text document made
    # of it), its first page is left empty.
    made = convert(os.path.join(HERE, '旅行清单.rtf'), 'pdf:writer_pdf_Export', tempfile.gettempdir())
    shutil.move(made, os.path.join(HERE, '旅行清单.pdf'))


if __name__ == '__main__':
    main()
