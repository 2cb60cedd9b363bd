#!/usr/bin/env python3
"""Draws the decoder switch's pictures (tool icon, message box pictures, line icons)
and its class icon as PNG files, with nothing but the standard library.

Run from this folder: python3 draw_decoder_switch_pictures.py
"""
import math
import os
import struct
import zlib

SAMPLES = 4  # supersampling per axis


def write_png(path, width, height, pixels):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixels[y * width + x])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def render(size, layers):
    """layers: list of (inside(x, y) -> bool in unit coordinates 0..1, (r, g, b))."""
    pixels = []
    for py in range(size):
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    colour = None
                    for inside, rgb in layers:
                        if inside(x, y):
                            colour = rgb
                    if colour is not None:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            n = SAMPLES * SAMPLES
            if a == 0:
                pixels.append((0, 0, 0, 0))
            else:
                pixels.append((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
    return pixels


def circle(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def ring(cx, cy, outer, inner, start_deg, end_deg):
    def inside(x, y):
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        if not inner ** 2 <= d2 <= outer ** 2:
            return False
        angle = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return (angle - start_deg) % 360 <= (end_deg - start_deg) % 360
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def segment(x0, y0, x1, y1, width):
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return (x - x0 - t * dx) ** 2 + (y - y0 - t * dy) ** 2 <= (width / 2) ** 2
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


BLUE = (40, 120, 197)
TEAL = (0, 150, 200)
DARK = (60, 64, 72)
WHITE = (255, 255, 255)
GREEN = (45, 183, 114)
RED = (217, 48, 48)
ORANGE = (239, 150, 40)


def switch_icon():
    # A decoder chip with pins, circled by two arrows that chase each other.
    chip = rect(0.34, 0.34, 0.66, 0.66)
    pins = union(*[rect(0.38 + 0.09 * i, 0.27, 0.42 + 0.09 * i, 0.73) for i in range(3)],
                 *[rect(0.27, 0.38 + 0.09 * i, 0.73, 0.42 + 0.09 * i) for i in range(3)])
    core = rect(0.42, 0.42, 0.58, 0.58)
    upper = ring(0.5, 0.5, 0.47, 0.37, 200, 330)
    lower = ring(0.5, 0.5, 0.47, 0.37, 20, 150)
    head_upper = polygon([(0.97, 0.33), (0.78, 0.32), (0.90, 0.48)])
    head_lower = polygon([(0.03, 0.67), (0.22, 0.68), (0.10, 0.52)])
    return [(pins, DARK), (chip, DARK), (core, TEAL), (upper, TEAL), (lower, TEAL),
            (head_upper, TEAL), (head_lower, TEAL)]


def information_picture():
    return [(circle(0.5, 0.5, 0.47), BLUE), (circle(0.5, 0.27, 0.07), WHITE),
            (rect(0.44, 0.40, 0.56, 0.78), WHITE)]


def warning_picture():
    return [(polygon([(0.5, 0.04), (0.97, 0.93), (0.03, 0.93)]), ORANGE),
            (polygon([(0.45, 0.32), (0.55, 0.32), (0.53, 0.66), (0.47, 0.66)]), WHITE),
            (circle(0.5, 0.78, 0.055), WHITE)]


def error_picture():
    return [(circle(0.5, 0.5, 0.47), RED),
            (union(segment(0.32, 0.32, 0.68, 0.68, 0.12), segment(0.68, 0.32, 0.32, 0.68, 0.12)), WHITE)]


def success_icon():
    return [(circle(0.5, 0.5, 0.47), GREEN),
            (union(segment(0.26, 0.52, 0.43, 0.69, 0.13), segment(0.43, 0.69, 0.75, 0.33, 0.13)), WHITE)]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    resources = os.path.normpath(os.path.join(here, ".."))
    plugin = os.path.normpath(os.path.join(resources, "..", ".."))
    os.makedirs(os.path.join(resources, "icons"), exist_ok=True)
    os.makedirs(os.path.join(resources, "images"), exist_ok=True)
    outputs = [
        (os.path.join(resources, "icons", "switching_decoder.png"), 32, switch_icon()),
        (os.path.join(resources, "icons", "success.png"), 16, success_icon()),
        (os.path.join(resources, "icons", "error.png"), 16, error_picture()),
        (os.path.join(resources, "images", "information.png"), 32, information_picture()),
        (os.path.join(resources, "images", "warning.png"), 32, warning_picture()),
        (os.path.join(resources, "images", "error.png"), 32, error_picture()),
        (os.path.join(plugin, "icons", "classes", "DecoderSwitch.png"), 16, switch_icon()),
    ]
    for path, size, layers in outputs:
        write_png(path, size, size, render(size, layers))
        print(path)


if __name__ == "__main__":
    main()
