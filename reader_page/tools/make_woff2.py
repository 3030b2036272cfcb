#!/usr/bin/python3
"""Turns one face of a system font (TTF, OTF or a TTC collection) into a WOFF2 web font.

Usage: make_woff2.py SOURCE FACE_INDEX TARGET
"""
import os
import sys

try:
    from fontTools.ttLib import TTFont
except ImportError:
    sys.exit("make_woff2.py: fontTools is missing (Debian packages python3-fonttools and python3-brotli)")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, index, target = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    font = TTFont(source, fontNumber=index) if source.lower().endswith((".ttc", ".otc")) else TTFont(source)
    font.flavor = "woff2"
    # Written beside the target and renamed, so an interrupted build never leaves half a font.
    partial = target + ".part"
    font.save(partial)
    os.replace(partial, target)


if __name__ == "__main__":
    main()
