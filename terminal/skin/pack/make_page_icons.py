#!/usr/bin/env python3
"""Draws the strategy pages' toggle icons (lt_icons/) and fold glyphs.

Run from anywhere: python3 terminal/skin/pack/make_page_icons.py
Writes small RGBA PNGs with zlib only; each glyph is a few stroked segments,
anti-aliased by sampling every pixel 4x4 times.
"""

import math
import os
import struct
import zlib

SKIN = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

GREY = (0x90, 0x93, 0x99)
ACCENT = (0x40, 0x9E, 0xFF)
ON_DARK = (0xA8, 0xAB, 0xB2)
ON_DARK_HOT = (0xE5, 0xEA, 0xF3)
ON_LIGHT = (0x60, 0x62, 0x66)
ON_LIGHT_HOT = (0x30, 0x31, 0x33)


def png(path, size, rgb, coverage):
    rows = []
    for y in range(size):
        row = bytearray(b"\x00")
        for x in range(size):
            alpha = max(0, min(255, round(coverage[y][x] * 255)))
            row += bytes(rgb) + bytes([alpha])
        rows.append(bytes(row))
    chunk = lambda tag, body: struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(data)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def stroke(size, polylines, width=1.5):
    """Coverage of the polylines drawn with round ends, width in pixels."""
    segments = [(a, b) for line in polylines for a, b in zip(line, line[1:])]
    coverage = [[0.0] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            hits = 0
            for sy in range(4):
                for sx in range(4):
                    px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
                    if any(segment_distance(px, py, *a, *b) <= width / 2 for a, b in segments):
                        hits += 1
            coverage[y][x] = hits / 16
    return coverage


# 16x16 toggle icons: one polyline list each.
ICONS = {
    "code": [[(6, 4), (2, 8), (6, 12)], [(10, 4), (14, 8), (10, 12)], [(9, 3), (7, 13)]],
    "log": [[(3, 2.5), (13, 2.5), (13, 13.5), (3, 13.5), (3, 2.5)], [(5.5, 6), (10.5, 6)], [(5.5, 8.5), (10.5, 8.5)],
            [(5.5, 11), (8.5, 11)]],
    "position": [[(3, 13.5), (13, 13.5)], [(4.5, 12), (4.5, 8)], [(8, 12), (8, 4)], [(11.5, 12), (11.5, 6)]],
    "quote": [[(2.5, 4), (3, 4)], [(2.5, 8), (3, 8)], [(2.5, 12), (3, 12)], [(6, 4), (13.5, 4)], [(6, 8), (13.5, 8)],
              [(6, 12), (13.5, 12)]],
    "chart": [[(2.5, 2.5), (2.5, 13.5), (13.5, 13.5)], [(4.5, 11), (7.5, 7), (10, 9), (13.5, 4)]],
    "orderbook": [[(2.5, 3.5), (7, 3.5)], [(2.5, 6.5), (6, 6.5)], [(2.5, 9.5), (7, 9.5)], [(2.5, 12.5), (5, 12.5)],
                  [(9, 3.5), (13.5, 3.5)], [(10, 6.5), (13.5, 6.5)], [(9, 9.5), (13.5, 9.5)], [(11, 12.5), (13.5, 12.5)]],
}

# 22x22 fold chevrons.
FOLDS = {
    "fold_up": [[(7, 13), (11, 9), (15, 13)]],
    "fold_down": [[(7, 9), (11, 13), (15, 9)]],
    "fold_left": [[(13, 7), (9, 11), (13, 15)]],
    "fold_right": [[(9, 7), (13, 11), (9, 15)]],
}


def main():
    icons = os.path.join(SKIN, "lt_icons")
    os.makedirs(icons, exist_ok=True)
    for name, lines in ICONS.items():
        coverage = stroke(16, lines)
        png(os.path.join(icons, name + ".png"), 16, GREY, coverage)
        png(os.path.join(icons, name + "_active.png"), 16, ACCENT, coverage)
    # "light" images sit on light backgrounds (dark glyph), "dark" ones on dark.
    for name, lines in FOLDS.items():
        coverage = stroke(22, lines, 1.8)
        png(os.path.join(SKIN, name + "_light.png"), 22, ON_LIGHT, coverage)
        png(os.path.join(SKIN, name + "_light_hot.png"), 22, ON_LIGHT_HOT, coverage)
        png(os.path.join(SKIN, name + "_dark.png"), 22, ON_DARK, coverage)
        png(os.path.join(SKIN, name + "_dark_hot.png"), 22, ON_DARK_HOT, coverage)


if __name__ == "__main__":
    main()
