#!/usr/bin/python3
"""The suite's own multipole databank, data/TORVA2.txt.

No databank of any other program is used. The bank is built from the
measured data of data/sources/diffraction with Zerna's own commands:

  0. each start model takes the local frames that TRDB builds on it (see
     transfer_frames);
  1. each data set (L-alanine, urea; see DATASETS) is refined from the
     spherical model of refine/tests/data (scale; then positions and
     displacements; then with valence populations, multipoles and kappa of
     the non-hydrogen atoms; urea under its site-symmetry constraints) until
     the largest shift/su is below 0.01, then with kappa' as well where the
     data determine it (see KP2_STAGE);
  2. the refined model is written with WRIT BANK;
  3. the entries of one atom type (same chemical and axes types, axis-atom
     types, first shell, depth-first string without axis marks, NBOND,
     SYMPLM) are averaged: means as values, each _ESD the larger of the
     spread and the mean uncertainty; distances and angles, for which the
     writer gives no uncertainty, take at least the reader's default
     tolerances (0.05 A, 1.0 degree);
  4. the types are written in the reader's form: ATOM lines of nine words,
     DIST and ANGL pairs in the order the transfer sorts a tested atom's,
     provenance in every TEXT line.

This is a small, honest bank: it knows only the atom types of these two
molecules, from two data sets, and is meant to exercise TRDB, not to stand
for a general databank.

usage:
  scripts/make_torva2.py [--zerna build/refine/Zerna] [--out data/TORVA2.txt]
                         [--only NAME ...] [--free N]
      (--only and --free make test banks: some data sets alone, one
      reflection in N kept out of every fit)
  scripts/make_torva2.py --compile bank1.txt [bank2.txt ...] --out bank.txt
      (only steps 3 and 4, on WRIT BANK result files)

Fits are not bit-reproducible: another compiler or maths library gives
slightly different numbers. The test that reruns this script compares
texts exactly and numbers within max(0.1 x ESD, 2 units of the last
printed decimal).
"""
import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHARED = os.path.join(ROOT, "data", "sources", "diffraction")

# Urea (P -4 21 m): O and C on 2c (0,1/2,z), site symmetry 2.mm; N and the
# hydrogen atoms on 4e (x,x+1/2,z), site symmetry ..m. The relations of
# positions and Uij below are the fixed points of the site operators; the
# multipoles are held to the same site symmetries in frames with x along the
# two-fold axis (O, C) or in the molecular plane (N). N is held to its
# crystal mirror only: PREP CONS SYMP proposes mm2 for it, which its two
# different hydrogen atoms (cis and trans to O) do not have. The hydrogen
# atoms are isotropic (H1's published tensor is not positive definite),
# starting from the published Ueq.
UREA_CONS = """! site symmetry of P -4 21 m
POINTS X=0.0      O     1
POINTS Y=0.5      O     1
POINTS U13=0      O     1
POINTS U23=0      O     1
POINTS U22=U11    O     1
POINTS Y=X+0.5    N     1
POINTS U22=U11    N     1
POINTS U23=U13    N     1
POINTS Y=X+0.5    H1    1
POINTS Y=X+0.5    H2    1
POINTS X=0.0      C     1
POINTS Y=0.5      C     1
POINTS U13=0      C     1
POINTS U23=0      C     1
POINTS U22=U11    C     1
SYMPLM mymz     O        1
SYMPLM mz       N        1
SYMPLM mymz     C        1
"""

DATASETS = [
    # name, start model, reflections, edits of the start model, constraints
    ("l-alanine", "refine/tests/data/l-alanine.par", "l-alanine/l-alanine.hkl", [], None),
    ("urea", "refine/tests/data/urea.par", "urea/urea.hkl",
     [("ZX C N HEX K1", "XY C N HEX K1"), ("ZX C H1 HEX K2", "XY C H2 HEX K2"),
      ("ZX O N HEX K3", "bXY N N_SYM56503 HEX K3"),
      ("UANI 0.08600 0.08600 0.00100 -0.04000 0.02400 0.02400", "UISO 0.05800"),
      ("UANI 0.02100 0.02100 0.08100 -0.00900 0.01400 0.01400", "UISO 0.04100")], UREA_CONS),
]

# kappa' is refined in a stage of its own once the multipoles have grown:
# SELE leaves it out for atoms whose multipoles are all zero, as they are in
# the spherical start. That stage is damped by half, and its largest
# (damped) shift/su is asked to fall below 0.02 only: the kappa' shifts do
# not settle much below that in single precision.
JOB = """FILE TABL zerna.tab
FILE WAVE WAVEF
FILE PARA {name}_01.par
{cons}HKLI I FORMAT (3I4,2F8.2)
{free}FILE DATA {name}.hkl
SELE SCA
REFI LS 3
SELE SCA XYZ UIJ
REFI LS 8 CONV 0.01
WRIT RFAC
SELE SCA XYZ UIJ + VAL PLM KP1 NOH
REFI LS 20 CONV 0.01
{kp2}WRIT RFAC
WRIT BANK bank.txt
EXIT
"""
KP2_STAGE = """SELE SCA XYZ UIJ + VAL PLM KP1 KP2 NOH
REFI LS 50 CONV 0.02 DAMP 0.5
"""

# The data determine kappa' when its stage converges and every kappa' of
# the non-hydrogen atoms has an uncertainty below this; otherwise the data
# set is fitted with kappa' = 1.
KP2_SU_MAX = 0.1


def refine(zerna, name, par, hkl, edits, cons, work, free=0):
    """Fits one data set; kappa' is refined where the data determine it."""
    bank, stats, converged = fit(zerna, name, par, hkl, edits, cons, work, free, True)
    loose = [] if not converged else [
        e["label"] for e in parse_bank(bank)
        if e["chem"] not in ("H", "Q", "Lp") and e["esds"].get("KMD", [0.0, 0.0])[1] > KP2_SU_MAX]
    if converged and not loose:
        stats["kp2"] = "kappa' refined"
        return bank, stats
    why = "its fit does not converge" if not converged else "su above %.1f for %s" % (KP2_SU_MAX, " ".join(loose))
    bank, stats, converged = fit(zerna, name, par, hkl, edits, cons, work, free, False)
    if not converged:
        sys.exit("refinement of %s did not converge (largest shift/su above 0.01)" % name)
    stats["kp2"] = "kappa' = 1 (%s)" % why
    return bank, stats


def fit(zerna, name, par, hkl, edits, cons, work, free, kp2):
    """One Zerna job; the bank it writes, its agreement and whether its last
    refinement converged."""
    d = os.path.join(work, name + ("_kp2" if kp2 else ""))
    os.makedirs(d)
    for f in ("zerna.tab", "WAVEF"):
        shutil.copy(os.path.join(ROOT, "data", f), d)
    model = open(os.path.join(ROOT, par)).read()
    for old, new in edits:
        if old not in model:
            sys.exit("%s: start model lacks %r" % (name, old))
        model = model.replace(old, new)
    if cons:
        with open(os.path.join(d, "CONSTRAIN.txt"), "w") as f:
            f.write(cons)
    model = transfer_frames(zerna, name, model, cons, d)
    with open(os.path.join(d, name + "_01.par"), "w") as f:
        f.write(model)
    shutil.copy(os.path.join(SHARED, hkl), os.path.join(d, name + ".hkl"))
    with open(os.path.join(d, "zerna.inp"), "w") as f:
        f.write(JOB.format(name=name, cons="FILE CONS CONSTRAIN.txt\n" if cons else "",
                           free="FREE HKL %d\n" % free if free else "", kp2=KP2_STAGE if kp2 else ""))
    r = subprocess.run([zerna, "zerna.inp"], cwd=d, capture_output=True, text=True, timeout=900)
    if r.returncode != 0:
        sys.exit("refinement of %s failed:\n%s" % (name, r.stdout[-2000:]))
    lst = open(os.path.join(d, "zerna.out")).read()
    converged = "converged: current refinement cycles are finished." in lst.split(" Number of variables ")[-1]
    stats = agreement(lst)
    stats["name"] = name
    return os.path.join(d, "bank.txt"), stats, converged


FRAMES_JOB = """FILE TABL zerna.tab
FILE WAVE WAVEF
FILE PARA {par}
{cons}{body}EXIT
"""


def axes_lines(par):
    """Atom name -> index of its axes line (the line after its ATOM line)."""
    lines = par.splitlines()
    out = {}
    for k, line in enumerate(lines[:-1]):
        w = line.split()
        if len(w) > 2 and w[0] == "ATOM" and w[1].isdigit():
            out[w[2]] = k + 1
    return lines, out


def transfer_frames(zerna, name, model, cons, d):
    """The start model with each atom's local frame as TRDB builds it on this
    model. The bank stores only the elements of the axis atoms, so a type
    refined with another of several equivalent neighbours as its second
    axis atom (a hydrogen of NH3 or CH3) would be copied into a frame turned
    about the first axis. A bank of the start model itself, transferred back,
    shows the transfer's choice."""
    w = os.path.join(d, "frames")
    os.makedirs(w)
    for f in ("zerna.tab", "WAVEF"):
        shutil.copy(os.path.join(ROOT, "data", f), w)
    with open(os.path.join(w, "start_01.par"), "w") as f:
        f.write(model)
    consline = ""
    if cons:
        shutil.copy(os.path.join(d, "CONSTRAIN.txt"), w)
        consline = "FILE CONS CONSTRAIN.txt\n"

    def run(job, body):
        with open(os.path.join(w, job), "w") as f:
            f.write(FRAMES_JOB.format(par="start_01.par", cons=consline, body=body))
        r = subprocess.run([zerna, job], cwd=w, capture_output=True, text=True, timeout=300)
        if r.returncode != 0:
            sys.exit("frames of %s: Zerna failed:\n%s" % (name, r.stdout[-2000:]))

    run("w.inp", "WRIT BANK entries.txt\n")
    entries = parse_bank(os.path.join(w, "entries.txt"))
    for e in entries:
        e["source"] = "entries.txt"
    with open(os.path.join(w, "START.txt"), "w") as f:
        f.write(compile_bank(entries, {"entries.txt": "start model"}))
    run("t.inp", "FILE BASE START.txt\nTRDB\nWRIT PARA framed.par\n")
    lines, where = axes_lines(model)
    moved, moved_where = axes_lines(open(os.path.join(w, "framed.par")).read())
    if set(where) != set(moved_where):
        sys.exit("frames of %s: the transfer did not give every atom a frame" % name)
    for atom, k in where.items():
        got = moved[moved_where[atom]].split()[:3]
        old = lines[k].split()
        frame = [got[0]] + [re.sub(r"_SYM55501$", "", a) for a in got[1:]]
        if old[:3] != frame:
            print("%s %s: frame %s -> %s (as the transfer builds it)" % (name, atom, " ".join(old[:3]), " ".join(frame)))
            lines[k] = " ".join(frame + old[3:])
    return "\n".join(lines) + "\n"


def agreement(lst):
    """R1(F), wR2(F^2), the reflection count of the last agreement line
    (">>>") of a listing and the upper sin(theta)/lambda limit of its last
    resolution shell."""
    lines = lst.splitlines()
    last = [l.split() for l in lines if l.startswith(">>> ")][-1]
    smax = [m.group(1) for m in (re.search(r"\d\.\d+-(\d\.\d+)\s+\d+", l) for l in lines) if m][-1]
    return {"r1": last[1], "wr2": last[4], "nobs": last[9], "smax": "%.2f" % float(smax)}


def words(line):
    return line.split()


def parse_bank(path):
    """Entries of a WRIT BANK result file."""
    entries = []
    e = None
    for raw in open(path):
        line = raw.rstrip("\n")
        key = line[:8].strip()
        if line.startswith("ATOM "):
            w = line[9:].split()
            e = {"label": w[0], "chem": line[20:24].strip(), "axes": line[27:30].strip(), "ax": line[34:38].strip(),
                 "ay": line[39:43].strip(), "az": line[44:48].strip(), "neigh": line[49:61].strip(),
                 "dist": [], "angl": [], "pops": {}, "esds": {}}
            entries.append(e)
        elif e is None:
            continue
        elif key == "STRINGS":
            w = line[9:].split()
            e["bfs"] = w[0] if w else ""
            e["dfs"] = w[1] if len(w) > 1 else ""
        elif key == "NBOND":
            w = line.split()
            e["nbond"] = int(w[1])
            e["chiv"] = w[5]
            e["chir"] = w[7]
        elif key == "SYMPLM":
            w = line.split()
            e["symplm"] = w[1]
            e["conkap"] = w[w.index("CONKAP") + 1] if "CONKAP" in w[:-1] else "-"
        elif key in ("DIST", "ANGL"):
            w = line.split()[1:]
            e[key.lower()] = [(w[k], float(w[k + 1])) for k in range(0, len(w) - 1, 2)]
        elif key in ("KMD", "QUA", "OCT", "HEX"):
            e["pops"][key] = [float(x) for x in line.split()[1:]]
        elif key in ("KMD_ESD", "QUA_ESD", "OCT_ESD", "HEX_ESD"):
            e["esds"][key[:3]] = [float(x) for x in line.split()[1:]]
    return entries


def sorted_pairs(pairs):
    """By value, then stably by name: the order in which the transfer sorts
    a tested atom's distance and angle tables."""
    by_value = sorted(pairs, key=lambda p: p[1])
    return sorted(by_value, key=lambda p: p[0])


def type_key(e):
    dfs = re.sub(r"[$%&]", "", e["dfs"])[:60]
    return (e["chem"], e["axes"], e["ax"], e["ay"], e["neigh"][:7], dfs, e["nbond"], e["symplm"])


def mean_sd(values):
    n = len(values)
    m = sum(values) / n
    sd = math.sqrt(sum((v - m) ** 2 for v in values) / (n - 1)) if n > 1 else 0.0
    return m, sd


def num(v, d):
    s = "%.*f" % (d, v)
    return "0." + "0" * d if s.startswith("-") and float(s) == 0.0 else s


# Model choices common to every fit, at the head of every TEXT record.
MODEL = "fit to shift/su < 0.01 (0.02 with kappa'), HEX, kappas on C N O, H populations fixed; "


def a_fit(provenance):
    return any(v != "compiled from WRIT BANK output" for v in provenance.values())


def share_kappa_esds(entries):
    """The writer gives the uncertainties of kappa and kappa' to the first
    atom of a kappa set only (the others name it after CONKAP); they hold
    for every atom of the set."""
    first = {(e["source"], e["label"]): e for e in entries}
    for e in entries:
        f = first.get((e["source"], e.get("conkap", "-")))
        if f is None or "KMD" not in f["esds"] or "KMD" not in e["esds"]:
            continue
        e["esds"]["KMD"][:2] = f["esds"]["KMD"][:2]


def compile_bank(entries, provenance):
    share_kappa_esds(entries)
    groups = {}
    order = []
    for e in entries:
        if e.get("chem") in ("Q", "Lp"):
            continue
        k = type_key(e)
        if k not in groups:
            groups[k] = []
            order.append(k)
        groups[k].append(e)
    lines = ["! Multipole databank of the Zerna suite, made by scripts/make_torva2.py.",
             "! Built from Zerna's own multipolar refinements of public measured data;",
             "! no other program's databank was used. See data/README.md.", ""]
    names = {}
    for k in order:
        g = groups[k]
        e0 = g[0]
        chem, axes, ax, ay, shell, dfs, nbond, symplm = k
        base = chem + "_" + re.sub(r"[^A-Za-z]", "", shell)[:6]
        names[base] = names.get(base, 0) + 1
        name = ("%s%d" % (base, names[base]))[:10]
        lines.append("ATOM     %-10s %-2s %-3s %-2s %-2s %-2s %-7s %s %s" % (
            name, chem, axes, ax, ay, e0["az"] if e0["az"] else "-", shell if shell else "-", dfs if dfs else "-",
            "-"))
        chiv_vals = [float(e["chiv"]) for e in g if e["chiv"] not in ("-",)]
        chiv = num(mean_sd(chiv_vals)[0], 3) if chiv_vals else "-"
        lines.append("NBOND    %d   CYCL 0   CHIV %s   CHIR %s" % (nbond, chiv, e0["chir"]))
        lines.append("SYMPLM   %s" % symplm)
        if nbond > 0 and all(len(e["dist"]) >= nbond for e in g):
            per = [sorted_pairs(e["dist"][:nbond]) for e in g]
            vals = [mean_sd([p[j][1] for p in per]) for j in range(nbond)]
            lines.append("DIST     " + "   ".join("%s %s" % (per[0][j][0], num(vals[j][0], 3)) for j in range(nbond)))
            lines.append("DIST_ESD " + " ".join(num(max(v[1], 0.05), 3) for v in vals))
        na = nbond * (nbond - 1) // 2
        if na > 0 and all(len(e["angl"]) >= na for e in g):
            per = [sorted_pairs(e["angl"][:na]) for e in g]
            vals = [mean_sd([p[j][1] for p in per]) for j in range(na)]
            lines.append("ANGL     " + "   ".join("%s %s" % (per[0][j][0], num(vals[j][0], 1)) for j in range(na)))
            lines.append("ANGL_ESD " + " ".join(num(max(v[1], 1.0), 1) for v in vals))
        for lev, dec in (("KMD", None), ("QUA", 3), ("OCT", 3), ("HEX", 3)):
            if lev not in e0["pops"] or not all(lev in e["pops"] for e in g):
                continue
            n = len(e0["pops"][lev])
            stats = [mean_sd([e["pops"][lev][j] for e in g]) for j in range(n)]
            if lev == "KMD":
                # kappa, kappa' to 5 decimals, populations to 3; the ESD line
                # holds su(kappa), su(kappa') and the population su's.
                vals = [num(stats[j][0], 5 if j < 2 else 3) for j in range(n)]
            else:
                vals = [num(s[0], 3) for s in stats]
            lines.append("%-8s %s" % (lev, " ".join(vals)))
            esd = []
            for j in range(n):
                su = [e["esds"].get(lev, [0.0] * n)[j] if j < len(e["esds"].get(lev, [])) else 0.0 for e in g]
                esd.append(num(max(stats[j][1], sum(su) / len(su)), 5 if (lev == "KMD" and j < 2) else 3))
            lines.append("%-8s %s" % (lev + "_ESD", " ".join(esd)))
        members = ", ".join(sorted(set("%s:%s" % (e["source"], e["label"]) for e in g)))
        sources = sorted(set(e["source"] for e in g))
        lines.append("TEXT     %d instance(s) %s; %s%s" % (len(g), members, MODEL if a_fit(provenance) else "",
                                                   "; ".join(provenance[x] for x in sources)))
        lines.append("SCORE    T")
        lines.append("")
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zerna", default=os.path.join(ROOT, "build", "refine", "Zerna"))
    ap.add_argument("--out", default=os.path.join(ROOT, "data", "TORVA2.txt"))
    ap.add_argument("--compile", nargs="+", help="WRIT BANK result files to compile (no refinement)")
    ap.add_argument("--only", nargs="+", help="fit only these data sets (names of DATASETS)")
    ap.add_argument("--free", type=int, default=0,
                    help="keep one reflection in N out of every fit (FREE HKL N), for a test bank")
    a = ap.parse_args()
    entries = []
    if a.compile:
        for path in a.compile:
            for e in parse_bank(path):
                e["source"] = os.path.basename(path)
                entries.append(e)
        provenance = {e["source"]: "compiled from WRIT BANK output" for e in entries}
    else:
        work = tempfile.mkdtemp(prefix="torva2_")
        provenance = {}
        try:
            for name, par, hkl, edits, cons in DATASETS:
                if a.only and name not in a.only:
                    continue
                bank, stats = refine(os.path.abspath(a.zerna), name, par, hkl, edits, cons, work, a.free)
                for e in parse_bank(bank):
                    e["source"] = name
                    entries.append(e)
                provenance[name] = ("%s: %s data to sin(theta)/lambda %s/A, R1 %s%% wR2 %s%%%s, %s%s" % (
                    name, stats["nobs"], stats["smax"], stats["r1"], stats["wr2"],
                    ", site symmetry constrained" if cons else "", stats["kp2"],
                    ", 1 reflection in %d kept out" % a.free if a.free else ""))
        finally:
            shutil.rmtree(work, ignore_errors=True)
    with open(a.out, "w") as f:
        f.write(compile_bank(entries, provenance))


if __name__ == "__main__":
    main()
