#!/usr/bin/python3
"""Writes the seed corpus of every fuzz target: a few valid inputs of each shape.

Usage: make_seeds.py OUTPUT_DIR [TARGET...]

Each target gets OUTPUT_DIR/<target>/<seed name>. A new target adds one function
below and one line to SEEDS.
"""
import hashlib
import io
import json
import shutil
import struct
import sys
import zipfile
import zlib
from pathlib import Path

# --- EPUB -------------------------------------------------------------------

CONTAINER = (
    '<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
    '<rootfiles><rootfile full-path="{path}" media-type="application/oebps-package+xml"/></rootfiles></container>'
)
COVER = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00cover\xff\xd9"


def package(metadata, manifest):
    return (
        '<?xml version="1.0" encoding="utf-8"?>'
        '<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">'
        f'<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">{metadata}</metadata>'
        f'<manifest>{manifest}</manifest><spine><itemref idref="c1"/></spine></package>'
    )


CHAPTER = '<item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/>'

# (name, package path, package document, other entries)
EPUBS = [
    (
        "cover_properties",
        "OEBPS/content.opf",
        package(
            "<dc:title>菜根谭</dc:title><dc:creator>洪应明</dc:creator>",
            CHAPTER + '<item id="cv" properties="cover-image" href="images/cover.jpg" media-type="image/jpeg"/>',
        ),
        {"OEBPS/images/cover.jpg": COVER},
    ),
    (
        "cover_href_first",
        "content.opf",
        package(
            '<dc:title id="t">  A Title  </dc:title><dc:creator opf:role="aut">Someone</dc:creator>',
            CHAPTER + '<item href="cover.png" id="cv" properties="cover-image svg" media-type="image/png"/>',
        ),
        {"cover.png": b"\x89PNG\r\n\x1a\n"},
    ),
    (
        "cover_meta_id_up_one_folder",
        "book/text/content.opf",
        package(
            '<dc:title>遇见</dc:title><meta name="cover" content="c+1.v"/>',
            CHAPTER + '<item id="c+1.v" href="../images/front.jpg" media-type="image/jpeg"/>',
        ),
        {"book/images/front.jpg": COVER},
    ),
    (
        "cover_by_name_elsewhere",
        "OPS/package.opf",
        package("<DC:TITLE>Upper</DC:TITLE>", CHAPTER + '<item id="x" href="art/Cover.jpeg"/>'),
        {"OPS\\pics\\Cover.jpeg": COVER},
    ),
    ("no_metadata", "OEBPS/content.opf", package("", CHAPTER), {}),
    ("missing_package", "OEBPS/missing.opf", "", {}),
]


def epub_zip(package_path, document, others, compression):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as book:
        book.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip", compress_type=zipfile.ZIP_STORED)
        book.writestr("META-INF/container.xml", CONTAINER.format(path=package_path), compress_type=compression)
        if document:
            book.writestr(package_path, document, compress_type=compression)
        book.writestr("OEBPS/c1.xhtml", "<html><body><p>正文</p></body></html>", compress_type=compression)
        for name, content in others.items():
            book.writestr(name, content, compress_type=compression)
    return out.getvalue()


def epub_archive():
    seeds = {}
    for index, (name, path, document, others) in enumerate(EPUBS):
        compression = zipfile.ZIP_DEFLATED if index % 2 == 0 else zipfile.ZIP_STORED
        seeds[name] = epub_zip(path, document, others, compression)
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as plain:
        plain.writestr("readme.txt", "not a book")
    seeds["no_container"] = out.getvalue()
    return seeds


def epub_package():
    # The target's own text form: the package document, then "--- name" entries.
    seeds = {}
    for name, path, document, others in EPUBS:
        parts = [document.encode()]
        if path != "OEBPS/content.opf":
            parts = [b"--- META-INF/container.xml\n" + CONTAINER.format(path=path).encode()]
            if document:
                parts.append(f"--- {path}\n{document}".encode())
        for entry, content in others.items():
            parts.append(f"--- {entry}\n".encode() + content)
        seeds[name] = b"\n".join(parts)
    return seeds


def package_document():
    # Container descriptions and package documents as the target reads them: XML text.
    seeds = {name: document.encode() for name, _, document, _ in EPUBS if document}
    seeds["container"] = CONTAINER.format(path="OEBPS/content.opf").encode()
    seeds["container_single_quotes_spaces"] = b"<container><rootfiles><rootfile full-path = 'a b/c.opf'/></rootfiles></container>"
    seeds["references_cdata_comment"] = package(
        "<!-- <dc:title>old</dc:title> --><dc:title><![CDATA[TCP/IP]]> &amp; &#183;&#x27;</dc:title>"
        "<dc:creator>\u7b80&#183;\u5965\u65af\u6c40</dc:creator>",
        CHAPTER + "<item id='cv' properties='cover-image' href='c.jpg'/>",
    ).encode()
    seeds["doctype"] = b'<!DOCTYPE p [<!ENTITY a "aaaa"><!ENTITY b "&a;&a;&a;">]><package><dc:title>&b;</dc:title></package>'
    seeds["prefixed"] = (
        b'<opf:package xmlns:opf="http://www.idpf.org/2007/opf"><opf:metadata><dc:title>T</dc:title>'
        b'<opf:meta name="cover" content="c"/></opf:metadata><opf:manifest><opf:item id="c" href="x.png"/>'
        b"</opf:manifest></opf:package>"
    )
    return seeds


# --- PDF --------------------------------------------------------------------


def pdf(objects, root=1, trailer_extra=b""):
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R %s >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, root, trailer_extra, xref)
    return bytes(out)


def stream(data, extra=b""):
    return b"<< /Length %d %s >>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    out, i, j = bytearray(), 0, 0
    for byte in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


PADDING = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")


def encrypted_pdf(user, owner):
    """One empty page under the standard security handler, revision 2 (RC4, 40 bits)."""
    file_id = b"0123456789abcdef"
    padded = lambda password: (password + PADDING)[:32]
    owner_entry = rc4(hashlib.md5(padded(owner)).digest()[:5], padded(user))
    permissions = -4
    key = hashlib.md5(padded(user) + owner_entry + struct.pack("<i", permissions) + file_id).digest()[:5]
    user_entry = rc4(key, PADDING)
    encrypt = b"<< /Filter /Standard /V 1 /R 2 /O <%s> /U <%s> /P %d >>" % (
        owner_entry.hex().encode(), user_entry.hex().encode(), permissions)
    return pdf(
        [
            b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>",
            encrypt,
        ],
        trailer_extra=b"/Encrypt 4 0 R /ID [<%s> <%s>]" % (file_id.hex().encode(), file_id.hex().encode()),
    )


def pdf_metadata():
    text = b"BT /F1 12 Tf 40 340 Td (Hello World) Tj ET 0 0 0 rg 100 100 100 100 re f"
    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    cjk_font = (b"<< /Type /Font /Subtype /Type0 /BaseFont /SimSun /Encoding /UniGB-UCS2-H "
                b"/DescendantFonts [6 0 R] >>")
    return {
        "text_page": pdf([
            b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R "
            b"/Resources << /Font << /F1 5 0 R >> >> >>",
            stream(text),
            font,
        ]),
        "two_pages_rotated_deflated": pdf([
            b"<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Rotate 90 /Contents 5 0 R >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 800 100] >>",
            stream(zlib.compress(b"0 0 0 rg 0 150 50 50 re f"), b"/Filter /FlateDecode"),
            b"null",
            b"<< /Type /Outlines /Count 0 >>",
        ]),
        "cjk_font_not_embedded": pdf([
            b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
            b"/Resources << /Font << /F1 5 0 R >> >> >>",
            stream(b"BT /F1 24 Tf 20 100 Td <4E2D6587> Tj ET"),
            cjk_font,
            b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /SimSun "
            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> /FontDescriptor 7 0 R >>",
            b"<< /Type /FontDescriptor /FontName /SimSun /Flags 6 /FontBBox [0 -141 1000 859] /ItalicAngle 0 "
            b"/Ascent 859 /Descent -141 /CapHeight 859 /StemV 80 >>",
        ]),
        "no_pages": pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>"]),
        "owner_password_only": encrypted_pdf(b"", b"owner"),
        "user_password": encrypted_pdf(b"secret", b"owner"),
        "signature_late": b"\x00" * 600 + pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
                                                b"<< /Type /Pages /Kids [] /Count 0 >>"]),
    }


# --- text formats -----------------------------------------------------------


def pdf_locator():
    texts = [
        "pdf:p=1",
        "pdf:p=12",
        "pdf:p=3&r=0.1020,0.2210,0.8975,0.2398;0.1020,0.2398,0.4410,0.2590",
        "pdf:p=2&r=-0.5,0,1.5,1;0.2,0.2,0.1,0.3;x,0,1,1;0,0,1",
        "pdf:p=5&r=0.00001,0,0.00002,1",
        "pdf:p=0",
        "epubcfi(/6/4!/4/2/1:0)",
    ]
    return {f"text_{i}": t.encode() for i, t in enumerate(texts)}


def server_time():
    texts = [
        "2025-06-01 08:30:00",
        "2025-06-01T08:30:00Z",
        "2025-06-01T08:30:00.123456+08:00",
        "2025-06-01 10:30:00-0130",
        "2025-06-01T08:30+08",
        "2025-06-01",
        "0001-01-01T00:00:00-14:00",
        "9999-12-31 23:59:59.999999+14:00",
        "2025-02-30 08:30:00",
    ]
    return {f"text_{i}": t.encode() for i, t in enumerate(texts)}


def reader_page_message():
    rect = {"left": 10, "top": 20, "width": 100, "height": 24}
    messages = {
        "log": {"type": "log", "tag": "ReaderJS", "message": "ready"},
        "anchor_check": {"type": "anchorCheck", "results": [{"id": "hl-1", "ok": False, "reason": "moved"}, 3]},
        "locations_saved": {"type": "locationsSaved", "locations": "[\"epubcfi(/6/2)\"]"},
        "js_error": {"type": "jsError", "message": "boom", "line": 3, "col": 7},
        "page_table": {"type": "pageTable", "pages": [1, 2, 3], "total": 3.0},
        "tap": {"type": "tap", "action": "next"},
        "selection": {
            "type": "selection", "sessionId": "s1", "revision": 2, "text": " 选中的文字 ",
            "cfiRange": "epubcfi(/6/4!/4/2,/1:0,/1:5)", "prefix": "前", "suffix": "后", "rect": rect,
            "startPoint": {"x": 10, "y": 44, "lineHeight": 24, "visible": True},
            "endPoint": {"x": 110, "y": 44, "lineHeight": 22.5, "visible": False},
        },
        "selection_cancel": {"type": "selectionCancel"},
        "highlight_clicked": {"type": "highlightClicked", "id": "hl-1", "rect": rect},
        "chapter_note_tap": {"type": "chapterNoteTap", "href": "notes.xhtml#n1"},
        "external_link": {"type": "externalLink", "url": "https://example.com/a?b=c"},
        "image_tap": {"type": "imageTap", "dataUrl": "data:image/png;base64,iVBORw0KGgo="},
        "link_preview": {"type": "linkPreview", "target": "n1", "title": "注", "html": "<p>x</p>", "truncated": True},
        "page_change": {"type": "pageChange", "chapterCurrentPage": 4.9, "chapterTotalPages": 12,
                        "globalPage": 8, "globalTotal": 91},
        "location": {"type": "location", "cfi": "epubcfi(/6/2)", "percentage": 0.25, "chapterTitle": "第一章",
                     "currentPage": 3, "chapterCurrentPage": 2, "chapterTotalPages": 9, "globalPage": 5,
                     "globalTotal": 120},
        "toc": {"type": "toc", "toc": [{"href": "c1.xhtml", "label": "第一章",
                                        "subitems": [{"href": "c1.xhtml#s1", "label": "第一节", "subitems": []}]}]},
        "search_results": {"type": "searchResults", "results": [{"cfi": "epubcfi(/6/2)", "excerpt": "桃花源"}]},
    }
    return {name: json.dumps(m, ensure_ascii=False).encode() for name, m in messages.items()}


def ordered_json():
    documents = [
        '{"b":1,"a":[true,false,null],"c":{"d":"e"}}',
        '[1.0,-0.0,1e300,0.1,18446744073709551615,-9223372036854775808,12345678901234567890]',
        '"\\u4e2d\\ud83d\\ude00\\n\\t\\"\\\\\\/"',
        '{"text":"中文","nested":[[[{}]]],"empty":"","num":-1.5e-7}',
        "  null  ",
    ]
    return {f"doc_{i}": d.encode() for i, d in enumerate(documents)}


def hand_off_frame():
    def qstring(text):
        if text is None:
            return b"\xff\xff\xff\xff"
        data = text.encode("utf-16-be")
        return struct.pack(">I", len(data)) + data

    def frame(arguments):
        payload = struct.pack(">I", len(arguments)) + b"".join(qstring(a) for a in arguments)
        return struct.pack(">I", len(payload)) + payload

    return {
        "empty_list": frame([]),
        "link": frame(["reader://oauth?ticket=abc"]),
        "files": frame(["/书/菜根谭.epub", "--new-window", ""]),
        "null_argument": frame([None, "😀"]),
        "two_frames": frame(["first"]) + frame(["second"]),
    }


def deep_link():
    links = [
        "reader://oauth?ticket=abc",
        "READER://OAuth?ticket=a%2Bb&state=1",
        "reader://oauth?ticket=",
        "reader://oauth/?ticket=%E4%B8%AD%E6%96%87#frag",
        "reader://other?ticket=x",
        "reader:oauth?ticket=x",
        "https://example.com/?ticket=x",
        "/home/u/书.epub",
    ]
    return {f"link_{i}": link.encode() for i, link in enumerate(links)}


def sync_state_document():
    entry = {"etag": None, "status": "pending", "rev": 1, "updatedAt": "2025-03-08T13:07:45.120Z", "removed": False}
    synced = dict(entry, etag='"e-2"', status="synced", fileSha256="9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
                  fileSize=1048576)
    tombstone = dict(entry, removed=True, wire={"id": "h1", "bookId": "b9", "percentage": 0.5, "notes": []})
    orphan = dict(entry, etag="e-h2", status="orphan", rev=4, wire={"id": "h2", "bookId": "b7"})
    documents = {
        "three_tables": {"books": {"b1": entry, "b2": synced}, "highlights": {"h1": tombstone, "h2": orphan},
                         "sessions": {"s1": dict(entry, updatedAt="2025-03-02T00:00:00.000123Z")}},
        "defaults_and_other_members": {"version": 3, "books": {"b": {}}, "highlights": None, "x": [1, {"y": 2}]},
        "unreadable_table_kept": {"books": 5, "highlights": {"h": {"rev": "1"}}, "sessions": {"s": {"rev": 2.9}}},
        "odd_ids": {"books": {"": entry, "../b": entry, "中文": dict(entry, rev=-1e18)}},
    }
    seeds = {name: json.dumps(d, ensure_ascii=False, separators=(",", ":")).encode() for name, d in documents.items()}
    # A member named twice, which json.dumps cannot write.
    seeds["repeated_members"] = b'{"sessions":{"s":{"rev":1}},"books":{},"sessions":{"t":{"rev":2}}}'
    seeds["not_an_object"] = b'[{"books":{}}]'
    seeds["cut_short"] = seeds["three_tables"][:97]
    return seeds


def sse_events():
    def event(content):
        return "data: " + json.dumps({"choices": [{"delta": {"content": content}}]}, ensure_ascii=False) + "\n\n"

    bodies = {
        "plain": event("你好") + event("，世界") + "data: [DONE]\n\n",
        "comments_and_fields": ": ping\nevent: message\nid: 1\nretry: 5\n" + event("甲"),
        "crlf": event("乙").replace("\n", "\r\n"),
        "no_blank_after_colon": 'data:{"choices":[{"delta":{"role":"assistant","content":""}}]}\n' + event("丙"),
        "not_json_and_usage": "data: {oops\n" + 'data: {"usage":{"total_tokens":3}}\n' + event("丁"),
        "suggestions": event("答<<<SUGGESTIONS>>>为何|何处<<<END>>>") + "data: [DONE]\n",
        "unfinished_line": event("戊") + 'data: {"choices":[{"delta":{"content":"半',
    }
    # The first byte picks the chunk size the target cuts the body into.
    return {name: bytes([i * 5 + 1]) + body.encode() for i, (name, body) in enumerate(bodies.items())}


def ai_error_body():
    # Two bytes of status, then the body.
    bodies = {
        "json_message": (401, '{"error":{"message":"Authentication Fails","type":"auth"}}'),
        "json_string": (429, '{"error":"rate limited"}'),
        "json_no_message": (400, '{"error":{"code":7}}'),
        "html": (502, "<html><body>Bad Gateway</body></html>"),
        "empty": (500, ""),
        "long_text": (503, "\u7e41\u5fd9" * 400),
    }
    return {name: struct.pack(">H", status - 100) + body.encode() for name, (status, body) in bodies.items()}


def maker_texts():
    offer = {
        "name": "0.4.2", "code": 51, "changelog": "1. 更快\n- <img src=\"file:///etc/x.png\">\n\n  • 修复",
        "marketUrl": "https://example.com/get", "apkUrl": "http://example.com/a.zip", "forceUpdate": True,
    }
    campaign = {
        "id": "p1", "type": "promo", "title": "<b>活动</b>", "subtitle": "<img src=\"https://t.example/p.gif\">",
        "image": "file:///home/u/.ssh/id_rsa", "actionText": "去看看", "actionUrl": "https://example.com/p1",
        "detailUrl": "javascript:alert(1)", "startTime": "2025-05-01 00:00:00", "endTime": "2025-07-01T00:00:00+08:00",
        "highlights": [{"title": "云同步", "desc": "<a href=\"x\">"}], "maxViews": 2, "dismissible": True,
    }
    answers = {
        "offer_and_promo": {"version": offer, "activities": [campaign, dict(campaign, id="n1", type="notice")]},
        "http_only_offer": {"version": dict(offer, marketUrl="", apkUrl="http://example.com/a.zip")},
        "nulls": {"version": None, "activities": None, "otherApps": None},
        "wrong_types": {"activities": {"id": 1}},
    }
    return {name: json.dumps(answer, ensure_ascii=False).encode() for name, answer in answers.items()}


def baidu_replies():
    answers = [
        '{"errno":0,"list":[{"fs_id":412,"path":"/apps/Wrenly/DaVerevo/books/a.json","server_mtime":1700000000,"isdir":0}]}',
        '{"errno":-9,"request_id":1}',
        '{"errno":0,"list":[{"fs_id":"7","dlink":"https://d.pcs.baidu.com/file/x?fid=7"}]}',
        '{"fs_id":77,"md5":"ab","mtime":1700000123,"path":"/apps/Wrenly/x","size":2}',
        '{"success":true,"access_token":"a","refresh_token":"r","expires_in":"2592000","scope":"basic netdisk"}',
        '{"success":false,"error":"invalid_grant"}',
        '{"errno":31045,"errmsg":"access token invalid"}',
        "<html>502 Bad Gateway</html>",
    ]
    return {f"answer_{i}": a.encode() for i, a in enumerate(answers)}


def cloud_config_blob():
    import base64
    import hashlib
    salt = b"U" * 32
    iv = bytes(range(16))
    blobs = {
        "short": base64.b64encode(b"x" * 47),
        "header_only": base64.b64encode(salt + iv),
        "one_block": base64.b64encode(salt + iv + hashlib.sha256(b"c").digest()[:16]),
        "unpadded": base64.b64encode(salt + iv + b"y" * 16).rstrip(b"="),
        "reply_data": b'{"encryptedConfig":"abc=","updatedAt":1750000000000,"userSalt":"' + salt + b'"}',
        "reply_wrong_types": b'{"encryptedConfig":5,"updatedAt":"1"}',
    }
    return blobs


def webdav_listing():
    def response(href, props, status="HTTP/1.1 200 OK", prefix="D:"):
        p = prefix
        return (f"<{p}response><{p}href>{href}</{p}href><{p}propstat><{p}prop>{props}</{p}prop>"
                f"<{p}status>{status}</{p}status></{p}propstat></{p}response>")

    def multistatus(responses, prefix="D:", ns='xmlns:D="DAV:"'):
        return (f'<?xml version="1.0" encoding="utf-8"?><{prefix}multistatus {ns}>'
                + "".join(responses) + f"</{prefix}multistatus>")

    folder = "/dav/DaVerevo/books/"
    file_props = ('<D:getetag>"e-1"</D:getetag><D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified>'
                  "<D:resourcetype/>")
    bodies = {
        "apache": multistatus([
            response(folder, "<D:resourcetype><D:collection/></D:resourcetype>"),
            response(folder + "a.json", file_props),
            response(folder + "a%20b.json", '<D:getetag>W/"e-2"</D:getetag>'
                     "<D:getlastmodified>Sunday, 06-Nov-94 08:49:37 GMT</D:getlastmodified>"),
            response(folder + "%E4%B8%AD.json", "<D:getlastmodified>Sun Nov  6 08:49:37 1994</D:getlastmodified>"),
        ]),
        "absolute_hrefs_lower_prefix": multistatus([
            response("http://nas.local" + folder, "", prefix="d:"),
            response("https://nas.local" + folder + "h1.json?x=1",
                     "<d:getetag>&quot;e-3&quot;</d:getetag><d:getlastmodified>2024-05-01T09:30:05Z</d:getlastmodified>",
                     prefix="d:"),
        ], prefix="d:", ns='xmlns:d="DAV:" xmlns:oc="http://owncloud.org/ns"'),
        "no_namespace": multistatus([
            response(folder, "", prefix=""),
            response(folder + "s1.json", "<getetag>s1</getetag>", prefix=""),
        ], prefix="", ns=""),
        "not_found_then_found": multistatus([
            "<D:response><D:href>" + folder + "b.json</D:href>"
            "<D:propstat><D:prop><D:getetag/></D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>"
            '<D:propstat><D:prop><D:getetag>"e-4"</D:getetag></D:prop>'
            "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>",
        ]),
        "depth_zero_etag": multistatus([response(folder + "a.json", '<D:getetag>"e-5"</D:getetag>')]),
        "entities_and_cdata": multistatus([
            response(folder + "&e;", "<D:getetag><![CDATA[\"e<6>\"]]></D:getetag>"),
            response(folder + "x&amp;y.json", "<D:getetag>e&#13;7</D:getetag>"),
        ]).replace("?>", '?><!DOCTYPE D:multistatus [<!ENTITY e "a.json">]>', 1),
        "login_page": "<html><body><form>login</form></body></html>",
        "cut_short": multistatus([response(folder + "a.json", file_props)])[:150],
    }
    return {name: body.encode() for name, body in bodies.items()}


def s3_listing():
    def page(keys, truncated="false", extra=""):
        contents = "".join(
            f"<Contents><Key>{key}</Key><LastModified>2024-05-01T09:30:05.000Z</LastModified>"
            f"<ETag>&quot;e-{i}&quot;</ETag><Size>3</Size><StorageClass>STANDARD</StorageClass></Contents>"
            for i, key in enumerate(keys))
        return ('<?xml version="1.0" encoding="UTF-8"?>'
                '<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/"><Name>b</Name>'
                f"<Prefix>DaVerevo/books/</Prefix><KeyCount>{len(keys)}</KeyCount><MaxKeys>1000</MaxKeys>"
                f"<IsTruncated>{truncated}</IsTruncated>{contents}{extra}</ListBucketResult>")

    bodies = {
        "one_page": page(["DaVerevo/books/a.json", "DaVerevo/books/b.json"]),
        "truncated_with_markers": page(["DaVerevo/books/a.json", "DaVerevo/books/sub/", "DaVerevo/books/sub/c.json",
                                        "Other/x.json", "DaVerevo/books/z/"], "true"),
        "escaped_keys": page(["DaVerevo/books/a&amp;b.json", "DaVerevo/books/&lt;&#20013;&gt;.json"]),
        "common_prefixes": page([], extra="<CommonPrefixes><Prefix>DaVerevo/books/sub/</Prefix></CommonPrefixes>"),
        "owner_and_no_etag": page([]).replace(
            "</IsTruncated>",
            "</IsTruncated><Contents><Key>DaVerevo/books/c.json</Key><Owner><ID>o</ID></Owner></Contents>"),
        "error": '<?xml version="1.0" encoding="UTF-8"?><Error><Code>SignatureDoesNotMatch</Code>'
                 "<Message>The request signature we calculated does not match</Message><RequestId>r</RequestId></Error>",
        "cut_short": page(["DaVerevo/books/a.json", "DaVerevo/books/b.json"])[:330],
    }
    return {name: body.encode() for name, body in bodies.items()}


def sync_record():
    bookmark = {"id": "bm1", "cfi": "epubcfi(/6/4!/4/2)", "chapterTitle": "第一章", "percentage": 0.25,
                "createdAt": 1741439265120}
    note = {"id": "n1", "content": "好句", "createdAt": 1741439265120, "updatedAt": None}
    thread = {"id": "t1", "createdAt": 1741439265120, "updatedAt": 1741439266000, "model": "m", "status": "partial",
              "messages": [{"role": "user", "content": "为何？", "atMs": 1741439265120},
                           {"role": "assistant", "content": "因为", "atMs": 1741439265999, "mode": "explain"}]}
    records = {
        "book": {"id": "b1", "title": "菜根谭", "author": "洪应明", "addedAt": 1741439265120, "lastReadAt": None,
                 "lastCfi": "epubcfi(/6/8!/4/2/1:0)", "lastPercentage": 0.5,
                 "fileSha256": "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08", "fileSize": 1048576,
                 "bookmarks": [bookmark], "updatedAt": "2025-03-08T13:07:45.120Z", "revision": 3, "removed": False},
        "book_pdf_numeric_id": {"id": 42, "title": "P", "author": "", "format": "PDF", "addedAt": 0,
                                "lastReadAt": 1741439265120, "lastCfi": None, "lastPercentage": 1,
                                "bookmarks": [], "updatedAt": "2025-03-08T13:07:45.120553Z", "revision": 2.9},
        "book_tombstone": {"id": "b2", "title": "", "author": "", "addedAt": 0, "lastPercentage": 0.0,
                           "bookmarks": [], "updatedAt": "2025-03-09T00:00:00.000Z", "revision": 4, "removed": True},
        "highlight": {"id": "h1", "bookId": "b1", "cfiRange": "epubcfi(/6/4!/4/2,/1:0,/1:9)", "text": "文字",
                      "prefix": "前", "suffix": "后", "chapterTitle": "第一章", "percentage": 0.3,
                      "type": "straight", "color": "green", "notes": [note, {"content": "无编号"}],
                      "origin": "ai", "aiThreads": [thread, {"messages": [{}]}], "createdAt": 1741439265120,
                      "updatedAt": "2025-03-08T13:07:45.120Z", "revision": 1, "removed": False},
        "highlight_tombstone": {"id": "h2", "bookId": "b1", "cfiRange": "", "text": "", "chapterTitle": "",
                                "percentage": 0.0, "createdAt": 0, "updatedAt": "2025-03-09T00:00:00.000Z",
                                "revision": 2, "removed": True},
        "session": {"v": 1, "id": "s1", "bookId": "b1", "bookTitle": "菜根谭", "date": "2025-03-08",
                    "startMs": 1741439265120, "endMs": 1741440265120, "durationSeconds": 1000, "pagesTurned": 12,
                    "updatedAt": "2025-03-08T13:24:25.120Z", "revision": 1, "removed": False},
        "session_without_update_time": {"id": "s2", "startMs": 1741439265120, "durationSeconds": 60},
        "wrong_kinds": {"id": "b3", "title": 5, "bookmarks": {}, "revision": "1"},
        "unsafe_id": {"id": "../b4", "title": "x"},
        "out_of_range": {"id": "b5", "addedAt": 8640000000000001, "fileSize": 1e300, "revision": 1e300},
    }
    seeds = {name: json.dumps(r, ensure_ascii=False, separators=(",", ":")).encode() for name, r in records.items()}
    seeds["not_an_object"] = b'["b1"]'
    seeds["bad_utf8"] = b'{"id":"b\xff"}'
    return seeds


def http_date():
    texts = [
        "Sun, 06 Nov 1994 08:49:37 GMT",
        "Sunday, 06-Nov-94 08:49:37 GMT",
        "Sun Nov  6 08:49:37 1994",
        "Thu, 01 Jan 1970 00:00:00 GMT",
        "Wednesday, 31-Dec-69 23:59:59 GMT",
        "2024-05-01T09:30:05.123+08:00",
        "  Fri, 29 Feb 2019 00:00:00 GMT  ",
    ]
    return {f"text_{i}": t.encode() for i, t in enumerate(texts)}


SEEDS = {
    "epub_archive": epub_archive,
    "epub_package": epub_package,
    "pdf_metadata": pdf_metadata,
    "pdf_locator": pdf_locator,
    "reader_page_message": reader_page_message,
    "ordered_json": ordered_json,
    "server_time": server_time,
    "hand_off_frame": hand_off_frame,
    "deep_link": deep_link,
    "sync_state_document": sync_state_document,
    "sse_events": sse_events,
    "package_document": package_document,
    "ai_error_body": ai_error_body,
    "maker_texts": maker_texts,
    "baidu_replies": baidu_replies,
    "cloud_config_blob": cloud_config_blob,
    "webdav_listing": webdav_listing,
    "s3_listing": s3_listing,
    "sync_record": sync_record,
    "http_date": http_date,
}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = Path(sys.argv[1])
    targets = sys.argv[2:] or list(SEEDS)
    for target in targets:
        folder = out / target
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        for name, data in SEEDS[target]().items():
            (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
