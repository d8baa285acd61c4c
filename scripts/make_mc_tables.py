#!/usr/bin/env python3
"""Checks the typed marching-cubes triangle table and derives its edge table.

Reads viewer/src/maps/mc_triangles.inc (256 rows of 16 edge numbers) and
writes viewer/src/maps/mc_edges.inc: for each cube index the mask of the
edges whose two corners lie on different sides of the level.  Refuses to
write when the table fails a check: 820 triangles, 2/16/50/80/76/32 rows of
0 to 5 triangles, every edge a row uses is cut and every cut edge is used,
and each row's triangles form a surface patch whose open border runs only
across cube faces. With --check it only compares with the committed file.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MAPS = os.path.join(HERE, "..", "viewer", "src", "maps")
EDGES = [(0, 1), (1, 2), (2, 3), (3, 0), (4, 5), (5, 6), (6, 7), (7, 4),
         (0, 4), (1, 5), (2, 6), (3, 7)]
# Faces of the cube by their corners (corner c + 4 lies above corner c).
FACES = [(0, 1, 2, 3), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)]


def read_rows(path):
    rows = []
    for line in open(path):
        if line.lstrip().startswith("{"):
            rows.append([int(x) for x in re.findall(r"-?\d+", line)])
    return rows


def face_of(e1, e2):
    a, b = set(EDGES[e1]), set(EDGES[e2])
    return any(a <= set(f) and b <= set(f) for f in FACES)


def check(rows):
    errors = []
    if len(rows) != 256 or any(len(r) != 16 for r in rows):
        return ["the table must have 256 rows of 16 entries"]
    hist = [0] * 6
    total = 0
    for index, row in enumerate(rows):
        body = row[:row.index(-1)] if -1 in row else row
        if len(body) % 3 or any(x != -1 for x in row[len(body):]):
            errors.append("row %d: not triples closed by -1" % index)
            continue
        tris = [body[i:i + 3] for i in range(0, len(body), 3)]
        hist[min(len(tris), 5)] += 1
        total += len(tris)
        cut = {e for e, (a, b) in enumerate(EDGES) if ((index >> a) & 1) != ((index >> b) & 1)}
        used = set(body)
        if used != cut:
            errors.append("row %d: uses edges %s, cut are %s" % (index, sorted(used), sorted(cut)))
        sides = {}
        for t in tris:
            if len(set(t)) != 3:
                errors.append("row %d: degenerate triangle %s" % (index, t))
            for i in range(3):
                k = tuple(sorted((t[i], t[(i + 1) % 3])))
                sides[k] = sides.get(k, 0) + 1
        for k, n in sides.items():
            if n > 2 or (n == 1 and not face_of(*k)):
                errors.append("row %d: side %s used %d times" % (index, k, n))
    if total != 820:
        errors.append("%d triangles, not 820" % total)
    if hist != [2, 16, 50, 80, 76, 32]:
        errors.append("rows by triangle count %s, not [2, 16, 50, 80, 76, 32]" % hist)
    return errors


def main():
    rows = read_rows(os.path.join(MAPS, "mc_triangles.inc"))
    errors = check(rows)
    if errors:
        print("\n".join(errors))
        return 1
    masks = []
    for index in range(256):
        m = 0
        for e, (a, b) in enumerate(EDGES):
            if ((index >> a) & 1) != ((index >> b) & 1):
                m |= 1 << e
        masks.append(m)
    lines = ["// Edge table of the marching cubes: bit e set when edge e of the cube",
             "// index is cut. Written by scripts/make_mc_tables.py; do not edit."]
    for i in range(0, 256, 8):
        lines.append(" ".join("0x%03x," % m for m in masks[i:i + 8]))
    text = "\n".join(lines) + "\n"
    target = os.path.join(MAPS, "mc_edges.inc")
    if "--check" in sys.argv:
        same = os.path.exists(target) and open(target).read() == text
        print("edge table up to date" if same else "edge table differs from the triangle table")
        return 0 if same else 1
    open(target, "w").write(text)
    print("820 triangles; rows 2/16/50/80/76/32; edge table written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
