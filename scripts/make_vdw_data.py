#!/usr/bin/python3
"""Makes data/VDW_BU.dat and data/VDW_LJ_ER.dat, the van der Waals
coefficient files of VZerna's ENER VDW.

    make_vdw_data.py [OUTDIR]

OUTDIR defaults to the repository's data/ folder.

VDW_BU.dat: per-species Buckingham (exp-6) terms A exp(-B r) - C / r^6 of
like atoms, kJ/mol and A, as CHEM blocks:
    CHEM t
    DISP sqrt(C)
    REPU sqrt(A)  B/2
    STOP
so that a pair i, j gets A = sqrt(A_i A_j), B = (B_i + B_j) / 2 and
C = sqrt(C_i C_j), the combination rules of the published sets.
Sources (numbers typed from the papers' tables):
    H, C, N: D. E. Williams and S. R. Cox, Acta Cryst. B40, 404 (1984);
    O:       S. R. Cox, L.-Y. Hsu and D. E. Williams, Acta Cryst. A37, 293 (1981).
The hydrogen terms were fitted with the H nucleus moved 0.07 A towards its
bonded atom; the file keeps the published numbers as they are.

VDW_LJ_ER.dat: Lennard-Jones 12-6 per chemical type, one line each:
    type  EPS (kcal/mol)  R0 = Rmin/2 (A)
giving EPS_ij = sqrt(EPS_i EPS_j), Rmin_ij = R0_i + R0_j and
E = EPS_ij [ (Rmin_ij/r)^12 - 2 (Rmin_ij/r)^6 ].
Sources: W. D. Cornell et al., J. Am. Chem. Soc. 117, 5179 (1995), table of
van der Waals parameters, as carried unchanged into J. Wang, P. Cieplak
and P. A. Kollman, J. Comput. Chem. 21, 1049 (2000).  Cl is a covalently
bound chlorine: T. Fox and P. A. Kollman, J. Phys. Chem. B 102, 8070
(1998), the row later taken into the general force field of J. Wang et
al., J. Comput. Chem. 25, 1157 (2004); the Cl row of the 2000 set is the
chloride ion (Rmin/2 2.47 A, EPS 0.1 kcal/mol), not a bonded atom.  The types of VZerna (hydrogens and
carbons refined from the bonds) take the rows:
    Hn  H on nitrogen          Ho  H on oxygen (0, 0 as published)
    Hc  H on aliphatic carbon  H   H of no such bond (the aliphatic row)
    C3  carbon with 3 bonds (sp2 carbonyl row)
    C4  carbon with 4 bonds (sp3 row)
    C   other carbons (sp2 carbonyl row)
    N (amide), O (carbonyl), F, P, S, Cl.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Like-atom exp-6 terms: A (kJ/mol), B (1/A), C (kJ/mol A^6).
EXP6 = [
    ("H", 11971.0, 3.74, 136.4, "Williams & Cox 1984"),
    ("C", 369743.0, 3.60, 2439.8, "Williams & Cox 1984"),
    ("N", 254529.0, 3.78, 1378.4, "Williams & Cox 1984"),
    ("O", 230064.0, 3.96, 1123.6, "Cox, Hsu & Williams 1981"),
]

# Lennard-Jones: EPS (kcal/mol), Rmin/2 (A).
LJ = [
    ("H", 0.0157, 1.4870, "aliphatic H row"),
    ("Hn", 0.0157, 0.6000, "H on N"),
    ("Ho", 0.0000, 0.0000, "H on O"),
    ("Hc", 0.0157, 1.4870, "aliphatic H row"),
    ("C", 0.0860, 1.9080, "sp2 carbonyl C row"),
    ("C3", 0.0860, 1.9080, "sp2 carbonyl C row"),
    ("C4", 0.1094, 1.9080, "sp3 C row"),
    ("N", 0.1700, 1.8240, "amide N"),
    ("O", 0.2100, 1.6612, "carbonyl O"),
    ("F", 0.0610, 1.7500, ""),
    ("P", 0.2000, 2.1000, ""),
    ("S", 0.2500, 2.0000, ""),
    ("Cl", 0.2650, 1.9480, "bonded Cl, Fox & Kollman 1998"),
]


def bu_text():
    out = [
        "! Buckingham (exp-6) van der Waals terms of like atoms, kJ/mol and A:",
        "!   E = A exp(-B r) - C / r**6",
        "! DISP holds sqrt(C), REPU holds sqrt(A) and B/2 (pairs: geometric means",
        "! of A and C, arithmetic mean of B).",
        "! H, C, N: D. E. Williams & S. R. Cox, Acta Cryst. B40, 404 (1984)",
        "! O: S. R. Cox, L.-Y. Hsu & D. E. Williams, Acta Cryst. A37, 293 (1981)",
        "! Made by scripts/make_vdw_data.py",
    ]
    for t, a, b, c, src in EXP6:
        out += [
            "CHEM %s    ! A = %.1f  B = %.2f  C = %.1f  (%s)" % (t, a, b, c, src),
            "DISP %12.6f" % (c ** 0.5),
            "REPU %12.6f %10.5f" % (a ** 0.5, b / 2.0),
            "STOP",
        ]
    return "\n".join(out) + "\n"


def lj_text():
    out = [
        "! Lennard-Jones 12-6 van der Waals terms per chemical type:",
        "!   E = EPS [ (R0/r)**12 - 2 (R0/r)**6 ],  EPS = sqrt(EPSi EPSj),",
        "!   R0 = R0i + R0j;  EPS in kcal/mol, R0 = Rmin/2 in A",
        "! W. D. Cornell et al., J. Am. Chem. Soc. 117, 5179 (1995), unchanged in",
        "! J. Wang, P. Cieplak & P. A. Kollman, J. Comput. Chem. 21, 1049 (2000);",
        "! Cl (bonded): T. Fox & P. A. Kollman, J. Phys. Chem. B 102, 8070 (1998)",
        "! Made by scripts/make_vdw_data.py",
        "! type     EPS       R0",
    ]
    for t, eps, r0, note in LJ:
        line = "%-4s %9.4f %9.4f" % (t, eps, r0)
        if note:
            line += "   ! " + note
        out.append(line)
    return "\n".join(out) + "\n"


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "data")
    with open(os.path.join(outdir, "VDW_BU.dat"), "w") as f:
        f.write(bu_text())
    with open(os.path.join(outdir, "VDW_LJ_ER.dat"), "w") as f:
        f.write(lj_text())


if __name__ == "__main__":
    main()
