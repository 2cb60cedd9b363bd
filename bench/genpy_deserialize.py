#!/usr/bin/env python3
"""Times genpy's deserialisation of one message: the classes are generated at run time from
the full message definition (as rostopic does), the bytes are those roscpp serialised.

usage: genpy_deserialize.py <type> <definition file> <bytes file> <seconds>
prints the mean nanoseconds per message."""
import sys
import time

import genpy.dynamic


def main():
    msg_type, definition_path, bytes_path, seconds = sys.argv[1:5]
    with open(definition_path, encoding="utf-8") as f:
        definition = f.read()
    with open(bytes_path, "rb") as f:
        data = f.read()
    cls = genpy.dynamic.generate_dynamic(msg_type, definition)[msg_type]
    cls().deserialize(data)
    budget = float(seconds)
    count = 0
    start = time.perf_counter()
    while True:
        cls().deserialize(data)
        count += 1
        elapsed = time.perf_counter() - start
        if elapsed >= budget and count >= 3:
            break
    print(int(elapsed * 1e9 / count))


if __name__ == "__main__":
    main()
