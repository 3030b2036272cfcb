#!/usr/bin/env python3
"""Writes the two built-in EPUBs into the folder given on the command line.

The archives are byte-for-byte the same on every run (fixed entry times and
order), because a built-in book's id is taken from the digest of its bytes and
must match across devices.
"""

import struct
import sys
import zipfile
import zlib
from pathlib import Path

FIXED_TIME = (2024, 1, 1, 0, 0, 0)

CAIGENTAN = {
    "file": "caigentan.epub",
    "id": "urn:wrenly:builtin:caigentan",
    "title": "菜根谭",
    "author": "洪应明",
    "colour": (0x8C, 0x6A, 0x45),
    "chapters": [
        ("修省", [
            "栖守道德者，寂寞一时；依阿权势者，凄凉万古。达人观物外之物，思身后之身，宁受一时之寂寞，毋取万古之凄凉。",
            "涉世浅，点染亦浅；历事深，机械亦深。故君子与其练达，不若朴鲁；与其曲谨，不若疏狂。",
        ]),
        ("应酬", [
            "君子之心事，天青日白，不可使人不知；君子之才华，玉韫珠藏，不可使人易知。",
            "耳中常闻逆耳之言，心中常有拂心之事，才是进德修行的砥石。",
        ]),
        ("评议", [
            "念头宽厚的，如春风煦育，万物遭之而生；念头忌刻的，如朔雪阴凝，万物遭之而死。",
        ]),
    ],
}

YUJIAN = {
    "file": "yujian_weizhi_de_ziji.epub",
    "id": "urn:wrenly:builtin:yujian",
    "title": "遇见未知的自己",
    "author": "Wrenly",
    "colour": (0x4A, 0x6F, 0x8A),
    "chapters": [
        ("第一章　清晨的书桌", [
            "这是一本内置的示例书，用来带你熟悉阅读器的各项功能。",
            "试着选中一句话，划一条线，再写下此刻的想法。",
        ]),
        ("第二章　慢慢读", [
            "翻页、调整字号、切换背景色，找到最让你安心的阅读方式。",
            "读完一章，可以在章末留下一段自己的话。",
        ]),
        ("第三章　回顾", [
            "在笔记页里，你会看到所有划线与想法按时间排好。",
            "愿每一次翻开书页，都能遇见一点新的自己。",
        ]),
    ],
}


def png(width, height, rgb):
    """A solid-colour PNG, built with zlib only."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    row = b"\x00" + bytes(rgb) * width
    raw = zlib.compress(row * height, 9)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", raw) + chunk(b"IEND", b"")


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def chapter_xhtml(title, paragraphs):
    body = "".join(f"<p>{escape(p)}</p>" for p in paragraphs)
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<html xmlns="http://www.w3.org/1999/xhtml" xml:lang="zh-CN"><head>'
            f"<title>{escape(title)}</title></head><body><h2>{escape(title)}</h2>{body}</body></html>\n")


def package_opf(book):
    items = "".join(
        f'<item id="c{i}" href="text/c{i}.xhtml" media-type="application/xhtml+xml"/>'
        for i in range(len(book["chapters"])))
    spine = "".join(f'<itemref idref="c{i}"/>' for i in range(len(book["chapters"])))
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="bookid">'
            '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
            f'<dc:identifier id="bookid">{book["id"]}</dc:identifier>'
            f'<dc:title>{escape(book["title"])}</dc:title>'
            f'<dc:creator>{escape(book["author"])}</dc:creator>'
            '<dc:language>zh-CN</dc:language>'
            '<meta property="dcterms:modified">2024-01-01T00:00:00Z</meta>'
            '<meta name="cover" content="cover-image"/></metadata><manifest>'
            '<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>'
            '<item id="cover-image" href="images/cover.png" media-type="image/png" properties="cover-image"/>'
            f'{items}</manifest><spine>{spine}</spine></package>\n')


def nav_xhtml(book):
    links = "".join(
        f'<li><a href="text/c{i}.xhtml">{escape(title)}</a></li>'
        for i, (title, _) in enumerate(book["chapters"]))
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops">'
            f'<head><title>{escape(book["title"])}</title></head><body>'
            f'<nav epub:type="toc"><ol>{links}</ol></nav></body></html>\n')


CONTAINER = ('<?xml version="1.0" encoding="utf-8"?>\n'
             '<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
             '<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
             '</rootfiles></container>\n')


def write_book(folder, book):
    entries = [
        ("mimetype", b"application/epub+zip", zipfile.ZIP_STORED),
        ("META-INF/container.xml", CONTAINER.encode(), zipfile.ZIP_DEFLATED),
        ("OEBPS/content.opf", package_opf(book).encode(), zipfile.ZIP_DEFLATED),
        ("OEBPS/nav.xhtml", nav_xhtml(book).encode(), zipfile.ZIP_DEFLATED),
        ("OEBPS/images/cover.png", png(60, 80, book["colour"]), zipfile.ZIP_DEFLATED),
    ]
    for i, (title, paragraphs) in enumerate(book["chapters"]):
        entries.append((f"OEBPS/text/c{i}.xhtml", chapter_xhtml(title, paragraphs).encode(), zipfile.ZIP_DEFLATED))
    target = folder / book["file"]
    partial = target.with_suffix(".tmp")
    with zipfile.ZipFile(partial, "w") as archive:
        for name, data, method in entries:
            info = zipfile.ZipInfo(name, FIXED_TIME)
            info.compress_type = method
            info.external_attr = 0o644 << 16
            archive.writestr(info, data)
    partial.replace(target)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_builtin_books.py <output folder>")
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for book in (CAIGENTAN, YUJIAN):
        write_book(folder, book)


if __name__ == "__main__":
    main()
