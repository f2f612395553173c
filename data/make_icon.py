#!/usr/bin/env python3
"""Draws glowfield.png, the desktop icon: rows of a glowing waveform seen from above,
quiet parts blue, middle ones green, loud ones red, on a dark rounded square; and the same
in the desktop's usual sizes, icons/NxN/glowfield.png (drawn at 64 pixels and scaled, with
four samples a pixel each way where it is made smaller).
Standard library only; run it again after changing the drawing."""
import math
import os
import struct
import zlib

SIZE = 64


def level_colour(a):
    # The landscape's three level colours, blended so the icon glows.
    if a < 0.33:
        return (40, 80, 255)
    if a < 0.66:
        return (40, 230, 90)
    return (255, 60, 40)


def draw():
    px = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]
    r = 10
    for y in range(SIZE):
        for x in range(SIZE):
            dx = max(r - x, 0, x - (SIZE - 1 - r))
            dy = max(r - y, 0, y - (SIZE - 1 - r))
            if dx * dx + dy * dy <= r * r:
                shade = 18 + y // 6
                px[y][x] = (shade // 2, shade // 2, shade, 255)
    # Eight rows from back (top, narrow) to front (bottom, wide).
    for row in range(8):
        depth = row / 7.0
        base = 18 + row * 5.5
        half_width = 14 + depth * 14
        amp = 2 + depth * 7
        for i in range(200):
            t = i / 199.0
            x = SIZE / 2 + (t - 0.5) * 2 * half_width
            env = math.sin(math.pi * t) ** 2
            wave = math.sin(t * 9 + row * 1.3)
            a = abs(wave) * env * (0.4 + 0.6 * depth)
            y = base - wave * env * amp
            colour = level_colour(a)
            for ox in (-1, 0, 1):
                for oy in (-1, 0, 1):
                    xi, yi = int(round(x)) + ox, int(round(y)) + oy
                    if 0 <= xi < SIZE and 0 <= yi < SIZE and px[yi][xi][3]:
                        weight = 1.0 if ox == 0 and oy == 0 else 0.3
                        old = px[yi][xi]
                        new = tuple(max(old[c], int(colour[c] * weight)) for c in range(3))
                        px[yi][xi] = new + (255,)
    return px


SIZES = (16, 22, 24, 32, 48, 128, 256)


def scaled(px, size):
    # Each output pixel averages the drawing under it (premultiplied by its coverage).
    out = []
    n = 4
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    u = min(SIZE - 1, int((x + (sx + 0.5) / n) * SIZE / size))
                    v = min(SIZE - 1, int((y + (sy + 0.5) / n) * SIZE / size))
                    p = px[v][u]
                    a = p[3] / 255.0
                    for c in range(3):
                        acc[c] += p[c] * a
                    acc[3] += a
            alpha = acc[3] / (n * n)
            colour = tuple(int(round(acc[c] / acc[3])) if acc[3] else 0 for c in range(3))
            row.append(colour + (int(round(alpha * 255)),))
        out.append(row)
    return out


def png(px):
    size = len(px)
    raw = b"".join(b"\0" + b"".join(struct.pack("4B", *p) for p in row) for row in px)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    drawing = draw()
    with open(os.path.join(here, "glowfield.png"), "wb") as f:
        f.write(png(drawing))
    for size in SIZES:
        folder = os.path.join(here, "icons", "%dx%d" % (size, size))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "glowfield.png"), "wb") as f:
            f.write(png(scaled(drawing, size)))
