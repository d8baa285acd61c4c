"""Independent normal-equation terms of restraint lines, for the restraint
tests: the restrained quantity of each kind computed from the model dump
(Cartesian geometry through gemmi's orthogonalisation wherever the kind is
a physical quantity), its derivatives by central differences, and the
matrix and right-hand side that the kind's damping rules give.

Usage: restraints_reference.py model.json cases.txt
Prints, per case line, "CASE k", the value sum of squared weighted
residuals, then the n x n matrix and the n right-hand-side values."""

import json
import math
import sys

import gemmi
import numpy as np

d = json.load(open(sys.argv[1]))
cell = gemmi.UnitCell(*d["cell"])
O = np.array(cell.orthogonalization_matrix.tolist())
rec = cell.reciprocal()
NSTAR = np.diag([rec.a, rec.b, rec.c])
ABC = np.array(d["cell"][:3])
CFAC = np.array([2 * math.pi ** 2 * rec.a ** 2, 2 * math.pi ** 2 * rec.b ** 2, 2 * math.pi ** 2 * rec.c ** 2,
                 4 * math.pi ** 2 * rec.a * rec.b, 4 * math.pi ** 2 * rec.a * rec.c, 4 * math.pi ** 2 * rec.b * rec.c])
NVAR = d["nvar"]
ATOMS = d["atoms"]  # per atom: xyz, chem, occ, mult, utype, vals (47 slots), vars (47 slots)
NAMES = {a["name"]: i for i, a in enumerate(ATOMS)}
SYMOPS = d["symops"]  # list of [R (3x3), t (3)]
EIGHTPI2 = 8 * math.pi ** 2


def base_params():
    return [list(map(float, a["vals"])) for a in ATOMS]


def xyz(p, i):
    return np.array(p[i][0:3])


def image(p, i, code):
    x = xyz(p, i)
    if code is None:
        return x
    op = SYMOPS[int(code[3:5]) - 1]
    r, t = np.array(op[0]), np.array(op[1])
    shift = np.array([int(code[0]) - 5, int(code[1]) - 5, int(code[2]) - 5])
    return r @ x + t + shift


def cart(v):
    return O @ v


def beta(p, i):
    return np.array(p[i][4:10])


def u_cryst(p, i):
    u = beta(p, i) / CFAC
    return np.array([[u[0], u[3], u[4]], [u[3], u[1], u[5]], [u[4], u[5], u[2]]])


def u_cart(p, i):
    return O @ NSTAR @ u_cryst(p, i) @ NSTAR @ O.T


# ---- restrained quantities -------------------------------------------------

def distance(p, i, j, code=None):
    return np.linalg.norm(cart(image(p, j, code) - xyz(p, i)))


def angle(p, i, j, k):
    a, b = cart(xyz(p, i) - xyz(p, j)), cart(xyz(p, k) - xyz(p, j))
    return math.degrees(math.acos(np.dot(a, b) / np.linalg.norm(a) / np.linalg.norm(b)))


def line_deviation(p, i, j, k):
    a, b, c = cart(xyz(p, i)), cart(xyz(p, j)), cart(xyz(p, k))
    e = (b - a) / np.linalg.norm(b - a)
    v = c - a
    return np.linalg.norm(v - np.dot(v, e) * e)


def planarity(p, atoms):
    w = np.array([0.2 if ATOMS[i]["chem"] == "H" else 1.0 for i in atoms])
    x = np.array([xyz(p, i) for i in atoms])
    centre = (w[:, None] * x).sum(0) / w.sum()
    r = (x - centre) * ABC
    m = sum(wi * wi * np.outer(ri, ri) for wi, ri in zip(w, r))
    t = np.trace(m) / 3
    return math.sqrt(max(np.linalg.det(m) / t ** 3, 1e-20))


def chiral_volume(p, i, j, k, l):
    x = cart(xyz(p, i))
    return np.linalg.det(np.array([cart(xyz(p, j)) - x, cart(xyz(p, k)) - x, cart(xyz(p, l)) - x]).T)


def rigid_delta(p, i, j, code=None):
    xi, xj = cart(xyz(p, i)), cart(image(p, j, code))
    n = (xi - xj) / np.linalg.norm(xi - xj)
    uj = u_cart(p, j)
    if code is not None:
        rc = O @ np.array(SYMOPS[int(code[3:5]) - 1][0]) @ np.linalg.inv(O)
        uj = rc @ uj @ rc.T
    return n @ u_cart(p, i) @ n - n @ uj @ n


def rigu_directions(p, i, j):
    g = O.T @ O
    d = xyz(p, i) - xyz(p, j)
    d = d / math.sqrt(d @ g @ d)
    l = np.diag(NSTAR) * (g @ d)
    a = np.abs(d)
    e = np.eye(3)[0] if a[0] < a[1] else np.eye(3)[1] if a[1] < a[0] else (np.eye(3)[2] if a[2] < a[0] else np.eye(3)[0])
    gr = np.linalg.inv(g)
    p1 = np.cross(d, e)
    p1 = p1 / math.sqrt(p1 @ gr @ p1)
    p2 = np.cross(d, p1)
    p2 = p2 / math.sqrt(p2 @ gr @ p2)
    return l, p1 * np.diag(NSTAR), p2 * np.diag(NSTAR)


# ---- normal equations --------------------------------------------------------

def refined(i, slot):
    return ATOMS[i]["vars"][slot - 1]


STEP = {"xyz": 1e-5, "u": 1e-7, "pop": 1e-4, "b": 1e-4}


def gradient(f, terms):
    """Central differences of f(params) over the refined parameters named by
    terms [(atom, slot, kind)], returned as {variable: derivative}."""
    g = {}
    for i, slot, kind in dict.fromkeys(terms):
        v = refined(i, slot)
        if v <= 0:
            continue
        h = STEP[kind]
        p1, p2 = base_params(), base_params()
        p1[i][slot - 1] += h
        p2[i][slot - 1] -= h
        g[v] = g.get(v, 0.0) + (f(p1) - f(p2)) / (2 * h)
    return g


def owner(v):
    for i, a in enumerate(ATOMS):
        if v in a["vars"]:
            return i
    return -1


class Normal:
    def __init__(self):
        self.m = np.zeros((NVAR + 1, NVAR + 1))
        self.b = np.zeros(NVAR + 1)
        self.sumsq = 0.0

    def add(self, g, w, resid, within, between, rhs_factor=1.0):
        """w g g^T with off-diagonal damping (same atom / different atoms)
        and w (target - value) g = -w resid g on the right-hand side."""
        for v, gv in g.items():
            self.m[v, v] += w * gv * gv
            self.b[v] -= rhs_factor * w * resid * gv
        keys = sorted(g)
        for a in range(len(keys)):
            for c in range(a + 1, len(keys)):
                va, vc = keys[a], keys[c]
                f = within if owner(va) == owner(vc) else between
                self.m[va, vc] += f * w * g[va] * g[vc]
                self.m[vc, va] = self.m[va, vc]


def coords(*atoms):
    return [(i, k, "xyz") for i in atoms for k in (1, 2, 3)]


def uijs(*atoms):
    return [(i, k, "u") for i in atoms for k in range(5, 11)]


def case(line):
    w = line.split()
    key = w[0]
    at = lambda k: NAMES[w[k]]
    out = Normal()
    if key == "DISTAN":
        code = w[w.index("SYM") + 1] if "SYM" in w else None
        i, j, t, s = at(1), at(3), float(w[5]), float(w[6])
        f = lambda p: distance(p, i, j, code)
        out.add(gradient(f, coords(i, j)), 1 / s ** 2, f(base_params()) - t, 0.99 ** 2, 0.99 ** 2)
        out.sumsq = ((f(base_params()) - t) / s) ** 2
    elif key == "ANGLER":
        i, j, k, t, s = at(1), at(3), at(5), float(w[7]), float(w[8])
        f = lambda p: angle(p, i, j, k)
        out.add(gradient(f, coords(i, j, k)), 1 / s ** 2, f(base_params()) - t, 0.99, 0.99 ** 2)
        out.sumsq = ((f(base_params()) - t) / s) ** 2
    elif key == "LINEAR":
        i, j, k, s = at(1), at(3), at(5), float(w[7])
        f = lambda p: line_deviation(p, i, j, k)
        out.add(gradient(f, coords(k)), 1 / s ** 2, f(base_params()), 0.99, 0.0, 0.6)
        out.sumsq = (f(base_params()) / s) ** 2
    elif key == "PLANAR":
        n = int(w[1])
        atoms = [NAMES[x] for x in w[3:3 + n]]
        s = float(w[3 + n])
        f = lambda p: planarity(p, atoms)
        out.add(gradient(f, coords(*atoms)), 1 / s ** 2, f(base_params()), 0.99, 0.98)
        out.sumsq = (f(base_params()) / s) ** 2
    elif key == "CHIVOL":
        a = [at(1), at(3), at(5), at(7)]
        t, s = float(w[9]), float(w[10])
        f = lambda p: chiral_volume(p, *a)
        out.add(gradient(f, coords(*a)), 1 / s ** 2, f(base_params()) - t, 0.98, 0.98 ** 2)
        out.sumsq = ((f(base_params()) - t) / s) ** 2
    elif key == "RIGIDB":
        code = w[w.index("SYM") + 1] if "SYM" in w else None
        nums = [float(x) for x in w[5:7] if x != "SYM"]
        t, s = (0.0, nums[0]) if len(nums) == 1 else (nums[0], nums[1])
        i, j = at(1), at(3)
        f = lambda p: rigid_delta(p, i, j, code)
        out.add(gradient(f, uijs(i, j)), 1 / s ** 2, f(base_params()) - t, 0.99 ** 2, 0.99 ** 4, 0.5)
        out.sumsq = ((f(base_params()) - t) / s) ** 2
    elif key == "RIGUIJ":
        i, j, s = at(1), at(3), float(w[5])
        l, p1, p2 = rigu_directions(base_params(), i, j)
        for pm in (p1, p2):
            f = lambda p, pm=pm: l @ (u_cryst(p, i) - u_cryst(p, j)) @ pm
            out.add(gradient(f, uijs(i, j)), 1 / s ** 2, f(base_params()), 0.99 ** 2, 0.99 ** 4, 0.5)
            out.sumsq += (f(base_params()) / s) ** 2
    elif key == "ISOTRO":
        i, s = at(1), float(w[3])
        p0 = base_params()
        ueq = np.trace(u_cart(p0, i)) / 3
        cs = [math.cos(math.radians(x)) for x in (rec.alpha, rec.beta, rec.gamma)]
        o = [1, 1, 1, cs[2], cs[1], cs[0]]
        uu = lambda p: beta(p, i) / CFAC
        comps = [lambda p, a=a, b=b: (uu(p)[a] - uu(p)[b]) / math.sqrt(3) / ueq for a, b in ((0, 1), (1, 2), (2, 0))]
        comps += [lambda p, k=k: (uu(p)[k] - ueq * o[k]) / ueq for k in (3, 4, 5)]
        # Residual components: one normal-equation term each; the couplings
        # of the diagonal terms damped by 0.98.
        for f in comps:
            g = gradient(f, uijs(i))
            out.add(g, 1 / s ** 2, f(p0), 0.98, 0.98)
            out.sumsq += (f(p0) / s) ** 2
    elif key == "URATIO":
        x, y, ratio, s = at(3), at(1), float(w[5]), float(w[6])
        p0 = base_params()
        # The carrier's Ueq: a third of the trace of its Cartesian tensor.
        br = ratio * EIGHTPI2 * np.trace(u_cart(p0, y)) / 3
        sig = br * s
        f = lambda p: p[x][4]
        out.add(gradient(f, [(x, 5, "b")]), 1 / sig ** 2, f(p0) - br, 0, 0)
        out.sumsq = ((f(p0) - br) / sig) ** 2
    elif key in ("SIMVAL", "SIMPLM"):
        s = float(w[-1])
        atoms = [NAMES[w[k]] for k in range(1, len(w) - 1, 2)]
        slots = range(11, 13) if key == "SIMVAL" else range(13, 48)
        site = lambda i: 1 / max(0.01, ATOMS[i]["occ"] / ATOMS[i]["mult"])
        for a in range(len(atoms)):
            for b in range(a + 1, len(atoms)):
                i, j = atoms[a], atoms[b]
                for k in slots:
                    if refined(i, k) <= 0 and refined(j, k) <= 0:
                        continue
                    f = lambda p, k=k: site(j) * p[j][k - 1] - site(i) * p[i][k - 1]
                    out.add(gradient(f, [(i, k, "pop"), (j, k, "pop")]), 1 / s ** 2, f(base_params()), 0, 0.99)
                    out.sumsq += (f(base_params()) / s) ** 2
    elif key == "VALRES":
        i, t, s = at(1), float(w[3]), float(w[4])
        q = ATOMS[i]["occ"] / max(ATOMS[i]["mult"], 1.0)
        f = lambda p: p[i][10]
        out.add(gradient(f, [(i, 11, "pop")]), 1 / s ** 2, f(base_params()) - q * t, 0, 0)
        out.sumsq = ((f(base_params()) - q * t) / s) ** 2
    elif key == "SIMDIS":
        s = float(w[-1])
        pairs = [(NAMES[w[k]], NAMES[w[k + 2]]) for k in range(1, len(w) - 1, 4)]
        for a in range(len(pairs)):
            for b in range(a + 1, len(pairs)):
                (i, j), (k, l) = pairs[a], pairs[b]
                f = lambda p: distance(p, i, j) - distance(p, k, l)
                out.add(gradient(f, coords(i, j, k, l)), 1 / s ** 2, f(base_params()), 0.99, 0.99 ** 2)
                out.sumsq += (f(base_params()) / s) ** 2
    elif key == "SIMANG":
        s = float(w[-1])
        tri = [(NAMES[w[k]], NAMES[w[k + 2]], NAMES[w[k + 4]]) for k in range(1, len(w) - 1, 6)]
        for a in range(len(tri)):
            for b in range(a + 1, len(tri)):
                f = lambda p: angle(p, *tri[b]) - angle(p, *tri[a])
                out.add(gradient(f, coords(*tri[a], *tri[b])), 1 / s ** 2, f(base_params()), 0.98, 0.98 ** 2)
                out.sumsq += (f(base_params()) / s) ** 2
    else:
        raise SystemExit("no reference for " + key)
    return out


for k, line in enumerate(l for l in open(sys.argv[2]).read().splitlines() if l.strip()):
    r = case(line)
    print("CASE", k, repr(r.sumsq))
    print(" ".join(repr(x) for x in r.m[1:, 1:].ravel()))
    print(" ".join(repr(x) for x in r.b[1:]))
