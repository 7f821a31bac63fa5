#!/usr/bin/env python3
"""Writes the pictures of the device preview into this folder:

  <type>.bmp        the front of each device type of host/productdata.txt,
                    165 x 305: a light housing, the dark display window whose
                    inside starts at (21, 25) (120 x 16, where SmallDisplay.bmp
                    is laid), and five rows of two key faces on the key
                    rectangles (5, 51 + 50r, 77, 48) and (83, 51 + 50r, 77, 48);
                    types with an IR receiver (bit 5 of the type number) show
                    its window, types with a clock (bit 6) a clock mark.
  SmallDisplay.bmp  the display, 120 x 16, dark; no pixel is white (the line
                    colour), so what is white on it is text.

24-bit uncompressed BMP files. Run by hand when the pictures change; the
result is kept in the repository."""
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PRODUCT_DATA = os.path.join(HERE, "..", "..", "host", "productdata.txt")

W, H = 165, 305
HOUSING = (224, 224, 218)
EDGE = (160, 160, 154)
BEZEL = (48, 50, 56)
KEY = (204, 204, 198)
KEY_LIGHT = (240, 240, 236)
KEY_SHADOW = (150, 150, 144)
KEY_MARK = (120, 120, 114)
DISPLAY = (22, 44, 66)
DISPLAY_EDGE = (34, 60, 86)
IR = (90, 16, 24)


def write_bmp(path, width, height, pixel):
    row = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        line += b"\0" * (row - width * 3)
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def inside(x, y, left, top, w, h):
    return left <= x < left + w and top <= y < top + h


def front(type_number):
    ir = type_number & 0x20
    clock = type_number & 0x40
    keys = [(5 + 78 * c, 51 + 50 * r, 77, 48) for r in range(5) for c in range(2)]

    def pixel(x, y):
        if x == 0 or y == 0 or x == W - 1 or y == H - 1:
            return EDGE
        # The display window: a bezel round the display's 120 x 16.
        if inside(x, y, 17, 21, 128, 24):
            return BEZEL
        for left, top, w, h in keys:
            if inside(x, y, left, top, w, h):
                if x == left or y == top:
                    return KEY_LIGHT
                if x == left + w - 1 or y == top + h - 1:
                    return KEY_SHADOW
                # A small mark in the middle of each key face.
                if inside(x, y, left + w // 2 - 6, top + h // 2, 12, 1):
                    return KEY_MARK
                return KEY
        if ir and inside(x, y, 150, 27, 8, 12):
            return IR
        if clock and (x - 9) ** 2 + (y - 33) ** 2 <= 16 and not (x - 9) ** 2 + (y - 33) ** 2 <= 4:
            return KEY_MARK
        return HOUSING

    return pixel


def small_display(x, y):
    if x == 0 or y == 0 or x == 119 or y == 15:
        return DISPLAY_EDGE
    return DISPLAY


def main():
    types = []
    with open(PRODUCT_DATA, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"T\|(\d+)\|", line)
            if m:
                types.append(int(m.group(1)))
    if not types:
        sys.exit("no device types in " + PRODUCT_DATA)
    for t in types:
        write_bmp(os.path.join(HERE, "%d.bmp" % t), W, H, front(t))
    write_bmp(os.path.join(HERE, "SmallDisplay.bmp"), 120, 16, small_display)


if __name__ == "__main__":
    main()
