#!/usr/bin/env python3
"""Writes one valid body of each geometric record, prefixed with the fuzzer's selector
byte, into the directory given as the only argument: starting points for the fuzzer."""
import os
import struct
import sys


def header(frame_id=b"map"):
    return struct.pack("<III", 1, 2, 3) + frame_id.ljust(64, b"\0")


def marker(points=2, colors=1, mtype=4):
    body = header() + b"ns".ljust(64, b"\0") + struct.pack("<iBB", 1, mtype, 0)
    body += struct.pack("<7d", 0, 0, 0, 0, 0, 0, 1) + struct.pack("<3d", 1, 1, 1)
    body += struct.pack("<4f", 1, 1, 1, 1) + struct.pack("<iiB", 0, 0, 0)
    body += struct.pack("<II", points, colors) + b"text".ljust(256, b"\0") + b"".ljust(256, b"\0") + b"\0"
    body += struct.pack("<3d", 1, 2, 3) * points + struct.pack("<4f", 1, 0, 0, 1) * colors
    return body


def cloud():
    fields = b"".join(struct.pack("<IBI", 4 * j, 7, 1) + name.ljust(64, b"\0")
                      for j, name in enumerate([b"x", b"y", b"z"]))
    data = bytes(range(24))
    return (header() + struct.pack("<IIBIIBII", 1, 2, 0, 12, 24, 1, 3, len(data)) + fields + data)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    pose = header() + struct.pack("<7d", 1, 2, 3, 0, 0, 0, 1)
    seeds = {
        "marker_array": b"\0" + struct.pack("<I", 2) + marker() + marker(0, 0, 2),
        "point_cloud": b"\1" + cloud(),
        "marker": b"\2" + marker(3, 3),
        "path": b"\3" + header() + struct.pack("<I", 2) + pose + pose,
        "polygon": b"\4" + header() + struct.pack("<I", 2) + struct.pack("<6d", 1, 2, 3, 4, 5, 6),
        "grid": b"\5" + header() + struct.pack("<IIfII7d", 0, 0, 0.5, 2, 2, 0, 0, 0, 0, 0, 0, 1) + bytes(4),
        "grid_cells": b"\6" + header() + struct.pack("<ffI", 1, 1, 1) + struct.pack("<3d", 1, 2, 3),
    }
    for name, seed in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(seed)


if __name__ == "__main__":
    main()
