#!/usr/bin/env python3
"""Draws the viewer's toolbar icons, splash screen and application icon.

Plain geometric pictures (balls, bonds, axes, grids) drawn with a few
primitives into RGBA buffers and written as PNG (and one ICO) without any
imaging library. Run from the repository root; writes viewer/resources/.
"""
import math
import os
import struct
import zlib

OUT = os.path.join("viewer", "resources")


class Canvas:
    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(bg) for _ in range(w * h)]

    def blend(self, x, y, col, a=1.0):
        if 0 <= x < self.w and 0 <= y < self.h and a > 0:
            p = self.px[y * self.w + x]
            a = min(1.0, a) * col[3] / 255.0
            for i in range(3):
                p[i] = int(p[i] * (1 - a) + col[i] * a)
            p[3] = int(min(255, p[3] + (255 - p[3]) * a))

    def disc(self, cx, cy, r, col, shade=True):
        for y in range(int(cy - r - 1), int(cy + r + 2)):
            for x in range(int(cx - r - 1), int(cx + r + 2)):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                a = max(0.0, min(1.0, r - d + 0.5))
                if a <= 0:
                    continue
                c = col
                if shade:
                    # light from the upper left
                    k = 1.0 - 0.45 * max(0.0, math.hypot(x - cx + r / 3, y - cy + r / 3) / (1.4 * r))
                    c = (int(col[0] * k), int(col[1] * k), int(col[2] * k), col[3])
                self.blend(x, y, c, a)

    def line(self, x0, y0, x1, y1, width, col):
        n = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(n + 1):
            t = i / n
            self.disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, col, shade=False)

    def ring(self, cx, cy, rx, ry, width, col, start=0, end=360):
        n = int(max(rx, ry) * 8) + 8
        pts = []
        for i in range(n + 1):
            a = math.radians(start + (end - start) * i / n)
            pts.append((cx + rx * math.cos(a), cy - ry * math.sin(a)))
        for (a, b) in zip(pts, pts[1:]):
            self.line(a[0], a[1], b[0], b[1], width, col)

    def rect(self, x0, y0, x1, y1, col):
        for y in range(int(y0), int(y1)):
            for x in range(int(x0), int(x1)):
                self.blend(x, y, col)

    def png(self):
        raw = b"".join(b"\0" + bytes(v for p in self.px[y * self.w:(y + 1) * self.w] for v in p)
                       for y in range(self.h))

        def chunk(kind, data):
            c = kind + data
            return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

    def ico(self):
        # One 32-bit image: BITMAPINFOHEADER, bottom-up BGRA rows, AND mask.
        rows = b"".join(bytes(v for p in self.px[y * self.w:(y + 1) * self.w] for v in (p[2], p[1], p[0], p[3]))
                        for y in reversed(range(self.h)))
        mask_row = ((self.w + 31) // 32) * 4
        mask = b"\0" * (mask_row * self.h)
        bmp = struct.pack("<IiiHHIIiiII", 40, self.w, self.h * 2, 1, 32, 0, len(rows) + len(mask), 0, 0, 0, 0)
        data = bmp + rows + mask
        return (struct.pack("<HHH", 0, 1, 1) +
                struct.pack("<BBBBHHII", self.w % 256, self.h % 256, 0, 0, 1, 32, len(data), 22) + data)


GREY, RED, BLUE, GREEN = (120, 120, 130, 255), (200, 40, 40, 255), (40, 80, 200, 255), (30, 150, 60, 255)
ORANGE, BLACK, YELLOW, PURPLE = (240, 140, 20, 255), (30, 30, 30, 255), (230, 200, 20, 255), (140, 60, 170, 255)


def balls(c, pts, col=GREY, r=5, bond=True):
    if bond:
        for a, b in zip(pts, pts[1:]):
            c.line(a[0], a[1], b[0], b[1], 3, (90, 90, 90, 255))
    for p in pts:
        c.disc(p[0], p[1], r, col)


def axes(c, col=(RED, GREEN, BLUE), cx=20, cy=22):
    c.line(cx, cy, 36, cy, 3, col[0])
    c.line(cx, cy, cx, 4, 3, col[1])
    c.line(cx, cy, 6, 36, 3, col[2])
    c.disc(cx, cy, 5, GREY)


def grid(c, col):
    for i in range(6, 36, 7):
        c.line(i, 4, i, 36, 1, col)
        c.line(4, i, 36, i, 1, col)


ICONS = {
    "distance": lambda c: (balls(c, [(8, 30), (32, 10)]), c.line(6, 36, 34, 16, 1.5, ORANGE)),
    "angle": lambda c: (balls(c, [(6, 10), (20, 30), (34, 10)]), c.ring(20, 30, 9, 9, 1.5, ORANGE, 35, 145)),
    "torsion": lambda c: balls(c, [(6, 32), (14, 12), (26, 28), (34, 8)], r=4),
    "rb2": lambda c: (balls(c, [(8, 20), (32, 20)]), c.ring(8, 20, 7, 3, 1.5, ORANGE), c.ring(32, 20, 7, 3, 1.5, ORANGE)),
    "ellips2": lambda c: (c.disc(20, 20, 14, (200, 200, 230, 255)), c.ring(20, 20, 16, 9, 2, BLACK),
                          c.ring(20, 20, 9, 16, 2, BLACK)),
    "mkbond": lambda c: (balls(c, [(8, 28), (32, 12)], bond=False), c.line(12, 25, 28, 15, 3, ORANGE),
                         c.line(20, 4, 20, 12, 2, BLACK), c.line(16, 8, 24, 8, 2, BLACK)),
    "move2": lambda c: (c.line(4, 20, 36, 20, 3, BLUE), c.line(20, 4, 20, 36, 3, BLUE), c.disc(20, 20, 6, GREY)),
    "daxis": lambda c: axes(c),
    "redefaxis": lambda c: (axes(c), c.ring(20, 22, 15, 15, 1.5, ORANGE, 10, 80)),
    "oaxis3": lambda c: axes(c, (PURPLE, PURPLE, PURPLE)),
    "label": lambda c: (c.disc(12, 26, 7, GREY), c.rect(20, 6, 36, 18, (255, 255, 255, 255)),
                        c.line(22, 12, 34, 12, 2, BLACK), c.line(20, 18, 15, 22, 1.5, BLACK)),
    "center2": lambda c: (c.ring(20, 20, 14, 14, 2, RED), c.line(20, 2, 20, 38, 1.5, RED),
                          c.line(2, 20, 38, 20, 1.5, RED), c.disc(20, 20, 5, GREY)),
    "info": lambda c: (c.disc(20, 20, 16, BLUE, shade=False), c.rect(18, 17, 23, 31, (255, 255, 255, 255)),
                       c.disc(20.5, 11, 3, (255, 255, 255, 255), shade=False)),
    "energy2": lambda c: (c.line(24, 3, 12, 22, 4, YELLOW), c.line(12, 22, 28, 18, 4, YELLOW),
                          c.line(28, 18, 16, 37, 4, YELLOW)),
    "vz3d2": lambda c: (c.disc(20, 20, 14, (60, 160, 220, 200)), c.disc(26, 14, 7, (255, 255, 255, 90), shade=False)),
    "vzCP": lambda c: (balls(c, [(6, 20), (34, 20)]), c.disc(20, 20, 4, RED, shade=False)),
    "2dmap": lambda c: [c.ring(20, 20, r, r * 0.7, 1.5, BLUE) for r in (4, 8, 12, 16)],
    "clipp3": lambda c: (c.line(4, 30, 16, 8, 2, BLACK), c.line(16, 8, 36, 10, 2, BLACK), c.line(36, 10, 24, 32, 2, BLACK),
                         c.line(24, 32, 4, 30, 2, BLACK), c.disc(20, 20, 5, (60, 160, 220, 255))),
    "moments": lambda c: (c.disc(20, 20, 8, GREY), c.line(20, 20, 34, 6, 3, RED), c.line(34, 6, 26, 7, 3, RED),
                          c.line(34, 6, 33, 14, 3, RED)),
    "cons_val2": lambda c: (balls(c, [(10, 12), (30, 28)], col=GREEN, bond=False), c.line(10, 12, 30, 28, 1.5, ORANGE)),
    "cons_mult2": lambda c: (balls(c, [(10, 12), (30, 28)], col=BLUE, bond=False), c.line(10, 12, 30, 28, 1.5, ORANGE)),
    "cons_kap3": lambda c: (balls(c, [(10, 12), (30, 28)], col=PURPLE, bond=False), c.line(10, 12, 30, 28, 1.5, ORANGE)),
    # Pages of the general preferences.
    "paths": lambda c: (c.rect(4, 12, 36, 34, YELLOW), c.rect(4, 8, 18, 14, YELLOW), c.line(4, 12, 36, 12, 1, BLACK),
                        c.line(10, 23, 30, 23, 2, BLACK), c.line(24, 18, 30, 23, 2, BLACK), c.line(24, 28, 30, 23, 2, BLACK)),
    "update2": lambda c: (c.ring(20, 20, 14, 14, 3, GREEN, 40, 320), c.line(31, 9, 34, 18, 3, GREEN),
                          c.line(34, 18, 25, 17, 3, GREEN)),
    "toolbar": lambda c: (c.rect(2, 13, 38, 27, (200, 200, 210, 255)),
                          [c.disc(x, 20, 4, col) for x, col in ((9, RED), (20, GREEN), (31, BLUE))]),
}


def splash():
    c = Canvas(480, 260, (0, 0, 0, 0))
    for y in range(260):
        for x in range(480):
            if (x - 240) ** 2 / 240.0 ** 2 + (y - 130) ** 2 / 130.0 ** 2 <= 1.0 or 40 < y < 220:
                t = y / 260.0
                c.px[y * 480 + x] = [int(230 - 60 * t), int(236 - 40 * t), 250, 255]
    c.rect(0, 220, 480, 260, (255, 255, 255, 255))
    for i, (x, y, col) in enumerate([(150, 110, GREY), (210, 80, RED), (270, 110, GREY), (330, 80, BLUE),
                                     (210, 150, GREY), (270, 150, RED)]):
        c.disc(x, y, 18, col)
    for a, b in [((150, 110), (210, 80)), ((210, 80), (270, 110)), ((270, 110), (330, 80)),
                 ((150, 110), (210, 150)), ((210, 150), (270, 150)), ((270, 150), (270, 110))]:
        c.line(a[0], a[1], b[0], b[1], 4, (90, 90, 90, 200))
    for r in (40, 60, 80):
        c.ring(240, 115, r * 1.6, r, 1.5, (40, 80, 200, 120))
    return c


def app_icon():
    c = Canvas(48, 48)
    c.ring(24, 24, 20, 20, 2, BLUE)
    balls(c, [(14, 30), (24, 16), (34, 30)], r=6)
    return c


def main():
    os.makedirs(os.path.join(OUT, "images"), exist_ok=True)
    for name, draw in ICONS.items():
        c = Canvas(40, 40)
        draw(c)
        with open(os.path.join(OUT, "images", name + ".png"), "wb") as f:
            f.write(c.png())
    with open(os.path.join(OUT, "images", "znv_splashscreen.png"), "wb") as f:
        f.write(splash().png())
    with open(os.path.join(OUT, "zernaviewer_large.ico"), "wb") as f:
        f.write(app_icon().ico())
    names = sorted(ICONS) + ["znv_splashscreen"]
    with open(os.path.join(OUT, "zernaviewer.qrc"), "w") as f:
        f.write("<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource>\n")
        f.write("  <file>zernaviewer_large.ico</file>\n")
        for n in names:
            f.write("  <file>images/%s.png</file>\n" % n)
        f.write("</qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
