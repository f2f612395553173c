#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: small, well-formed inputs of each kind from
which the fuzzer starts (pictures in every format the image libraries here decode, icons,
command lines and registration messages). Pictures are drawn with ImageMagick's convert; the
oversized pictures of the texture tests are added as they are.

    python3 tests/fuzz/make_seeds.py
"""
import os
import shutil
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def write(target, name, data):
    os.makedirs(os.path.join(CORPUS, target), exist_ok=True)
    with open(os.path.join(CORPUS, target, name), "wb") as f:
        f.write(data)


def pictures():
    out = os.path.join(CORPUS, "picture")
    os.makedirs(out, exist_ok=True)
    source = ["-size", "5x3", "gradient:red-blue", "-strip"]
    made = {
        "rgb.png": source + ["-type", "TrueColor", "PNG24:"],
        "rgba.png": source + ["-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "PNG32:"],
        "palette.png": source + ["-colors", "4", "PNG8:"],
        "grey16.png": source + ["-colorspace", "Gray", "-depth", "16", "PNG:"],
        "interlaced.png": source + ["-interlace", "PNG", "PNG24:"],
        "palette.gif": source + ["-colors", "4", "GIF:"],
        "rgb.bmp": source + ["BMP3:"],
        "palette.bmp": source + ["-colors", "16", "-type", "Palette", "BMP3:"],
        "rgb.tga": source + ["TGA:"],
        "rle.tga": source + ["-compress", "RLE", "TGA:"],
        "baseline.jpg": source + ["-quality", "50", "JPEG:"],
        "progressive.jpg": source + ["-interlace", "JPEG", "JPEG:"],
        "grey.pgm": source + ["-colorspace", "Gray", "PGM:"],
        "rgb.ppm": source + ["PPM:"],
        "rgb.tif": source + ["-compress", "None", "TIFF:"],
        "palette.pcx": source + ["-colors", "4", "PCX:"],
        "palette.xpm": source + ["-colors", "4", "XPM:"],
        "rgb.webp": source + ["-define", "webp:lossless=true", "WEBP:"],
    }
    for name, args in made.items():
        subprocess.run(["convert"] + args[:-1] + [args[-1] + os.path.join(out, name)], check=True)
    oversized = os.path.join(HERE, "..", "texture", "oversized")
    for name in sorted(os.listdir(oversized)):
        if name.startswith("huge."):
            shutil.copy(os.path.join(oversized, name), os.path.join(out, name))


def icons():
    write("icon", "all-tool-types.info", b"".join(
        b"%s=%d\n" % (name, value) for name, value in [
            (b"X", 20), (b"Y", 30), (b"WIDTH", 800), (b"HEIGHT", 600), (b"RED", 10), (b"GREEN", 20),
            (b"BLUE", 30), (b"RED1", 255), (b"GREEN1", 510), (b"BLUE1", -5), (b"RED2", 1), (b"GREEN2", 2),
            (b"BLUE2", 3), (b"RED3", 4), (b"GREEN3", 5), (b"BLUE3", 6), (b"ROTATE_SPEED", -100)])
        + b"BACKDROP\nFULLSCREEN=NO\n")
    write("icon", "switched-off.info", b"(WIDTH=640)\r\nwidth=  +5000x\r\n\r\nheight\n")
    write("icon", "not-text.info", b"WIDTH=640\x00HEIGHT=480\n")
    write("icon", "empty.info", b"")


def command_lines():
    for name, words in {
        "size.args": [b"-w", b"800", b"-h", b"600", b"-l", b"10", b"-t", b"20"],
        "flags.args": [b"-fs", b"-back", b"-FS"],
        "colours.args": [b"-r", b" 255", b"-g", b"+12x", b"-b", b"-99999999999"],
        "value-is-option.args": [b"-l", b"-fs", b"-w"],
        "no-break-space.args": [b"-w", b"\xc2\xa0\xa0640"],
    }.items():
        write("shell_options", name, b"\x00".join(words))


# Registration messages, in the form that registration_fuzz.cpp reads.
REPLY, TASK, WORD_A, WORD_B, AREA, SAMPLE = range(6)
KEEP, ZERO, OUR_PORT, PLAYER_PORT, OUR_TASK, LENT, ITSELF, FREED = range(8)


def message(length=56, choices=None, form=0, size=56):
    body = bytearray(size)
    struct.pack_into("<BB", body, 8, 5, 0)  # ln_Type NT_MESSAGE
    if size >= 20:
        struct.pack_into("<H", body, 18, length)
        struct.pack_into("<I", body, 20, 1 << 20)
    if size >= 44:
        struct.pack_into("<I", body, 40, 1 << 21)
    c = choices or {}
    selectors = bytes(c.get(field, ZERO) for field in range(6))
    if size != 56:
        form |= 0x80 | (size - 8)
    return bytes([form]) + bytes(body) + selectors


def lent(offset_words):
    return LENT | (offset_words << 3)


VALID = {REPLY: OUR_PORT, TASK: OUR_TASK, WORD_A: lent(1), WORD_B: lent(2), AREA: lent(3), SAMPLE: lent(0)}


def registrations():
    write("registration", "register.msg", message(choices=VALID))
    write("registration", "register-twice.msg", message(choices=VALID) + message(choices=VALID))
    write("registration", "deregister.msg", message(choices={REPLY: OUR_PORT}))
    write("registration", "short.msg", message(size=24, choices={REPLY: OUR_PORT}))
    write("registration", "bad-sample.msg", message(choices={**VALID, SAMPLE: ITSELF | (3 << 3)}))
    write("registration", "freed-area.msg", message(choices={**VALID, AREA: FREED}))
    write("registration", "length-too-short.msg", message(length=20, choices=VALID))


if __name__ == "__main__":
    pictures()
    icons()
    command_lines()
    registrations()
