#!/usr/bin/env python3
"""Writes the oversized pictures: small files whose headers claim far more pixels than a
picture may have. Each is otherwise well formed as far as its decoder reads before it
allocates the pixels, so that without the size limit the decoder would go on to do so.

    python3 tests/texture/oversized/make_oversized.py [directory]   (default: beside this script)
"""
import os
import struct
import sys
import zlib

W, H = 43489, 47714  # 2.07 Gpixel


def gif():
    # The logical screen is small; the first image claims the size (the one that is decoded).
    d = b"GIF89a" + struct.pack("<HHBBB", 16, 16, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    d += b"!\xf9\x04\x00\x00\x00\x00\x00"  # a graphic control extension before the image
    d += b"," + struct.pack("<HHHHB", 0, 0, W, H, 0) + b"\x02\x02\x44\x01\x00;"
    return d


def png():
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = zlib.compress(b"\x00" * 64)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 3, 0, 0, 0))
            + chunk(b"PLTE", b"\x00\x00\x00\xff\xff\xff") + chunk(b"IDAT", rows) + chunk(b"IEND", b""))


def bmp():
    # 24 bits, stored top row first (a negative height).
    info = struct.pack("<IiiHHIIiiII", 40, W, -H, 1, 24, 0, 0, 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + 64, 0, 0, 14 + len(info)) + info + b"\x00" * 64


def tga():
    # Uncompressed true colour, 65535 x 65535: the largest a TGA header can say.
    return struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 65535, 65535, 24, 0x20) + b"\x00" * 64


def jpeg():
    # Baseline, one grey component, the frame header claiming 65000 x 65000, with a
    # quantisation and a Huffman table so that the decoder reaches the scan.
    def seg(marker, body):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body
    dqt = seg(0xDB, b"\x00" + b"\x01" * 64)
    sof = seg(0xC0, struct.pack(">BHHB", 8, 65000, 65000, 1) + b"\x01\x11\x00")
    dht = seg(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00") + seg(0xC4, b"\x10" + bytes([1] + [0] * 15) + b"\x00")
    sos = seg(0xDA, b"\x01\x01\x00\x00\x3f\x00")
    return b"\xff\xd8" + seg(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00") + dqt + sof + dht + sos \
        + b"\x00" * 32 + b"\xff\xd9"


def many_scans_jpeg():
    # A progressive frame of 4096 x 4096 (the largest size allowed) with 100 scans: each scan
    # is a pass over the whole picture, so decoding it would take seconds.
    def seg(marker, body):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body
    dqt = seg(0xDB, b"\x00" + b"\x01" * 64)
    sof = seg(0xC2, struct.pack(">BHHB", 8, 4096, 4096, 1) + b"\x01\x11\x00")
    dht = seg(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00")
    scan = seg(0xDA, b"\x01\x01\x00\x00\x00\x00") + b"\x00"
    return b"\xff\xd8" + dqt + sof + dht + scan * 100 + b"\xff\xd9"


def pgm():
    # No header peek reads PNM: the ceiling on the image library's allocations refuses it.
    return b"P5\n60000 60000\n255\n" + b"\x00" * 64


def tiff():
    # Likewise decoded through the image library without a peek.
    tags = [(256, 4, 1, W), (257, 4, 1, H), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
            (273, 4, 1, 128), (277, 3, 1, 1), (278, 4, 1, H), (279, 4, 1, W * H)]
    d = b"II*\x00" + struct.pack("<IH", 8, len(tags))
    for tag, kind, count, value in tags:
        d += struct.pack("<HHII", tag, kind, count, value)
    d += struct.pack("<I", 0)
    return d + b"\x00" * (128 + 64 - len(d))


def webp():
    # Lossless, 16384 x 16384 (the largest a WebP can say): the image library reads its size
    # from the header and is refused its surface by the allocation ceiling.
    bits = (16384 - 1) | ((16384 - 1) << 14)
    vp8l = b"\x2f" + struct.pack("<I", bits) + b"\x00" * 16
    chunk = b"VP8L" + struct.pack("<I", len(vp8l)) + vp8l
    return b"RIFF" + struct.pack("<I", 4 + len(chunk)) + b"WEBP" + chunk


FILES = {"huge.gif": gif, "huge.png": png, "huge.bmp": bmp, "huge.tga": tga, "huge.jpg": jpeg, "many-scans.jpg": many_scans_jpeg,
         "huge.pgm": pgm, "huge.tif": tiff,
         "huge.webp": webp}

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, make in FILES.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(make())
