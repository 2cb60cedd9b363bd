#!/usr/bin/env python3
"""Draws the 16x16 class icon of the camera vision display (plugin/icons/classes/QbxVisionDisplay.png):
a blue video camera whose picture carries an orange detection box."""
import os
import struct
import zlib


def png(path, pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


CLEAR = (0, 0, 0, 0)
BODY = (40, 120, 197, 255)
DARK = (20, 60, 110, 255)
SCREEN = (225, 236, 248, 255)
BOX = (243, 142, 0, 255)


def vision_icon():
    img = [[CLEAR] * 16 for _ in range(16)]
    # Camera body with a rim, x 0..11, y 3..12.
    for y in range(3, 13):
        for x in range(0, 12):
            img[y][x] = DARK if y in (3, 12) or x in (0, 11) else BODY
    # The lens hood: a trapezoid on the right.
    for x, (y0, y1) in zip(range(12, 16), ((6, 9), (5, 10), (4, 11), (3, 12))):
        for y in range(y0, y1 + 1):
            img[y][x] = DARK if y in (y0, y1) or x == 15 else BODY
    # The picture with its detection box.
    for y in range(5, 11):
        for x in range(2, 10):
            img[y][x] = SCREEN
    for x in range(3, 9):
        img[6][x] = BOX
        img[9][x] = BOX
    for y in range(6, 10):
        img[y][3] = BOX
        img[y][8] = BOX
    return img


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    target = os.path.join(here, "..", "plugin", "icons", "classes", "QbxVisionDisplay.png")
    png(target, vision_icon())
