#!/usr/bin/python3
"""Makes data/dens_sph_neu.tab, the spherical density of every neutral atom
of data/WAVEF, for the grids the viewer computes itself.

    make_density_table.py [OUTDIR] [--wavef FILE]

Per neutral atom one block

    ATOM Z SYM 160

and 160 lines: the density at 0.05 k angstrom, k = 0 to 159, in e/A^3,
rho(r) = sum over shells of occupation * R(r)^2 / (4 pi) from the
Hartree-Fock Slater-type expansions of data/WAVEF.
"""

import argparse
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # keep scripts/ free of caches
import numpy as np  # noqa: E402
import slater_hf as S  # noqa: E402

REPO = os.path.dirname(HERE)
POINTS = 160
STEP = 0.05  # angstrom


def density(atom, r_angstrom):
    """Spherical density (e/A^3) of a neutral atom at r (angstrom)."""
    r = np.atleast_1d(np.asarray(r_angstrom, dtype=float)) / S.BOHR
    out = np.zeros_like(r)
    for lab, n_el in atom.occ.items():
        l = S.LETTERS.index(lab[1])
        o = atom.blocks[l][0].index(lab)
        out += n_el * S.orbital_values(atom, l, o, r) ** 2
    return out / (4.0 * math.pi) / S.BOHR ** 3


def neutral_atoms(wavef):
    atoms = S.read_wavef(wavef)
    return sorted((a for a in atoms.values() if a.charge == 0), key=lambda a: a.z)


def table_text(atoms):
    lines = ["! dens_sph_neu.tab -- spherical densities of the neutral atoms, e/A^3,",
             "! at 0.05 k angstrom from the nucleus, k = 0 to %d." % (POINTS - 1),
             "! From the Hartree-Fock wave functions of data/WAVEF.",
             "! Made by scripts/make_density_table.py; rerun it rather than editing."]
    r = STEP * np.arange(POINTS)
    for a in atoms:
        lines.append("ATOM %d %s %d" % (a.z, a.name, POINTS))
        lines.extend("%.8E" % v for v in density(a, r))
    return "\n".join(lines) + "\n"


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("outdir", nargs="?", default=os.path.join(REPO, "data"))
    p.add_argument("--wavef", default=os.path.join(REPO, "data", "WAVEF"))
    args = p.parse_args()
    text = table_text(neutral_atoms(args.wavef))
    with open(os.path.join(args.outdir, "dens_sph_neu.tab"), "w", encoding="ascii") as fh:
        fh.write(text)


if __name__ == "__main__":
    main()
