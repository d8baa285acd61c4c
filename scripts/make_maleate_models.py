#!/usr/bin/python3
"""The models of the example examples/hydrogen-maleate.

A salt of our own making, ammonium hydrogen maleate in P -1 (Z = 2): the
planar cis-HOOC-CH=CH-COO(-) anion with its short symmetric intramolecular
O-H-O bond (O...O 2.44 A, the hydrogen at the midpoint, O-H 1.22 A), and
an ammonium cation whose four N-H bonds (1.033 A) give hydrogen bonds of
1.95 A to carboxylate oxygens of neighbouring anions. The anion's
geometry is typical of hydrogen maleates (C=C 1.34, C-C 1.50, C=O 1.24,
C-O(H) 1.28 A, C=C-C 131 deg); the cell and the placing of the two ions
were found by minimising the overlap of van der Waals spheres at the
density of a light-atom salt (1.5 g/cm^3), hydrogen against hydrogen
included (no H...H below 2.2 A), with the four N-H...O distances held at
1.95 A. The anions stack along a. No real crystal is described.

This writes:

  examples/hydrogen-maleate/true.par
      the "true" model from which the example's reflections are simulated:
      the deformation density of each atom is taken, in a frame of the
      same chemical meaning, from the suite's own multipolar refinement of
      the measured L-alanine data (examples/l-alanine: carboxylate oxygen,
      carboxylate carbon for the sp2 carbons, C-H and N-H hydrogen, the
      NH3+ nitrogen for the ammonium nitrogen), the valence populations
      adjusted to an anion of charge -1 and a cation of +1;
  examples/hydrogen-maleate/hydrogen-maleate.cif
      the independent-atom model a user starts from: coordinates within a
      few thousandths of an angstrom of the true ones, hydrogen atoms at
      the shorter X-ray distances (C-H 0.95, N-H 0.89 A), displacements 10 %
      too large, hydrogen isotropic.

Deterministic: a fixed seed drives the perturbations.
usage: scripts/make_maleate_models.py
"""
import os
import random

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EX = os.path.join(ROOT, "examples", "hydrogen-maleate")

CELL = (3.815, 7.786, 10.326, 80.79, 87.42, 78.18)
WAVELENGTH = 0.71073
TEMPERATURE = 100.0

# name, element, fractional coordinates
SITES = [
    ("O1", "O", (-0.15661, 0.21572, 0.62040)),
    ("O2", "O", (0.01032, 0.11129, 0.82426)),
    ("C1", "C", (0.02508, 0.10117, 0.70155)),
    ("C2", "C", (0.26924, -0.05371, 0.65406)),
    ("C3", "C", (0.49088, -0.19365, 0.71940)),
    ("C4", "C", (0.57228, -0.24430, 0.86284)),
    ("O3", "O", (0.41391, -0.14352, 0.94322)),
    ("O4", "O", (0.79157, -0.38292, 0.89988)),
    ("H1", "H", (0.21211, -0.01612, 0.88374)),
    ("H2", "H", (0.26579, -0.05219, 0.54907)),
    ("H3", "H", (0.63601, -0.28592, 0.65819)),
    ("N1", "N", (0.38957, 0.39191, 0.80403)),
    ("H4", "H", (0.50121, 0.37642, 0.71256)),
    ("H5", "H", (0.16645, 0.49356, 0.79423)),
    ("H6", "H", (0.31570, 0.27530, 0.84731)),
    ("H7", "H", (0.57492, 0.42237, 0.86201)),
]
ANION = [s[0] for s in SITES[:11]]

# Populations of the suite's multipolar refinement of L-alanine
# (examples/l-alanine, l-alanine_02.par): Pval, P00, then the dipoles,
# quadrupoles, octupoles and hexadecapoles in the file's order.
ALANINE = {
    "O_carboxylate_1": [6.162, 0.0, -0.079, -0.025, 0.0, -0.037, 0.0, 0.0, -0.048, 0.009,
                        0.0, -0.009, 0.010, 0.0, 0.0, 0.026, 0.010,
                        -0.027, 0.0, 0.0, -0.006, 0.006, 0.0, 0.0, 0.019, 0.012],
    "O_carboxylate_2": [6.197, 0.0, -0.104, -0.004, 0.0, -0.035, 0.0, 0.0, -0.068, 0.023,
                        0.0, 0.005, -0.032, 0.0, 0.0, 0.050, -0.004,
                        0.003, 0.0, 0.0, 0.010, -0.003, 0.0, 0.0, 0.033, 0.001],
    "C_carboxylate": [4.188, 0.0, 0.039, 0.0, 0.0, -0.353, 0.0, 0.0, -0.144, 0.0,
                      0.0, -0.008, 0.0, 0.0, 0.0, -0.426, 0.0,
                      0.058, 0.0, 0.0, 0.003, 0.0, 0.0, 0.0, 0.024, 0.0],
    "N_ammonium": [5.487, 0.0, 0.0, 0.0, -0.092, -0.015, 0.0, 0.0, 0.0, 0.0,
                   0.367, 0.0, 0.0, 0.0, 0.0, 0.292, 0.0,
                   0.062, 0.0, 0.0, 0.0, 0.0, -0.192, 0.0, 0.0, 0.0],
    "H_N": [0.714, 0.0, 0.0, 0.0, 0.107],
    "H_C": [0.989, 0.0, 0.0, 0.0, 0.118],
}

# Per atom: the source of its populations, its valence population in the
# salt, its local axes (a frame of the same chemical meaning as the
# source's), its multipole level and kappa set.
MODEL = {
    "O1": ("O_carboxylate_1", 6.162, ("XY", "C1", "O2"), "HEX", 1),
    "O2": ("O_carboxylate_2", 6.197, ("XY", "C1", "O1"), "HEX", 1),
    "O3": ("O_carboxylate_2", 6.197, ("XY", "C4", "O4"), "HEX", 1),
    "O4": ("O_carboxylate_1", 6.162, ("XY", "C4", "O3"), "HEX", 1),
    "C1": ("C_carboxylate", 4.188, ("bXY", "O1", "O2"), "HEX", 2),
    "C4": ("C_carboxylate", 4.188, ("bXY", "O4", "O3"), "HEX", 2),
    "C2": ("C_carboxylate", 4.143, ("bXY", "C1", "C3"), "HEX", 3),
    "C3": ("C_carboxylate", 4.143, ("bXY", "C4", "C2"), "HEX", 3),
    "H1": (None, 0.720, ("ZX", "O2", "C1"), "MON", 7),
    "H2": ("H_C", 0.950, ("ZX", "C2", "C1"), "DIP", 4),
    "H3": ("H_C", 0.950, ("ZX", "C3", "C4"), "DIP", 4),
    "N1": ("N_ammonium", 5.400, ("ZX", "H4", "H5"), "HEX", 5),
    "H4": ("H_N", 0.650, ("ZX", "N1", "H5"), "DIP", 6),
    "H5": ("H_N", 0.650, ("ZX", "N1", "H6"), "DIP", 6),
    "H6": ("H_N", 0.650, ("ZX", "N1", "H7"), "DIP", 6),
    "H7": ("H_N", 0.650, ("ZX", "N1", "H4"), "DIP", 6),
}
# kappa and kappa' of the sets: oxygen, carboxyl carbon, ethylene carbon,
# C-H hydrogen, nitrogen, N-H hydrogen, the shared hydrogen. Each kappa
# keeps Pval kappa^3 near the neutral atom's valence count, so that the
# valence density at the nucleus is about that of the neutral atom (the
# refined L-alanine model has the same relation); kappa' of C, N and O are
# those of that model, hydrogen's that of the atomic table's bonded-atom
# function.
KAPPAS = [(0.990, 0.812), (0.985, 0.971), (0.988, 0.950), (1.017, 1.000), (0.975, 0.766), (1.150, 1.000),
          (1.116, 1.000)]
NVAL = {"O": 6.0, "N": 5.0, "C": 4.0, "H": 1.0}
SCALE = 1.30


def cell_matrix():
    a, b, c, al, be, ga = CELL
    al, be, ga = np.radians([al, be, ga])
    v = np.sqrt(1 - np.cos(al) ** 2 - np.cos(be) ** 2 - np.cos(ga) ** 2 + 2 * np.cos(al) * np.cos(be) * np.cos(ga))
    return np.array([[a, b * np.cos(ga), c * np.cos(be)],
                     [0.0, b * np.sin(ga), c * (np.cos(al) - np.cos(be) * np.cos(ga)) / np.sin(ga)],
                     [0.0, 0.0, c * v / np.sin(ga)]])


A = cell_matrix()
RECIP = np.linalg.norm(np.linalg.inv(A), axis=1)  # a*, b*, c*


def cart(f):
    return A @ np.asarray(f, float)


def u_cif(ucart):
    """Cartesian U (A^2) to the U11 U22 U33 U12 U13 U23 of the CIF convention."""
    ai = np.linalg.inv(A)
    uf = ai @ ucart @ ai.T
    uc = uf / np.outer(RECIP, RECIP)
    return [uc[0, 0], uc[1, 1], uc[2, 2], uc[0, 1], uc[0, 2], uc[1, 2]]


def displacements():
    """True displacements at 100 K: the anion's atoms move most out of its
    plane, the ammonium ion about equally in every direction; hydrogen
    isotropic, 1.2 (C-H, O-H-O) or 1.5 (N-H) times the carrier's Ueq."""
    xyz = {n: cart(f) for n, _, f in SITES}
    pts = np.array([xyz[n] for n in ANION])
    normal = np.linalg.svd(pts - pts.mean(0))[2][2]
    out = {}
    for n, el, _ in SITES:
        if el == "H":
            continue
        if n in ANION:
            base = 0.011 if el == "O" else 0.009
            out[n] = base * np.eye(3) + 0.006 * np.outer(normal, normal)
        else:
            out[n] = 0.013 * np.eye(3)
    ueq = {n: np.trace(u) / 3 for n, u in out.items()}
    riding = {"H1": ("O2", 1.2), "H2": ("C2", 1.2), "H3": ("C3", 1.2)}
    for h in ("H4", "H5", "H6", "H7"):
        riding[h] = ("N1", 1.5)
    uiso = {h: round(f * ueq[c], 4) for h, (c, f) in riding.items()}
    return {n: u_cif(u) for n, u in out.items()}, uiso


def population_lines(p):
    lines = [" ".join("%.4f" % v for v in p[:10])]
    k = 10
    for n in (7, 9):
        if k >= len(p):
            break
        lines.append(" ".join("%.4f" % v for v in p[k:k + n]))
        k += n
    return lines


def write_true(path, uani, uiso):
    lines = ["! Ammonium hydrogen maleate, a salt of our own making (P -1, Z = 2): the",
             "! true model from which hydrogen-maleate.hkl was simulated; made by",
             "! scripts/make_maleate_models.py",
             "! SPACE GROUP  P -1",
             "CELL %.3f %.3f %.3f %.2f %.2f %.2f %.5f" % (CELL + (WAVELENGTH,)),
             "SYMM 1 P CENTRO",
             " X, Y, Z",
             "SCALE 1 %.5f" % SCALE,
             "FMULT 1.0",
             "BOVER 0.0 ISO",
             "KAPPA %d" % len(KAPPAS)]
    lines += [" %.4f %.4f" % k for k in KAPPAS]
    lines += ["DUMMY 0", "ATOMS %d" % len(SITES)]
    for i, (n, el, f) in enumerate(SITES, 1):
        src, pval, ax, lev, kset = MODEL[n]
        res = "HMA" if n in ANION else "NH4"
        lines.append("ATOM %d %s %s 1 %.6f %.6f %.6f 1.0 1 %s" % (i, n, res, f[0], f[1], f[2], el))
        lines.append("%s %s %s %s K%d" % (ax[0], ax[1], ax[2], lev, kset))
        if el == "H":
            lines.append("UISO %.5f" % uiso[n])
        else:
            lines.append("UANI " + " ".join("%.5f" % v for v in uani[n]))
        pops = list(ALANINE[src]) if src else [0.0, 0.0]
        pops[0] = pval
        # The ethylene carbons take the carboxylate carbon's lobes at three
        # quarters of their size: two such carbons share the short C=C
        # bond, whose deformation peak would otherwise exceed 1 e/A^3.
        if n in ("C2", "C3"):
            pops = pops[:2] + [round(0.75 * v, 4) for v in pops[2:]]
        lines += population_lines(pops)
    lines.append("STOP")
    with open(path, "w") as fh:
        fh.write("\n".join(lines) + "\n")


def starting_sites(rng):
    """Heavy atoms moved by about 0.004 A, hydrogen atoms at X-ray distances
    along their bonds (the shared one stays at the midpoint)."""
    xyz = {n: cart(f) for n, _, f in SITES}
    moved = {}
    for n, el, _ in SITES:
        if el != "H":
            moved[n] = xyz[n] + np.array([rng.gauss(0, 0.004) for _ in range(3)])
    moved["H1"] = 0.5 * (moved["O2"] + moved["O3"])
    for h, c, d in (("H2", "C2", 0.95), ("H3", "C3", 0.95), ("H4", "N1", 0.89), ("H5", "N1", 0.89),
                    ("H6", "N1", 0.89), ("H7", "N1", 0.89)):
        v = xyz[h] - xyz[c]
        moved[h] = moved[c] + d * v / np.linalg.norm(v)
    ai = np.linalg.inv(A)
    return {n: ai @ x for n, x in moved.items()}


def write_cif(path, uani, uiso, rng):
    f = starting_sites(rng)
    a, b, c, al, be, ga = CELL
    vol = float(np.linalg.det(A))
    out = ["data_hydrogen_maleate",
           "_chemical_name_common            'ammonium hydrogen maleate (model)'",
           "_chemical_formula_sum            'C4 H7 N O4'",
           "_chemical_formula_weight         133.10",
           "_space_group_crystal_system      triclinic",
           "_space_group_IT_number           2",
           "_space_group_name_H-M_alt        'P -1'",
           "loop_",
           " _space_group_symop_operation_xyz",
           " 'x, y, z'",
           " '-x, -y, -z'",
           "_cell_length_a                   %.3f" % a,
           "_cell_length_b                   %.3f" % b,
           "_cell_length_c                   %.3f" % c,
           "_cell_angle_alpha                %.2f" % al,
           "_cell_angle_beta                 %.2f" % be,
           "_cell_angle_gamma                %.2f" % ga,
           "_cell_volume                     %.1f" % vol,
           "_cell_formula_units_Z            2",
           "_cell_measurement_temperature    %.0f" % TEMPERATURE,
           "_diffrn_ambient_temperature      %.0f" % TEMPERATURE,
           "_diffrn_radiation_wavelength     %.5f" % WAVELENGTH,
           "_diffrn_radiation_type           MoK\\a",
           "loop_",
           " _atom_site_label",
           " _atom_site_type_symbol",
           " _atom_site_fract_x",
           " _atom_site_fract_y",
           " _atom_site_fract_z",
           " _atom_site_U_iso_or_equiv",
           " _atom_site_adp_type",
           " _atom_site_occupancy"]
    for n, el, _ in SITES:
        x = f[n]
        if el == "H":
            out.append("%-3s %s %.5f %.5f %.5f %.4f Uiso 1" % (n, el, x[0], x[1], x[2], 1.1 * uiso[n]))
        else:
            ueq = sum(uani[n][:3]) / 3
            out.append("%-3s %s %.5f %.5f %.5f %.5f Uani 1" % (n, el, x[0], x[1], x[2], 1.1 * ueq))
    out += ["loop_", " _atom_site_aniso_label", " _atom_site_aniso_U_11", " _atom_site_aniso_U_22",
            " _atom_site_aniso_U_33", " _atom_site_aniso_U_23", " _atom_site_aniso_U_13", " _atom_site_aniso_U_12"]
    for n, el, _ in SITES:
        if el == "H":
            continue
        u = [1.1 * v for v in uani[n]]
        out.append("%-3s %.5f %.5f %.5f %.5f %.5f %.5f" % (n, u[0], u[1], u[2], u[5], u[4], u[3]))
    with open(path, "w") as fh:
        fh.write("\n".join(out) + "\n")


def main():
    uani, uiso = displacements()
    write_true(os.path.join(EX, "true.par"), uani, uiso)
    write_cif(os.path.join(EX, "hydrogen-maleate.cif"), uani, uiso, random.Random(20261228))
    charge = {"anion": 0.0, "cation": 0.0}
    for n, el, _ in SITES:
        charge["anion" if n in ANION else "cation"] += NVAL[el] - MODEL[n][1]
    print("true.par: anion %+.3f e, cation %+.3f e" % (charge["anion"], charge["cation"]))


if __name__ == "__main__":
    main()
