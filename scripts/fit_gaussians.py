#!/usr/bin/python3
"""Makes the table of Gaussian spherical scatterers (61 entries) and its
residual report.

    fit_gaussians.py [OUTDIR] [--wavef FILE] [--only KEY,KEY...]

Without OUTDIR the table goes to refine/scattering/gaussian_table.inc and
the report to data/gaussian_fit_report.txt; with OUTDIR both go there.
FILE defaults to data/WAVEF.  --only fits and writes just the named
entries (a quick check that the committed rows are reproduced).

Each entry is f(s) = sum_i a_i exp(-b_i s^2), s = sin(theta)/lambda in
1/angstrom, b in angstrom^2.  Kinds of entries:
* C_it, H_it, Clit: the four Gaussians and constant c of International
  Tables for Crystallography Vol. C, Table 6.1.1.4 (c stored as a5 with
  b5 = 0, a6 = b6 = 0);
* H, C, N, O, S, Cl-, Ca2+ (= Ca++), Q (= H): rows carried over unchanged
  from the program's established table;
* the other neutral atoms He to Xe: six Gaussians fitted here to the
  spherical Hartree-Fock scattering factor of the atom, the numerical
  Fourier-Bessel transform of the density of data/WAVEF, for
  0 <= s <= 2 1/angstrom, with a_i >= 0.0001 and sum a_i equal to the
  electron count.

The fit is deterministic: for a set of trial exponents the amplitudes
follow from a non-negative least-squares problem with the electron count
as a constraint, and the exponents are refined from a fixed list of
starting sets; the set with the lowest residual wins.
"""

import argparse
import math
import os
import sys

import numpy as np
from scipy.optimize import least_squares, nnls

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # keep scripts/ free of caches
import slater_hf as S  # noqa: E402

REPO = os.path.dirname(HERE)

KEYS = ["C_it", "H_it", "Clit"] + S.SYMBOLS[:54] + ["Q", "Cl-", "Ca2+", "Ca++"]

# International Tables Vol. C, Table 6.1.1.4: a1 b1 a2 b2 a3 b3 a4 b4 c.
IT92 = {
    "C_it": ("C", (2.31, 20.8439, 1.02, 10.2075, 1.5886, 0.5687, 0.865, 51.6512, 0.2156)),
    "H_it": ("H", (0.493002, 10.5109, 0.322912, 26.1257, 0.140191, 3.14236,
                   0.04081, 57.7997, 0.003038)),
    "Clit": ("Cl", (11.4604, 0.0104, 7.1964, 1.1662, 6.2556, 18.5194, 1.6455,
                    47.7784, -9.5574)),
}

# Rows of the program's established table: a1..a6, b1..b6.
KEPT = {
    "H": ((0.43028, 0.28537, 0.17134, 0.09451, 0.01725, 0.00114),
          (23.02312, 10.20138, 51.25444, 4.13511, 1.35427, 0.24269)),
    "C": ((2.09921, 1.80832, 1.26159, 0.56775, 0.26303, 0.0001),
          (13.18997, 30.37956, 0.69255, 0.16381, 68.42774, 0.44083)),
    "N": ((2.45424, 2.15782, 1.05782, 0.57557, 0.44959, 0.3048),
          (18.66694, 8.31271, 0.46989, 42.44646, 0.08747, 0.47126)),
    "O": ((2.34752, 1.83006, 1.61538, 1.52402, 0.41423, 0.26867),
          (9.6971, 18.59876, 5.19879, 0.32408, 39.79099, 0.0115)),
    "S": ((6.90565, 5.2441, 1.54516, 1.42922, 0.87564, 0.0001),
          (1.46764, 22.31576, 56.06328, 0.25588, 0.0001, 26.96892)),
    "Cl-": ((7.13932, 6.34213, 2.29801, 1.97826, 0.22854, 0.00983),
            (1.18073, 19.52901, 61.0485, 0.08057, 23.18225, 0.09759)),
    "Ca2+": ((8.66803, 7.39747, 1.38325, 0.55348, 0.0001, 0.0001),
             (10.62955, 0.66306, 0.0001, 30.98476, 199.9988, 82.97898)),
}
COPIES = {"Q": "H", "Ca++": "Ca2+"}

SMAX = 2.0                      # fit range, 1/angstrom
S_FIT = np.linspace(0.0, SMAX, 201)
X_FIT = S_FIT ** 2
AMIN = 1e-4                     # smallest amplitude, as in the kept rows
LOGB = (math.log(1e-3), math.log(500.0))
STARTS = [np.geomspace(lo, hi, 6) for lo in (0.002, 0.01, 0.05, 0.2)
          for hi in (20.0, 50.0, 120.0, 250.0)]


def amplitudes(b, f, nel):
    """Non-negative amplitudes (>= AMIN) for exponents b, their sum held
    at nel by a heavily weighted extra equation."""
    e = np.exp(-np.outer(X_FIT, b))
    w = 1e3
    a_mat = np.vstack([e, w * np.ones(len(b))])
    rhs = np.concatenate([f - e @ np.full(len(b), AMIN), [w * (nel - len(b) * AMIN)]])
    ap, _ = nnls(a_mat, rhs, maxiter=5000)
    return ap + AMIN, e


def fit(f, nel):
    best = None
    for b0 in STARTS:
        def resid(lb):
            a, e = amplitudes(np.exp(lb), f, nel)
            return e @ a - f
        r = least_squares(resid, np.log(b0), bounds=LOGB, method="trf",
                          xtol=1e-10, ftol=1e-12, max_nfev=400)
        cost = float(np.sum(resid(r.x) ** 2))
        if best is None or cost < best[0]:
            best = (cost, r.x)
    b = np.exp(best[1])
    a, _ = amplitudes(b, f, nel)
    order = np.argsort(-a, kind="stable")
    a, b = a[order], b[order]
    # Five decimals, the sum of the printed amplitudes exactly nel.
    a = np.round(a, 5)
    b = np.maximum(np.round(b, 5), 1e-4)
    a[0] = round(a[0] + nel - a.sum(), 5)
    return a, b


def gauss(a, b, s):
    return np.exp(-np.outer(np.asarray(s) ** 2, b)) @ np.asarray(a)


def fmt(v, dec):
    t = ("%." + str(dec) + "f") % v
    if "." in t:
        t = t.rstrip("0")
        if t.endswith("."):
            t += "0"
    return "0.0" if t in ("-0.0", "0.0") else t


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("outdir", nargs="?")
    ap.add_argument("--wavef", default=os.path.join(REPO, "data", "WAVEF"))
    ap.add_argument("--only", default="")
    args = ap.parse_args()
    only = [k for k in args.only.split(",") if k]
    for k in only:
        if k not in KEYS:
            sys.exit("no entry " + k)

    atoms = S.read_wavef(args.wavef)
    grid = S.radial_grid()

    def hf(name):
        a = atoms[name]
        return S.f_numerical(a, list(a.occ), S_FIT, grid)

    rows, report = {}, {}
    for key in KEYS:
        if only and key not in only:
            continue
        src = COPIES.get(key, key)
        if key in IT92:
            sym, t = IT92[key]
            a = (t[0], t[2], t[4], t[6], t[8], 0.0)
            b = (t[1], t[3], t[5], t[7], 0.0, 0.0)
            kind, ref, nel, tol = "IT Vol. C 6.1.1.4", sym, S.atomic_number(sym), 2e-3
            dec = 6
        elif src in KEPT:
            a, b = KEPT[src]
            kind = "kept" if key == src else "copy of " + src
            ref = src if src in atoms else None
            nel = {"Cl-": 18, "Ca2+": 18}.get(src) or S.atomic_number(src)
            tol, dec = 5e-3 if src in ("Cl-", "Ca2+") else 1e-2, 5
        else:
            nel = S.atomic_number(key)
            a, b = fit(hf(key), nel)
            kind, ref, tol, dec = "fitted", key, 1e-9, 5
        if abs(sum(a) - nel) > tol:
            sys.exit("%s: sum of a = %.5f, not %d" % (key, sum(a), nel))
        if key in IT92:
            a_txt = [fmt(v, dec) for v in a]
            b_txt = [fmt(v, dec) for v in b]
        else:
            a_txt = [fmt(v, 5) for v in a]
            b_txt = [fmt(v, 5) for v in b]
        rows[key] = (a_txt, b_txt)
        if ref is not None:
            d = gauss([float(v) for v in a_txt], [float(v) for v in b_txt], S_FIT) - hf(ref)
            report[key] = (kind, nel, sum(a), np.abs(d).max(), math.sqrt(np.mean(d * d)))
        else:
            report[key] = (kind, nel, sum(a), None, None)

    # IT92 rows against an independent copy of the same published table.
    try:
        import gemmi
        for key, (sym, t) in IT92.items():
            c = gemmi.Element(sym).it92.get_coefs()
            mine = [t[0], t[2], t[4], t[6], t[1], t[3], t[5], t[7], t[8]]
            if key in rows and max(abs(x - y) for x, y in zip(mine, c)) > 1e-6:
                sys.exit("%s differs from gemmi's IT92 table" % key)
    except ImportError:
        pass

    if args.outdir:
        inc = os.path.join(args.outdir, "gaussian_table.inc")
        rep = os.path.join(args.outdir, "gaussian_fit_report.txt")
    else:
        inc = os.path.join(REPO, "refine", "scattering", "gaussian_table.inc")
        rep = os.path.join(REPO, "data", "gaussian_fit_report.txt")
    os.makedirs(os.path.dirname(inc) or ".", exist_ok=True)

    lines = [
        "// Six-Gaussian spherical scatterers: f(s) = sum a_i exp(-b_i s^2),",
        "// s = sin(theta)/lambda in 1/angstrom, b in angstrom^2, f in electrons.",
        "// One entry per line, in look-up order:",
        "//   {\"key\", {a1, a2, a3, a4, a5, a6, b1, b2, b3, b4, b5, b6}},",
        "// C_it, H_it, Clit: International Tables Vol. C, Table 6.1.1.4 (the",
        "// constant c as a5 with b5 = 0). He to Xe apart from C, N, O and S:",
        "// fits to the Hartree-Fock atoms of data/WAVEF (Koga et al. 1999/2000),",
        "// residuals in data/gaussian_fit_report.txt.",
        "// Made by scripts/fit_gaussians.py; rerun it rather than editing.",
    ]
    for key in KEYS:
        if key in rows:
            a_txt, b_txt = rows[key]
            lines.append("{\"%s\", {%s}}," % (key, ", ".join(a_txt + b_txt)))
    with open(inc, "w", encoding="ascii", newline="\n") as fh:
        fh.write("\n".join(lines) + "\n")

    rl = [
        "Gaussian spherical scatterers: residuals against the Hartree-Fock",
        "scattering factors of data/WAVEF, 0 <= s <= %.1f 1/angstrom (201 points)." % SMAX,
        "Made by scripts/fit_gaussians.py.",
        "",
        "%-5s %-18s %4s %10s %9s %9s" % ("key", "kind", "N", "sum(a)", "max|df|", "rms(df)"),
    ]
    worst = (0.0, "")
    for key in KEYS:
        if key not in report:
            continue
        kind, nel, sa, mx, rms = report[key]
        if mx is None:
            rl.append("%-5s %-18s %4d %10.5f %9s %9s" % (key, kind, nel, sa, "-", "-"))
        else:
            rl.append("%-5s %-18s %4d %10.5f %9.4f %9.4f" % (key, kind, nel, sa, mx, rms))
            if kind == "fitted" and mx > worst[0]:
                worst = (mx, key)
    rl.append("")
    rl.append("Ca2+ and Ca++: no doubly charged wave functions to compare with.")
    if worst[1]:
        rl.append("Largest residual of a fitted entry: %.4f e (%s)." % worst)
    with open(rep, "w", encoding="ascii", newline="\n") as fh:
        fh.write("\n".join(rl) + "\n")
    print("\n".join(rl))
    print("%s: %d entries" % (inc, len(rows)))


if __name__ == "__main__":
    main()
