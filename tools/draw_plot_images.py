#!/usr/bin/env python3
"""Draws the plot panel's small images (PNG, RGBA) with plain Python: arrows, the
warning sign, the menu entry icons and the title bar buttons.

Each picture is a function of a point (x, y in 0..1) that returns a colour or None;
pixels are 4 x 4 supersampled for smooth edges.
Usage: draw_plot_images.py <output directory>
"""
import math
import os
import struct
import sys
import zlib


def write_png(path, width, height, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def render(path, width, height, shape, samples=4):
    pixels = []
    for py in range(height):
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / width
                    y = (py + (sy + 0.5) / samples) / height
                    colour = shape(x, y)
                    if colour is not None:
                        r, g, b, a = colour
                        acc[0] += r * a
                        acc[1] += g * a
                        acc[2] += b * a
                        acc[3] += a
            n = samples * samples
            alpha = acc[3] / n
            if alpha > 0:
                pixels += [int(acc[0] / acc[3]), int(acc[1] / acc[3]), int(acc[2] / acc[3]), int(alpha * 255)]
            else:
                pixels += [0, 0, 0, 0]
    write_png(path, width, height, pixels)


def rgb(text, alpha=1.0):
    text = text.lstrip("#")
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16), alpha)


def in_triangle(x, y, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
    d1 = side((x, y), a, b)
    d2 = side((x, y), b, c)
    d3 = side((x, y), c, a)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def in_rect(x, y, x0, y0, x1, y1):
    return x0 <= x <= x1 and y0 <= y <= y1


def on_segment(x, y, a, b, width):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= width / 2


def arrow(up, colour):
    def shape(x, y):
        tip, base = (0.5, 0.2), 0.8
        if not up:
            tip, base = (0.5, 0.8), 0.2
        return colour if in_triangle(x, y, tip, (0.2, base), (0.8, base)) else None
    return shape


def warning(x, y):
    if in_triangle(x, y, (0.5, 0.04), (0.02, 0.94), (0.98, 0.94)):
        if in_rect(x, y, 0.44, 0.32, 0.56, 0.66) or math.hypot(x - 0.5, y - 0.8) < 0.07:
            return rgb("#FFFFFF")
        return rgb("#D92220")
    return None


def split(horizontal, colour):
    def shape(x, y):
        if in_rect(x, y, 0.1, 0.15, 0.9, 0.85) and not in_rect(x, y, 0.18, 0.23, 0.82, 0.77):
            return colour
        if horizontal and in_rect(x, y, 0.46, 0.15, 0.54, 0.85):
            return colour
        if not horizontal and in_rect(x, y, 0.1, 0.46, 0.9, 0.54):
            return colour
        return None
    return shape


def frame(colour, inner_box=False):
    def shape(x, y):
        if in_rect(x, y, 0.1, 0.1, 0.9, 0.9) and not in_rect(x, y, 0.18, 0.25, 0.82, 0.82):
            return colour
        if inner_box and in_rect(x, y, 0.3, 0.42, 0.62, 0.7) and not in_rect(x, y, 0.36, 0.5, 0.56, 0.64):
            return colour
        return None
    return shape


def cross(colour, width=0.14):
    def shape(x, y):
        if on_segment(x, y, (0.2, 0.2), (0.8, 0.8), width) or on_segment(x, y, (0.8, 0.2), (0.2, 0.8), width):
            return colour
        return None
    return shape


def bin_icon(colour):
    def shape(x, y):
        if in_rect(x, y, 0.15, 0.2, 0.85, 0.28) or in_rect(x, y, 0.38, 0.1, 0.62, 0.2):
            return colour
        if in_rect(x, y, 0.24, 0.32, 0.76, 0.92) and not in_rect(x, y, 0.31, 0.32, 0.69, 0.85):
            return colour
        if in_rect(x, y, 0.46, 0.4, 0.54, 0.78):
            return colour
        return None
    return shape


def plot_icon(x, y):
    if in_rect(x, y, 0.08, 0.08, 0.16, 0.92) or in_rect(x, y, 0.08, 0.84, 0.92, 0.92):
        return rgb("#333333")
    points = [(0.2, 0.75), (0.4, 0.45), (0.58, 0.6), (0.88, 0.18)]
    for a, b in zip(points, points[1:]):
        if on_segment(x, y, a, b, 0.1):
            return rgb("#1E5EFF")
    return None


def template_icon(x, y):
    colour = rgb("#333333")
    for top in (0.12, 0.44, 0.76):
        if in_rect(x, y, 0.08, top, 0.92, top + 0.14):
            return colour
    return None


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    dark, hover, grey = rgb("#595959"), rgb("#1E5EFF"), rgb("#C8C8C8")
    pictures = [
        ("up.png", 16, 8, arrow(True, dark)),
        ("up_hover.png", 16, 8, arrow(True, hover)),
        ("up_disabled.png", 16, 8, arrow(True, grey)),
        ("down.png", 16, 8, arrow(False, dark)),
        ("down_hover.png", 16, 8, arrow(False, hover)),
        ("down_disabled.png", 16, 8, arrow(False, grey)),
        ("down_normal.png", 16, 16, arrow(False, dark)),
        ("warning.png", 14, 14, warning),
        ("split_horizontal.png", 16, 16, split(True, dark)),
        ("split_horizontal_disabled.png", 16, 16, split(True, grey)),
        ("split_vertical.png", 16, 16, split(False, dark)),
        ("split_vertical_disabled.png", 16, 16, split(False, grey)),
        ("maximize.png", 16, 16, frame(dark)),
        ("restore_window_size.png", 16, 16, frame(dark, True)),
        ("remove_plotv.png", 16, 16, bin_icon(dark)),
        ("remove_plotv_disabled.png", 16, 16, bin_icon(grey)),
        ("plot.png", 16, 16, plot_icon),
        ("template.png", 14, 14, template_icon),
        ("close.png", 14, 14, cross(rgb("#333333"))),
    ]
    for name, width, height, shape in pictures:
        render(os.path.join(out, name), width, height, shape)


if __name__ == "__main__":
    main()
