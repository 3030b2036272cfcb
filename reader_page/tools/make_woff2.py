#!/usr/bin/python3
"""Turns one face of a system font (TTF, OTF or a TTC collection) into a WOFF2 web font.

Usage: make_woff2.py SOURCE FACE_INDEX TARGET

The fonts are only ever served over loopback, so size matters little and build time a lot:
the glyph tables are stored without the WOFF2 transform and Brotli runs at a middle quality.
That takes seconds where the default transform and quality 11 took three minutes per font.
"""
import io
import os
import sys

try:
    import brotli
    from fontTools.ttLib import TTFont, woff2
except ImportError:
    sys.exit("make_woff2.py: fontTools is missing (Debian packages python3-fonttools and python3-brotli)")

BROTLI_QUALITY = 5
_brotli_compress = brotli.compress


def _compress(data, **_options):
    return _brotli_compress(data, mode=brotli.MODE_FONT, quality=BROTLI_QUALITY)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, index, target = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    # fontTools offers no quality setting; its module-level call is redirected instead.
    woff2.brotli.compress = _compress
    if source.lower().endswith((".ttc", ".otc")):
        # Only the chosen face is written; lazy loading copies its tables without decoding them.
        face = io.BytesIO()
        TTFont(source, fontNumber=index, lazy=True).save(face)
        face.seek(0)
        source = face
    # Written beside the target and renamed, so an interrupted build never leaves half a font.
    partial = target + ".part"
    woff2.compress(source, partial, transform_tables=set())
    os.replace(partial, target)


if __name__ == "__main__":
    main()
