#!/usr/bin/python3
"""Makes data/asf_Kissel.dat, the anomalous-scattering file (FILE ANOM).

    make_anomalous.py [OUTDIR]

OUTDIR defaults to the repository's data/ folder.

f' and f'' of the elements H to Xe (those of data/zerna.tab) against the
photon energy, from 2 to 120 keV, taken from python3-xraylib (Fi and Fii,
the anomalous scattering factors of L. Kissel and R. H. Pratt's S-matrix
calculations).  The energy grid is adaptive: a point is added wherever
linear interpolation between its neighbours would miss f' or f'' by more
than 0.001 e (the programs interpolate linearly), so the file stays small
and still follows the absorption edges.

Layout, one block per element:
    #S   Z Sym  name          (element symbol in columns 8 to 10)
    #    further header lines
    E  -f''  Z+f'  f'  f''    data lines, E in keV, increasing
The programs read the first, second and fourth numbers; the third and
fifth are for the eye.
"""

import argparse
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # keep scripts/ free of caches
import slater_hf as S  # noqa: E402

REPO = os.path.dirname(HERE)

EMIN, EMAX = 2.0, 120.0   # keV
TOL = 0.001               # electrons
NAMES = [
    "hydrogen", "helium", "lithium", "beryllium", "boron", "carbon",
    "nitrogen", "oxygen", "fluorine", "neon", "sodium", "magnesium",
    "aluminium", "silicon", "phosphorus", "sulfur", "chlorine", "argon",
    "potassium", "calcium", "scandium", "titanium", "vanadium", "chromium",
    "manganese", "iron", "cobalt", "nickel", "copper", "zinc", "gallium",
    "germanium", "arsenic", "selenium", "bromine", "krypton", "rubidium",
    "strontium", "yttrium", "zirconium", "niobium", "molybdenum",
    "technetium", "ruthenium", "rhodium", "palladium", "silver", "cadmium",
    "indium", "tin", "antimony", "tellurium", "iodine", "xenon",
]
ZMAX = len(NAMES)

HEADER = """\
# asf_Kissel.dat -- anomalous scattering factors f' and f'' (electrons)
# against photon energy E (keV), for the elements H to Xe.
# Values: python3-xraylib, functions Fi (f') and Fii (-f''), based on the
# S-matrix calculations of L. Kissel and R. H. Pratt (L. Kissel, B. Zhou,
# S. C. Roy, S. K. Sen Gupta, R. H. Pratt, Acta Cryst. A51, 271 (1995)).
# Grid from %.0f to %.0f keV, chosen so that linear interpolation in E
# stays within %.3f e of the computed values.
# Block: a header line with the element symbol in columns 8 to 10, more
# lines starting with #, then data lines of five numbers:
#   E   -f''   Z+f'   f'   f''
# Made by scripts/make_anomalous.py; rerun it rather than editing.
""" % (EMIN, EMAX, TOL)


def terms(xrl, z, e):
    return xrl.Fi(z, e), -xrl.Fii(z, e)


def energy_grid(xrl, z):
    """Energies (rounded to 0.01 eV) with their f', f''."""
    def point(e):
        e = round(e, 5)
        return (e,) + terms(xrl, z, e)

    start = [point(math.exp(math.log(EMIN) + i * (math.log(EMAX) - math.log(EMIN)) / 80))
             for i in range(81)]
    out = [start[0]]
    stack = [(start[i], start[i + 1]) for i in range(len(start) - 1)][::-1]
    while stack:
        a, b = stack.pop()
        m = point(0.5 * (a[0] + b[0]))
        t = (m[0] - a[0]) / (b[0] - a[0])
        err = max(abs(m[1] - (a[1] + t * (b[1] - a[1]))),
                  abs(m[2] - (a[2] + t * (b[2] - a[2]))))
        if err > TOL and (b[0] - a[0]) > 2e-4 * a[0]:
            stack.append((m, b))
            stack.append((a, m))
        else:
            out.append(b)
    return out


def check_optical_theorem(xrl, z, pts):
    """f'' against the photoabsorption cross-section (another table of the
    same library): f'' = sigma / (2 r_e lambda), within 3 % where f'' is
    not tiny and the energy is not within -10 % to +50 % of an absorption
    edge, where the two tables smooth the edge differently."""
    r_e = 2.8179403262e-13          # cm
    hc = 12.398419843               # keV angstrom
    avogadro = 6.02214076e23
    edges = []
    for shell in (xrl.K_SHELL, xrl.L1_SHELL, xrl.L2_SHELL, xrl.L3_SHELL):
        try:
            edges.append(xrl.EdgeEnergy(z, shell))
        except ValueError:
            pass
    worst = 0.0
    for e, _, fpp in pts:
        if fpp < 0.01 or any(0.9 < e / ed < 1.5 for ed in edges):
            continue
        sigma = xrl.CS_Photo(z, e) * xrl.AtomicWeight(z) / avogadro
        ref = sigma / (2.0 * r_e * hc / e * 1e-8)
        worst = max(worst, abs(fpp / ref - 1.0))
    if worst > 0.03:
        sys.exit("Z=%d: f'' departs from the absorption cross-section by %.1f %%"
                 % (z, 100 * worst))
    return worst


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("outdir", nargs="?", default=os.path.join(REPO, "data"))
    args = ap.parse_args()
    try:
        import xraylib as xrl
    except ImportError:
        sys.exit("python3-xraylib is needed")

    lines = HEADER.rstrip("\n").split("\n")
    npts = 0
    worst = 0.0
    for z in range(1, ZMAX + 1):
        sym = S.SYMBOLS[z - 1]
        pts = energy_grid(xrl, z)
        lines.append("#S %3d %-3s %s" % (z, sym, NAMES[z - 1]))
        lines.append("#N 5")
        lines.append("#L E(keV)  -f''  Z+f'  f'  f''")
        for e, fp, fpp in pts:
            lines.append("%10.5f %10.5f %10.5f %10.5f %10.5f" % (e, -fpp, z + fp, fp, fpp))
        npts += len(pts)
        worst = max(worst, check_optical_theorem(xrl, z, pts))
        # Checks: energies increase; f'' is positive; the header puts the
        # symbol where the readers look for it.
        es = [p[0] for p in pts]
        if any(b <= a for a, b in zip(es, es[1:])) or min(p[2] for p in pts) <= 0:
            sys.exit("%s: bad table" % sym)
        if lines[-len(pts) - 3][7:10] != "%-3s" % sym:
            sys.exit("%s: header columns" % sym)
    if sum("#S" in l for l in lines) != ZMAX:
        sys.exit("'#S' outside the block headers")

    os.makedirs(args.outdir, exist_ok=True)
    out = os.path.join(args.outdir, "asf_Kissel.dat")
    with open(out, "w", encoding="ascii", newline="\n") as fh:
        fh.write("\n".join(lines) + "\n")
    print("%s: %d elements, %d energies; f'' within %.2f %% of the "
          "absorption cross-sections" % (out, ZMAX, npts, 100 * worst))


if __name__ == "__main__":
    main()
