#!/usr/bin/python3
"""Invented multipolar models for the critical-point tests of VZerna:

  properties/tests/data/aminopyridinium-maleate.par
      2-amino-4-methylpyridinium hydrogen maleate, P 21 21 21, the cation
      and the anion in the asymmetric unit (28 atoms): N-H...O bonds
      between the two ions of one copy and between copies, the anion's
      intramolecular O-H...O bond, an aromatic ring, and one carbon (the
      methyl C1) with a contracted deformation (kappa' 2.3) and sizeable
      multipoles, whose density has critical points within 1 A of its
      nucleus.
  properties/tests/data/mg-hexaaqua-chloride.par
      [Mg(H2O)6]Cl2, P -1, Mg on the inversion centre at the origin, three
      water molecules and one chloride in the asymmetric unit: Mg-O
      coordination, O-H...Cl bonds within a copy and between copies.

Nothing here is a published structure: the molecules are built by RDKit
(ETKDG and MMFF) or from ideal geometry, packed by minimising the cell
volume under contact distances (scipy), and given populations of the size
multipolar refinements give (fixed seeds: the run is deterministic).

usage: scripts/make_crit_models.py [salt] [mg]   (both when none is named)
"""
import math
import os

import numpy as np
from scipy.optimize import minimize
from scipy.spatial.transform import Rotation

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "properties", "tests", "data")

P212121 = [(np.eye(3), np.zeros(3)),
           (np.diag([-1.0, -1.0, 1.0]), np.array([0.5, 0.0, 0.5])),
           (np.diag([1.0, -1.0, -1.0]), np.array([0.5, 0.5, 0.0])),
           (np.diag([-1.0, 1.0, -1.0]), np.array([0.0, 0.5, 0.5]))]
P212121_CARDS = [" X, Y, Z", " 1/2-X, -Y, 1/2+Z", " 1/2+X, 1/2-Y, -Z", " -X, 1/2+Y, 1/2-Z"]
PM1 = [(np.eye(3), np.zeros(3)), (-np.eye(3), np.zeros(3))]
PM1_CARDS = [" X, Y, Z", " -X, -Y, -Z"]

# Shortest contacts between atoms of different molecules (A), by element
# pair; an H bonded to N or O may come to 1.7 A of an acceptor.
CONTACT = {("C", "C"): 3.35, ("C", "N"): 3.25, ("C", "O"): 3.15, ("N", "N"): 3.1, ("N", "O"): 2.75,
           ("O", "O"): 2.6, ("C", "H"): 2.65, ("H", "N"): 2.55, ("H", "O"): 2.45, ("H", "H"): 2.15,
           ("Cl", "H"): 2.8, ("Cl", "O"): 3.1, ("Cl", "Cl"): 3.5, ("H", "Mg"): 2.6, ("Cl", "Mg"): 3.6,
           ("Mg", "O"): 3.0, ("Mg", "Mg"): 4.0}
ACCEPT = {"O": 1.72, "N": 1.85, "Cl": 2.2}


def contact(a, b, donor_h):
    k = tuple(sorted((a, b)))
    if donor_h and (a in ACCEPT or b in ACCEPT) and "H" in (a, b):
        return ACCEPT[b if a == "H" else a]
    return CONTACT.get(k, 3.0)


def frac_matrix(cell):
    a, b, c, al, be, ga = cell
    ca, cb, cg = (math.cos(math.radians(x)) for x in (al, be, ga))
    sg = math.sin(math.radians(ga))
    v = a * b * c * math.sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg)
    return np.array([[a, b * cg, c * cb], [0, b * sg, c * (ca - cb * cg) / sg], [0, 0, v / (a * b * sg)]])


def rdkit_molecule(smiles, seed):
    from rdkit import Chem
    from rdkit.Chem import AllChem
    m = Chem.AddHs(Chem.MolFromSmiles(smiles))
    AllChem.EmbedMolecule(m, randomSeed=seed)
    AllChem.MMFFOptimizeMolecule(m, maxIters=2000)
    x = m.GetConformer().GetPositions()
    el = [a.GetSymbol() for a in m.GetAtoms()]
    bonds = [(b.GetBeginAtomIdx(), b.GetEndAtomIdx()) for b in m.GetBonds()]
    return el, x, bonds


class Packing:
    """Rigid units (Cartesian coordinates about their centre) in a cell
    under the space group: the penalty of contacts shorter than CONTACT
    between different units or copies, plus the cell volume."""

    def __init__(self, units, ops, donors, cell_free, fixed_centre=None):
        self.units, self.ops, self.donors = units, ops, donors
        self.cell_free, self.fixed_centre = cell_free, fixed_centre
        self.el = sum((u[0] for u in units), [])
        self.unit_of = sum(([k] * len(u[0]) for k, u in enumerate(units)), [])
        n = len(self.el)
        self.lim = np.zeros((n, n))
        for i in range(n):
            for j in range(n):
                self.lim[i, j] = contact(self.el[i], self.el[j], i in donors or j in donors)
        r = range(-2, 3)
        self.shifts = np.array([[a, b, c] for a in r for b in r for c in r], dtype=float)

    def build(self, p):
        cell = list(p[:3]) + (list(p[3:6]) if self.cell_free == 6 else [90.0, 90.0, 90.0])
        q = p[self.cell_free:]
        F = frac_matrix(cell)
        xs = []
        for k, (el, x) in enumerate(self.units):
            rot = Rotation.from_rotvec(q[6 * k:6 * k + 3]).as_matrix()
            centre = q[6 * k + 3:6 * k + 6] if self.fixed_centre is None else self.fixed_centre[k]
            xs.append((x @ rot.T) + F @ centre)
        return cell, F, np.vstack(xs)

    def penalty(self, p):
        cell, F, X, = self.build(p)
        Finv = np.linalg.inv(F)
        f = X @ Finv.T
        fc = f.mean(axis=0)
        reach = np.max(np.linalg.norm(X - X.mean(axis=0), axis=1)) * 2 + 3.6
        pen = 0.0
        for o, (R, t) in enumerate(self.ops):
            g = f @ R.T + t
            g += np.round(fc - g.mean(axis=0))
            gc = g.mean(axis=0)
            # Only the images whose centre lies within reach.
            dc = np.linalg.norm((gc[None, :] + self.shifts - fc[None, :]) @ F.T, axis=1)
            for s in self.shifts[dc < reach]:
                if o == 0 and not s.any():
                    continue
                Y = (g + s) @ F.T
                d = np.linalg.norm(X[:, None, :] - Y[None, :, :], axis=2)
                v = np.maximum(0.0, self.lim - d) ** 2
                if (o, tuple(s)) in self.same:
                    # The other half of unit 0 on its special position.
                    u0 = np.array(self.unit_of) == 0
                    v[np.ix_(u0, u0)] = 0.0
                pen += np.sum(v)
        # Different units of the asymmetric unit.
        d = np.linalg.norm(X[:, None, :] - X[None, :, :], axis=2)
        other = np.array(self.unit_of)[:, None] != np.array(self.unit_of)[None, :]
        pen += 0.5 * np.sum((np.maximum(0.0, self.lim - d) ** 2)[other])
        vol = np.linalg.det(F)
        return vol, pen, cell, F, X, len(X)

    extra = None
    same = set()

    def energy(self, p):
        """Volume per atom and any extra term (attractions)."""
        cell, F, X = self.build(p)
        e = np.linalg.det(F) / len(self.el)
        if self.extra:
            e += self.extra(F, X)
        return e

    def images(self, F, X, idx):
        """Cartesian images of atoms idx under every operator and the
        neighbouring cells (the atoms themselves left out)."""
        f = X[idx] @ np.linalg.inv(F).T
        out = []
        for o, (R, t) in enumerate(self.ops):
            g = f @ R.T + t
            g += np.round(X.mean(axis=0) @ np.linalg.inv(F).T - g.mean(axis=0))
            for sh in self.shifts:
                if (o == 0 and not sh.any()) or np.abs(sh).max() > 1:
                    continue
                out.append((g + sh) @ F.T)
        return np.vstack(out)

    def run(self, starts, rng, steps=6000):
        """Simulated annealing of the cell, orientations and positions: the
        energy plus a contact penalty whose weight grows from 10 to 1e5,
        the temperature falling to 0; a start counts when its contacts are
        all free at the end."""
        best = None
        for k in range(starts):
            p = self.start(rng)
            while self.penalty(p)[1] > 0:
                p[:3] *= 1.1
            scale = np.concatenate([[0.1] * 3, [0.5] * (self.cell_free - 3), [0.03] * (len(p) - self.cell_free)])

            def parts(q):
                return self.energy(q), self.penalty(q)[1]
            en, pen = parts(p)
            for it in range(steps):
                frac = it / steps
                w = 10.0 * 1e4 ** frac
                T = 1.0 * (1 - frac) + 1e-4
                e = en + w * pen
                q = p + scale * rng.standard_normal(len(p)) * (0.1 + 0.9 * (1 - frac))
                if rng.uniform() < 0.3:
                    q = p.copy()
                    q[:3] *= 1 - 0.01 * rng.uniform()
                if np.any(q[:3] < 5.0) or (self.cell_free == 6 and np.any(np.abs(q[3:6] - 90) > 25)):
                    continue
                enq, penq = parts(q)
                eq = enq + w * penq
                if eq < e or rng.uniform() < math.exp(-(eq - e) / T):
                    p, en, pen = q, enq, penq
            # Free the last contacts by a small expansion.
            while self.penalty(p)[1] > 1e-6:
                p[:3] *= 1.002
            vol = self.penalty(p)[0]
            e = self.energy(p)
            print("start", k, "volume", round(vol, 1), "energy", round(e, 3), flush=True)
            if best is None or e < best[0]:
                best = (e, p)
        return best[1]


def kept_populations(el, rng, special):
    """Pval P00, dipoles, quadrupoles, octupoles, hexadecapoles of a plausible
    size for the element (special: the contracted carbon)."""
    nval = {"C": 4.0, "N": 5.0, "O": 6.0, "H": 1.0, "Mg": 0.0, "Cl": 8.0}[el]
    if el == "Mg":
        return [0.0, 0.0]
    if el == "Cl":
        return [7.92, 0.0]
    if el == "H":
        return [round(0.85 + 0.08 * rng.standard_normal(), 4), 0.0, 0.0, 0.0, round(0.12 + 0.02 * rng.standard_normal(), 4),
                round(0.07 + 0.02 * rng.standard_normal(), 4), 0.0, 0.0, 0.0, 0.0]
    sd = [0.03, 0.05, 0.06, 0.03]
    pv = nval + (0.15 * rng.standard_normal() if el != "C" else 0.08 * rng.standard_normal())
    pops = [round(pv, 4), 0.0]
    for n, s in zip([3, 5, 7, 9], sd):
        pops += [round(s * rng.standard_normal(), 4) for _ in range(n)]
    if special:
        # The terms of a methyl carbon's threefold site (z along C-C, x
        # toward a hydrogen): the octupole 33+ and the hexadecapole 40,
        # on a radial function contracted by kappa' 2.3.
        pops = [pops[0], 0.0] + [0.0] * 24
        pops[2 + 3 + 5 + 5] = 0.20
        pops[2 + 3 + 5 + 7] = 0.10
    return pops


def write_par(path, title, cell, cards, atoms, kappas, lam=0.71073, codes=None):
    L = ["! " + t for t in title]
    L.append("CELL %.4f %.4f %.4f %.2f %.2f %.2f %.5f" % (tuple(cell) + (lam,)))
    L.append("SYMM %d P" % len(cards))
    L += cards
    L += ["SCALE 1 1.00000", "FMULT 1.0", "BOVER 0.0 ISO", "KAPPA %d" % len(kappas)]
    L += [" %.4f %.4f" % k for k in kappas]
    L.append("DUMMY 0")
    L.append("ATOMS %d" % len(atoms))
    nres = {b["name"]: b["nres"] for b in atoms}
    # A bare axis name is read in the atom's own residue only: one of
    # another residue goes out as NRES_NAME.
    ref = lambda a, n: n if nres[n] == a["nres"] else "%d_%s" % (nres[n], n)
    for i, a in enumerate(atoms, start=1):
        L.append("ATOM %d %s %s %d %.6f %.6f %.6f 1.0 %d %s" % (i, a["name"], a["res"], a["nres"], *a["xyz"], a["mult"], a["el"]))
        lev = {2: "MON", 10: "QUA", 26: "HEX"}[len(a["pops"])]
        L.append("%s %s %s %s K%d" % (a["axes"][0], ref(a, a["axes"][1]), ref(a, a["axes"][2]), lev, a["kset"]))
        L.append("UISO %.5f" % a["u"])
        p = a["pops"]
        fmt = lambda v: " ".join("%.4f" % x for x in v)
        if len(p) == 2:
            L.append(fmt(p))
        else:
            L.append(fmt(p[:10]))
            if len(p) > 10:
                L.append(fmt(p[10:17]))
                L.append(fmt(p[17:26]))
    open(path, "w").write("\n".join(L) + "\n")


def neighbours(bonds, n):
    nb = [[] for _ in range(n)]
    for i, j in bonds:
        nb[i].append(j)
        nb[j].append(i)
    return nb


def salt():
    rng = np.random.default_rng(75)
    pops_rng = np.random.default_rng(751)
    cel, cx, cb = rdkit_molecule("Cc1cc[nH+]c(N)c1", 11)
    ael, ax, ab = rdkit_molecule("OC(=O)/C=C\\C(=O)[O-]", 5)
    # The anion's acid hydrogen toward the other carboxylate O (the
    # intramolecular bond): MMFF keeps whichever rotamer it started from.
    nb = neighbours(ab, len(ael))
    h = [i for i, e in enumerate(ael) if e == "H" and ael[nb[i][0]] == "O"][0]
    o_h = nb[h][0]
    far = [i for i, e in enumerate(ael) if e == "O" and i != o_h]
    dmin = min(np.linalg.norm(ax[h] - ax[i]) for i in far)
    if dmin > 2.2:
        # Reflect the hydrogen through the C-O axis plane of the carboxyl.
        c = nb[o_h][0] if ael[nb[o_h][0]] == "C" else nb[o_h][1]
        axis = ax[o_h] - ax[c]
        axis /= np.linalg.norm(axis)
        v = ax[h] - ax[o_h]
        ax[h] = ax[o_h] + 2 * (v @ axis) * axis - v
    # The ion pair: ring N-H and amino N-H syn to it toward the anion's two
    # free carboxylate oxygens.
    cnb = neighbours(cb, len(cel))
    donors_c = [i for i, e in enumerate(cel) if e == "H" and cel[cnb[i][0]] == "N"]

    def pair_energy(q):
        rot = Rotation.from_rotvec(q[:3]).as_matrix()
        y = (ax - ax.mean(axis=0)) @ rot.T + q[3:]
        x = cx - cx.mean(axis=0)
        d = np.linalg.norm(x[:, None, :] - y[None, :, :], axis=2)
        e = 0.0
        oxy = [i for i, el in enumerate(ael) if el == "O"]
        best = sorted(min(d[i, j] for j in oxy) for i in donors_c)
        e += (best[0] - 1.8) ** 2 + (best[1] - 1.85) ** 2
        for i in range(len(cel)):
            for j in range(len(ael)):
                lim = contact(cel[i], ael[j], i in donors_c or (ael[j] == "H" and j == h))
                e += 50 * max(0.0, lim - d[i, j]) ** 2
        return e

    best = None
    for k in range(40):
        q0 = np.concatenate([rng.standard_normal(3), rng.standard_normal(3) * 3 + np.array([5.0, 0, 0])])
        r = minimize(pair_energy, q0, method="Powell", options={"maxiter": 20000})
        if best is None or r.fun < best.fun:
            best = r
    rot = Rotation.from_rotvec(best.x[:3]).as_matrix()
    y = (ax - ax.mean(axis=0)) @ rot.T + best.x[3:]
    x = cx - cx.mean(axis=0)
    el = cel + ael
    X = np.vstack([x, y])
    X -= X.mean(axis=0)
    bonds = cb + [(i + len(cel), j + len(cel)) for i, j in ab]
    donors = set(donors_c) | {h + len(cel)}
    pack = Packing([(el, X)], P212121, donors, 3)
    oxygens = [i for i, e in enumerate(el) if e == "O"]
    free = sorted(donors)

    def attraction(F, Xc):
        img = pack.images(F, Xc, oxygens)
        e = 0.0
        for i in free:
            d = min(np.min(np.linalg.norm(img - Xc[i], axis=1)),
                    min(np.linalg.norm(Xc[j] - Xc[i]) for j in oxygens))
            e += max(0.0, d - 1.9) ** 2
        return 2.0 * e

    pack.extra = attraction
    pack.start = lambda r: np.concatenate([[9.0 + r.uniform(0, 3), 10.0 + r.uniform(0, 3), 11.0 + r.uniform(0, 3)],
                                           r.standard_normal(3), r.uniform(0, 1, 3)])
    p = pack.run(4, rng, steps=12000)
    vol, pen, cell, F, Xc, _ = pack.penalty(p)
    f = Xc @ np.linalg.inv(F).T
    f -= np.floor(f.mean(axis=0))
    # Names: element and a counter; residues 1 (cation) and 2 (anion).
    names, counts = [], {}
    for i, e in enumerate(el):
        counts[e] = counts.get(e, 0) + 1
        names.append("%s%d" % (e, counts[e]))
    nb = neighbours(bonds, len(el))
    # The contracted carbon: the methyl C.
    methyl = [i for i, e in enumerate(cel) if e == "C" and sum(1 for j in cnb[i] if cel[j] == "H") == 3][0]
    atoms = []
    for i, e in enumerate(el):
        first = nb[i][0] if e != "H" else nb[i][0]
        heavy = [j for j in nb[i] if el[j] != "H"]
        if e == "H":
            second = [j for j in nb[first] if j != i][0]
            axes = ("ZX", names[first], names[second])
        else:
            a1 = heavy[0] if heavy else nb[i][0]
            others = [j for j in nb[i] if j != a1] or [j for j in nb[a1] if j != i]
            a2 = others[0]
            axes = ("ZX", names[a1], names[a2])
        special = i == methyl
        kset = {"O": 1, "N": 2, "C": 3, "H": 4}[e] if not special else 5
        atoms.append(dict(name=names[i], res="AMP" if i < len(cel) else "MAL", nres=1 if i < len(cel) else 2,
                          xyz=f[i], mult=1, el=e, axes=axes, kset=kset, u=0.02 if e == "H" else 0.01,
                          pops=kept_populations(e, pops_rng, special)))
    rho = 4 * sum({"C": 12.011, "N": 14.007, "O": 15.999, "H": 1.008}[e] for e in el) / (vol * 0.6022)
    title = ["2-amino-4-methylpyridinium hydrogen maleate, an invented model (P 21 21 21,",
             "cation and anion in the asymmetric unit; kappa' 2.3 on the methyl carbon C1);",
             "made by scripts/make_crit_models.py (packed to %.3f g/cm3)" % rho, "SPACE GROUP  P 21 21 21"]
    write_par(os.path.join(OUT, "aminopyridinium-maleate.par"), title, cell, P212121_CARDS, atoms,
              [(0.99, 0.88), (0.99, 0.86), (1.00, 0.90), (1.16, 1.16), (0.99, 2.30)])


def mg_salt():
    rng = np.random.default_rng(78)
    pops_rng = np.random.default_rng(781)
    # Half of the octahedron about the origin: Mg, and waters on +x, +y, +z
    # (Mg-O 2.07 A, O-H 0.96 A, Mg-O-H 115 deg, H-O-H 105 deg), and the
    # chloride of the octant (3.15 A from each O): each water gives its
    # first hydrogen to it; the second goes to a chloride of another cell.
    o_cl = 3.15
    t = 2.07 / math.sqrt(3) + math.sqrt(o_cl ** 2 - 2.07 ** 2 * 2 / 3)
    cl = t * np.ones(3) / math.sqrt(3)
    half = [np.zeros(3)]
    for k in range(3):
        u = np.eye(3)[k]
        o = 2.07 * u
        w = cl - o
        w -= (w @ u) * u
        w /= np.linalg.norm(w)
        v = np.cross(u, w)
        th = math.radians(65.0)
        phi = math.acos((math.cos(math.radians(105.0)) - math.cos(th) ** 2) / math.sin(th) ** 2)
        h1 = o + 0.96 * (math.cos(th) * u + math.sin(th) * w)
        h2 = o + 0.96 * (math.cos(th) * u + math.sin(th) * (math.cos(phi) * w + math.sin(phi) * v))
        half += [o, h1, h2]
    half.append(cl)
    el = ["Mg", "O", "H", "H", "O", "H", "H", "O", "H", "H", "Cl"]
    donors = {2, 3, 5, 6, 8, 9}

    class MgPacking(Packing):
        def build(self, p):
            cell = list(p[:6])
            F = frac_matrix(cell)
            rot = Rotation.from_rotvec(p[6:9]).as_matrix()
            return cell, F, np.array(half) @ rot.T

    pack = MgPacking([(el, np.array(half))], PM1, donors, 6)
    pack.same = {(1, (0.0, 0.0, 0.0))}

    # The second hydrogen of each water: a chloride of another copy near
    # 2.3 A.
    def attraction(F, X):
        img = pack.images(F, X, [10])
        return 2.0 * sum((np.min(np.linalg.norm(img - X[i], axis=1)) - 2.3) ** 2 for i in (3, 6, 9))

    pack.extra = attraction
    pack.start = lambda r: np.concatenate([[7.0 + r.uniform(0, 1.5), 7.0 + r.uniform(0, 1.5), 7.0 + r.uniform(0, 1.5)],
                                           90 + r.uniform(-10, 10, 3), r.standard_normal(3)])
    p = pack.run(4, rng, steps=8000)
    vol, pen, cell, F, X, _ = pack.penalty(p)
    f = X @ np.linalg.inv(F).T
    f[0] = 0.0
    names = ["MG1", "O1", "H11", "H12", "O2", "H21", "H22", "O3", "H31", "H32", "CL1"]
    res = ["MGW"] * 10 + ["CL"]
    nres = [1] * 10 + [2]
    axes = [("ZX", "O1", "O2"), ("ZX", "MG1", "H11"), ("ZX", "O1", "MG1"), ("ZX", "O1", "MG1"),
            ("ZX", "MG1", "H21"), ("ZX", "O2", "MG1"), ("ZX", "O2", "MG1"), ("ZX", "MG1", "H31"),
            ("ZX", "O3", "MG1"), ("ZX", "O3", "MG1"), ("ZX", "MG1", "O1")]
    kset = {"Mg": 1, "O": 2, "H": 3, "Cl": 4}
    atoms = []
    for i in range(11):
        atoms.append(dict(name=names[i], res=res[i], nres=nres[i], xyz=f[i], mult=2 if i == 0 else 1, el=el[i],
                          axes=axes[i], kset=kset[el[i]], u=0.02 if el[i] == "H" else 0.01,
                          pops=kept_populations(el[i], pops_rng, False)))
    title = ["[Mg(H2O)6]Cl2, an invented model (P -1, Mg on the inversion centre at the origin,",
             "three waters and one chloride in the asymmetric unit); made by scripts/make_crit_models.py",
             "SPACE GROUP  P -1"]
    write_par(os.path.join(OUT, "mg-hexaaqua-chloride.par"), title, cell, PM1_CARDS, atoms,
              [(1.00, 1.00), (0.98, 0.95), (1.16, 1.16), (1.00, 1.00)])


if __name__ == "__main__":
    import sys
    os.makedirs(OUT, exist_ok=True)
    if len(sys.argv) < 2 or "salt" in sys.argv[1:]:
        salt()
    if len(sys.argv) < 2 or "mg" in sys.argv[1:]:
        mg_salt()
