#!/usr/bin/python3
"""Writes EPUB books that pass intake but try to keep the reader from ever showing them.

Usage: make_unreadable_books.py FOLDER

- laughs.epub: the first chapter declares entities that expand to gigabytes.
- chapter-bomb.epub: the first chapter inflates to 96 MB of nothing, past what the reader unpacks.
- damaged-cover.epub: a sound book whose cover picture (shown in the first chapter) cannot be inflated.
"""
import os
import sys
import zipfile

CONTAINER = (
    '<?xml version="1.0"?>\n'
    '<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
    '<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>'
    "</container>"
)

PACKAGE = (
    '<?xml version="1.0" encoding="utf-8"?>\n'
    '<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">'
    '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
    '<dc:identifier id="id">urn:uuid:{name}</dc:identifier><dc:title>{name}</dc:title><dc:language>zh</dc:language>'
    "</metadata>"
    '<manifest><item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/>'
    '<item id="cover" properties="cover-image" href="cover.png" media-type="image/png"/></manifest>'
    '<spine><itemref idref="c1"/></spine></package>'
)


def chapter(body, doctype=""):
    return (
        '<?xml version="1.0" encoding="utf-8"?>\n' + doctype +
        '<html xmlns="http://www.w3.org/1999/xhtml"><head><title>第一章</title></head>'
        f"<body><h1>第一章</h1>{body}</body></html>"
    ).encode("utf-8")


# A picture of one pixel, as PNG.
PIXEL = bytes.fromhex(
    "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
    "1f15c4890000000d49444154789c6360f8cfc0f01f0005000201"
    "e5275ede0000000049454e44ae426082")


def write(path, name, chapter_bytes, cover=PIXEL):
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr("mimetype", "application/epub+zip", compress_type=zipfile.ZIP_STORED)
        archive.writestr("META-INF/container.xml", CONTAINER, compress_type=zipfile.ZIP_DEFLATED)
        archive.writestr("OEBPS/content.opf", PACKAGE.format(name=name), compress_type=zipfile.ZIP_DEFLATED)
        archive.writestr("OEBPS/c1.xhtml", chapter_bytes, compress_type=zipfile.ZIP_DEFLATED)
        archive.writestr("OEBPS/cover.png", cover, compress_type=zipfile.ZIP_DEFLATED)


def damage(path, entry):
    """Makes the deflated data of `entry` start with a block of a type that does not exist."""
    with zipfile.ZipFile(path) as archive:
        info = archive.getinfo(entry)
    with open(path, "r+b") as book:
        book.seek(info.header_offset + 26)
        name_length = int.from_bytes(book.read(2), "little")
        extra_length = int.from_bytes(book.read(2), "little")
        book.seek(info.header_offset + 30 + name_length + extra_length)
        book.write(b"\xff\xff\xff\xff")


def main(folder):
    os.makedirs(folder, exist_ok=True)
    text = "<p>" + "这一章讲的是琉璃盏的来历。" * 20 + "</p>"

    levels = ['<!ENTITY lol0 "哈哈哈哈哈哈哈哈哈哈">']
    for level in range(1, 10):
        levels.append(f'<!ENTITY lol{level} "' + f"&lol{level - 1};" * 10 + '">')
    doctype = "<!DOCTYPE html [" + "".join(levels) + "]>"
    write(os.path.join(folder, "laughs.epub"), "laughs", chapter("<p>&lol9;</p>" + text, doctype))

    bomb = chapter(text + "<!--PAD-->").replace(b"PAD", b" " * (96 << 20))
    write(os.path.join(folder, "chapter-bomb.epub"), "chapter-bomb", bomb)

    path = os.path.join(folder, "damaged-cover.epub")
    write(path, "damaged-cover", chapter('<p><img src="cover.png" alt="封面"/></p>' + text), PIXEL * 64)
    damage(path, "OEBPS/cover.png")


if __name__ == "__main__":
    main(sys.argv[1])
