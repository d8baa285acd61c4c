#!/usr/bin/python3
"""Makes data/WAVEF, the suite's wave-function file (non-relativistic form),
from the published Hartree-Fock Slater-type expansions of Koga et al.

    make_wavefunctions.py [OUTDIR] [--source DIR]

OUTDIR defaults to the repository's data/ folder; DIR is the folder of the
source tables (neutral/*.slater, cation/*.cat, anion/*.an), by default
data/sources/wavefunctions of the repository.

Each type (neutral atom Fe, cation Fe+, anion Fe-) gets one block per
occupied symmetry:

    ATOM Fe s
    l nsto nao
    n zeta c(1) ... c(nao)        (nsto lines)

with the coefficients of the orbitals (l+1), (l+2) ... of the shell.  The
exponents and coefficients are copied digit for digit from the source.
A comment line '! config <type> <shell><electrons> ...' before the blocks
gives the ground configuration of the type, which the other data scripts
read back.  The source is checked on reading (orbital normalisation,
electron count); the written file is read back and compared.
"""

import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # keep scripts/ free of caches
import slater_hf as S  # noqa: E402

REPO = os.path.dirname(HERE)

HEADER = """\
! WAVEF -- Hartree-Fock atomic wave functions, non-relativistic form.
!
! Neutral atoms H to Lr and the singly charged ions (type names such as
! Fe+ and Cl-), each orbital expanded in normalised Slater-type functions
! r^(n-1) exp(-zeta r), exponents in 1/bohr.
!
! Source: T. Koga, K. Kanayama, S. Watanabe, A. J. Thakkar,
!   Int. J. Quantum Chem. 71, 491-497 (1999) (He to Xe, Li+ to Cs+, H-);
!   T. Koga, K. Kanayama, T. Watanabe et al.,
!   Theor. Chem. Acc. 104, 411-413 (2000) (Cs to Lr).
! Exponents and coefficients as published; the source tables hold no
! anion of silver.
!
! Made by scripts/make_wavefunctions.py; rerun it rather than editing.
!
! Block: "ATOM type shell", then "l nsto nao", then nsto lines
! "n zeta c(1) ... c(nao)": one coefficient per orbital of the shell,
! in the order (l+1), (l+2), ... (for example 1s 2s 3s 4s).
! "! config" lines give each type's ground configuration.
"""


def raw_blocks(path):
    """The basis lines of each symmetry block as the source writes them:
    {l: [(n, zeta text, [coefficient texts])]}."""
    blocks = {}
    cur = None
    with open(path, encoding="ascii") as fh:
        for line in fh:
            t = line.split()
            if len(t) >= 2 and t[0] in ("S", "P", "D", "F") and all(
                    re.fullmatch(r"\d" + t[0], w) for w in t[1:]):
                cur = []
                blocks["SPDF".index(t[0])] = cur
            elif cur is not None and t and re.fullmatch(r"\d+[SPDF]", t[0]):
                cur.append((int(t[0][:-1]), t[1], t[2:]))
    return blocks


def sources(srcdir):
    """(symbol, charge, path) of every usable source table, ordered by
    atomic number, then neutral, cation, anion."""
    out = []
    for sub, q, ext in (("neutral", 0, ".slater"), ("cation", 1, ".cat"),
                        ("anion", -1, ".an")):
        d = os.path.join(srcdir, sub)
        for f in os.listdir(d):
            if not f.endswith(ext):
                continue
            sym = f[:-len(ext)].capitalize()
            path = os.path.join(d, f)
            with open(path, "rb") as fh:
                head = fh.read(512)
            # The anion folder's ag.an is an archive of the other anion
            # files, not a table of Ag-: skip anything that is not text.
            if b"\0" in head:
                continue
            out.append((S.atomic_number(sym), q, sym, path))
    order = {0: 0, 1: 1, -1: 2}
    out.sort(key=lambda t: (t[0], order[t[1]]))
    return out


def format_type(atom, raw):
    lines = ["!"]
    title = re.sub(r"\s+", " ", atom.title)
    lines.append("! %s   E = %s hartree" % (title, atom.energy))
    occ = sorted(atom.occ.items(), key=lambda kv: (int(kv[0][0]), S.LETTERS.index(kv[0][1])))
    lines.append("! config %s %s" % (atom.name, " ".join("%s%d" % kv for kv in occ)))
    for l in sorted(atom.blocks):
        labels = atom.blocks[l][0]
        lines.append("ATOM %s %s" % (atom.name, S.LETTERS[l]))
        lines.append("%d %d %d" % (l, len(raw[l]), len(labels)))
        for n, zeta, coefs in raw[l]:
            lines.append("%2d %12s" % (n, zeta) + "".join(" %11s" % c for c in coefs))
    return lines


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("outdir", nargs="?", default=os.path.join(REPO, "data"))
    ap.add_argument("--source", default=os.path.join(
        os.environ.get("ZERNA_SOURCE_DATA", os.path.join(REPO, "data", "sources")),
        "wavefunctions"))
    args = ap.parse_args()

    atoms = []
    lines = HEADER.rstrip("\n").split("\n")
    for z, q, sym, path in sources(args.source):
        atom = S.read_source(path, sym, q)
        raw = raw_blocks(path)
        if sorted(raw) != sorted(atom.blocks):
            sys.exit("%s: blocks differ on second reading" % path)
        lines += format_type(atom, raw)
        atoms.append(atom)

    for line in lines:
        # The readers take 120 characters of a line.
        if len(line) > 120:
            sys.exit("line longer than 120 characters: " + line)
        if "!" in line and "Su" in line and "Coppens" in line:
            sys.exit("comment would mark the file relativistic: " + line)

    os.makedirs(args.outdir, exist_ok=True)
    out = os.path.join(args.outdir, "WAVEF")
    with open(out, "w", encoding="ascii", newline="\n") as fh:
        fh.write("\n".join(lines) + "\n")

    # Read back: same types, configurations and numbers.
    back = S.read_wavef(out)
    if list(back) != [a.name for a in atoms]:
        sys.exit("types differ on reading back")
    for a in atoms:
        b = back[a.name]
        if b.occ != a.occ or sorted(b.blocks) != sorted(a.blocks):
            sys.exit("%s differs on reading back" % a.name)
        for l in a.blocks:
            if (a.blocks[l][1] != b.blocks[l][1] or a.blocks[l][2] != b.blocks[l][2]
                    or (a.blocks[l][3] != b.blocks[l][3]).any()):
                sys.exit("%s block %d differs on reading back" % (a.name, l))
    n0 = sum(1 for a in atoms if a.charge == 0)
    print("%s: %d types (%d neutral atoms, %d cations, %d anions)" % (
        out, len(atoms), n0, sum(1 for a in atoms if a.charge > 0),
        sum(1 for a in atoms if a.charge < 0)))


if __name__ == "__main__":
    main()
