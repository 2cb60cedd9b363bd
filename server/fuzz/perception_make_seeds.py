#!/usr/bin/env python3
"""Writes valid bodies of the camera, object array, image annotation and radar records,
each prefixed with the fuzzer's selector byte, into the directory given as the only
argument: starting points for the perception body fuzzer."""
import os
import struct
import sys


def header(frame_id=b"map"):
    return struct.pack("<III", 1, 2, 3) + frame_id.ljust(64, b"\0")


def obj(polygon=2, image=1, paths=(3,)):
    body = header(b"/camera") + struct.pack("<iidiB", 1, 2, 0.5, 3, 4) + struct.pack("<ddi", 0.9, 1.5, 6)
    body += struct.pack("<12d", *range(12)) + struct.pack("<dd", 0.1, 0.2) + struct.pack("<I", polygon)
    body += struct.pack("<12d", *range(12)) + struct.pack("<36d", *range(36)) + struct.pack("<4d", 1, 2, 3, 4)
    body += struct.pack("<IId", image, len(paths), 0.1) + b"car".ljust(256, b"\0")
    assert len(body) == 921
    body += struct.pack("<3d", 1.5, 2.5, 3.5) * polygon + struct.pack("<2d", 4.5, 5.5) * image
    for poses in paths:
        body += struct.pack("<I", poses) + struct.pack("<6d", 1, 2, 3, 4, 5, 6) * poses
    return body


def radar(count, element):
    state = bytes(range(8)) + struct.pack("<H", 300) + bytes(range(22))
    return header(b"radar") + b"\x07" + state + struct.pack("<I", count) + element * count


def image_array(count, size):
    element = header(b"/cam") + bytes(range(size - 76 - 256)) + b"label".ljust(256, b"\0")
    return header(b"camera") + struct.pack("<I", count) + element * count


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {
        "object_array": b"\0" + header(b"/map") + struct.pack("<I", 2) + obj() + obj(0, 0, ()),
        "object_array_paths": b"\0" + header() + struct.pack("<I", 1) + obj(1, 2, (0, 2, 1)),
        "radar_detect": b"\1" + radar(2, bytes(range(76))),
        "radar_track": b"\2" + radar(2, bytes(range(170))),
        "rectangles": b"\3" + image_array(2, 385),
        "lines": b"\4" + image_array(1, 417),
        "video": b"\5" + header(b"/front_camera") + struct.pack("<I", 6) + b"\0\0\0\x01\x40\x01",
    }
    for name, seed in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(seed)


if __name__ == "__main__":
    main()
