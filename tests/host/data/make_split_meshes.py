#!/usr/bin/env python3
"""Writes the host tests' closed meshes the way exporters write them: every
vertex split wherever a texture seam or a hard normal meets it, and STL with
no shared vertex at all.

  icosphere.stl        binary STL: a once-subdivided icosahedron, 80 facets
                       with their face normals, 240 corners, 42 positions
  icosphere_ascii.stl  the same facets as ASCII STL
  cylinder.obj         12 sides and two 12-gon caps: positions once each,
                       normals per corner (smooth sides, flat caps), texture
                       coordinates with a seam down the side and the caps
                       elsewhere in the texture
  uv_sphere.gltf       an 8 x 6 latitude-longitude sphere, flat shaded: four
                       vertices per quad and three per pole triangle, each
                       with its face's normal and its texture coordinate
                       (seam at u = 0 / 1); one base64 buffer, indexed
  uv_sphere.glb        the same as binary glTF
  uv_sphere.ply        the same vertices as binary PLY, quads kept as quads

Run from anywhere: python3 tests/host/data/make_split_meshes.py
"""
import base64
import json
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def f32(x):
    """x rounded to float32, as the file stores it."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def vec32(v):
    return tuple(f32(c) for c in v)


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def unit(v):
    n = math.sqrt(v[0] ** 2 + v[1] ** 2 + v[2] ** 2)
    return (v[0] / n, v[1] / n, v[2] / n)


def face_normal(a, b, c):
    return vec32(unit(cross(sub(b, a), sub(c, a))))


# ---------------------------------------------------------------------------
# Icosphere: an icosahedron with every triangle cut in four, on the unit sphere.
def icosphere():
    t = (1 + math.sqrt(5)) / 2
    points = [unit(p) for p in [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t),
                                (0, -1, -t), (0, 1, -t), (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]]
    faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4), (11, 10, 2),
             (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9), (4, 9, 5), (2, 4, 11),
             (6, 2, 10), (8, 6, 7), (9, 8, 1)]
    middle = {}

    def mid(i, j):
        key = (min(i, j), max(i, j))
        if key not in middle:
            a, b = points[i], points[j]
            points.append(unit(((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2)))
            middle[key] = len(points) - 1
        return middle[key]

    fine = []
    for a, b, c in faces:
        ab, bc, ca = mid(a, b), mid(b, c), mid(c, a)
        fine += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
    points = [vec32(p) for p in points]
    return [(points[a], points[b], points[c]) for a, b, c in fine]


def write_stl(triangles):
    header = b"binary STL, split as exporters write it".ljust(80, b" ")
    data = header + struct.pack("<I", len(triangles))
    text = ["solid icosphere"]
    for a, b, c in triangles:
        n = face_normal(a, b, c)
        data += struct.pack("<12fH", *n, *a, *b, *c, 0)
        text.append("  facet normal %.9g %.9g %.9g" % n)
        text.append("    outer loop")
        for p in (a, b, c):
            text.append("      vertex %.9g %.9g %.9g" % p)
        text.append("    endloop")
        text.append("  endfacet")
    text.append("endsolid icosphere")
    with open(os.path.join(HERE, "icosphere.stl"), "wb") as f:
        f.write(data)
    with open(os.path.join(HERE, "icosphere_ascii.stl"), "w") as f:
        f.write("\n".join(text) + "\n")


# ---------------------------------------------------------------------------
# Cylinder along y, radius 0.5, from y = -0.75 to 0.75.
def write_obj():
    n = 12
    lines = ["# cylinder, as a modelling package exports it", "o Cylinder"]
    angle = [2 * math.pi * j / n for j in range(n)]
    for y in (-0.75, 0.75):  # v 1..12 bottom, 13..24 top
        for a in angle:
            lines.append("v %.6f %.6f %.6f" % (0.5 * math.cos(a), y, -0.5 * math.sin(a)))
    # Texture: the side in the top half (13 columns, the seam's twice), the
    # bottom cap centred at (0.25, 0.25), the top cap at (0.75, 0.25).
    for j in range(n + 1):  # vt 1..26: bottom row, top row per column
        lines.append("vt %.6f %.6f" % (j / n, 0.5))
        lines.append("vt %.6f %.6f" % (j / n, 1.0))
    for cx in (0.25, 0.75):  # vt 27..38 bottom cap, 39..50 top cap
        for a in angle:
            lines.append("vt %.6f %.6f" % (cx + 0.2 * math.cos(a), 0.25 + 0.2 * math.sin(a)))
    for a in angle:  # vn 1..12 the side's, smooth
        lines.append("vn %.4f %.4f %.4f" % (math.cos(a), 0.0, -math.sin(a)))
    lines.append("vn 0.0000 -1.0000 0.0000")  # 13
    lines.append("vn 0.0000 1.0000 0.0000")  # 14
    lines.append("s 1")
    for j in range(n):
        k = (j + 1) % n
        b0, b1, t0, t1 = 1 + j, 1 + k, 13 + j, 13 + k
        u0b, u0t, u1b, u1t = 1 + 2 * j, 2 + 2 * j, 3 + 2 * j, 4 + 2 * j
        lines.append("f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d" % (b0, u0b, 1 + j, b1, u1b, 1 + k, t1, u1t, 1 + k,
                                                                 t0, u0t, 1 + j))
    lines.append("s 0")
    lines.append("f " + " ".join("%d/%d/13" % (1 + j, 27 + j) for j in reversed(range(n))))
    lines.append("f " + " ".join("%d/%d/14" % (13 + j, 39 + j) for j in range(n)))
    with open(os.path.join(HERE, "cylinder.obj"), "w") as f:
        f.write("\n".join(lines) + "\n")


# ---------------------------------------------------------------------------
# Latitude-longitude sphere, flat shaded: (position, normal, uv) per corner of
# each face, faces as triangles (at the poles) and quads.
def uv_sphere():
    segments, rings = 8, 6

    def point(i, j):
        if i == 0:
            return (0.0, 1.0, 0.0)
        if i == rings:
            return (0.0, -1.0, 0.0)
        lat = math.pi * i / rings
        lon = 2 * math.pi * (j % segments) / segments
        return vec32((math.sin(lat) * math.cos(lon), math.cos(lat), -math.sin(lat) * math.sin(lon)))

    faces = []  # lists of (position, uv), counter-clockwise from outside
    for i in range(rings):
        for j in range(segments):
            v0, v1 = 1 - i / rings, 1 - (i + 1) / rings
            u0, u1 = j / segments, (j + 1) / segments
            if i == 0:
                faces.append([(point(0, j), ((u0 + u1) / 2, v0)), (point(1, j), (u0, v1)), (point(1, j + 1), (u1, v1))])
            elif i == rings - 1:
                faces.append([(point(i, j), (u0, v0)), (point(rings, j), ((u0 + u1) / 2, v1)),
                              (point(i, j + 1), (u1, v0))])
            else:
                faces.append([(point(i, j), (u0, v0)), (point(i + 1, j), (u0, v1)), (point(i + 1, j + 1), (u1, v1)),
                              (point(i, j + 1), (u1, v0))])
    vertices, polygons = [], []
    for face in faces:
        p = [c[0] for c in face]
        normal = face_normal(p[0], p[1], p[2])
        polygons.append(list(range(len(vertices), len(vertices) + len(face))))
        vertices += [(c[0], normal, vec32(c[1])) for c in face]
    return vertices, polygons


def write_gltf(vertices, polygons):
    indices = []
    for poly in polygons:
        for k in range(1, len(poly) - 1):
            indices += [poly[0], poly[k], poly[k + 1]]
    positions = b"".join(struct.pack("<3f", *v[0]) for v in vertices)
    normals = b"".join(struct.pack("<3f", *v[1]) for v in vertices)
    uvs = b"".join(struct.pack("<2f", v[2][0], 1 - v[2][1]) for v in vertices)  # glTF's v runs down
    index_bytes = b"".join(struct.pack("<H", i) for i in indices)
    blob = positions + normals + uvs + index_bytes
    count = len(vertices)
    lo = [min(v[0][k] for v in vertices) for k in range(3)]
    hi = [max(v[0][k] for v in vertices) for k in range(3)]
    doc = {
        "asset": {"version": "2.0", "generator": "make_split_meshes.py"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0, "name": "Sphere"}],
        "meshes": [{"name": "Sphere", "primitives": [
            {"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2}, "indices": 3, "mode": 4}]}],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": count, "type": "VEC3", "min": lo, "max": hi},
            {"bufferView": 1, "componentType": 5126, "count": count, "type": "VEC3"},
            {"bufferView": 2, "componentType": 5126, "count": count, "type": "VEC2"},
            {"bufferView": 3, "componentType": 5123, "count": len(indices), "type": "SCALAR"},
        ],
        "bufferViews": [
            {"buffer": 0, "byteOffset": 0, "byteLength": len(positions), "target": 34962},
            {"buffer": 0, "byteOffset": len(positions), "byteLength": len(normals), "target": 34962},
            {"buffer": 0, "byteOffset": len(positions) + len(normals), "byteLength": len(uvs), "target": 34962},
            {"buffer": 0, "byteOffset": len(positions) + len(normals) + len(uvs), "byteLength": len(index_bytes),
             "target": 34963},
        ],
        "buffers": [{"byteLength": len(blob)}],
    }
    embedded = json.loads(json.dumps(doc))
    embedded["buffers"][0]["uri"] = "data:application/octet-stream;base64," + base64.b64encode(blob).decode()
    with open(os.path.join(HERE, "uv_sphere.gltf"), "w") as f:
        json.dump(embedded, f, indent=1)
        f.write("\n")

    text = json.dumps(doc, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    binary = blob + b"\0" * (-len(blob) % 4)
    glb = struct.pack("<4sII", b"glTF", 2, 12 + 8 + len(text) + 8 + len(binary))
    glb += struct.pack("<I4s", len(text), b"JSON") + text + struct.pack("<I4s", len(binary), b"BIN\0") + binary
    with open(os.path.join(HERE, "uv_sphere.glb"), "wb") as f:
        f.write(glb)


def write_ply(vertices, polygons):
    header = "\n".join([
        "ply", "format binary_little_endian 1.0", "comment split as exporters write it",
        "element vertex %d" % len(vertices),
        "property float x", "property float y", "property float z",
        "property float nx", "property float ny", "property float nz",
        "property float s", "property float t",
        "element face %d" % len(polygons), "property list uchar uint vertex_indices", "end_header"]) + "\n"
    body = b"".join(struct.pack("<8f", *v[0], *v[1], *v[2]) for v in vertices)
    body += b"".join(struct.pack("<B%dI" % len(p), len(p), *p) for p in polygons)
    with open(os.path.join(HERE, "uv_sphere.ply"), "wb") as f:
        f.write(header.encode() + body)


if __name__ == "__main__":
    write_stl(icosphere())
    write_obj()
    sphere = uv_sphere()
    write_gltf(*sphere)
    write_ply(*sphere)
