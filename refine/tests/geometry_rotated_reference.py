"""Distances, angles and torsions of named atoms of a parameter file in the
crystal (gemmi's metric, identity images): the truth for the listings of a
model that ROTA turned into orthogonal coordinates.

usage: geometry_rotated_reference.py model.par rows.txt
rows.txt holds lines "D A B", "A A O B" or "T A B C D" of atom names; one
value is printed per line."""
import math
import sys

import numpy as np

from geometry_model import Model, angle


def torsion(p):
    b0, b1, b2 = p[0] - p[1], p[2] - p[1], p[3] - p[2]
    b1 /= np.linalg.norm(b1)
    v = b0 - np.dot(b0, b1) * b1
    w = b2 - np.dot(b2, b1) * b1
    return math.degrees(math.atan2(np.dot(np.cross(b1, v), w), np.dot(v, w)))


def main():
    model = Model(sys.argv[1])
    where = {a.name: model.cart(a.xyz) for a in model.atoms}
    for line in open(sys.argv[2]):
        w = line.split()
        if not w:
            continue
        p = [where[n] for n in w[1:]]
        if w[0] == "D":
            print(f"{np.linalg.norm(p[1] - p[0]):.6f}")
        elif w[0] == "A":
            print(f"{angle(p[0] - p[1], p[2] - p[1]):.6f}")
        else:
            print(f"{torsion(p):.6f}")


main()
