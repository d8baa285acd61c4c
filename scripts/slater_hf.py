"""Hartree-Fock atoms in Slater-type expansions: reading, densities and
spherical X-ray scattering factors.

Shared by the scripts that make the suite's data files (data/WAVEF,
data/zerna.tab, the Gaussian scatterer table).  Two readers:

* read_source(path): one file of the published Koga et al. tables
  (title line with the configuration, then one block per symmetry);
* read_wavef(path): the suite's own wave-function file data/WAVEF, whose
  comment lines carry each type's configuration.

Units: exponents in 1/bohr, r in bohr, s = sin(theta)/lambda in 1/angstrom.
"""

import math
import re

import numpy as np

# Bohr radius in angstrom (CODATA 2018).
BOHR = 0.529177210903

SYMBOLS = [
    "H", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne",
    "Na", "Mg", "Al", "Si", "P", "S", "Cl", "Ar", "K", "Ca",
    "Sc", "Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y", "Zr",
    "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn",
    "Sb", "Te", "I", "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb",
    "Lu", "Hf", "Ta", "W", "Re", "Os", "Ir", "Pt", "Au", "Hg",
    "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",
    "Pa", "U", "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm",
    "Md", "No", "Lr",
]

LETTERS = "spdf"

# Closed shells named by the configuration shorthand of the source files.
_SHELL_GROUPS = {
    "K": [("1s", 2)],
    "L": [("2s", 2), ("2p", 6)],
    "M": [("3s", 2), ("3p", 6), ("3d", 10)],
}
_XE = [("1s", 2), ("2s", 2), ("2p", 6), ("3s", 2), ("3p", 6), ("3d", 10),
       ("4s", 2), ("4p", 6), ("4d", 10), ("5s", 2), ("5p", 6)]
_RN = _XE + [("4f", 14), ("6s", 2), ("5d", 10), ("6p", 6)]


def atomic_number(symbol):
    return SYMBOLS.index(symbol) + 1


def shell_order(label):
    """Sort key of a shell label such as 3d: by letter, then by n."""
    return (LETTERS.index(label[1]), int(label[0]))


def parse_configuration(text):
    """Occupations {label: electrons} from a configuration such as
    K(2)L(8)3S(2)3P(6)4S(2)3D(6) or [XE]4F(14)6S(2)5D(10)6P(5)."""
    occ = {}
    rest = text.replace(" ", "")
    for core, shells in (("[XE]", _XE), ("[RN]", _RN)):
        if rest.startswith(core):
            for lab, e in shells:
                occ[lab] = e
            rest = rest[len(core):]
    for m in re.finditer(r"([KLM]|\d[SPDF])\((\d+)\)", rest):
        key, e = m.group(1), int(m.group(2))
        if key in _SHELL_GROUPS:
            for lab, ee in _SHELL_GROUPS[key]:
                occ[lab] = ee
        else:
            occ[key.lower()] = e
    if re.sub(r"([KLM]|\d[SPDF])\((\d+)\)", "", rest):
        raise ValueError("unreadable configuration: " + text)
    return occ


class Atom:
    """One atom or ion: per angular momentum l a block of Slater functions
    (powers n, exponents zeta) shared by the block's orbitals, the orbital
    labels and the coefficient matrix coef[basis][orbital]."""

    def __init__(self, name, z, charge, title, energy, occ, blocks):
        self.name = name          # type name: Fe, Fe+, Cl-
        self.z = z
        self.charge = charge
        self.title = title        # source title (configuration, term)
        self.energy = energy      # total energy text, hartree
        self.occ = occ            # {label: electrons}, zero entries dropped
        self.blocks = blocks      # {l: (labels, n, zeta, coef)}

    def electrons(self):
        return sum(self.occ.values())


def read_source(path, symbol, charge):
    """Reads one file of the Koga et al. tables."""
    with open(path, encoding="ascii", errors="strict") as fh:
        lines = fh.read().splitlines()
    title = lines[0].strip()
    m = re.match(r"^(\S+)\s+(.*),\s*(\S+)$", title)
    if not m:
        raise ValueError(path + ": unreadable title line")
    occ = {k: v for k, v in parse_configuration(m.group(2)).items() if v > 0}
    energy = None
    blocks = {}
    cur = None
    for line in lines[1:]:
        t = line.split()
        if not t:
            continue
        if t[0] == "E" and t[1].startswith("="):
            energy = line.split("=")[1].strip()
            continue
        if len(t) >= 2 and t[0] in ("S", "P", "D", "F") and all(
                re.fullmatch(r"\d" + t[0], w) for w in t[1:]):
            l = "SPDF".index(t[0])
            cur = ([w.lower() for w in t[1:]], [], [], [])
            blocks[l] = cur
            continue
        if cur is not None and re.fullmatch(r"\d+[SPDF]", t[0]):
            if len(t) != 2 + len(cur[0]):
                raise ValueError(path + ": bad basis line: " + line)
            cur[1].append(int(t[0][:-1]))
            cur[2].append(float(t[1]))
            cur[3].append([float(v) for v in t[2:]])
    if energy is None:
        m = re.search(r"E\s*=\s*(-?[0-9.]+)", "\n".join(lines))
        energy = m.group(1) if m else "?"
    out = {}
    for l, (labels, n, zeta, coef) in blocks.items():
        out[l] = (labels, n, zeta, np.array(coef))
    name = symbol + ("+" if charge > 0 else "-" if charge < 0 else "")
    atom = Atom(name, atomic_number(symbol), charge, title, energy, occ, out)
    check_atom(atom, path)
    return atom


def sto_norm(n, zeta):
    """Normalisation of r^(n-1) exp(-zeta r) over r^2 dr."""
    return math.sqrt((2.0 * zeta) ** (2 * n + 1) / math.factorial(2 * n))


def overlap(n1, z1, n2, z2):
    """Overlap of two normalised radial Slater functions of the same l."""
    nn = n1 + n2
    return (sto_norm(n1, z1) * sto_norm(n2, z2) *
            math.factorial(nn) / (z1 + z2) ** (nn + 1))


def check_atom(atom, where):
    """Every occupied orbital has a block column, each orbital is
    normalised, and the electrons add up to Z minus the charge."""
    if atom.electrons() != atom.z - atom.charge:
        raise ValueError("%s: %d electrons for Z=%d charge %+d" %
                         (where, atom.electrons(), atom.z, atom.charge))
    for lab in atom.occ:
        l = LETTERS.index(lab[1])
        if l not in atom.blocks or lab not in atom.blocks[l][0]:
            raise ValueError("%s: no orbital %s" % (where, lab))
    for l, (labels, n, zeta, coef) in atom.blocks.items():
        expect = ["%d%s" % (l + 1 + i, LETTERS[l]) for i in range(len(labels))]
        if labels != expect:
            raise ValueError("%s: orbitals %s not in order" % (where, labels))
        s = np.array([[overlap(n[i], zeta[i], n[j], zeta[j])
                       for j in range(len(n))] for i in range(len(n))])
        for o in range(len(labels)):
            c = coef[:, o]
            norm = c @ s @ c
            if abs(norm - 1.0) > 2e-5:
                raise ValueError("%s: orbital %s norm %.7f" %
                                 (where, labels[o], norm))


def read_wavef(path):
    """Reads the suite's wave-function file.  Each type's configuration is
    on a comment line '! config <type> <label><electrons> ...' before its
    blocks; the blocks are 'ATOM type shell', 'l nsto nao' and nsto lines
    'n zeta coef...'.  Returns {type: Atom} in file order."""
    atoms = {}
    with open(path, encoding="ascii") as fh:
        lines = fh.read().splitlines()
    i = 0
    while i < len(lines):
        t = lines[i].split()
        i += 1
        if len(t) >= 3 and t[0] == "!" and t[1] == "config":
            occ = {}
            for w in t[3:]:
                occ[w[:2]] = int(w[2:])
            name = t[2]
            sym = name.rstrip("+-")
            charge = 1 if name.endswith("+") else -1 if name.endswith("-") else 0
            atoms[name] = Atom(name, atomic_number(sym), charge, "", "", occ, {})
            continue
        if t and t[0] == "ATOM":
            name, shell = t[1], t[2]
            l, nsto, nao = (int(v) for v in lines[i].split()[:3])
            i += 1
            n, zeta, coef = [], [], []
            for _ in range(nsto):
                v = lines[i].split()
                i += 1
                n.append(int(v[0]))
                zeta.append(float(v[1]))
                coef.append([float(x) for x in v[2:2 + nao]])
            labels = ["%d%s" % (l + 1 + k, shell) for k in range(nao)]
            atoms[name].blocks[l] = (labels, n, zeta, np.array(coef))
    for a in atoms.values():
        check_atom(a, path + " " + a.name)
    return atoms


# ---------------------------------------------------------------------------
# Densities and scattering factors

def radial_grid(npts=6001, rmin=1e-7, rmax=80.0):
    """Logarithmic grid r = exp(t) with uniform t: returns r and the weight
    of each point for integrals over dr (Simpson's rule in t)."""
    t = np.linspace(math.log(rmin), math.log(rmax), npts)
    h = t[1] - t[0]
    w = np.ones(npts)
    w[1:-1:2] = 4.0
    w[2:-1:2] = 2.0
    if npts % 2 == 0:
        raise ValueError("odd number of points needed")
    r = np.exp(t)
    return r, w * h / 3.0 * r


def orbital_values(atom, l, o, r):
    """Radial orbital R(r) of orbital o of block l on the grid r."""
    labels, n, zeta, coef = atom.blocks[l]
    out = np.zeros_like(r)
    for k in range(len(n)):
        out += coef[k, o] * sto_norm(n[k], zeta[k]) * r ** (n[k] - 1) * np.exp(-zeta[k] * r)
    return out


def shell_density(atom, labels, r):
    """Spherical density 4 pi r^2 rho(r) (electrons per bohr) of the
    shells named in labels, with the atom's occupations."""
    out = np.zeros_like(r)
    for lab in labels:
        l = LETTERS.index(lab[1])
        o = atom.blocks[l][0].index(lab)
        out += atom.occ[lab] * (orbital_values(atom, l, o, r) * r) ** 2
    return out


def f_numerical(atom, labels, s, grid=None):
    """Scattering factor (electrons) of the named shells at s = sin(theta)/
    lambda (1/angstrom) by numerical Fourier-Bessel transform of the
    density on a logarithmic grid."""
    r, w = grid if grid is not None else radial_grid()
    d = shell_density(atom, labels, r) * w
    x = 4.0 * math.pi * np.asarray(s, dtype=float) * BOHR
    xr = np.outer(x, r)
    j0 = np.sinc(xr / math.pi)  # sin(xr)/(xr)
    return j0 @ d


def f_closed_form(atom, labels, s):
    """The same by the closed form of the integral of
    r^N exp(-z r) j0(x r): (N-1)!/x * Im[(z - i x)^-N]."""
    x = 4.0 * math.pi * np.asarray(s, dtype=float) * BOHR
    out = np.zeros_like(x)
    for lab in labels:
        l = LETTERS.index(lab[1])
        ls, n, zeta, coef = atom.blocks[l]
        o = ls.index(lab)
        for i in range(len(n)):
            for j in range(len(n)):
                c = (atom.occ[lab] * coef[i, o] * coef[j, o] *
                     sto_norm(n[i], zeta[i]) * sto_norm(n[j], zeta[j]))
                nn = n[i] + n[j]
                z = zeta[i] + zeta[j]
                small = x < 1e-8
                xs = np.where(small, 1.0, x)
                val = math.factorial(nn - 1) / xs * np.imag((z - 1j * xs) ** (-nn))
                val = np.where(small, math.factorial(nn) / z ** (nn + 1), val)
                out += c * val
    return out


def mean_radius(atom, lab):
    """<r> of one orbital, bohr."""
    l = LETTERS.index(lab[1])
    labels, n, zeta, coef = atom.blocks[l]
    o = labels.index(lab)
    tot = 0.0
    for i in range(len(n)):
        for j in range(len(n)):
            nn = n[i] + n[j] + 1
            tot += (coef[i, o] * coef[j, o] * sto_norm(n[i], zeta[i]) *
                    sto_norm(n[j], zeta[j]) * math.factorial(nn) /
                    (zeta[i] + zeta[j]) ** (nn + 1))
    return tot
