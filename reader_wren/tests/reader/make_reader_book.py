#!/usr/bin/python3
"""Writes an EPUB 3 book shaped like a real technical book, for the reader page's tests and benchmark.

Usage: make_reader_book.py TARGET [test|bench|chapters300]

Both shapes hold: tables written without tbody (the HTML parser of the rendered page adds one),
code blocks with long lines, pictures without a size in the markup, internal links to notes,
external links, nested contents with anchors inside chapters, Chinese and Latin text, and a
long chapter (about 150 pages in a 900 x 700 window at the default type).

The word "琉璃盏" sits in table cells of chapters 1, 3 (near its end) and the last chapter, and in
a paragraph early in chapter 3; no other chapter holds it. "Xylograph" sits only in the longest
code line of the code chapter.

"test" is a small book of six chapters; "bench" has fourteen chapters, about 110 contents entries
and pictures that do not compress, about 2 MB, like the technical book the reader is tuned on.
"chapters300" is a long novel-like book of 300 chapters (each a few pages, a table in every fifth,
a picture in every twentieth, code in every seventh) for opening and whole-book search; there the
word also sits in a table of every 25th added chapter.
"""
import random
import struct
import sys
import zipfile
import zlib

WORD = "琉璃盏"
CODE_WORD = "Xylograph"

SENTENCES = [
    "清晨的风从河面上吹过来，带着一点潮湿的气味。",
    "他把书翻到折角的那一页，慢慢读下去。",
    "The parser reads the package document first, then the spine in order.",
    "街角的茶馆还没有开门，只有一只猫蹲在台阶上。",
    "读书的人不急，字一个一个落进心里。",
    "Every chapter is laid out in columns as wide as the page.",
    "远处传来钟声，一下，又一下。",
    "缓存只在版式相同的时候才能复用。",
]


def png(width, height, seed, noisy):
    """A PNG picture: a soft gradient, or noise that does not compress."""
    rng = random.Random(seed)
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            if noisy:
                row += bytes((rng.randrange(256), rng.randrange(256), rng.randrange(256)))
            else:
                row += bytes(((x * 255) // width, (y * 255) // height, 160))
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")


def paragraph(rng, sentences=4):
    return "".join(rng.choice(SENTENCES) for _ in range(sentences))


def table(rng, rows, cells=3, word_row=None):
    """A table as many books write it: rows straight under <table>, no tbody."""
    out = ['<table class="data"><tr>']
    out += [f"<th>列{c + 1} Column</th>" for c in range(cells)]
    out.append("</tr>")
    for r in range(rows):
        out.append("<tr>")
        for c in range(cells):
            text = f"{rng.choice(['参数', '取值', 'value', '说明'])}{r + 1}-{c + 1}"
            if word_row == r and c == 1:
                text = f"示例：{WORD}"
            out.append(f"<td>{text}</td>")
        out.append("</tr>")
    out.append("</table>")
    return "".join(out)


def code_block(long_line):
    lines = [
        "fn main() {",
        '    let book = open("book.epub")?;',
        "    for chapter in book.spine() { render(chapter); }",
    ]
    if long_line:
        lines.append("    let " + CODE_WORD + "_" + "_".join(f"segment{i:02d}" for i in range(40)) + " = 0;")
        lines.append("    // " + " ".join(["a long comment that keeps going past the page edge"] * 6))
    lines.append("}")
    escaped = "\n".join(line.replace("&", "&amp;").replace("<", "&lt;") for line in lines)
    return f"<pre><code>{escaped}</code></pre>"


def document(title, body, css=True):
    link = '<link rel="stylesheet" type="text/css" href="styles/book.css"/>' if css else ""
    return (
        '<?xml version="1.0" encoding="utf-8"?>\n'
        '<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops" xml:lang="zh-CN">'
        f"<head><title>{title}</title>{link}</head><body>{body}</body></html>"
    )


def section(sid, heading, content):
    return f'<h2 id="{sid}">{heading}</h2>{content}'


class Book:
    def __init__(self, shape):
        self.shape = shape
        self.rng = random.Random(7)
        self.chapters = []  # (file, title, xhtml, [(anchor, label, [(anchor, label)])])
        self.images = []  # (file, bytes)

    def picture(self, noisy):
        index = len(self.images) + 1
        size = (200, 150) if noisy else (320, 200)
        self.images.append((f"images/figure{index}.png", png(size[0], size[1], index, noisy)))
        # No width or height in the markup: the layout changes when the picture arrives.
        return f'<div class="figure"><img src="images/figure{index}.png" alt="图{index}"/><p class="caption">图 {index}</p></div>'

    def add(self, title, sections, before="", after=""):
        number = len(self.chapters) + 1
        body = f"<h1>{title}</h1>{before}"
        toc = []
        for s, (label, content, subs) in enumerate(sections):
            sid = f"s{number}-{s + 1}"
            body += section(sid, label, content)
            children = []
            for k, (sub_label, sub_content) in enumerate(subs):
                sub_id = f"{sid}-{k + 1}"
                body += f'<h3 id="{sub_id}">{sub_label}</h3>{sub_content}'
                children.append((sub_id, sub_label))
            toc.append((sid, label, children))
        body += after
        self.chapters.append((f"c{number}.xhtml", title, document(title, body), toc))

    def prose(self, paragraphs):
        return "".join(f"<p>{paragraph(self.rng)}</p>" for _ in range(paragraphs))


def build(shape):
    book = Book(shape)
    rng = book.rng
    bench = shape == "bench"
    noisy = bench

    # 1: introduction with a picture, links and a table holding the word.
    book.add(
        "第一章 绪论 Introduction",
        [
            ("1.1 缘起 Background", book.prose(6) + book.picture(noisy)
             + '<p>详见注释<a href="notes.xhtml#n1" epub:type="noteref">[1]</a>，'
               '以及 <a href="https://example.org/docs">the project site</a>。</p>', []),
            ("1.2 约定 Conventions", book.prose(4) + table(rng, 6, word_row=3) + book.prose(3), []),
        ],
    )
    # 2: code with long lines.
    book.add(
        "第二章 代码 Code",
        [
            ("2.1 示例 Example", book.prose(2) + code_block(True) + book.prose(3), []),
            ("2.2 更多 More", code_block(False) + book.prose(4) + '<p>回到<a href="c1.xhtml#s1-2">约定</a>。</p>', []),
        ],
    )
    # 3: the long chapter: tables all along, the word early in a paragraph and late in a table.
    long_sections = []
    parts = 12
    for part in range(parts):
        content = book.prose(56)
        if part == 0:
            content += f"<p>第一次提到{WORD}，在正文里。</p>"
        content += table(rng, 4, word_row=2 if part == parts - 2 else None)
        if part % 4 == 1:
            content += book.picture(noisy)
        long_sections.append((f"3.{part + 1} 长篇 Part {part + 1}", content, [(f"3.{part + 1}.1 小节", book.prose(3))]))
    book.add("第三章 长篇 The Long Chapter", long_sections)
    # 4: nested sections, a wide table without the word.
    book.add(
        "第四章 结构 Structure",
        [
            ("4.1 层次 Levels", book.prose(5), [("4.1.1 第一层", book.prose(2)), ("4.1.2 第二层", book.prose(2))]),
            ("4.2 宽表 Wide table", table(rng, 5, cells=8) + book.prose(3), []),
        ],
    )
    if bench:
        for extra in range(8):
            subsections = [(f"{5 + extra}.{s + 1} 小节 {s + 1}", book.prose(45) + table(rng, 5)
                            + (book.picture(True) if s % 2 == 0 else "") + code_block(s == 1),
                            [(f"{5 + extra}.{s + 1}.{k + 1} 细目", book.prose(4)) for k in range(2)])
                           for s in range(3)]
            book.add(f"第{5 + extra}章 扩展 Extension {extra + 1}", subsections)
    if shape == "chapters300":
        for extra in range(295):
            number = 5 + extra
            content = book.prose(14)
            if extra % 5 == 0:
                content += table(rng, 4, word_row=1 if extra % 25 == 0 else None)
            if extra % 7 == 0:
                content += code_block(False)
            if extra % 20 == 0:
                content += book.picture(False)
            book.add(f"第{number}章 长河 River {number}",
                     [(f"{number}.1 上 Upstream", content, []), (f"{number}.2 下 Downstream", book.prose(10), [])])
    # The last chapter: tables holding the word.
    book.add(
        "附录 Tables",
        [
            ("A.1 参数表", table(rng, 5, word_row=1) + book.prose(2), []),
            ("A.2 对照表", book.prose(2) + table(rng, 4, word_row=3), []),
        ],
    )
    return book


def notes():
    body = "<h1>注释</h1>" + "".join(
        f'<aside epub:type="footnote" id="n{i}"><p>注释 {i}：这是一条脚注，说明正文中的术语。'
        f'<a href="c1.xhtml#s1-1">返回</a></p></aside>' for i in range(1, 6))
    return document("注释", body)


CSS = """
body { margin: 0; }
p { text-indent: 2em; margin: 0.4em 0; }
pre { white-space: pre; font-family: "Courier New", monospace; background: #eee; }
table.data { border-collapse: collapse; margin: 0.8em 0; }
table.data td, table.data th { border: 1px solid #888; padding: 2px 6px; }
.figure { text-align: center; }
"""


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    target = sys.argv[1]
    shape = sys.argv[2] if len(sys.argv) > 2 else "test"
    book = build(shape)
    items = [(f, f"application/xhtml+xml") for f, _, _, _ in book.chapters] + [("notes.xhtml", "application/xhtml+xml")]
    manifest = '<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>'
    manifest += '<item id="css" href="styles/book.css" media-type="text/css"/>'
    manifest += "".join(f'<item id="x{i}" href="{f}" media-type="{t}"/>' for i, (f, t) in enumerate(items))
    manifest += "".join(f'<item id="img{i}" href="{f}" media-type="image/png"/>' for i, (f, _) in enumerate(book.images))
    spine = "".join(f'<itemref idref="x{i}"/>' for i in range(len(items)))

    def nav_list(entries):
        out = "<ol>"
        for href, label, children in entries:
            out += f'<li><a href="{href}">{label}</a>'
            if children:
                out += nav_list(children)
            out += "</li>"
        return out + "</ol>"

    toc = []
    for f, title, _, sections in book.chapters:
        toc.append((f, title, [(f"{f}#{sid}", label, [(f"{f}#{cid}", clabel, []) for cid, clabel in subs])
                               for sid, label, subs in sections]))
    toc.append(("notes.xhtml", "注释", []))
    nav = document("目录", f'<nav epub:type="toc"><h1>目录</h1>{nav_list(toc)}</nav>', css=False)

    with zipfile.ZipFile(target, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip", compress_type=zipfile.ZIP_STORED)
        z.writestr(
            "META-INF/container.xml",
            '<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
            '<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
            "</rootfiles></container>",
            compress_type=zipfile.ZIP_DEFLATED,
        )
        z.writestr(
            "OEBPS/content.opf",
            '<?xml version="1.0" encoding="utf-8"?>'
            '<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">'
            '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
            f'<dc:identifier id="id">urn:uuid:reader-{shape}</dc:identifier><dc:title>技术之书 Technical Book</dc:title>'
            "<dc:creator>无名氏</dc:creator><dc:language>zh-CN</dc:language></metadata>"
            f"<manifest>{manifest}</manifest><spine>{spine}</spine></package>",
            compress_type=zipfile.ZIP_DEFLATED,
        )
        z.writestr("OEBPS/nav.xhtml", nav, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("OEBPS/styles/book.css", CSS, compress_type=zipfile.ZIP_DEFLATED)
        for f, _, xhtml, _ in book.chapters:
            z.writestr(f"OEBPS/{f}", xhtml, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("OEBPS/notes.xhtml", notes(), compress_type=zipfile.ZIP_DEFLATED)
        for f, data in book.images:
            z.writestr(f"OEBPS/{f}", data, compress_type=zipfile.ZIP_STORED)


if __name__ == "__main__":
    main()
