"""Reading a parameter file of the suite for the geometry reference scripts:
cell, symmetry cards (as gemmi operators), EQUIV codes and atoms, the images
named by ORTEP codes, and the extended atom list of the connectivity table.
Written independently of the program: gemmi parses the cards and does the
metric."""
import math

import gemmi
import numpy as np


class Atom:
    def __init__(self, num, name, res, nres, xyz, occ, chem):
        self.num, self.name, self.res, self.nres = num, name, res, nres
        self.xyz = np.array(xyz, float)
        self.occ, self.chem = occ, chem
        self.uani = None   # U11 U22 U33 U12 U13 U23 (A^2) when anisotropic
        self.uiso = None

    @property
    def element(self):
        el = self.chem[:2]
        if len(el) == 2 and not el[1].isalpha():
            el = el[:1]
        return el.strip()


class Model:
    def __init__(self, path):
        self.cell = None
        self.zerr = [0.0] * 6
        self.ops = []
        self.lattice = "P"
        self.centro = False
        self.equiv = []
        self.atoms = []
        lines = [l.rstrip("\n") for l in open(path)]
        i = 0
        while i < len(lines):
            w = lines[i].split()
            if not w or w[0].startswith("!"):
                i += 1
                continue
            key = w[0].upper()
            if key == "CELL":
                self.cell = gemmi.UnitCell(*[float(v) for v in w[1:7]])
            elif key == "ZERR":
                self.zerr = [float(v) for v in w[1:7]]
            elif key == "SYMM":
                n = int(w[1])
                self.lattice = w[2] if len(w) > 2 else "P"
                self.centro = "CENTRO" in lines[i].upper()
                for k in range(n):
                    self.ops.append(gemmi.Op(lines[i + 1 + k].replace(" ", "").lower()))
                i += n
            elif key == "EQUIV":
                self.equiv = [c[:8] for c in w[1:] if c != "55501"]
            elif key == "ATOM":
                a = Atom(int(w[1]), w[2], w[3], int(w[4]), [float(v) for v in w[5:8]], float(w[8]), w[10])
                u = lines[i + 2].split()
                if u[0].upper().startswith("UANI"):
                    a.uani = [float(v) for v in u[1:7]]
                else:
                    a.uiso = float(u[1])
                self.atoms.append(a)
            elif key == "STOP":
                break
            i += 1
        m = np.array(self.cell.orthogonalization_matrix.tolist())
        self.orth = m
        self.G = m.T @ m

    def operator(self, code):
        """Rotation and translation of an ORTEP code (x' = R x + t)."""
        code = code.strip()
        if code in ("", "55501"):
            return np.eye(3), np.zeros(3)
        shift = np.array([int(code[k]) - 5 for k in range(3)], float)
        n = int(code[3:5])
        sign = 1.0
        if n >= 50:
            n -= 50
            sign = -1.0
        op = self.ops[n - 1]
        R = sign * np.array(op.rot, float) / op.DEN
        t = np.array(op.tran, float) / op.DEN + shift
        suffix = code[5:].strip()
        lat = {"+A": (0, .5, .5), "+B": (.5, 0, .5), "+C": (.5, .5, 0), "+I": (.5, .5, .5),
               "+R1": (2 / 3, 1 / 3, 1 / 3), "+R2": (1 / 3, 2 / 3, 2 / 3)}
        if suffix in lat:
            t = t + np.array(lat[suffix])
        return R, t

    def image(self, atom, code):
        R, t = self.operator(code)
        return R @ atom.xyz + t

    def cart(self, frac):
        return self.orth @ np.asarray(frac, float)

    def extended(self):
        """Entries (atom, code, fractional position): the atoms, then one
        copy per EQUIV code; a copy within 0.1 A of an earlier copy of the
        same atom is dropped."""
        codes = ["55501"] + self.equiv
        pos = {(a.num, c): self.image(a, c) for a in self.atoms for c in codes}
        dropped = set()
        for a in self.atoms:
            for p, cp in enumerate(codes):
                if (a.num, cp) in dropped:
                    continue
                for cq in codes[p + 1:]:
                    if (a.num, cq) in dropped:
                        continue
                    if np.linalg.norm(self.cart(pos[(a.num, cp)] - pos[(a.num, cq)])) <= 0.1:
                        dropped.add((a.num, cq))
        return [(a, c, pos[(a.num, c)]) for c in codes for a in self.atoms if (a.num, c) not in dropped]


def angle(u, v):
    c = float(np.dot(u, v) / np.linalg.norm(u) / np.linalg.norm(v))
    return math.degrees(math.acos(max(-1.0, min(1.0, c))))
