#!/usr/bin/env python3
"""Special positions of space groups, independently of the refinement program.

The sites of a group are found from gemmi's operators alone: every point of
a 1/24 grid that an operator other than the identity maps onto itself, then
a general point of the fixed subspace of those operators (the position's
site). For each site the free coordinates are the fixed subspace of its
operators and the free Uij the tensors U with R U R' = U (R in the frame of
the Uij), found by numpy.

  models DIR     writes one parameter file per group (DIR/g<k>.par), an atom
                 on one image of every kind of site, the sites (DIR/g<k>.ref)
                 and the same atoms moved off their sites, their tensors off
                 the sites' relations (DIR/g<k>_moved.par); prints
                 "g<k> group atoms" per group
  relations DIR  compares the POINTS lines of DIR/c<k>.txt with the sites:
                 one line per disagreement, then "checked <atoms>"
  onsite DIR     for the moved models before (g<k>_moved.par) and after
                 (out<k>.par) the relations were applied: the smallest of
                 the largest distances (A) from an atom to its image by a
                 site operator before, and the largest distance and largest
                 change of a Uij after: "moved x_dev u_dev"
"""
import itertools
import json
import sys

import gemmi
import numpy as np

GROUPS = [
    "P -1", "P 1 21/c 1", "C 1 2/c 1", "P 1 1 21/m", "I 1 2/a 1",
    "P n m a", "C m c m", "F d d d:1", "F d d d:2", "I m m a",
    "P -4 21 m", "I 41/a m d:1", "I 41/a m d:2", "P 4/n m m:1", "P 42/m n m",
    "P -3 m 1", "P 3 1 2", "P 31 2 1", "R -3 m:H", "R -3 m:R", "R 3 2:H",
    "P 63/m m c", "P 6/m m m", "P -6 m 2", "P 61 2 2",
    "F m -3 m", "F d -3 m:1", "F d -3 m:2", "I a -3 d", "P m -3 n", "P 21 3", "I -4 3 m",
]


def ops_of(sg):
    out = []
    for op in sg.operations():
        R = np.array(op.rot, float) / op.DEN
        t = np.array(op.tran, float) / op.DEN
        out.append((R, t % 1.0))
    return out


def site_ops(ops, x, tol=1e-6):
    Rs = np.array([R for R, _ in ops])
    ts = np.array([t for _, t in ops])
    d = Rs @ x + ts - x
    n = np.round(d)
    on = np.all(abs(d - n) < tol, axis=1)
    return [(Rs[k], ts[k] - n[k]) for k in np.nonzero(on)[0]]


def fixed_subspace(sops):
    A = np.vstack([R - np.eye(3) for R, t in sops])
    b = np.concatenate([-t for R, t in sops])
    p = np.linalg.lstsq(A, b, rcond=None)[0]
    assert np.allclose(A @ p, b, atol=1e-8)
    _, s, vt = np.linalg.svd(A)
    r = int((s > 1e-8).sum())
    return p, vt[r:].T


def cell_of(sg, ops):
    cs = sg.crystal_system_str()
    if cs == "triclinic":
        return gemmi.UnitCell(7.1, 8.3, 9.2, 81, 86, 97)
    if cs == "monoclinic":
        for R, t in ops:
            if abs(np.trace(R) + 1) < 1e-9 and abs(np.linalg.det(R) - 1) < 1e-9:
                ax = [i for i in range(3) if R[i, i] > 0.5][0]
            elif abs(np.trace(R) - 1) < 1e-9 and abs(np.linalg.det(R) + 1) < 1e-9:
                ax = [i for i in range(3) if R[i, i] < -0.5][0]
            else:
                continue
            ang = [90, 90, 90]
            ang[ax] = 103
            return gemmi.UnitCell(7.1, 8.3, 9.2, *ang)
    if cs == "orthorhombic":
        return gemmi.UnitCell(7.1, 8.3, 9.2, 90, 90, 90)
    if cs == "tetragonal":
        return gemmi.UnitCell(7.1, 7.1, 9.2, 90, 90, 90)
    if cs in ("trigonal", "hexagonal"):
        if sg.xhm().endswith(":R"):
            return gemmi.UnitCell(7.1, 7.1, 7.1, 77, 77, 77)
        return gemmi.UnitCell(7.1, 7.1, 9.2, 90, 90, 120)
    return gemmi.UnitCell(9.2, 9.2, 9.2, 90, 90, 90)


def u_frame(cell):
    r = cell.reciprocal()
    return np.diag([r.a, r.b, r.c])


def u_basis(sops, cell):
    """Orthonormal basis (6 x k) of the Uij vectors (U11 U22 U33 U12 U13 U23)
    that every site operator leaves unchanged."""
    N = u_frame(cell)
    Ni = np.linalg.inv(N)
    idx = [(0, 0), (1, 1), (2, 2), (0, 1), (0, 2), (1, 2)]
    P = np.zeros((6, 6))
    for R, _ in sops:
        Ru = Ni @ R @ N
        for a, (i, j) in enumerate(idx):
            E = np.zeros((3, 3))
            E[i, j] = E[j, i] = 1
            F = Ru @ E @ Ru.T
            for b, (k, l) in enumerate(idx):
                P[b, a] += F[k, l]
    P /= len(sops)
    u, s, _ = np.linalg.svd(P)
    return u[:, : int((s > 1e-8).sum())]


def sites(ops, rng, den=24):
    g = np.arange(den) / den
    X = np.array(list(itertools.product(g, g, g)))
    Rs = np.array([R for R, t in ops])
    ts = np.array([t for R, t in ops])
    D = np.einsum("kij,nj->nki", Rs, X) + ts[None] - X[:, None, :]
    mask = np.all(abs(D - np.round(D)) < 1e-6, axis=2)
    keep = mask.sum(1) > 1
    X, mask = X[keep], mask[keep]
    _, first = np.unique(mask, axis=0, return_index=True)
    seen = {}
    for i in sorted(first):
        p, N = fixed_subspace(site_ops(ops, X[i]))
        y = p + (N @ rng.uniform(0.03, 0.2, N.shape[1]) if N.shape[1] else 0)
        so = site_ops(ops, y)
        key = frozenset((tuple(np.round(R, 6).ravel()), tuple(np.round(t % 1, 6))) for R, t in so)
        if key not in seen:
            seen[key] = y
    return list(seen.values())


def rref(M, tol=1e-9):
    M = M.astype(float).copy()
    rows, cols = M.shape
    r = 0
    for c in range(cols):
        if r >= rows:
            break
        k = int(np.argmax(abs(M[r:, c]))) + r
        if abs(M[k, c]) < tol:
            continue
        M[[r, k]] = M[[k, r]]
        M[r] /= M[r, c]
        for i in range(rows):
            if i != r:
                M[i] -= M[i, c] * M[r]
        r += 1
    return M[:r]


def kind(sops, cell):
    """What makes two sites alike for the table: the order of the site and
    the form of its relations (which coordinates and Uij depend on which,
    with the ratios)."""
    _, N = fixed_subspace(sops)
    B = u_basis(sops, cell)
    form = lambda M: tuple(np.round(rref(M.T), 5).ravel()) if M.shape[1] else ()
    return (len(sops), form(N), form(B))


def card(R, t):
    from fractions import Fraction
    out = []
    for i in range(3):
        c = ""
        tt = int(round(t[i] * 12)) % 12
        if tt:
            q = Fraction(tt, 12)
            c = "%d/%d" % (q.numerator, q.denominator)
        for j in range(3):
            r = int(round(R[i, j]))
            if r == 0:
                continue
            c += ("-" if r < 0 else ("+" if c else "")) + "XYZ"[j]
        out.append(c)
    return " " + ", ".join(out)


def symm_section(ops):
    cen = [t for R, t in ops if np.allclose(R, np.eye(3))]
    have = lambda v: any(np.allclose((np.array(v) - c + 0.5) % 1 - 0.5, 0, atol=1e-6) for c in cen)
    h, a, b = 0.5, 1 / 3, 2 / 3
    lat, vec = "P", [(0, 0, 0)]
    for letter, vs in (("F", [(0, h, h), (h, 0, h), (h, h, 0)]), ("R", [(b, a, a), (a, b, b)]), ("I", [(h, h, h)]),
                       ("A", [(0, h, h)]), ("B", [(h, 0, h)]), ("C", [(h, h, 0)])):
        if len(cen) == len(vs) + 1 and all(have(v) for v in vs):
            lat, vec = letter, [(0, 0, 0)] + vs
            break
    centro = any(np.allclose(R, -np.eye(3)) and np.allclose((t + 0.5) % 1 - 0.5, 0) for R, t in ops)
    kept, covered = [], []
    same = lambda o, q: np.allclose(o[0], q[0]) and np.allclose((o[1] - q[1] + 0.5) % 1 - 0.5, 0, atol=1e-6)
    for R, t in ops:
        if any(same((R, t), c) for c in covered):
            continue
        kept.append((R, t))
        for v in vec:
            tv = (t + np.array(v)) % 1
            covered.append((R, tv))
            if centro:
                covered.append((-R, (-tv) % 1))
    return lat, centro, [card(R, t) for R, t in kept]


def write_par(path, sg, cell, atoms, title):
    ops = ops_of(sg)
    lat, centro, cards = symm_section(ops)
    L = ["! %s: one atom on each kind of special position" % title, "! SPACE GROUP  %s" % sg.xhm(),
         "CELL %.4f %.4f %.4f %.3f %.3f %.3f 0.71073" % (cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma),
         "ZERR 0.0 0.0 0.0 0.0 0.0 0.0", "SYMM %d %s%s" % (len(cards), lat, " CENTRO" if centro else "")]
    L += cards
    L += ["SCALE 1 1.00000", "FMULT 1.0", "BOVER 0.0 ISO", "KAPPA 1", " 1.0000 1.0000", "DUMMY 0",
          "ATOMS %d" % len(atoms)]
    n = len(atoms)
    for k, (x, u, order) in enumerate(atoms):
        a1, a2 = (k + 1) % n + 1, (k + 2) % n + 1
        L.append("ATOM %d C%d RES 1 %.6f %.6f %.6f 1.0 %d C" % (k + 1, k + 1, x[0], x[1], x[2], order))
        L.append("ZX C%d C%d MON K1" % (a1, a2))
        L.append("UANI " + " ".join("%.5f" % v for v in u) if u is not None else "UISO 0.02000")
        L.append("4.0000 0.0")
    L.append("STOP")
    open(path, "w").write("\n".join(L) + "\n")


def random_u(B, rng):
    """A positive-definite tensor that the site allows."""
    while True:
        u = B @ rng.normal(size=B.shape[1])
        u = u / max(abs(u).max(), 1e-9) * 0.006
        # mostly diagonal: add the site's share of an isotropic tensor
        iso = np.array([0.02, 0.02, 0.02, 0, 0, 0])
        v = u + B @ (B.T @ iso)
        M = np.array([[v[0], v[3], v[4]], [v[3], v[1], v[5]], [v[4], v[5], v[2]]])
        if np.linalg.eigvalsh(M).min() > 0.002:
            return v


def models(outdir):
    rng = np.random.default_rng(72)
    for k, name in enumerate(GROUPS):
        sg = gemmi.SpaceGroup(name)
        ops = ops_of(sg)
        cell = cell_of(sg, ops)
        chosen, kinds = [], set()
        for y in sites(ops, rng):
            so = site_ops(ops, y)
            # An image of the site by an operator of the group and a whole
            # cell: its relations take other signs and offsets.
            R, t = ops[rng.integers(len(ops))]
            z = R @ y + t + rng.integers(-1, 2, 3) * (rng.random(3) < 0.2)
            zs = site_ops(ops, z)
            kd = kind(zs, cell)
            if kd in kinds:
                continue
            kinds.add(kd)
            chosen.append(z)
        # and an atom on a general position, which no relation concerns
        while True:
            z = rng.uniform(0.05, 0.95, 3)
            if len(site_ops(ops, z, 1e-3)) == 1:
                break
        chosen.append(z)
        atoms, ref = [], []
        for j, z in enumerate(chosen):
            zs = site_ops(ops, z)
            p, N = fixed_subspace(zs)
            B = u_basis(zs, cell)
            u = random_u(B, rng) if j % 5 != 4 else None
            atoms.append((z, u, len(zs)))
            ref.append({"x": z.tolist(), "p": p.tolist(), "N": N.tolist(), "B": B.tolist(), "aniso": u is not None,
                        "ops": [[R.tolist(), t.tolist()] for R, t in zs]})
        write_par("%s/g%d.par" % (outdir, k), sg, cell, atoms, name)
        json.dump({"group": name, "cell": [cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma], "atoms": ref},
                  open("%s/g%d.ref" % (outdir, k), "w"))
        perturbed(outdir, k)
        print("g%d %s %d" % (k, name.replace(" ", "_"), len(atoms)))


def perturbed(outdir, k):
    rng = np.random.default_rng(100 + int(k))
    ref = json.load(open("%s/g%s.ref" % (outdir, k)))
    sg = gemmi.SpaceGroup(ref["group"])
    cell = gemmi.UnitCell(*ref["cell"])
    atoms = []
    for a in ref["atoms"]:
        x = np.array(a["x"]) + rng.normal(scale=0.002, size=3)
        u = None
        if a["aniso"]:
            B = np.array(a["B"])
            u = random_u(B, rng) + rng.normal(scale=0.0005, size=6)
        atoms.append((x, u, len(a["ops"])))
    write_par("%s/g%s_moved.par" % (outdir, k), sg, cell, atoms, ref["group"] + " (moved)")


def parse_cons(path):
    rel = {}
    for line in open(path):
        w = line.split()
        if len(w) < 4 or w[0] != "POINTS":
            continue
        rel.setdefault(w[2], []).append(w[1])
    return rel


def relation(word):
    """(dependent, kept or None, ratio, offset) of a POINTS word, in Uij
    terms for the tensor words."""
    lhs, rhs = word.split("=")
    if lhs[0] == "U":
        if rhs == "0":
            return lhs, None, 0.0, 0.0
        sign = -1.0 if rhs.startswith("-") else 1.0
        rhs = rhs.lstrip("-")
        src, half = rhs[:3], rhs.endswith(":2")
        ratio = sign * (0.5 if half else 1.0)
        # the later component depends on the earlier
        order = ["U11", "U22", "U33", "U12", "U13", "U23"]
        if order.index(lhs) > order.index(src):
            return lhs, src, ratio, 0.0
        return src, lhs, 1.0 / ratio, 0.0
    if rhs[0] in "XYZ" or (rhs[0] == "-" and len(rhs) > 1 and rhs[1] in "XYZ"):
        sign = -1.0 if rhs[0] == "-" else 1.0
        rhs = rhs.lstrip("-")
        src, rest = rhs[0], rhs[1:]
        ratio = sign
        if rest.startswith(":2"):
            ratio *= 0.5
            rest = rest[2:]
        off = float(rest) if rest else 0.0
        if abs(off - 0.333) < 0.02:
            off = 1 / 3
        elif abs(off - 0.167) < 0.02:
            off = 1 / 6
        return lhs, src, ratio, off
    return lhs, None, 0.0, float(rhs)


def relations(refpath, conspath):
    """Prints the disagreements of one group; returns the atoms checked."""
    ref = json.load(open(refpath))
    cons = parse_cons(conspath)
    names = ["U11", "U22", "U33", "U12", "U13", "U23"]
    bad, checked = [], 0
    rng = np.random.default_rng(5)
    for k, a in enumerate(ref["atoms"]):
        name = "C%d" % (k + 1)
        words = cons.get(name, [])
        p, N, B = np.array(a["p"]), np.array(a["N"]).reshape(3, -1), np.array(a["B"]).reshape(6, -1)
        xdep, udep = [], []
        pts = [p + N @ rng.normal(size=N.shape[1]) for _ in range(4)] if N.shape[1] else [p]
        us = [B @ rng.normal(size=B.shape[1]) for _ in range(4)]
        for w in words:
            d, s, ratio, off = relation(w)
            if d[0] == "U":
                udep.append(d)
                for u in us:
                    v = dict(zip(names, u))
                    want = ratio * v[s] if s else 0.0
                    if abs(v[d] - want) > 1e-7:
                        bad.append("%s: %s does not hold on the site's tensors" % (name, w))
                        break
            else:
                xdep.append(d)
                for x in pts:
                    v = dict(zip("XYZ", x))
                    want = ratio * v[s] + off if s else off
                    # the relation may hold modulo a whole cell only if it is written so
                    if abs(v[d] - want) > 2e-6:
                        bad.append("%s: %s does not hold on the site (%.6f against %.6f)" % (name, w, v[d], want))
                        break
        if len(set(xdep)) != len(xdep) or len(set(udep)) != len(udep):
            bad.append("%s: a parameter set twice: %s" % (name, words))
        if len(xdep) != 3 - N.shape[1]:
            bad.append("%s: %d coordinate relations, the site has %d" % (name, len(xdep), 3 - N.shape[1]))
        want_u = 6 - B.shape[1] if a["aniso"] else 0
        if len(udep) != want_u:
            bad.append("%s: %d Uij relations, the site has %d" % (name, len(udep), want_u))
        checked += 1
    for b in bad:
        print(ref["group"], b)
    return checked


def read_par(path):
    lines = open(path).read().splitlines()
    atoms = []
    for i, l in enumerate(lines):
        w = l.split()
        if w and w[0] == "ATOM":
            u = lines[i + 2].split()
            atoms.append((np.array(list(map(float, w[5:8]))), np.array(list(map(float, u[1:7]))) if u[0] == "UANI" else None))
    return atoms


def onsite(refpath, parpath):
    """Largest distance (A) of an atom from its image by a site operator and
    largest change of a Uij by one."""
    ref = json.load(open(refpath))
    cell = gemmi.UnitCell(*ref["cell"])
    O = np.array(cell.orthogonalization_matrix.tolist())
    N = u_frame(cell)
    Ni = np.linalg.inv(N)
    xd = ud = 0.0
    for a, (x, u) in zip(ref["atoms"], read_par(parpath)):
        for R, t in a["ops"]:
            R, t = np.array(R), np.array(t)
            d = R @ x + t - x
            xd = max(xd, np.linalg.norm(O @ (d - np.round(d))))
            if u is not None:
                M = np.array([[u[0], u[3], u[4]], [u[3], u[1], u[5]], [u[4], u[5], u[2]]])
                Ru = Ni @ R @ N
                ud = max(ud, abs(Ru @ M @ Ru.T - M).max())
    return xd, ud


if __name__ == "__main__":
    cmd, outdir = sys.argv[1], sys.argv[2]
    if cmd == "models":
        models(outdir)
    elif cmd == "relations":
        print("checked", sum(relations("%s/g%d.ref" % (outdir, k), "%s/c%d.txt" % (outdir, k)) for k in range(len(GROUPS))))
    elif cmd == "onsite":
        # the moved models before and after the relations were applied
        worst = [0.0] * 4
        least_moved = 1.0
        for k in range(len(GROUPS)):
            ref = "%s/g%d.ref" % (outdir, k)
            before = onsite(ref, "%s/g%d_moved.par" % (outdir, k))
            after = onsite(ref, "%s/out%d.par" % (outdir, k))
            least_moved = min(least_moved, before[0])
            worst = [max(worst[0], after[0]), max(worst[1], after[1])] + worst[2:]
        print("%.3g %.3g %.3g" % (least_moved, worst[0], worst[1]))
