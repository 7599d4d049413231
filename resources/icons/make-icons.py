#!/usr/bin/env python3
"""Draws the program icon, a red horseshoe magnet with its open end down, at 32 x 32 and 16 x 16.

Run from this folder; writes zorvi-32.png and zorvi-16.png. Needs nothing beyond Python."""
import struct
import zlib

RED, BLACK, GREY = (255, 0, 0, 255), (0, 0, 0, 255), (192, 192, 192, 255)
CLEAR = (0, 0, 0, 0)


def magnet(size):
    s = size / 32.0
    cx, cy = 16 * s, 13 * s          # centre of the bend
    outer, inner = 12.5 * s, 5.5 * s  # radii of the bend
    bottom = 24 * s                  # lower end of the legs
    tip = 19 * s                     # where the grey pole tips begin

    def inside(x, y):
        px, py = x + 0.5, y + 0.5
        if py <= cy:
            d = ((px - cx) ** 2 + (py - cy) ** 2) ** 0.5
            return inner <= d <= outer
        if py > bottom:
            return False
        return cx - outer <= px <= cx - inner or cx + inner <= px <= cx + outer

    body = [[inside(x, y) for x in range(size)] for y in range(size)]
    img = [[CLEAR] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            if not body[y][x]:
                continue
            edge = any(not (0 <= x + dx < size and 0 <= y + dy < size and body[y + dy][x + dx])
                       for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            if edge or (y + 0.5 > tip and y - 0.5 <= tip):
                img[y][x] = BLACK  # outline, and the seam between body and pole tip
            elif y + 0.5 > tip:
                img[y][x] = GREY
            else:
                img[y][x] = RED
    # Short strokes below each pole: the field leaving it.
    top = int(bottom) + max(1, round(2 * s))
    length = max(1, round(3 * s))
    for left in (cx - outer, cx + inner):
        width = outer - inner
        for frac, slant in ((0.2, -1), (0.5, 0), (0.8, 1)):
            x0 = left + frac * width
            for k in range(length):
                x, y = int(x0 + slant * k * 0.5), top + k
                if 0 <= x < size and 0 <= y < size:
                    img[y][x] = BLACK
    return img


def png(img):
    h, w = len(img), len(img[0])
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in img)

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# At 16 x 16 the drawn curve gets lumpy: that size is set by hand.
SMALL = """
................
.....KKKKKK.....
...KKRRRRRRKK...
..KRRRRRRRRRRK..
.KRRRKKKKKKRRRK.
.KRRK......KRRK.
.KRRK......KRRK.
.KRRK......KRRK.
.KRRK......KRRK.
.KKKK......KKKK.
.KGGK......KGGK.
.KKKK......KKKK.
................
..K.K......K.K..
..K.K......K.K..
................
"""


def small():
    colours = {".": CLEAR, "K": BLACK, "R": RED, "G": GREY}
    return [[colours[c] for c in row] for row in SMALL.split()]


if __name__ == "__main__":
    for n, img in ((32, magnet(32)), (16, small())):
        with open(f"zorvi-{n}.png", "wb") as f:
            f.write(png(img))
