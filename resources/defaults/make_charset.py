#!/usr/bin/env python3
"""Writes the default character set Cs01252.mzs: every character of code page
1252 as 8 rows of 6 pixels, drawn from the public-domain 5x7 "fixed" bitmap
font of Debian's package xfonts-base (/usr/share/fonts/X11/misc/5x7.pcf.gz).

Layout: version header line, S0 header record, one S1 record per character
(address 8 * code, 8 bytes: the rows from top to bottom, columns in bits 5..0),
S9 end record. Lines end with CR LF. Run by hand when the font or the layout
changes; the result is kept in the repository."""
import gzip
import struct
import sys

FONT = "/usr/share/fonts/X11/misc/5x7.pcf.gz"
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_COMPRESSED_METRICS = 0x100


def read_pcf(path):
    data = gzip.open(path).read()
    assert data[:4] == b"\x01fcp"
    count = struct.unpack_from("<I", data, 4)[0]
    tables = {}
    for i in range(count):
        typ, fmt, size, offset = struct.unpack_from("<IIII", data, 8 + 16 * i)
        tables[typ] = (fmt, offset)

    def endian(fmt):
        return ">" if fmt & 4 else "<"

    # Metrics.
    fmt, off = tables[PCF_METRICS]
    fmt2 = struct.unpack_from("<I", data, off)[0]
    e = endian(fmt2)
    metrics = []
    if fmt2 & PCF_COMPRESSED_METRICS:
        n = struct.unpack_from(e + "H", data, off + 4)[0]
        for i in range(n):
            lsb, rsb, width, asc, desc = struct.unpack_from("5B", data, off + 6 + 5 * i)
            metrics.append((lsb - 0x80, rsb - 0x80, width - 0x80, asc - 0x80, desc - 0x80))
    else:
        n = struct.unpack_from(e + "I", data, off + 4)[0]
        for i in range(n):
            lsb, rsb, width, asc, desc, _ = struct.unpack_from(e + "6h", data, off + 8 + 12 * i)
            metrics.append((lsb, rsb, width, asc, desc))

    # Bitmaps.
    fmt, off = tables[PCF_BITMAPS]
    fmt2 = struct.unpack_from("<I", data, off)[0]
    e = endian(fmt2)
    n = struct.unpack_from(e + "I", data, off + 4)[0]
    offsets = struct.unpack_from(e + "%dI" % n, data, off + 8)
    sizes = struct.unpack_from(e + "4I", data, off + 8 + 4 * n)
    pad = 1 << (fmt2 & 3)
    msbit = bool(fmt2 & 8)
    base = off + 8 + 4 * n + 16
    bitmaps = data[base:base + sizes[fmt2 & 3]]

    def glyph(i):
        lsb, rsb, width, asc, desc = metrics[i]
        w = rsb - lsb
        stride = ((w + 7) // 8 + pad - 1) // pad * pad
        rows = []
        for r in range(asc + desc):
            row = bitmaps[offsets[i] + r * stride: offsets[i] + (r + 1) * stride]
            bits = []
            for c in range(w):
                byte = row[c // 8]
                bit = (byte >> (7 - c % 8)) & 1 if msbit else (byte >> (c % 8)) & 1
                bits.append(bit)
            rows.append((lsb, asc, bits))
        return rows

    # Encodings.
    fmt, off = tables[PCF_BDF_ENCODINGS]
    fmt2 = struct.unpack_from("<I", data, off)[0]
    e = endian(fmt2)
    minc2, maxc2, minb1, maxb1, default = struct.unpack_from(e + "5H", data, off + 4)
    cols = maxc2 - minc2 + 1
    total = cols * (maxb1 - minb1 + 1)
    index = struct.unpack_from(e + "%dH" % total, data, off + 14)

    def lookup(cp):
        b1, b2 = cp >> 8, cp & 0xFF
        if not (minb1 <= b1 <= maxb1 and minc2 <= b2 <= maxc2):
            return None
        g = index[(b1 - minb1) * cols + (b2 - minc2)]
        return None if g == 0xFFFF else g

    return glyph, lookup, metrics


def cell(glyph_rows, ascent=6):
    """The glyph in a cell of 8 rows x 6 columns (baseline after row 6)."""
    rows = [0] * 8
    for r, (lsb, asc, bits) in enumerate(glyph_rows):
        y = ascent - asc + r
        if not 0 <= y < 8:
            continue
        for c, bit in enumerate(bits):
            x = lsb + c
            if bit and 0 <= x < 6:
                rows[y] |= 1 << (5 - x)
    return rows


def srec(kind, address, payload):
    body = bytes([len(payload) + 3, address >> 8, address & 0xFF]) + bytes(payload)
    checksum = (~sum(body)) & 0xFF
    return "S%d%s%02X" % (kind, body.hex().upper(), checksum)


def main(out_path):
    glyph, lookup, metrics = read_pcf(FONT)
    lines = ["SX Version: 1. 0 Typ:MARVO/CharacterSet Device:Dovra CPID: 1252 CBU:0",
             srec(0, 0, b"Cs01252")]
    for code in range(256):
        try:
            ch = bytes([code]).decode("cp1252")
        except UnicodeDecodeError:
            ch = None
        rows = [0] * 8
        if ch is not None and code >= 0x20:
            g = lookup(ord(ch))
            if g is not None:
                rows = cell(glyph(g))
        lines.append(srec(1, code * 8, rows))
    lines.append(srec(9, 0, b""))
    with open(out_path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "Cs01252.mzs")
