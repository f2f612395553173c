#!/usr/bin/env python3
"""Draws TEXAL.png, the picture that turns behind the landscape: a glowing eight-pointed star
inside a ring, RGBA, on a white, fully transparent background.

The landscape is drawn with this texture still bound and texture coordinate (1, 1) current,
so its colours are multiplied by the corner texel: the corners (and all the background) must
stay pure white with alpha 0. Only the standard library is used (zlib and struct for the PNG).

    python3 data/make_texal.py [output]      (default: TEXAL.png beside this script)
"""
import math
import os
import struct
import sys
import zlib

SIZE = 128
CENTRE = (SIZE - 1) / 2.0
SAMPLES = 4  # per axis, for smooth edges
EDGE = 60.0  # nothing is drawn farther than this from the centre


def star_outline():
    """Four long and four short points, with narrow waists between them."""
    points = []
    for k in range(16):
        angle = math.radians(90 + k * 22.5)
        if k % 4 == 0:
            radius = 39.0
        elif k % 2 == 0:
            radius = 25.0
        else:
            radius = 10.0
        points.append((math.cos(angle) * radius, math.sin(angle) * radius))
    return points


STAR = star_outline()


def inside(polygon, x, y):
    hit = False
    n = len(polygon)
    for i in range(n):
        x1, y1 = polygon[i]
        x2, y2 = polygon[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def distance_to_outline(polygon, x, y):
    best = float("inf")
    n = len(polygon)
    for i in range(n):
        x1, y1 = polygon[i]
        x2, y2 = polygon[(i + 1) % n]
        dx, dy = x2 - x1, y2 - y1
        t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)))
        best = min(best, math.hypot(x - x1 - t * dx, y - y1 - t * dy))
    return best


def coverage(test, px, py):
    """The share of the pixel's samples for which test(x, y) holds."""
    hits = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES - 0.5 - CENTRE
            y = py + (sy + 0.5) / SAMPLES - 0.5 - CENTRE
            hits += test(x, y)
    return hits / (SAMPLES * SAMPLES)


def over(below, colour, alpha):
    """Straight-alpha "over" on premultiplied accumulators."""
    r, g, b, a = below
    return (colour[0] * alpha + r * (1 - alpha),
            colour[1] * alpha + g * (1 - alpha),
            colour[2] * alpha + b * (1 - alpha),
            alpha + a * (1 - alpha))


def fade(r):
    """1 inside, falling smoothly to 0 at EDGE, so the glow never reaches the border."""
    t = max(0.0, min(1.0, (EDGE - r) / 8.0))
    return t * t * (3 - 2 * t)


def mix(c1, c2, t):
    return tuple(a + (b - a) * t for a, b in zip(c1, c2))


RING_IN, RING_OUT = 43.0, 48.5
CYAN = (0.25, 0.85, 1.0)
VIOLET = (0.65, 0.35, 1.0)
GOLD = (1.0, 0.78, 0.22)
WHITE = (1.0, 1.0, 1.0)


def pixel(px, py):
    x, y = px - CENTRE, py - CENTRE
    r = math.hypot(x, y)
    if r > EDGE + 1:
        return None
    angle = math.atan2(y, x)
    acc = (0.0, 0.0, 0.0, 0.0)

    # Soft halo around the ring and a warm glow around the star.
    halo = 0.5 * math.exp(-((r - (RING_IN + RING_OUT) / 2) / 7.0) ** 2) * fade(r)
    ring_colour = mix(CYAN, VIOLET, 0.5 + 0.5 * math.sin(angle * 2))
    acc = over(acc, ring_colour, halo)
    star_distance = 0.0 if inside(STAR, x, y) else distance_to_outline(STAR, x, y)
    glow = 0.75 * math.exp(-(star_distance / 5.0) ** 2) * fade(r)
    acc = over(acc, GOLD, glow)

    # The ring, brighter along its middle.
    ring = coverage(lambda sx, sy: RING_IN <= math.hypot(sx, sy) <= RING_OUT, px, py)
    if ring:
        middle = 1 - abs(r - (RING_IN + RING_OUT) / 2) / ((RING_OUT - RING_IN) / 2)
        acc = over(acc, mix(ring_colour, WHITE, 0.45 * max(0.0, middle)), ring)

    # The star, white-hot at its heart and golden towards its points.
    star = coverage(lambda sx, sy: inside(STAR, sx, sy), px, py)
    if star:
        acc = over(acc, mix(WHITE, GOLD, min(1.0, r / 26.0)), star)

    # A bright core.
    core = 0.9 * math.exp(-(r / 5.5) ** 2)
    acc = over(acc, WHITE, core)
    return acc


def rgba_rows():
    rows = []
    for py in range(SIZE):
        row = bytearray()
        for px in range(SIZE):
            value = pixel(px, py)
            alpha = value[3] if value else 0.0
            a = round(alpha * 255)
            if a == 0:
                row += bytes((255, 255, 255, 0))  # the background: white, fully transparent
                continue
            row += bytes(min(255, round(c / alpha * 255)) for c in value[:3]) + bytes((a,))
        rows.append(bytes(row))
    return rows


def png_bytes(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 on every row
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "TEXAL.png")
    rows = rgba_rows()
    for y in (0, SIZE - 1):
        for x in (0, SIZE - 1):
            assert rows[y][4 * x:4 * x + 4] == bytes((255, 255, 255, 0)), "corner texel must be white and clear"
    with open(out, "wb") as f:
        f.write(png_bytes(rows))


if __name__ == "__main__":
    main()
