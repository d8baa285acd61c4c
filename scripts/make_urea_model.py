#!/usr/bin/python3
"""Parameter file of urea for the tests.

From the published independent-atom refinement (CIF) of urea at 123 K
(P -4 21 m, 5 atoms, C and O on the mm2 sites, N and H on the mirror) this
writes refine/tests/data/urea.par: spherical atoms with the CIF's geometry,
displacements and cell uncertainties (ZERR), neutral valence populations,
and EQUIV 56503, the copy (-x, 1-y, z) that completes the molecule with
the second NH2 group.

usage: scripts/make_urea_model.py [path of urea.cif]
(default: data/sources/diffraction/urea/urea.cif of the repository).
"""
import os
import re
import sys

import gemmi

from make_alanine_models import symm_card

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_CIF = os.path.join(ROOT, "data", "sources", "diffraction", "urea", "urea.cif")

AXES = {"O": ("ZX", "C", "N"), "C": ("ZX", "O", "N"), "N": ("ZX", "C", "H1"),
        "H1": ("ZX", "N", "C"), "H2": ("ZX", "N", "C")}
KAPPA_SET = {"O": 1, "N": 2, "C": 3, "H": 4}
NVAL = {"O": 6.0, "N": 5.0, "C": 4.0, "H": 1.0}


def su(text):
    """Standard uncertainty of a CIF number such as 5.5780(6) (0 without)."""
    m = re.match(r"^-?(\d*)\.?(\d*)\((\d+)\)", text)
    if not m:
        return 0.0
    return int(m.group(3)) * 10.0 ** -len(m.group(2))


def main():
    cif = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_CIF
    small = gemmi.read_small_structure(cif)
    block = gemmi.cif.read(cif).sole_block()
    wavelength = float(block.find_value("_diffrn_radiation_wavelength"))
    ops = list(block.find_values("_space_group_symop_operation_xyz"))
    order = {row[0]: int(row[1]) for row in block.find("_atom_site_", ["label", "site_symmetry_order"])}
    zerr = [su(block.find_value("_cell_length_" + k)) for k in "abc"]
    zerr += [su(block.find_value("_cell_angle_" + k)) for k in ("alpha", "beta", "gamma")]
    cell = small.cell
    lines = ["! Urea at 123 K, P -4 21 m: spherical model from the independent-atom",
             "! refinement (CIF); made by scripts/make_urea_model.py",
             "! SPACE GROUP  P -4 21 m",
             "CELL %.4f %.4f %.4f %.2f %.2f %.2f %.5f" % (cell.a, cell.b, cell.c, cell.alpha, cell.beta,
                                                         cell.gamma, wavelength),
             "ZERR " + " ".join("%.4f" % v for v in zerr),
             "SYMM %d P" % len(ops)]
    lines += [symm_card(o) for o in ops]
    lines += ["SCALE 1 1.00000", "FMULT 1.0", "BOVER 0.0 ISO", "KAPPA 4"]
    lines += [" 1.0000 1.0000"] * 4
    lines += ["DUMMY 0", "EQUIV 56503", "ATOMS %d" % len(small.sites)]
    for i, s in enumerate(small.sites, 1):
        el = s.type_symbol
        x, y, z = s.fract.x, s.fract.y, s.fract.z
        lines.append("ATOM %d %s URE 1 %.6f %.6f %.6f 1.0 %d %s" % (i, s.label, x, y, z, order[s.label], el))
        ax = AXES[s.label]
        lines.append("%s %s %s %s K%d" % (ax[0], ax[1], ax[2], "MON" if el == "H" else "HEX", KAPPA_SET[el]))
        u = s.aniso
        lines.append("UANI " + " ".join("%.5f" % v for v in (u.u11, u.u22, u.u33, u.u12, u.u13, u.u23)))
        if el == "H":
            lines.append("%.4f 0.0" % NVAL[el])
        else:
            lines.append(" ".join("%.4f" % v for v in [NVAL[el]] + [0.0] * 9))
            lines.append(" ".join(["0.0000"] * 7))
            lines.append(" ".join(["0.0000"] * 9))
    lines.append("STOP")
    with open(os.path.join(ROOT, "refine", "tests", "data", "urea.par"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
