#!/usr/bin/env python3
"""Writes the traffic light meshes of the stereo traffic light display as COLLADA files.

Every part faces +x (the viewer stands on +x looking towards -x, so the viewer's right
is +y and up is +z). Sizes match the manager's layout: lamp discs 0.34 across (lamps
0.4 apart), a back board behind three lamps, glyphs at most 0.14 wide (0.18 apart).
The left arrow points to -y (the viewer's left); turned by -1.57 rad about x it points
up (straight ahead), by -3.14 rad to +y (right).

Run: python3 make_meshes.py [output directory]   (default: mesh/ beside this file)
"""
import math
import os
import sys

THICK = 0.01  # depth of lamps, arrows and glyph segments along x


def box(cx, cy, cz, sx, sy, sz):
    """Triangles (with normals) of an axis-aligned box."""
    hx, hy, hz = sx / 2.0, sy / 2.0, sz / 2.0
    faces = [
        ((1, 0, 0), [(hx, -hy, -hz), (hx, hy, -hz), (hx, hy, hz), (hx, -hy, hz)]),
        ((-1, 0, 0), [(-hx, hy, -hz), (-hx, -hy, -hz), (-hx, -hy, hz), (-hx, hy, hz)]),
        ((0, 1, 0), [(hx, hy, -hz), (-hx, hy, -hz), (-hx, hy, hz), (hx, hy, hz)]),
        ((0, -1, 0), [(-hx, -hy, -hz), (hx, -hy, -hz), (hx, -hy, hz), (-hx, -hy, hz)]),
        ((0, 0, 1), [(hx, -hy, hz), (hx, hy, hz), (-hx, hy, hz), (-hx, -hy, hz)]),
        ((0, 0, -1), [(-hx, -hy, -hz), (-hx, hy, -hz), (hx, hy, -hz), (hx, -hy, -hz)]),
    ]
    tris = []
    for normal, quad in faces:
        q = [(cx + x, cy + y, cz + z) for x, y, z in quad]
        tris.append((normal, (q[0], q[1], q[2])))
        tris.append((normal, (q[0], q[2], q[3])))
    return tris


def disc(radius, depth, segments=40):
    """A flat cylinder along x, front face at +depth/2."""
    tris = []
    h = depth / 2.0
    ring = [(math.cos(2 * math.pi * i / segments) * radius, math.sin(2 * math.pi * i / segments) * radius)
            for i in range(segments)]
    for i in range(segments):
        (y0, z0), (y1, z1) = ring[i], ring[(i + 1) % segments]
        tris.append(((1, 0, 0), ((h, 0, 0), (h, y0, z0), (h, y1, z1))))
        tris.append(((-1, 0, 0), ((-h, 0, 0), (-h, y1, z1), (-h, y0, z0))))
        n = (0, (y0 + y1) / 2.0 / radius, (z0 + z1) / 2.0 / radius)
        tris.append((n, ((h, y0, z0), (-h, y0, z0), (-h, y1, z1))))
        tris.append((n, ((h, y0, z0), (-h, y1, z1), (h, y1, z1))))
    return tris


def prism(points):
    """A flat polygon (convex, y-z points counter-clockwise seen from +x) THICK deep."""
    h = THICK / 2.0
    tris = []
    for i in range(1, len(points) - 1):
        a, b, c = points[0], points[i], points[i + 1]
        tris.append(((1, 0, 0), ((h,) + a, (h,) + b, (h,) + c)))
        tris.append(((-1, 0, 0), ((-h,) + a, (-h,) + c, (-h,) + b)))
    for i in range(len(points)):
        (y0, z0), (y1, z1) = points[i], points[(i + 1) % len(points)]
        length = math.hypot(z1 - z0, y1 - y0) or 1.0
        n = (0, (z1 - z0) / length, -(y1 - y0) / length)
        tris.append((n, ((h, y0, z0), (-h, y0, z0), (-h, y1, z1))))
        tris.append((n, ((h, y0, z0), (-h, y1, z1), (h, y1, z1))))
    return tris


def left_arrow():
    """Shaft and head pointing to -y, 0.26 long."""
    return box(0, 0.04, 0, THICK, 0.16, 0.06) + prism([(-0.13, 0.0), (-0.04, -0.09), (-0.04, 0.09)])


def u_turn_arrow():
    """Up the right, over the top, down the left with the head pointing down."""
    parts = box(0, 0.06, 0.0, THICK, 0.05, 0.2)            # right stem
    parts += box(0, 0.0, 0.1, THICK, 0.17, 0.05)           # top bar
    parts += box(0, -0.06, 0.03, THICK, 0.05, 0.14)        # left stem
    parts += prism([(-0.06, -0.12), (-0.0, -0.04), (-0.12, -0.04)])  # head pointing down
    return parts


# Seven segments of a glyph of width w and height 0.24: a top, b upper right, c lower
# right, d bottom, e lower left, f upper left, g middle.
SEGMENTS = {
    '0': 'abcdef', '1': 'bc', '2': 'abged', '3': 'abgcd', '4': 'fgbc',
    '5': 'afgcd', '6': 'afgedc', '7': 'abc', '8': 'abcdefg', '9': 'abcdfg',
}


def seven_segment(digit, centre_y, width):
    height, t = 0.24, 0.025
    hw, hh = width / 2.0, height / 2.0
    spans = {
        'a': (centre_y, hh - t / 2, width, t), 'd': (centre_y, -hh + t / 2, width, t),
        'g': (centre_y, 0.0, width, t),
        'b': (centre_y + hw - t / 2, hh / 2, t, hh), 'c': (centre_y + hw - t / 2, -hh / 2, t, hh),
        'e': (centre_y - hw + t / 2, -hh / 2, t, hh), 'f': (centre_y - hw + t / 2, hh / 2, t, hh),
    }
    tris = []
    for segment in SEGMENTS[digit]:
        y, z, sy, sz = spans[segment]
        tris += box(0, y, z, THICK, sy, sz)
    return tris


def glyph(name):
    """Digits 0-9 one wide glyph; a-d the tens 10 to 13 as a narrow 1 and a narrow digit."""
    if name in SEGMENTS:
        return seven_segment(name, 0.0, 0.12)
    second = str(ord(name) - ord('a'))
    return seven_segment('1', -0.055, 0.03) + seven_segment(second, 0.03, 0.08)


def collada(name, tris):
    positions, normals, indices = [], [], []
    for normal, corners in tris:
        normals.append(normal)
        for corner in corners:
            indices.append((len(positions), len(normals) - 1))
            positions.append(corner)
    fmt = lambda values: ' '.join('%.6g' % v for value in values for v in value)
    p = ' '.join('%d %d' % pair for pair in indices)
    return f'''<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Z_UP</up_axis></asset>
  <library_geometries>
    <geometry id="{name}-mesh" name="{name}">
      <mesh>
        <source id="{name}-positions">
          <float_array id="{name}-positions-array" count="{len(positions) * 3}">{fmt(positions)}</float_array>
          <technique_common><accessor source="#{name}-positions-array" count="{len(positions)}" stride="3">
            <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
          </accessor></technique_common>
        </source>
        <source id="{name}-normals">
          <float_array id="{name}-normals-array" count="{len(normals) * 3}">{fmt(normals)}</float_array>
          <technique_common><accessor source="#{name}-normals-array" count="{len(normals)}" stride="3">
            <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
          </accessor></technique_common>
        </source>
        <vertices id="{name}-vertices"><input semantic="POSITION" source="#{name}-positions"/></vertices>
        <triangles count="{len(tris)}">
          <input semantic="VERTEX" source="#{name}-vertices" offset="0"/>
          <input semantic="NORMAL" source="#{name}-normals" offset="1"/>
          <p>{p}</p>
        </triangles>
      </mesh>
    </geometry>
  </library_geometries>
  <library_visual_scenes>
    <visual_scene id="Scene" name="Scene">
      <node id="{name}" name="{name}" type="NODE"><instance_geometry url="#{name}-mesh"/></node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#Scene"/></scene>
</COLLADA>
'''


def meshes():
    result = {
        'cubeBack': box(0, 0, 0, 0.08, 0.42, 1.22),
        'board_circle': disc(0.17, THICK),
        'arrow_left': left_arrow(),
        'arrow_back': u_turn_arrow(),
        'num_back': box(0, 0, 0, 0.08, 0.38, 0.3),
    }
    for name in '0123456789abcd':
        result['digital_' + name] = glyph(name)
    return result


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), 'mesh')
    os.makedirs(out, exist_ok=True)
    for name, tris in meshes().items():
        with open(os.path.join(out, name + '.dae'), 'w', encoding='utf-8') as f:
            f.write(collada(name, tris))


if __name__ == '__main__':
    main()
