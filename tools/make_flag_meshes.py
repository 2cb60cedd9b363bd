#!/usr/bin/env python3
"""Writes the flag meshes of the point tools (plugin/media/*.dae): a dark pole standing on
z = 0 with a coloured flag cloth at its top, as plain COLLADA triangle meshes."""
import os
import sys

POLE = (0.05, 3.0)            # half width, height
CLOTH = (0.06, 1.6, 1.0)      # x offset from the pole axis, width, height
CLOTH_THICKNESS = 0.04


def box(x0, x1, y0, y1, z0, z1):
    v = [(x, y, z) for z in (z0, z1) for y in (y0, y1) for x in (x0, x1)]
    quads = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
    tris = []
    for a, b, c, d in quads:
        tris += [(a, b, c), (a, c, d)]
    return v, tris


def normals(v, tris):
    out = []
    for a, b, c in tris:
        ax, ay, az = v[a]
        bx, by, bz = v[b]
        cx, cy, cz = v[c]
        ux, uy, uz = bx - ax, by - ay, bz - az
        wx, wy, wz = cx - ax, cy - ay, cz - az
        nx, ny, nz = uy * wz - uz * wy, uz * wx - ux * wz, ux * wy - uy * wx
        length = (nx * nx + ny * ny + nz * nz) ** 0.5 or 1.0
        out.append((nx / length, ny / length, nz / length))
    return out


def geometry(name, material, v, tris):
    n = normals(v, tris)
    positions = " ".join("%g %g %g" % p for p in v)
    norms = " ".join("%g %g %g" % p for p in n)
    indices = " ".join("%d %d %d %d %d %d" % (a, i, b, i, c, i) for i, (a, b, c) in enumerate(tris))
    return f"""    <geometry id="{name}" name="{name}">
      <mesh>
        <source id="{name}-pos"><float_array id="{name}-pos-a" count="{3 * len(v)}">{positions}</float_array>
          <technique_common><accessor source="#{name}-pos-a" count="{len(v)}" stride="3">
            <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
          </accessor></technique_common></source>
        <source id="{name}-nrm"><float_array id="{name}-nrm-a" count="{3 * len(n)}">{norms}</float_array>
          <technique_common><accessor source="#{name}-nrm-a" count="{len(n)}" stride="3">
            <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
          </accessor></technique_common></source>
        <vertices id="{name}-vtx"><input semantic="POSITION" source="#{name}-pos"/></vertices>
        <triangles material="{material}" count="{len(tris)}">
          <input semantic="VERTEX" source="#{name}-vtx" offset="0"/>
          <input semantic="NORMAL" source="#{name}-nrm" offset="1"/>
          <p>{indices}</p>
        </triangles>
      </mesh>
    </geometry>
"""


def effect(name, rgb):
    r, g, b = rgb
    return f"""    <effect id="{name}-fx"><profile_COMMON><technique sid="common"><phong>
      <emission><color>{r * 0.35:g} {g * 0.35:g} {b * 0.35:g} 1</color></emission>
      <ambient><color>{r:g} {g:g} {b:g} 1</color></ambient>
      <diffuse><color>{r:g} {g:g} {b:g} 1</color></diffuse>
      <specular><color>0.1 0.1 0.1 1</color></specular>
      <shininess><float>8</float></shininess>
    </phong></technique></profile_COMMON></effect>
"""


def document(cloth_rgb):
    w, h = POLE
    pole_v, pole_t = box(-w, w, -w, w, 0.0, h)
    dx, cw, ch = CLOTH
    t = CLOTH_THICKNESS / 2
    cloth_v, cloth_t = box(dx, dx + cw, -t, t, h - ch, h)
    parts = [("pole", "poleMat", (0.82, 0.82, 0.86), pole_v, pole_t),
             ("cloth", "clothMat", cloth_rgb, cloth_v, cloth_t)]
    effects = "".join(effect(mat, rgb) for _, mat, rgb, _, _ in parts)
    materials = "".join(f'    <material id="{mat}" name="{mat}"><instance_effect url="#{mat}-fx"/></material>\n'
                        for _, mat, _, _, _ in parts)
    geometries = "".join(geometry(name, mat, v, tris) for name, mat, _, v, tris in parts)
    nodes = "".join(f"""      <node id="{name}-node" name="{name}">
        <instance_geometry url="#{name}"><bind_material><technique_common>
          <instance_material symbol="{mat}" target="#{mat}"/>
        </technique_common></bind_material></instance_geometry>
      </node>
""" for name, mat, _, _, _ in parts)
    return f"""<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Z_UP</up_axis></asset>
  <library_effects>
{effects}  </library_effects>
  <library_materials>
{materials}  </library_materials>
  <library_geometries>
{geometries}  </library_geometries>
  <library_visual_scenes>
    <visual_scene id="scene" name="scene">
{nodes}    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
"""


FLAGS = {
    "flag.dae": (0.85, 0.2, 0.2),
    "WayFlag.dae": (62 / 255, 1.0, 250 / 255),
    "EndFlag.dae": (1.0, 239 / 255, 64 / 255),
    # Route planner: blue via flags, an orange highlight for the via point being picked and
    # a red end flag.
    "RouteWayFlag.dae": (61 / 255, 130 / 255, 1.0),
    "RouteWayFlagHighLight.dae": (1.0, 150 / 255, 30 / 255),
    "RouteEndFlag.dae": (235 / 255, 60 / 255, 60 / 255),
}

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "plugin", "media")
    os.makedirs(out, exist_ok=True)
    for file_name, rgb in FLAGS.items():
        with open(os.path.join(out, file_name), "w") as f:
            f.write(document(rgb))
