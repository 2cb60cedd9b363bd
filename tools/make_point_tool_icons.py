#!/usr/bin/env python3
"""Draws the 16x16 class icons of the point tools (plugin/icons/classes/*.png): a pole with a
flag in the tool's colour, or a circular arrow (refresh) and a cross (clear)."""
import os
import struct
import sys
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
POLE = (70, 70, 80, 255)


def flag_icon(rgb):
    img = [[CLEAR] * 16 for _ in range(16)]
    for y in range(1, 16):
        img[y][3] = POLE
        img[y][4] = POLE
    for y in range(1, 9):
        for x in range(5, 15):
            img[y][x] = rgb + (255,)
    for x in range(1, 8):
        img[15][x] = POLE
    return img


def refresh_icon():
    img = [[CLEAR] * 16 for _ in range(16)]
    colour = (40, 140, 230, 255)
    for y in range(16):
        for x in range(16):
            d = ((x - 7.5) ** 2 + (y - 7.5) ** 2) ** 0.5
            if 4.5 <= d <= 6.8 and not (x > 8 and y < 7):
                img[y][x] = colour
    for y, x0, x1 in ((1, 9, 14), (2, 10, 14), (3, 11, 14), (4, 12, 14), (5, 13, 14)):
        for x in range(x0, x1 + 1):
            img[y][x] = colour
    return img


def clear_icon():
    img = [[CLEAR] * 16 for _ in range(16)]
    colour = (220, 50, 50, 255)
    for i in range(2, 14):
        for w in (0, 1):
            img[i][min(15, i + w)] = colour
            img[i][max(0, 15 - i - w)] = colour
    return img


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "plugin", "icons", "classes")
    os.makedirs(out, exist_ok=True)
    png(os.path.join(out, "WayPoint.png"), flag_icon((62, 255, 250)))
    png(os.path.join(out, "EndPoint.png"), flag_icon((255, 239, 64)))
    png(os.path.join(out, "RefreshPoint.png"), refresh_icon())
    png(os.path.join(out, "ClearPoint.png"), clear_icon())
