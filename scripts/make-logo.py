#!/usr/bin/env python3
"""Draws the maker logo (ov.bmp, 140x22, 24-bit BMP) into src/resources/. The program
icon's master is src/resources/tvex-razud.svg; the build renders its PNG sizes.

Standard library only, so the images can be rebuilt anywhere:
    python3 scripts/make-logo.py [output-dir]
"""
import os
import struct
import sys

# 5x7 pixel font, only the letters the two images use.
FONT = {
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "X": ["10001", "01010", "00100", "00100", "00100", "01010", "10001"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "-": ["00000", "00000", "00000", "01110", "00000", "00000", "00000"],
}

INFO_BLUE = (0x00, 0x80, 0xFF)  # background of the info strip the logo sits on
NAVY = (0x00, 0x3C, 0x8C)
LASER = (0xFF, 0x3B, 0x30)
WHITE = (0xFF, 0xFF, 0xFF)
SS = 4  # supersampling per axis, for smooth round edges


def text_cells(text, x0, y0, scale, gap):
    """Set of (x, y) pixel cells covered by `text` in the pixel font."""
    cells = set()
    x = x0
    for ch in text:
        rows = FONT[ch]
        for gy, row in enumerate(rows):
            for gx, bit in enumerate(row):
                if bit == "1":
                    for sy in range(scale):
                        for sx in range(scale):
                            cells.add((x + gx * scale + sx, y0 + gy * scale + sy))
        x += 5 * scale + gap
    return cells


def text_width(text, scale, gap):
    return len(text) * 5 * scale + (len(text) - 1) * gap


def inside_round_rect(x, y, w, h, r):
    cx = min(max(x, r), w - r)
    cy = min(max(y, r), h - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def render(w, h, shade):
    """Averages shade(x, y) -> (r, g, b, a) over SS x SS samples per pixel."""
    img = []
    for py in range(h):
        row = []
        for px in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    r, g, b, a = shade(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    # premultiplied, so transparent samples do not darken edges
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SS * SS
            a = acc[3] / n
            if a > 0:
                pix = tuple(round(acc[i] / acc[3]) for i in range(3)) + (round(a * 255),)
            else:
                pix = (0, 0, 0, 0)
            row.append(pix)
        img.append(row)
    return img


def logo_shade():
    w, h = 140, 22
    big = text_cells("ZURIZO", 25, 4, 2, 2)
    small_x = 25 + text_width("ZURIZO", 2, 2) + 5
    small = text_cells("OPTICS", small_x, 11, 1, 1)

    def shade(x, y):
        if not inside_round_rect(x, y, w, h, 4):
            return INFO_BLUE + (1.0,)
        cell = (int(x), int(y))
        if cell in big:
            return NAVY + (1.0,)
        if cell in small:
            return INFO_BLUE + (1.0,)
        # emblem: a light band crossing a round lens
        ex, ey, er = 13.0, 11.0, 8.0
        if (x - ex) ** 2 + (y - ey) ** 2 <= er * er:
            if 9.0 <= y < 13.0:
                return LASER + (1.0,)
            return NAVY + (1.0,)
        return WHITE + (1.0,)

    return w, h, shade


def write_bmp(path, img):
    h = len(img)
    w = len(img[0])
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(img):  # BMP rows run bottom-up
        line = bytearray()
        for r, g, b, _ in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src", "resources")
    os.makedirs(out, exist_ok=True)
    w, h, shade = logo_shade()
    write_bmp(os.path.join(out, "ov.bmp"), render(w, h, shade))


if __name__ == "__main__":
    main()
