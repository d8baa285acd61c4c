#!/usr/bin/python3
"""Makes data/zerna.tab, the suite's atomic table file.

    make_atomic_table.py [OUTDIR] [--wavef FILE]

OUTDIR defaults to the repository's data/ folder, FILE to data/WAVEF (the
configurations of the types are read from its "! config" lines).

One block per chemical type: the neutral atoms H to Xe and the singly
charged ions that the wave-function file holds for them, and deuterium D
(hydrogen's electron: the H wave function and exponent).  CORE and VALE
are generated from the Hartree-Fock wave functions (WAVE with the shell
populations); MONO and DIPO ... 32PO are single normalised Slater functions
r^n exp(-zeta r).  The reference populations make a neutral atom's model
neutral: core + Nval + N00 = Z (Z minus the charge for an ion).

Checks run before the file is written (any failure stops the script with
a non-zero status): electron counts, shells against the configurations,
f(0) of core + valence against the electron count, the spherical f(s) of
C, N, O, Ag and I against the International Tables (IT92) values, and
every Slater exponent of the published table against the Hartree-Fock <r>
of the same orbital (a guard against mistyped numbers).
"""

import argparse
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # keep scripts/ free of caches
import slater_hf as S  # noqa: E402

REPO = os.path.dirname(HERE)

# Single-zeta valence-orbital exponents (1/bohr) of the neutral atoms:
# E. Clementi, D. L. Raimondi, J. Chem. Phys. 38, 2686 (1963), Table I
# ("orbital exponents for minimal basis SCF functions").
CLEMENTI_RAIMONDI = {
    "He": {"1s": 1.6875},
    "Li": {"1s": 2.6906, "2s": 0.6396}, "Be": {"2s": 0.9560},
    "B": {"2s": 1.2881, "2p": 1.2107}, "C": {"2s": 1.6083, "2p": 1.5679},
    "N": {"2s": 1.9237, "2p": 1.9170}, "O": {"2s": 2.2458, "2p": 2.2266},
    "F": {"2s": 2.5638, "2p": 2.5500}, "Ne": {"2s": 2.8792, "2p": 2.8792},
    "Na": {"2s": 3.2857, "2p": 3.4009, "3s": 0.8358}, "Mg": {"3s": 1.1025},
    "Al": {"3s": 1.3724, "3p": 1.3552}, "Si": {"3s": 1.6344, "3p": 1.4284},
    "P": {"3s": 1.8806, "3p": 1.6288}, "S": {"3s": 2.1223, "3p": 1.8273},
    "Cl": {"3s": 2.3561, "3p": 2.0387}, "Ar": {"3s": 2.5856, "3p": 2.2547},
    "K": {"3s": 2.8933, "3p": 2.5752, "4s": 0.8738}, "Ca": {"4s": 1.0995},
    "Sc": {"4s": 1.1581, "3d": 2.3733}, "Ti": {"4s": 1.2042, "3d": 2.7138},
    "V": {"4s": 1.2453, "3d": 2.9943}, "Cr": {"4s": 1.2833, "3d": 3.2522},
    "Mn": {"4s": 1.3208, "3d": 3.5094}, "Fe": {"4s": 1.3585, "3d": 3.7266},
    "Co": {"4s": 1.3941, "3d": 3.9518}, "Ni": {"4s": 1.4277, "3d": 4.1765},
    "Cu": {"4s": 1.4606, "3d": 4.4002}, "Zn": {"4s": 1.4913, "3d": 4.6261},
    "Ga": {"4s": 1.7667, "4p": 1.5554}, "Ge": {"4s": 2.0109, "4p": 1.6951},
    "As": {"4s": 2.2360, "4p": 1.8623}, "Se": {"4s": 2.4394, "4p": 2.0718},
    "Br": {"4s": 2.6382, "4p": 2.2570}, "Kr": {"4s": 2.8289, "4p": 2.4423},
}

# Rb to Xe: the published single-zeta exponents (E. Clementi, D. L.
# Raimondi, W. P. Reinhardt, J. Chem. Phys. 47, 1300 (1967)) are not at
# hand, so each exponent is the one of a single Slater function with the
# Hartree-Fock <r> of the neutral atom's orbital: (2n+1)/(2<r>).
ZMAX_PUBLISHED = 36
ZMAX = 54


def derived_exponent(atom, lab):
    return round((2 * int(lab[0]) + 1) / (2.0 * S.mean_radius(atom, lab)), 4)


# Hydrogen: twice the standard molecular exponent 1.24 of the H 1s orbital,
# W. J. Hehre, R. F. Stewart, J. A. Pople, J. Chem. Phys. 51, 2657 (1969):
# the density of the contracted, bonded hydrogen.
ZETA_H = 2.48
# Carbon keeps the customary rounded value 3.0 (the weighted rule below
# would give 3.176).
ZETA_C = 3.0

KEYS = ("MONO", "DIPO", "QUAD", "OCTA", "HEXA", "32PO")

NOTES = """\
! zerna.tab -- atomic table file of the suite.
!
! One block per chemical type: the neutral atoms H to Xe and the singly
! charged ions (Fe+, Cl- ...) of the file WAVEF; deuterium D at the end.
!   CORE  frozen core, from the Hartree-Fock wave functions (WAVE).
!   VALE  Nval and the spherical valence, from the wave functions.
!   MONO  N00 and the monopole deformation function,
!   DIPO QUAD OCTA HEXA 32PO  radial functions of the multipoles:
!         normalised Slater functions r^n exp(-zeta r): "SLAT n zeta".
! Reference populations: Nval = valence electrons of the type (of the
! ion for an ion type), N00 = 0: core + Nval + N00 = Z - charge, and a
! model of neutral atoms is electrically neutral.
! Core: none for H and He; 1s for Li-Ne; 1s-2p for Na-Ar; [Ar] for K-Zn;
! [Ar]3d10 for Ga-Kr; [Kr] for Rb-Cd; [Kr]4d10 for In-Xe.  An ion left
! without valence electrons (Li+, Na+, K+, Rb+ ...) takes its outermost
! closed shell as valence.
!
! Wave functions: T. Koga et al., Int. J. Quantum Chem. 71, 491 (1999),
!   in the file WAVEF (declare it with FILE WAVE).
! Slater exponents zeta (1/bohr), the same for all orders of a type:
!   twice the occupation-weighted mean of the single-zeta valence
!   exponents of E. Clementi, D. L. Raimondi, J. Chem. Phys. 38, 2686
!   (1963), over the valence shells of the neutral atom (3d only for
!   Sc-Zn, 4d only for Y-Cd); an ion takes its element's value, unless
!   its valence is another shell (Li+ 1s, Na+ 2s2p, K+ 3s3p, Rb+ 4s4p).
!   Rb-Xe: the same rule, each orbital's exponent (2n+1)/(2<r>) with <r>
!   of the neutral atom's Hartree-Fock orbital (Koga et al. 1999), the
!   single Slater function of the same mean radius.
!   H: 2.48 = 2 x 1.24, the standard molecular exponent of W. J. Hehre,
!   R. F. Stewart, J. A. Pople, J. Chem. Phys. 51, 2657 (1969).
!   C: 3.0, the customary rounded value.
! Powers n of MONO DIPO QUAD OCTA HEXA 32PO, by the valence shell:
!   1s         0 1 2 3 4 5
!   2s 2p      2 2 2 3 4 5
!   3s 3p      4 4 4 6 8 10
!   4s 4p      6 6 6 8 10 12
!   5s 5p      8 8 8 10 12 14
!   (3s3p-5s5p: 2(n-1), the power of a product of two orbitals
!   r^(n-1), up to the quadrupole, then 2 more per order)
!   3d (Sc-Zn) 4 4 4 4 4 5  (products of 3d orbitals, n >= l)
!   4d (Y-Cd)  6 6 6 6 6 6  (products of 4d orbitals)
! No ANOM lines: the anomalous terms are looked up in the file declared
! by FILE ANOM (asf_Kissel.dat).
!
! Made by scripts/make_atomic_table.py; rerun it rather than editing.
"""


def core_shells(z):
    if z <= 2:
        return []
    if z <= 10:
        return ["1s"]
    if z <= 18:
        return ["1s", "2s", "2p"]
    if z <= 30:
        return ["1s", "2s", "2p", "3s", "3p"]
    if z <= 36:
        return ["1s", "2s", "2p", "3s", "3p", "3d"]
    kr = ["1s", "2s", "2p", "3s", "3p", "3d", "4s", "4p"]
    return kr if z <= 48 else kr + ["4d"]


def powers(valence):
    """n of MONO DIPO QUAD OCTA HEXA 32PO from the valence shells."""
    if "4d" in valence:
        return (6, 6, 6, 6, 6, 6)
    if any(s[1] == "d" for s in valence):
        return (4, 4, 4, 4, 4, 5)
    return {1: (0, 1, 2, 3, 4, 5), 2: (2, 2, 2, 3, 4, 5), 3: (4, 4, 4, 6, 8, 10),
            4: (6, 6, 6, 8, 10, 12),
            5: (8, 8, 8, 10, 12, 14)}[max(int(s[0]) for s in valence)]


def shell_key(lab):
    return (int(lab[0]), S.LETTERS.index(lab[1]))


def split_shells(atom):
    """(core shells, valence shells) of a type, each sorted by n then l."""
    core = [s for s in core_shells(atom.z) if s in atom.occ]
    val = sorted((s for s in atom.occ if s not in core), key=shell_key)
    if not val:
        # Ion without valence electrons: its outermost shell is valence.
        nmax = max(int(s[0]) for s in core)
        val = [s for s in core if int(s[0]) == nmax]
        core = [s for s in core if int(s[0]) != nmax]
    return core, val


def zeta_of(sym, atom, neutral, exponents):
    """Exponent of the deformation functions of a type: its element's,
    unless the type's valence is another shell (Li+, Na+, K+)."""
    if sym == "H":
        return ZETA_H
    if sym == "C":
        return ZETA_C
    cr = exponents[sym]
    _, val = split_shells(neutral)
    src = neutral
    _, own = split_shells(atom)
    if not set(own) <= set(val):
        val, src = own, atom
    if any(s[1] == "d" for s in val):
        val = [s for s in val if s[1] == "d"]
    w = sum(src.occ[s] for s in val)
    return 2.0 * sum(src.occ[s] * cr[s] for s in val) / w


def wave_text(atom, shells):
    return " ".join("%s%d" % (s, atom.occ[s]) for s in shells)


def check_exponents(atoms):
    """Each published exponent against (2n+1)/(2<r>) of the Hartree-Fock
    orbital: the two agree to within some 5-35 %; a digit mistyped in the
    table would fall outside."""
    for sym, d in CLEMENTI_RAIMONDI.items():
        for lab, z in d.items():
            ratio = z / ((2 * int(lab[0]) + 1) / (2.0 * S.mean_radius(atoms[sym], lab)))
            if not 0.93 < ratio < 1.40:
                sys.exit("exponent of %s %s out of line: ratio %.3f" % (sym, lab, ratio))


def single_zeta_exponents(atoms):
    """The published exponents of H-Kr and, for Rb-Xe, those derived from
    the neutral atom's orbitals (every occupied shell outside [Ar]3d10, so
    that an ion whose valence is another shell finds its own)."""
    out = dict(CLEMENTI_RAIMONDI)
    for z in range(ZMAX_PUBLISHED + 1, ZMAX + 1):
        sym = S.SYMBOLS[z - 1]
        a = atoms[sym]
        out[sym] = {lab: derived_exponent(a, lab) for lab in ("4s", "4p", "4d", "5s", "5p")
                    if lab in a.occ}
    return out


# Largest |f - IT92|, e, below s = 0.3 and from 0.5 to 2 per angstrom.
# IT92 is a fit to other wave functions, for Ag and I relativistic ones:
# their contracted inner shells put IT92 some 2-3 % (0.1-0.3 e) above
# these non-relativistic atoms at high s.  A misplaced shell moves f(s)
# by electrons.
IT92_TOLERANCE = {"C": (0.05, 0.01), "N": (0.05, 0.01), "O": (0.05, 0.01),
                  "Ag": (0.25, 0.35), "I": (0.25, 0.35)}


def check_it92(atoms, core, val):
    """Spherical f(s) of C, N, O, Ag and I against IT92 (IT92_TOLERANCE)."""
    try:
        import gemmi
    except ImportError:
        print("gemmi missing: IT92 comparison skipped")
        return
    s = np.linspace(0.0, 2.0, 81)
    for sym, (tol_low, tol_high) in IT92_TOLERANCE.items():
        a = atoms[sym]
        f = S.f_numerical(a, core[sym] + val[sym], s)
        it = gemmi.Element(sym).it92
        g = np.array([it.calculate_sf(v * v) for v in s])
        d = np.abs(f - g)
        low, high = d[s <= 0.3 + 1e-9].max(), d[s >= 0.5 - 1e-9].max()
        print("%-2s f(s) - IT92: max %.4f e below 0.3, %.4f e from 0.5 to 2"
              % (sym, low, high))
        if low > tol_low or high > tol_high:
            sys.exit("%s differs from IT92" % sym)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("outdir", nargs="?", default=os.path.join(REPO, "data"))
    ap.add_argument("--wavef", default=os.path.join(REPO, "data", "WAVEF"))
    args = ap.parse_args()

    atoms = S.read_wavef(args.wavef)
    check_exponents(atoms)
    exponents = single_zeta_exponents(atoms)

    lines = NOTES.rstrip("\n").split("\n")
    core, val = {}, {}
    grid = S.radial_grid()
    ntypes = 0
    for z in range(1, ZMAX + 1):
        sym = S.SYMBOLS[z - 1]
        for name in (sym, sym + "+", sym + "-"):
            if name not in atoms:
                continue
            a = atoms[name]
            c, v = split_shells(a)
            zeta = zeta_of(sym, a, atoms[sym], exponents)
            core[name], val[name] = c, v
            ncore = sum(a.occ[s] for s in c)
            nval = sum(a.occ[s] for s in v)
            n00 = 0
            # Neutrality and completeness of the populations.
            if ncore + nval + n00 != a.z - a.charge:
                sys.exit("%s: populations do not add up" % name)
            if sorted(c + v) != sorted(a.occ):
                sys.exit("%s: shells differ from the configuration" % name)
            f0 = S.f_numerical(a, c + v, [0.0], grid)[0]
            if abs(f0 - (a.z - a.charge)) > 1e-4:
                sys.exit("%s: f(0) = %.6f" % (name, f0))
            vt = wave_text(a, v)
            ct = wave_text(a, c) if c else "1s0"
            for t in (vt, ct):
                words = t.split()
                if len(words) > 30 or len({w[:2] for w in words}) != len(words):
                    sys.exit("%s: bad WAVE text %s" % (name, t))
            kind = "neutral" if a.charge == 0 else "charge %+d" % a.charge
            cdesc = "none" if not c else "%s (%d e)" % (" ".join(c), ncore)
            n = powers(v)
            block = [
                "!",
                "! %s: %s; core %s, valence %d e" % (name, kind, cdesc, nval),
                "CHEM %s" % name,
                "CORE WAVE %s" % ct,
                "VALE %.1f WAVE %s" % (nval, vt),
                "MONO %.1f SLAT %d %.3f" % (n00, n[0], zeta),
            ]
            block += ["%s SLAT %d %.3f" % (k, nn, zeta) for k, nn in zip(KEYS[1:], n[1:])]
            lines += block
            ntypes += 1
    # Deuterium: hydrogen's electron, so hydrogen's wave function and
    # exponent; only the neutrons see the isotope (their length is built
    # into the refinement program).  Last, so the lines of the other types
    # stay where they are.
    h = atoms["H"]
    lines += [
        "!",
        "! D: deuterium, neutral; the electron of H (wave function [H] and",
        "! the exponent of H): X-rays scatter from it as from H",
        "CHEM D",
        "CORE WAVE [H] 1s0",
        "VALE %.1f WAVE [H] %s" % (sum(h.occ.values()), wave_text(h, sorted(h.occ, key=shell_key))),
        "MONO 0.0 SLAT %d %.3f" % (powers(["1s"])[0], ZETA_H),
    ]
    lines += ["%s SLAT %d %.3f" % (k, nn, ZETA_H) for k, nn in zip(KEYS[1:], powers(["1s"])[1:])]
    ntypes += 1
    lines += ["!", "STOP"]

    for line in lines:
        # The properties program reads 72 characters of a line.
        if len(line) > 72:
            sys.exit("line longer than 72 characters: " + line)

    check_it92(atoms, core, val)

    os.makedirs(args.outdir, exist_ok=True)
    out = os.path.join(args.outdir, "zerna.tab")
    with open(out, "w", encoding="ascii", newline="\n") as fh:
        fh.write("\n".join(lines) + "\n")
    print("%s: %d chemical types" % (out, ntypes))


if __name__ == "__main__":
    main()
