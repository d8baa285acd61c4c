#!/usr/bin/python3
"""Parameter files of L-alanine for the suite.

From the published independent-atom refinement (CIF) of L-alanine at 23 K
(P 21 21 21, 13 atoms) this writes:

  refine/tests/data/l-alanine.par     spherical starting model of the
                                      refinement tests (CIF geometry,
                                      displacements, neutral valence
                                      populations, no multipoles, kappa 1)
  examples/first-run/true.par         the "true" model of the shipped
                                      example: the same structure with a
                                      deformation density (valence charge
                                      transfer, kappa, multipoles up to
                                      hexadecapoles on C, N, O)
  examples/first-run/alanine_01.par   the example's spherical starting
                                      model: the true one without deformation
                                      density, coordinates moved by about
                                      0.01 A and displacements enlarged by 15 %

usage: scripts/make_alanine_models.py [path of l-alanine.cif]
(default: data/sources/diffraction/l-alanine/l-alanine.cif of the
repository). Deterministic: a fixed seed drives the invented populations
and the perturbations.
"""
from math import gcd
import os
import random
import sys

import gemmi

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_CIF = os.path.join(ROOT, "data", "sources", "diffraction", "l-alanine", "l-alanine.cif")

# Local-axes definitions: (type, first axis atom, second axis atom); the
# refinement takes the frames from them.
AXES = {
    "O1": ("ZX", "C3", "O2"), "O2": ("ZX", "C3", "O1"), "N1": ("ZX", "C1", "H1"),
    "C1": ("ZX", "N1", "C3"), "C2": ("ZX", "C1", "H5"), "C3": ("ZX", "O1", "O2"),
    "H1": ("ZX", "N1", "C1"), "H2": ("ZX", "N1", "C1"), "H3": ("ZX", "N1", "C1"),
    "H4": ("ZX", "C1", "N1"), "H5": ("ZX", "C2", "C1"), "H6": ("ZX", "C2", "C1"),
    "H7": ("ZX", "C2", "C1"),
}
KAPPA_SET = {"O": 1, "N": 2, "C": 3, "H": 4}
NVAL = {"O": 6.0, "N": 5.0, "C": 4.0, "H": 1.0}
# Numbers of multipole populations per order: dipoles .. hexadecapoles.
ORDERS = [3, 5, 7, 9]


def symm_card(op):
    """'-x+1/2, -y, z+1/2' -> ' 1/2-X, -Y, 1/2+Z' (the parameter file's form)."""
    o = gemmi.Op(op.strip("'"))
    comps = []
    for row in range(3):
        num, den = o.tran[row], o.DEN
        g = gcd(num, den) if num else den
        text = "%d/%d" % (num // g, den // g) if num else ""
        for col, name in enumerate("XYZ"):
            r = o.rot[row][col] // o.DEN
            if r == 0:
                continue
            sign = "-" if r < 0 else ("+" if text else "")
            text += sign + name
        comps.append(text)
    return " " + ", ".join(comps)


def read_cif(path):
    small = gemmi.read_small_structure(path)
    block = gemmi.cif.read(path).sole_block()
    wavelength = float(block.find_value("_diffrn_radiation_wavelength"))
    ops = list(block.find_values("_space_group_symop_operation_xyz"))
    atoms = []
    for s in small.sites:
        a = {"name": s.label, "el": s.type_symbol, "xyz": [s.fract.x, s.fract.y, s.fract.z]}
        if s.aniso.nonzero():
            u = s.aniso
            a["u"] = [u.u11, u.u22, u.u33, u.u12, u.u13, u.u23]
        else:
            a["u"] = [s.u_iso]
        atoms.append(a)
    return small.cell, wavelength, ops, atoms


def level(el):
    return "MON" if el == "H" else "HEX"


def population_lines(pval, pops):
    """Pval, P00 and the multipoles, one line for up to the quadrupoles,
    then one line per further order."""
    first = [pval, 0.0] + pops[:8]
    lines = [" ".join("%.4f" % v for v in first)]
    k = 8
    for n in ORDERS[2:]:
        if k >= len(pops):
            break
        lines.append(" ".join("%.4f" % v for v in pops[k:k + n]))
        k += n
    return lines


def write_model(path, title, cell, wavelength, ops, atoms, kappas, scale):
    lines = ["! " + t for t in title]
    lines.append("! SPACE GROUP  P 21 21 21")
    lines.append("CELL %.4f %.4f %.4f %.2f %.2f %.2f %.5f" % (cell.a, cell.b, cell.c, cell.alpha, cell.beta,
                                                           cell.gamma, wavelength))
    lines.append("SYMM %d P" % len(ops))
    lines += [symm_card(o) for o in ops]
    lines.append("SCALE 1 %.5f" % scale)
    lines.append("FMULT 1.0")
    lines.append("BOVER 0.0 ISO")
    lines.append("KAPPA %d" % len(kappas))
    for k1, k2 in kappas:
        lines.append(" %.4f %.4f" % (k1, k2))
    lines.append("DUMMY 0")
    lines.append("ATOMS %d" % len(atoms))
    for i, a in enumerate(atoms, 1):
        x, y, z = a["xyz"]
        lines.append("ATOM %d %s ALA 1 %.6f %.6f %.6f 1.0 1 %s" % (i, a["name"], x, y, z, a["el"]))
        ax = AXES[a["name"]]
        lines.append("%s %s %s %s K%d" % (ax[0], ax[1], ax[2], level(a["el"]), KAPPA_SET[a["el"]]))
        if len(a["u"]) == 6:
            lines.append("UANI " + " ".join("%.5f" % v for v in a["u"]))
        else:
            lines.append("UISO %.5f" % a["u"][0])
        if a["el"] == "H":
            lines.append("%.4f 0.0" % a["pval"])
        else:
            lines += population_lines(a["pval"], a["pops"])
    lines.append("STOP")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def spherical(atoms):
    out = []
    for a in atoms:
        b = dict(a)
        b["pval"] = NVAL[a["el"]]
        b["pops"] = [0.0] * 24
        out.append(b)
    return out


def true_model(atoms, rng):
    """Invented deformation density: charge moved from H and C to O and N,
    and multipole populations of typical sizes (dipoles to hexadecapoles)."""
    shift = {"O": 0.25, "N": 0.10, "C": -0.12, "H": -0.12}
    out = []
    for a in atoms:
        b = dict(a)
        b["pval"] = NVAL[a["el"]] + shift[a["el"]]
        pops = []
        for n, size in zip(ORDERS, (0.05, 0.12, 0.20, 0.06)):
            pops += [round(rng.uniform(-size, size), 4) for _ in range(n)]
        b["pops"] = pops if a["el"] != "H" else [0.0] * 24
        out.append(b)
    # Neutral asymmetric unit: the last carbon takes up the rounding.
    total = sum(b["pval"] - NVAL[b["el"]] for b in out)
    for b in reversed(out):
        if b["el"] == "C":
            b["pval"] -= total
            break
    return out


def perturbed(atoms, cell, rng):
    out = []
    for a in atoms:
        b = dict(a)
        b["xyz"] = [a["xyz"][0] + rng.gauss(0, 0.006) / cell.a, a["xyz"][1] + rng.gauss(0, 0.006) / cell.b,
                    a["xyz"][2] + rng.gauss(0, 0.006) / cell.c]
        b["u"] = [1.15 * u for u in a["u"]]
        out.append(b)
    return out


def main():
    cif = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_CIF
    cell, wavelength, ops, atoms = read_cif(cif)
    rng = random.Random(20240617)

    spher = spherical(atoms)
    write_model(os.path.join(ROOT, "refine", "tests", "data", "l-alanine.par"),
                ["L-alanine at 23 K, P 21 21 21: spherical starting model from the",
                 "independent-atom refinement (CIF); made by scripts/make_alanine_models.py"],
                cell, wavelength, ops, spher, [(1.0, 1.0)] * 4, 1.0)

    ex = os.path.join(ROOT, "examples", "first-run")
    true = true_model(atoms, rng)
    write_model(os.path.join(ex, "true.par"),
                ["L-alanine with an invented deformation density: the true model from",
                 "which alanine.hkl was simulated; made by scripts/make_alanine_models.py"],
                cell, wavelength, ops, true, [(0.98, 0.92), (0.99, 0.95), (1.01, 0.97), (1.0, 1.0)], 1.7)
    start = spherical(perturbed(atoms, cell, rng))
    write_model(os.path.join(ex, "alanine_01.par"),
                ["L-alanine, spherical starting model of the example (perturbed",
                 "coordinates and displacements); made by scripts/make_alanine_models.py"],
                cell, wavelength, ops, start, [(1.0, 1.0)] * 4, 1.0)


if __name__ == "__main__":
    main()
