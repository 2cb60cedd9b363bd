#!/usr/bin/env python3
"""Draws the icons of the remote commands panel: the 24 x 24 button images in four states
(default, disabled, hover, pressed) under plugin/resources/qbx_remote_commands/icons/ and the
16 x 16 class icon plugin/icons/classes/QbxRemoteCommandsPanel.png (a terminal prompt).
Shapes are predicates over the pixel plane, sampled 4 x 4 per pixel for smooth edges."""
import math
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


def render(size, layers):
    """layers: list of (predicate(x, y) -> bool, (r, g, b)); later layers paint over earlier."""
    img = []
    n = 4
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0.0
            for pred, rgb in layers:
                hits = 0
                for sy in range(n):
                    for sx in range(n):
                        if pred(px + (sx + 0.5) / n, py + (sy + 0.5) / n):
                            hits += 1
                cover = hits / (n * n)
                if cover == 0:
                    continue
                # "over" compositing of a layer with coverage alpha
                na = cover + a * (1 - cover)
                r = (rgb[0] * cover + r * a * (1 - cover)) / na
                g = (rgb[1] * cover + g * a * (1 - cover)) / na
                b = (rgb[2] * cover + b * a * (1 - cover)) / na
                a = na
            row.append((int(round(r)), int(round(g)), int(round(b)), int(round(a * 255))))
        img.append(row)
    return img


def hexrgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def seg(x0, y0, x1, y1, w):
    def pred(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= w / 2
    return pred


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def ring(cx, cy, r, w):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= w / 2


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


def tri(ax, ay, bx, by, cx, cy):
    def side(px, py, qx, qy, x, y):
        return (qx - px) * (y - py) - (qy - py) * (x - px)

    def pred(x, y):
        d1, d2, d3 = side(ax, ay, bx, by, x, y), side(bx, by, cx, cy, x, y), side(cx, cy, ax, ay, x, y)
        return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))
    return pred


def union(*preds):
    return lambda x, y: any(p(x, y) for p in preds)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def outline_rect(x0, y0, x1, y1, w):
    return minus(rect(x0, y0, x1, y1), rect(x0 + w, y0 + w, x1 - w, y1 - w))


SHAPES = {
    "launch": union(tri(8, 5, 8, 19, 19, 12)),
    "terminate": rect(7, 7, 17, 17),
    "echo": union(outline_rect(4, 5, 20, 19, 1.6), seg(7.5, 9, 10.5, 12, 1.6), seg(10.5, 12, 7.5, 15, 1.6),
                  seg(12, 15.5, 16.5, 15.5, 1.6)),
    "edit": union(seg(7, 17, 16.5, 7.5, 3.2), tri(5, 19, 6, 15.4, 8.6, 18)),
    "remove": union(rect(6, 7, 18, 8.6), rect(10, 5, 14, 6.6), outline_rect(7.5, 9.5, 16.5, 19, 1.5),
                    rect(10.6, 11.5, 11.6, 17), rect(12.4, 11.5, 13.4, 17)),
    "add": union(seg(12, 6, 12, 18, 2), seg(6, 12, 18, 12, 2)),
    "logout": union(minus(outline_rect(4, 5, 14, 19, 1.6), rect(12, 9, 15, 15)), seg(9, 12, 19, 12, 1.8),
                    seg(19, 12, 16, 9, 1.8), seg(19, 12, 16, 15, 1.8)),
}
STATES = {"default": "#666666", "disabled": "#CCCCCC", "hover": "#EF7748", "pressed": "#E55D28"}
UNREAD = "#D93030"


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    icons = os.path.join(root, "plugin", "resources", "qbx_remote_commands", "icons")
    os.makedirs(icons, exist_ok=True)
    for name, shape in SHAPES.items():
        for state, colour in STATES.items():
            png(os.path.join(icons, "%s_%s.png" % (name, state)), render(24, [(shape, hexrgb(colour))]))
            if name == "echo":
                layers = [(shape, hexrgb(colour)), (disc(19, 6, 3.6), (255, 255, 255)),
                          (disc(19, 6, 2.8), hexrgb(UNREAD if state != "disabled" else colour))]
                png(os.path.join(icons, "echo_unread_%s.png" % state), render(24, layers))
    # Class icon: a dark terminal with a green prompt.
    frame = rect(0.5, 1.5, 15.5, 14.5)
    screen = rect(1.5, 3.5, 14.5, 13.5)
    prompt = union(seg(4, 6, 6.5, 8.5, 1.3), seg(6.5, 8.5, 4, 11, 1.3), seg(8, 11.2, 12, 11.2, 1.3))
    png(os.path.join(root, "plugin", "icons", "classes", "QbxRemoteCommandsPanel.png"),
        render(16, [(frame, (90, 96, 110)), (screen, (30, 34, 42)), (prompt, (80, 220, 120))]))


if __name__ == "__main__":
    main()
