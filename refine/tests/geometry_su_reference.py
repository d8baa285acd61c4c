"""Standard uncertainties of distances, angles and torsions recomputed with
numpy from a dump of the program's state: S sqrt(g^T V g) with g the
central-difference gradient of the quantity in the refined fractional
coordinates and V their covariances, and the uncertainty that the six cell
parameters alone give (their own central-difference gradient and the cell
uncertainties, in quadrature).

Dump lines:
  CELL a b c alpha beta gamma      ZERR six uncertainties      S gof
  TIE six group numbers            (cell parameters the lattice makes equal
                                   share one; default all apart)
  ATOM k x y z vx vy vz            (variable numbers, 0 for a fixed coordinate)
  OP code r11 r12 r13 r21 ... r33 t1 t2 t3
  V i j value                      (covariance of variables i <= j)
  Q D a1 a2 code value sig         Q A a1 a2 a3 code1 code3 value sig
  Q T a1 a2 a3 a4 value sig        ("." for the stored position)
  UATOM k U11 U22 U33 U12 U13 U23 f11 .. f23 v11 .. v23
                                   (U in A^2, the conversion factors of the
                                   stored coefficients, their variables)
  Q R a1 a2 value sig               (rigid-bond difference along a1-a2)
Output, one line per query: kind, value (numpy), s.u. from the
coordinates, s.u. from the cell."""
import math
import sys

import numpy as np


def orth(c):
    a, b, cc, al, be, ga = c
    al, be, ga = (math.radians(v) for v in (al, be, ga))
    v = math.sqrt(1 - math.cos(al) ** 2 - math.cos(be) ** 2 - math.cos(ga) ** 2
                  + 2 * math.cos(al) * math.cos(be) * math.cos(ga))
    return np.array([[a, b * math.cos(ga), cc * math.cos(be)],
                     [0, b * math.sin(ga), cc * (math.cos(al) - math.cos(be) * math.cos(ga)) / math.sin(ga)],
                     [0, 0, cc * v / math.sin(ga)]])


def quantity(kind, pts):
    if kind == "D":
        return np.linalg.norm(pts[1] - pts[0])
    if kind == "A":
        u, w = pts[0] - pts[1], pts[2] - pts[1]
        return math.degrees(math.atan2(np.linalg.norm(np.cross(u, w)), np.dot(u, w)))
    b1, b2, b3 = pts[1] - pts[0], pts[2] - pts[1], pts[3] - pts[2]
    n1, n2 = np.cross(b1, b2), np.cross(b2, b3)
    return math.degrees(math.atan2(np.dot(np.cross(n1, n2), b2 / np.linalg.norm(b2)), np.dot(n1, n2)))


def rigid_bond(cell, atoms, uat, Vm, S, i, j):
    """Hirshfeld difference along i-j from Cartesian tensors, and its s.u.
    from the covariances of the stored displacement coefficients."""
    m = orth(cell)
    rec = np.linalg.inv(m).T
    N = np.diag([np.linalg.norm(rec[:, k]) for k in range(3)])
    n = m @ (atoms[i][0] - atoms[j][0])
    n /= np.linalg.norm(n)

    def z(u):
        U = np.array([[u[0], u[3], u[4]], [u[3], u[1], u[5]], [u[4], u[5], u[2]]])
        return n @ (m @ N @ U @ N @ m.T) @ n

    def delta(ui, uj):
        return z(ui) - z(uj)

    base = delta(uat[i][0], uat[j][0])
    g = np.zeros(Vm.shape[0])
    h = 1e-6
    for atom, sign in ((i, 0), (j, 1)):
        u, f, var = uat[atom]
        for k in range(6):
            if var[k] == 0:
                continue
            up, um = list(u), list(u)
            up[k] += h
            um[k] -= h
            pair = [uat[i][0], uat[j][0]]
            pp, pm = list(pair), list(pair)
            pp[sign], pm[sign] = up, um
            g[var[k]] += (delta(*pp) - delta(*pm)) / (2 * h) / f[k]
    return repr(base), repr(S * math.sqrt(max(g @ Vm @ g, 0.0))), "0"


def wrapped(kind, d):
    """A difference of torsions taken across +-180 degrees."""
    return (d + 180.0) % 360.0 - 180.0 if kind == "T" else d


def main():
    cell, zerr, S = None, np.zeros(6), 0.0
    tie = [0, 1, 2, 3, 4, 5]
    atoms, ops, V, queries, uat = {}, {".": (np.eye(3), np.zeros(3))}, {}, [], {}
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        if w[0] == "CELL":
            cell = [float(v) for v in w[1:7]]
        elif w[0] == "ZERR":
            zerr = np.array([float(v) for v in w[1:7]])
        elif w[0] == "TIE":
            tie = [int(v) for v in w[1:7]]
        elif w[0] == "S":
            S = float(w[1])
        elif w[0] == "ATOM":
            atoms[int(w[1])] = (np.array([float(v) for v in w[2:5]]), [int(v) for v in w[5:8]])
        elif w[0] == "OP":
            r = np.array([float(v) for v in w[2:11]]).reshape(3, 3)
            ops[w[1]] = (r, np.array([float(v) for v in w[11:14]]))
        elif w[0] == "V":
            i, j = int(w[1]), int(w[2])
            V[(i, j)] = V[(j, i)] = float(w[3])
        elif w[0] == "Q":
            queries.append(w[1:])
        elif w[0] == "UATOM":
            uat[int(w[1])] = ([float(v) for v in w[2:8]], [float(v) for v in w[8:14]], [int(v) for v in w[14:20]])
    nvar = max([max(k) for k in V] + [0])
    Vm = np.zeros((nvar + 1, nvar + 1))
    for (i, j), v in V.items():
        Vm[i, j] = v

    for q in queries:
        kind = q[0]
        if kind == "R":
            i, j = int(q[1]), int(q[2])
            print("R", *rigid_bond(cell, atoms, uat, Vm, S, i, j))
            continue
        if kind == "D":
            idx, codes = [int(q[1]), int(q[2])], [".", q[3]]
        elif kind == "A":
            idx, codes = [int(q[1]), int(q[2]), int(q[3])], [q[4], ".", q[5]]
        else:
            idx, codes = [int(v) for v in q[1:5]], [".", ".", ".", "."]

        def value(coords, c):
            m = orth(c)
            pts = []
            for a, code in zip(idx, codes):
                r, t = ops[code]
                pts.append(m @ (r @ coords[a] + t))
            return quantity(kind, pts)

        base = {a: atoms[a][0].copy() for a in idx}
        val = value(base, cell)
        # Gradient in the refined variables (central differences).
        g = np.zeros(nvar + 1)
        h = 1e-6
        for a in set(idx):
            for c in range(3):
                v = atoms[a][1][c]
                if v == 0:
                    continue
                plus = {k: x.copy() for k, x in base.items()}
                minus = {k: x.copy() for k, x in base.items()}
                plus[a][c] += h
                minus[a][c] -= h
                g[v] += wrapped(kind, value(plus, cell) - value(minus, cell)) / (2 * h)
        su_xyz = S * math.sqrt(max(g @ Vm @ g, 0.0))
        # Tied parameters (one group number) move together, with the
        # largest uncertainty given to a member.
        var_cell = 0.0
        for grp in sorted(set(tie)):
            members = [k for k in range(6) if tie[k] == grp]
            step = 1e-5 if members[0] < 3 else 1e-4
            cp, cm = list(cell), list(cell)
            for k in members:
                cp[k] += step
                cm[k] -= step
            gk = wrapped(kind, value(base, cp) - value(base, cm)) / (2 * step)
            var_cell += (gk * max(zerr[k] for k in members)) ** 2
        su_cell = math.sqrt(var_cell)
        print(kind, repr(val), repr(su_xyz), repr(su_cell))


if __name__ == "__main__":
    main()
