#!/usr/bin/python3
"""Four made-up structures with atoms on special positions, for the tests of
the road CIF -> multipolar model (tests/data/special-positions).

  pnma   a planar acetamide-like molecule CH3-C(=O)-NH2 lying on the mirror
         y = 1/4 of P n m a: seven atoms on the mirror (U12 = U23 = 0, U13
         free), one methyl hydrogen on a general position;
  p21c   trans-[NiCl2(H2O)4] in P 1 21/c 1 with the nickel atom on the
         inversion centre 0,0,0;
  fddd   xenon on the two-fold axis x,1/8,1/8 of F d d d (origin choice 2)
         beside a water molecule on a general position;
  co2    solid carbon dioxide in P a -3 (a = 5.624 A, x(O) = 0.118, as
         reported for the crystal near 150 K): C on the -3 site 0,0,0, O on
         the three-fold axis x,x,x; the linear molecule lies along the axis.

  cif <name> <file>    writes the CIF of the structure (independent-atom
                       model: coordinates, displacements, no refinement
                       figures) as a user would have it
  deform <par> <out>   the parameter file that Import2Zerna made of the CIF
                       with an invented deformation density (dipoles to
                       octupoles of the non-hydrogen atoms, bond dipoles of
                       the hydrogen atoms): the "true" model the
                       reflections are simulated from
  contacts <name>      the shortest distances between atoms of different
                       molecules (a check of the made-up packing)

Deterministic: fixed seeds drive the invented numbers.
"""
import math
import random
import sys

import gemmi
import numpy as np


def tetrahedral_pair(w, h3):
    """The two other directions of a tetrahedron with unit vectors w, h3."""
    n = np.cross(w, h3)
    n /= np.linalg.norm(n)
    m = -(w + h3) / 2
    return m + math.sqrt(2 / 3) * n, m - math.sqrt(2 / 3) * n


def pnma():
    cell = gemmi.UnitCell(9.05, 6.62, 8.13, 90, 90, 90)
    # Molecule in the mirror plane: Cartesian x along a, z along c, y = b/4.
    rad = math.radians
    P = {"C1": np.array([0.0, 0.0])}
    P["O1"] = P["C1"] + 1.24 * np.array([math.cos(rad(90)), math.sin(rad(90))])
    P["N1"] = P["C1"] + 1.33 * np.array([math.cos(rad(-30)), math.sin(rad(-30))])
    P["C2"] = P["C1"] + 1.50 * np.array([math.cos(rad(210)), math.sin(rad(210))])
    P["H1"] = P["N1"] + 1.01 * np.array([math.cos(rad(30)), math.sin(rad(30))])
    P["H2"] = P["N1"] + 1.01 * np.array([math.cos(rad(270)), math.sin(rad(270))])
    w = np.array([math.cos(rad(30)), 0.0, math.sin(rad(30))])
    h3 = np.array([math.cos(rad(30 - 109.47)), 0.0, math.sin(rad(30 - 109.47))])
    P["H3"] = P["C2"] + 1.09 * np.array([h3[0], h3[2]])
    h4, _ = tetrahedral_pair(w, h3)
    x0, z0 = 0.31, 0.08
    atoms = []
    for name in ("O1", "N1", "C1", "C2", "H1", "H2", "H3"):
        u, v = P[name]
        atoms.append((name, np.array([x0 + u / cell.a, 0.25, z0 + v / cell.c])))
    c2 = np.array([x0 + P["C2"][0] / cell.a, 0.25, z0 + P["C2"][1] / cell.c])
    atoms.append(("H4", c2 + 1.09 * h4 / np.array([cell.a, cell.b, cell.c])))
    return "P n m a", cell, atoms


def p21c():
    cell = gemmi.UnitCell(6.00, 7.95, 8.27, 90, 101.4, 90)
    # An orientation of the octahedron that keeps the molecules apart.
    q, _ = np.linalg.qr(np.array([[-0.5241, 0.8197, -0.2309], [0.1130, -0.2018, -0.9729], [-0.8441, -0.5360, 0.0132]]))
    d1, d2, d3 = q[:, 0], q[:, 1], q[:, 2]
    O = np.array(cell.orthogonalization_matrix.tolist())
    Oi = np.linalg.inv(O)
    cart = {"Ni1": np.zeros(3), "Cl1": 2.40 * d1, "O1": 2.06 * d2, "O2": 2.06 * d3}
    # Water: the metal in the H-O-H plane, H-O-H 106 degrees.
    for o, p, hn in (("O1", d3, ("H11", "H12")), ("O2", d1, ("H21", "H22"))):
        out = cart[o] / np.linalg.norm(cart[o])
        pp = p - np.dot(p, out) * out
        pp /= np.linalg.norm(pp)
        half = math.radians(53)
        for s, h in zip((1, -1), hn):
            cart[h] = cart[o] + 0.96 * (math.cos(half) * out + s * math.sin(half) * pp)
    atoms = [(n, Oi @ cart[n]) for n in ("Ni1", "Cl1", "O1", "O2", "H11", "H12", "H21", "H22")]
    return "P 1 21/c 1", cell, atoms


def fddd():
    """Xenon on the two-fold axis x, 1/8, 1/8 of F d d d (origin choice 2)
    beside a water molecule on a general position, hydrogen-bonded to the
    next one: O...O 2.84 A, Xe...O 3.88 A, Xe...Xe 5.19 A."""
    cell = gemmi.UnitCell(10.6, 14.9, 17.6, 90, 90, 90)
    sg = gemmi.SpaceGroup("F d d d:2")
    O = np.array(cell.orthogonalization_matrix.tolist())
    Oi = np.linalg.inv(O)
    xe = np.array([0.37, 0.125, 0.125])
    o = np.array([0.4909, 0.6390, 0.8344])
    ops = [(np.array(op.rot, float) / op.DEN, np.array(op.tran, float) / op.DEN) for op in sg.operations()]
    shifts = [O @ (np.array(n) - 1) for n in np.ndindex(3, 3, 3)]

    def nearest(h, own):
        """The shortest distance from the hydrogen positions h (Cartesian,
        with their own images) to any atom image but their oxygen."""
        frac = [("O", o), ("Xe", xe)] + [("H", Oi @ c) for c in h]
        pts = [O @ (R @ x + t) + sh for R, t in ops for _, x in frac for sh in shifts]
        return min(np.linalg.norm(c - p) for c in h for p in pts if np.linalg.norm(p - own) > 0.01 and
                   np.linalg.norm(c - p) > 0.01)

    # The two hydrogens (O-H 0.96 A, H-O-H 104.5 degrees) turned where they
    # keep farthest from the other atoms: a coarse search over directions.
    own = O @ o
    best = None
    for k in range(12):
        for m in range(1, 6):
            th, ph = math.radians(30 * m), math.radians(30 * k)
            w = np.array([math.sin(th) * math.cos(ph), math.sin(th) * math.sin(ph), math.cos(th)])
            n0 = np.cross(w, [1.0, 0.0, 0.0] if abs(w[0]) < 0.9 else [0.0, 1.0, 0.0])
            n0 /= np.linalg.norm(n0)
            for q in range(12):
                n = math.cos(math.radians(30 * q)) * n0 + math.sin(math.radians(30 * q)) * np.cross(w, n0)
                a = math.radians(104.5)
                h = [own + 0.96 * w, own + 0.96 * (math.cos(a) * w + math.sin(a) * n)]
                d = nearest(h, own)
                if best is None or d > best[0]:
                    best = (d, h)
    atoms = [("Xe1", xe), ("O1", o), ("H1", Oi @ best[1][0]), ("H2", Oi @ best[1][1])]
    return "F d d d:2", cell, atoms


def co2():
    return "P a -3", gemmi.UnitCell(5.624, 5.624, 5.624, 90, 90, 90), [
        ("C1", np.zeros(3)), ("O1", np.array([0.118, 0.118, 0.118]))]


STRUCTURES = {"pnma": pnma, "p21c": p21c, "fddd": fddd, "co2": co2}

# Multipole populations (parameter-file order after Pval and P00: dipoles
# 1+ 1- 0, quadrupoles 0 1+ 1- 2+ 2-, octupoles 0 1+ 1- 2+ 2- 3+ 3-) that
# an atom on a three-fold axis along its local z keeps: m = 0 and m = +-3,
# the odd orders too on the axis (3z), only the even ones on -3 (3zin).
AXIAL = {"3z": (2, 3, 8, 13, 14), "3zin": (3,)}


def site_ops(sg, x):
    out = []
    for op in sg.operations():
        R = np.array(op.rot, float) / op.DEN
        t = np.array(op.tran, float) / op.DEN
        d = R @ x + t - x
        if np.allclose(d - np.round(d), 0, atol=1e-6):
            out.append(R)
    return out


def site_tensor(sg, cell, x, u, rng):
    """A displacement tensor (U11 U22 U33 U12 U13 U23) that the site allows."""
    r = cell.reciprocal()
    N = np.diag([r.a, r.b, r.c])
    Ni = np.linalg.inv(N)
    M = np.diag([u, u, u]) + rng.normal(scale=0.25 * u, size=(3, 3))
    M = (M + M.T) / 2
    ops = site_ops(sg, x)
    M = sum((Ni @ R @ N) @ M @ (Ni @ R @ N).T for R in ops) / len(ops)
    return [M[0, 0], M[1, 1], M[2, 2], M[0, 1], M[0, 2], M[1, 2]]


def write_cif(name, path):
    hm, cell, atoms = STRUCTURES[name]()
    sg = gemmi.SpaceGroup(hm)
    rng = np.random.default_rng({"pnma": 7, "p21c": 8, "fddd": 9, "co2": 9}[name])
    lines = ["data_%s" % name, "",
             "_audit_creation_method 'scripts/make_special_positions.py: a made-up test structure'",
             "_space_group_name_H-M_alt '%s'" % sg.hm, "_space_group_IT_number %d" % sg.number, "",
             "loop_", "_space_group_symop_operation_xyz"]
    lines += ["'%s'" % op.triplet() for op in sg.operations()]
    lines += ["", "_cell_length_a %.4f" % cell.a, "_cell_length_b %.4f" % cell.b, "_cell_length_c %.4f" % cell.c,
              "_cell_angle_alpha %.2f" % cell.alpha, "_cell_angle_beta %.2f" % cell.beta,
              "_cell_angle_gamma %.2f" % cell.gamma, "_cell_measurement_temperature 100",
              "_diffrn_radiation_wavelength 0.71073", "",
              "loop_", "_atom_site_label", "_atom_site_type_symbol", "_atom_site_fract_x", "_atom_site_fract_y",
              "_atom_site_fract_z", "_atom_site_U_iso_or_equiv", "_atom_site_adp_type", "_atom_site_occupancy"]
    aniso = []
    for label, x in atoms:
        el = "".join(c for c in label if c.isalpha())
        if el == "H":
            lines.append("%s H %.6f %.6f %.6f 0.025 Uiso 1" % (label, *x))
            continue
        u = site_tensor(sg, cell, x, 0.009 if el in ("Ni", "Xe") else 0.012, rng)
        aniso.append((label, u))
        lines.append("%s %s %.6f %.6f %.6f %.5f Uani 1" % (label, el, *x, (u[0] + u[1] + u[2]) / 3))
    lines += ["", "loop_", "_atom_site_aniso_label", "_atom_site_aniso_U_11", "_atom_site_aniso_U_22",
              "_atom_site_aniso_U_33", "_atom_site_aniso_U_12", "_atom_site_aniso_U_13", "_atom_site_aniso_U_23"]
    for label, u in aniso:
        lines.append("%s %.5f %.5f %.5f %.5f %.5f %.5f" % (label, *u))
    open(path, "w").write("\n".join(lines) + "\n")


def deform(par, out, axial=None):
    """Invented deformation on the imported model: multipoles up to
    octupoles of the non-hydrogen atoms, bond dipoles (along the local z)
    of the hydrogen atoms; valence populations and kappa as imported.
    With `axial` (atom name -> keyword of AXIAL) only the multipoles the
    atom's three-fold axis keeps."""
    rnd = random.Random(2026)
    lines = open(par).read().splitlines()
    # The import's head names its work folder and the date: a fixed one.
    while lines and lines[0].startswith("!") and "SPACE GROUP" not in lines[0] and "TEMPERATURE" not in lines[0]:
        lines.pop(0)
    res = ["! %s: the true model of the simulated reflections (scripts/simulate_special_positions.sh):" %
           par.split("/")[-1].split("_")[0], "! the CIF imported by Import2Zerna, with an invented deformation density"]
    i = 0
    while i < len(lines):
        l = lines[i]
        res.append(l)
        w = l.split()
        if w and w[0] == "ATOM":
            res.append(lines[i + 1])
            res.append(lines[i + 2])
            hydrogen = w[-1] == "H"
            j = i + 3
            pops = []
            while j < len(lines) and lines[j].split() and not lines[j].split()[0].isalpha():
                pops.append(lines[j].split())
                j += 1
            flat = [float(v) for row in pops for v in row]
            for k in range(2, len(flat)):
                flat[k] = rnd.uniform(0.05, 0.12) if hydrogen and k == 4 else (0.0 if hydrogen else rnd.uniform(-0.08, 0.08))
                if axial is not None and k - 2 not in AXIAL[axial[w[2]]]:
                    flat[k] = 0.0
            k = 0
            for row in pops:
                res.append(" ".join("%.5f" % flat[k + m] for m in range(len(row))))
                k += len(row)
            i = j
            continue
        i += 1
    open(out, "w").write("\n".join(res) + "\n")


def contacts(name):
    hm, cell, atoms = STRUCTURES[name]()
    sg = gemmi.SpaceGroup(hm)
    O = np.array(cell.orthogonalization_matrix.tolist())
    radius = {"H": 0.35, "C": 0.77, "N": 0.72, "O": 0.70, "Cl": 1.05, "Ni": 1.35, "Xe": 1.40}
    el = lambda label: "".join(c for c in label if c.isalpha()).rstrip("0123456789")[:2].rstrip("HN") or label[0]
    elem = {a: next((e for e in ("Ni", "Cl", "Xe") if a.startswith(e)), a[0]) for a, _ in atoms}
    pts = []
    for op in sg.operations():
        R = np.array(op.rot, float) / op.DEN
        t = np.array(op.tran, float) / op.DEN
        for n in np.ndindex(3, 3, 3):
            for a, y in atoms:
                z = R @ y + t + np.array(n) - 1
                c = O @ z
                if not any(np.linalg.norm(c - q) < 0.01 for _, q in pts):
                    pts.append((a, c))
    # molecules: components of the bond graph
    n = len(pts)
    comp = list(range(n))
    def find(i):
        while comp[i] != i:
            comp[i] = comp[comp[i]]
            i = comp[i]
        return i
    for i in range(n):
        for j in range(i):
            if np.linalg.norm(pts[i][1] - pts[j][1]) < 1.2 * (radius[elem[pts[i][0]]] + radius[elem[pts[j][0]]]):
                comp[find(i)] = find(j)
    home = {find(i) for i in range(n) for a, x in atoms if pts[i][0] == a and np.linalg.norm(pts[i][1] - O @ x) < 0.01}
    best = {}
    for i in range(n):
        if find(i) not in home:
            continue
        for j in range(n):
            if find(j) == find(i):
                continue
            d = np.linalg.norm(pts[i][1] - pts[j][1])
            key = "-".join(sorted((elem[pts[i][0]], elem[pts[j][0]])))
            if d < best.get(key, (99, ""))[0]:
                best[key] = (d, "%s...%s" % (pts[i][0], pts[j][0]))
    for k, v in sorted(best.items()):
        print("%-6s %.2f %s" % (k, v[0], v[1]))


if __name__ == "__main__":
    if sys.argv[1] == "contacts":
        contacts(sys.argv[2])
    elif sys.argv[1] == "cif":
        write_cif(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "deform":
        deform(sys.argv[2], sys.argv[3], {"C1": "3zin", "O1": "3z"} if "co2" in sys.argv[2].split("/")[-1] else None)
