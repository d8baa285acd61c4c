#!/usr/bin/env python3
"""An independent evaluator of the static total density of a multipolar
model, written with numpy from the model's definitions (it never calls
VZerna), for the density tests:

  numpy_density.py model.par zerna.tab WAVEF points.txt cps.txt out.txt

points.txt: lines "x y z rho lapl" (Cartesian A in the frame x along a, y
in the ab plane, and VZerna's density and Laplacian there); cps.txt: lines
"fx fy fz" (VZerna's critical points, fractional). The script writes to
out.txt the largest relative differences of rho and of the Laplacian, the
gradient norm (atomic units) at every VZerna critical point, and the
critical points that scipy's root finder reaches from dense seeds.

Definitions used: core and valence densities from the Hartree-Fock orbitals
of the wave-function file (each orbital density normalised to its
electrons, the valence one per electron), Pval kappa^3 rho_val(kappa r),
P00 kappa'^3 R00(kappa' r) / 4 pi with R00 the MONO Slater function, the
multipoles kappa'^3 R_l(kappa' r) sum P d(u) with normalised Slater radial
functions and the refinement program's angular table read with the phase
of its structure factors (the function is the table row times
phase / (4 pi i^l)), local frames as the refinement program builds them,
every term times occupancy / multiplicity, a cosine taper from 7.5 to 8 A.
"""
import math
import re
import sys

import numpy as np
from scipy.optimize import root

BOHR_INV = 1.8897266635103194     # 1/A per 1/bohr
AU_GRAD = 0.52917706 ** 4         # e/A^4 -> e/bohr^4


def words(line):
    return line.split('!')[0].split()


def read_wavef(path):
    wf, lines = {}, open(path).read().split('\n')
    i = 0
    while i < len(lines):
        w = words(lines[i])
        if w and w[0] == 'ATOM':
            typ, shell = w[1], w[2]
            l, nsto, nao = (int(x) for x in words(lines[i + 1])[:3])
            n, z, c = [], [], []
            for k in range(nsto):
                v = words(lines[i + 2 + k])
                n.append(int(v[0]))
                z.append(float(v[1]) * BOHR_INV)
                c.append([float(x) for x in v[2:2 + nao]])
            wf[(typ, shell)] = (l, np.array(n), np.array(z), np.array(c))
            i += 2 + nsto
        else:
            i += 1
    return wf


def read_table(path):
    tab, cur = {}, None
    for line in open(path):
        w = words(line)
        if not w:
            continue
        if w[0] == 'CHEM':
            cur = {}
            tab[w[1]] = cur
        elif cur is not None:
            cur[w[0]] = w[1:]
    return tab


def orbitals(text):
    """'2s2 2p2' -> [(n, l, occupation)]."""
    out = []
    for t in text:
        out.append((int(t[0]), 'spdf'.index(t[1]), float(t[2:])))
    return out


def fact(n):
    return math.factorial(n)


def orbital_density(wf, typ, n, l, occ):
    """(terms) of occ |R|^2 / 4pi, normalised to occ electrons: list of
    (coef, power, exponent) with rho = sum coef r^power exp(-expo r)."""
    ll, ns, zs, cs = wf[(typ, 'spdf'[l])]
    j = n - l - 1
    norm = np.sqrt((2 * zs) ** (2 * ns + 1) / np.array([fact(2 * k) for k in ns]))
    c = cs[:, j] * norm
    terms = []
    for a in range(len(ns)):
        for b in range(len(ns)):
            terms.append((c[a] * c[b], ns[a] + ns[b] - 2, zs[a] + zs[b]))
    s = sum(cf * fact(p + 2) / e ** (p + 3) for cf, p, e in terms)
    return [(occ * cf / (s * 4 * math.pi), p, e) for cf, p, e in terms]


def radial(terms, r):
    out = np.zeros_like(r)
    for cf, p, e in terms:
        out += cf * r ** p * np.exp(-e * r)
    return out


def slater(n, a, r):
    return a ** (n + 3) / fact(n + 2) * r ** n * np.exp(-a * r)


def symm_card(text):
    """An operator card such as '1/2-Y , X, -Z' as (R, t) on fractions."""
    R, t = np.zeros((3, 3)), np.zeros(3)
    for i, comp in enumerate(text.replace(' ', '').upper().split(',')[:3]):
        sign, num = 1.0, ''
        for ch in comp + '+':
            if ch in '+-':
                if num:
                    a, _, b = num.partition('/')
                    t[i] += sign * float(a) / (float(b) if b else 1.0)
                    num = ''
                sign = 1.0 if ch == '+' else -1.0
            elif ch in 'XYZ':
                R[i, 'XYZ'.index(ch)] = sign
                sign, num = 1.0, ''
            else:
                num += ch
    return R, t


# The centring vectors of the lattice letters, in the order VZerna adds them.
CENTRING = {'P': [], 'A': [(0, .5, .5)], 'B': [(.5, 0, .5)], 'C': [(.5, .5, 0)], 'I': [(.5, .5, .5)],
            'R': [(1 / 3, 2 / 3, 2 / 3), (2 / 3, 1 / 3, 1 / 3)], 'F': [(0, .5, .5), (.5, 0, .5), (.5, .5, 0)]}


def symm_header(w):
    """(card count, lattice letter, centrosymmetric) of the words of a SYMM
    line: 'SYMM 4 C CENTRO'; the letter defaults to P."""
    count = next(int(x) for x in w[1:] if x.isdigit())
    centro = any(x.upper().startswith('CENTR') for x in w[1:])
    letters = [x.upper() for x in w[1:] if len(x) == 1 and x.isalpha()]
    return count, (letters[0] if letters else 'P'), centro


def expand_symm(cards, letter, centro):
    """Every operator of the crystal from the cards, numbered as VZerna
    numbers them for ORTEP codes: the cards; with CENTRO their partners
    (-R, t); then for each centring vector a copy of all of these with the
    vector added (translations not brought back into the cell)."""
    ops = [symm_card(c) for c in cards]
    if centro:
        ops += [(-R, t) for R, t in ops]
    base = list(ops)
    for v in CENTRING[letter]:
        ops += [(R, t + np.array(v)) for R, t in base]
    return ops


def read_symm(lines):
    """The expanded operators of the first SYMM section of a parameter
    file's lines (None without one)."""
    for i, line in enumerate(lines):
        w = words(line)
        if w and w[0].upper() == 'SYMM':
            n, letter, centro = symm_header(w)
            return expand_symm([line_text(l) for l in lines[i + 1:i + 1 + n]], letter, centro)
    return None


def line_text(line):
    return line.split('!')[0]


CENTRING_SUFFIX = {'+A': (0, .5, .5), '+B': (.5, 0, .5), '+C': (.5, .5, 0), '+I': (.5, .5, .5),
                   '-A': (0, -.5, -.5), '-B': (-.5, 0, -.5), '-C': (-.5, -.5, 0), '-I': (-.5, -.5, -.5)}


def ortep_op(ops, code):
    """(R, t) of an ORTEP code: cell shifts (digit - 5), the operator number
    in the expanded list (above 50: the operator's rotation negated), and
    an optional centring suffix such as +C."""
    code = code.strip()
    n = int(code[3:5])
    R, t = ops[(n - 1) % 50]
    if n > 50:
        R = -R
    t = t + np.array(CENTRING_SUFFIX.get(code[5:7].upper(), (0, 0, 0)), dtype=float)
    return R, t + np.array([int(c) - 5 for c in code[:3]], dtype=float)


# The refinement program's angular table (4 pi times a density-normalised
# harmonic, with its sign), rows in file order m = 0, 1+, 1-, ...
def table():
    t = {1: [[(4, 1, 0, 0)], [(4, 0, 1, 0)], [(4, 0, 0, 1)]]}
    t[2] = [[(2.5981, 2, 0, 0), (2.5981, 0, 2, 0), (-5.1961, 0, 0, 2)], [(-9.4248, 1, 0, 1)], [(-9.4248, 0, 1, 1)],
            [(-4.7124, 2, 0, 0), (4.7124, 0, 2, 0)], [(-9.4248, 1, 1, 0)]]
    t[3] = [[(9.2308, 2, 0, 1), (9.2308, 0, 2, 1), (-6.1538, 0, 0, 3)],
            [(4.025424, 3, 0, 0), (4.025424, 1, 2, 0), (-16.1017, 1, 0, 2)],
            [(4.025424, 2, 1, 0), (4.025424, 0, 3, 0), (-16.1017, 0, 1, 2)],
            [(-12.5664, 2, 0, 1), (12.5664, 0, 2, 1)], [(-25.1327, 1, 1, 1)],
            [(-5.33333, 3, 0, 0), (16, 1, 2, 0)], [(16, 2, 1, 0), (-5.33333, 0, 3, 0)]]
    t[4] = [[(2.616979, 4, 0, 0), (5.233958, 2, 2, 0), (-20.93583, 2, 0, 2), (2.616979, 0, 4, 0),
             (-20.93583, 0, 2, 2), (6.978611, 0, 0, 4)],
            [(-23.9153, 3, 0, 1), (-23.9153, 1, 2, 1), (31.8871, 1, 0, 3)],
            [(-23.9153, 2, 1, 1), (-23.9153, 0, 3, 1), (31.8871, 0, 1, 3)],
            [(-4.154333, 4, 0, 0), (24.926, 2, 0, 2), (4.154333, 0, 4, 0), (-24.926, 0, 2, 2)],
            [(-8.30867, 3, 1, 0), (-8.30867, 1, 3, 0), (49.852, 1, 1, 2)],
            [(15.708, 3, 0, 1), (-47.1239, 1, 2, 1)], [(-47.1239, 2, 1, 1), (15.708, 0, 3, 1)],
            [(5.89049, 4, 0, 0), (-35.3429, 2, 2, 0), (5.89049, 0, 4, 0)],
            [(23.5619, 3, 1, 0), (-23.5619, 1, 3, 0)]]
    pi4 = 3.1415927 * 4
    rows5 = [(0.07674, [(-15, 4, 0, 1), (-30, 2, 2, 1), (40, 2, 0, 3), (-15, 0, 4, 1), (40, 0, 2, 3), (-8, 0, 0, 5)]),
             (0.32298, [(-1, 5, 0, 0), (-2, 3, 2, 0), (12, 3, 0, 2), (-1, 1, 4, 0), (12, 1, 2, 2), (-8, 1, 0, 4)]),
             (0.32298, [(-1, 4, 1, 0), (-2, 2, 3, 0), (12, 2, 1, 2), (-1, 0, 5, 0), (12, 0, 3, 2), (-8, 0, 1, 4)]),
             (1.6875, [(1, 4, 0, 1), (-2, 2, 0, 3), (-1, 0, 4, 1), (2, 0, 2, 3)]),
             (1.6875, [(2, 3, 1, 1), (2, 1, 3, 1), (-4, 1, 1, 3)]),
             (0.34515, [(1, 5, 0, 0), (-2, 3, 2, 0), (-8, 3, 0, 2), (-3, 1, 4, 0), (24, 1, 2, 2)]),
             (0.34515, [(3, 4, 1, 0), (2, 2, 3, 0), (-24, 2, 1, 2), (-1, 0, 5, 0), (8, 0, 3, 2)]),
             (1.5, [(-1, 4, 0, 1), (6, 2, 2, 1), (-1, 0, 4, 1)]), (1.5, [(-4, 3, 1, 1), (4, 1, 3, 1)]),
             (0.5093, [(-1, 5, 0, 0), (10, 3, 2, 0), (-5, 1, 4, 0)]),
             (0.5093, [(-5, 4, 1, 0), (10, 2, 3, 0), (-1, 0, 5, 0)])]
    t[5] = [[(k * f * pi4, a, b, c) for k, a, b, c in row] for f, row in rows5]
    # Phase of order l in the structure factor: (c, s) = (1, 0) for even,
    # (0, 1) for odd l; the transform of R(r) d(u) is 4 pi i^l <j_l> d(H).
    out = {}
    for l, rows in t.items():
        phase = 1j if l % 2 else 1.0
        f = (phase / 1j ** l).real / (4 * math.pi)
        out[l] = [[(f * cf, a, b, c) for cf, a, b, c in row] for row in rows]
    return out


ANG = table()


class Model:
    def __init__(self, par, tab, wf):
        lines = open(par).read().split('\n')
        self.kappa, self.level = [], False
        atoms, i, self.dummies = [], 0, []
        while i < len(lines):
            w = words(lines[i])
            key = w[0].upper() if w else ''
            if key == 'CELL':
                self.cell = [float(x) for x in w[1:7]]
            elif key == 'SYMM':
                n, letter, centro = symm_header(w)
                self.ops = expand_symm([line_text(lines[i + 1 + k]) for k in range(n)], letter, centro)
                i += n
            elif key == 'DUMMY':
                # "DUMY x y z NAME" or "x y z [NAME]", fractional.
                for k in range(int(w[1])):
                    v = words(lines[i + 1 + k])
                    v = v[1:] if v and v[0].upper().startswith('DUMY') else v
                    self.dummies.append((v[3] if len(v) > 3 else '', np.array([float(x) for x in v[:3]])))
                i += int(w[1])
            elif key == 'KAPPA':
                nk = int(w[1])
                self.level = len(w) > 2 and w[2].upper() == 'LEVEL'
                for k in range(nk):
                    v = [float(x) for x in words(lines[i + 1 + k])]
                    kp = v[1:] + [v[-1]] * (7 - len(v[1:]))
                    self.kappa.append((v[0], kp[:7] if self.level else [v[1]] * 7))
                i += nk
            elif key == 'ATOM' and len(w) >= 11:
                ax = words(lines[i + 1])
                lev = ax[3] if ax[0].upper() not in ('3ZX', '3ZB', '3BZ') else ax[4]
                nlev = {'COR': 0, 'MON': 1, 'SPH': 1, 'DIP': 2, 'QUA': 3, 'OCT': 4, 'HEX': 5, '32P': 6}[lev.upper()]
                kset = int(ax[ax.index(lev) + 1][1:])
                npop = [10, 2, 5, 10, 10, 10, 10][nlev]
                nlines = {0: 1, 1: 1, 2: 1, 3: 1, 4: 2, 5: 3, 6: 4}[nlev]
                pops = []
                for k in range(nlines):
                    pops += [float(x) for x in words(lines[i + 3 + k])]
                pops = (pops + [0.0] * 37)[:37]
                if nlev < 3:
                    pops = pops[:npop] + [0.0] * (37 - npop)
                mult = float(w[10 - 1])
                mult = 1.0 if mult < 0.01 else mult
                mult = 1.0 / mult if mult < 1.0 else mult
                three = ax[0].upper() in ('3ZX', '3ZB', '3BZ')
                atoms.append(dict(name=w[2], nres=int(w[4]), xyz=np.array([float(x) for x in w[5:8]]),
                                  w=float(w[8]) / mult, chem=w[10][:1].upper() + w[10][1:2].lower() + w[10][2:],
                                  axtype=ax[0], axes=ax[1:4 if three else 3], level=nlev, kset=kset, pops=pops))
                i += 3 + nlines - 1
            i += 1
        a, b, c, al, be, ga = self.cell
        ca, cb, cg = (math.cos(math.radians(x)) for x in (al, be, ga))
        sg = math.sin(math.radians(ga))
        v = a * b * c * math.sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg)
        # x along a, y in the ab plane.
        self.F = np.array([[a, b * cg, c * cb], [0, b * sg, c * (ca - cb * cg) / sg], [0, 0, v / (a * b * sg)]])
        self.atoms = atoms
        for at in atoms:
            at['pos'] = self.F @ at['xyz']
        # The radial functions of a kappa set come from the type of its
        # first atom; the core from the atom's own type.
        first = {}
        for at in atoms:
            first.setdefault(at['kset'], at['chem'])
        for at in atoms:
            own, vt = tab[at['chem']], tab[first[at['kset']]]
            at['core'] = []
            if 'CORE' in own:
                for n, l, occ in orbitals(own['CORE'][1:]):
                    if occ > 0:
                        at['core'] += orbital_density(wf, at['chem'], n, l, occ)
            orbs = orbitals(vt['VALE'][2:])
            tot = sum(o[2] for o in orbs)
            at['val'] = []
            for n, l, occ in orbs:
                if occ > 0:
                    at['val'] += orbital_density(wf, first[at['kset']], n, l, occ / tot)
            mono = vt['MONO']
            at['p00'] = (int(mono[2]), float(mono[3]) * BOHR_INV)
            at['slat'] = [(int(vt[k][1]), float(vt[k][2]) * BOHR_INV) for k in ('DIPO', 'QUAD', 'OCTA', 'HEXA', '32PO')]
            kap, kp = self.kappa[at['kset'] - 1]
            at['kappa'], at['kp'] = kap, kp
        self.frames()
        self.prepare()

    def find(self, word, nres):
        """(index, sign) of the atom named by NAME, in residue nres first."""
        n, s, _ = self.resolve(word, nres)
        return n - 1, s

    def resolve(self, word, nres):
        """(number, sign, code) of an axis-atom word: an atom number (past
        the atoms: a dummy atom), NAME in the atom's residue (else a dummy
        atom of that name), NRES_NAME, each with an optional leading minus
        and _SYM (or _SYMM) code; number 0 for "0"."""
        base, code = word, ''
        k = base.upper().find('_SYM')
        if k >= 0:
            code, base = base[k + 4:], base[:k]
            code = code[1:] if code[:1].upper() == 'M' else code
            code = '' if code.strip() == '55501' else code.strip()
        s = 1.0
        if base.startswith('-'):
            s, base = -1.0, base[1:]
        if re.fullmatch(r'[+-]?\d+', base):
            n = int(base)
            return abs(n), (-s if n < 0 else s), code
        res, _, name = base.rpartition('_')
        want = int(res) if res else nres
        for k, at in enumerate(self.atoms):
            if at['name'] == name and at['nres'] == want:
                return k + 1, s, code
        for k, (dn, _) in enumerate(self.dummies):
            if dn == name:
                return len(self.atoms) + k + 1, s, code
        for k, at in enumerate(self.atoms):
            if at['name'] == name:
                return k + 1, s, code
        raise KeyError(word)

    def axis_point(self, n, code):
        """Cartesian position of atom (or dummy atom) n, by the ORTEP code."""
        if n < 1 or n > len(self.atoms) + len(self.dummies):
            raise KeyError('axis atom %d' % n)
        x = self.atoms[n - 1]['xyz'] if n <= len(self.atoms) else self.dummies[n - len(self.atoms) - 1][1]
        if code:
            R, t = ortep_op(self.ops, code)
            x = R @ x + t
        return self.F @ x

    def frames(self):
        """The local frame of every atom from level DIP on (rows X, Y, Z,
        Cartesian), from the definitions of the axes types:
          3ZX  Z along u1 + u2 + u3, Y = Z x u1 normalised, X = Y x Z;
          3BZ  X along u2 - u1, Z = (u2 - u1) x (u3 - u1), Y = Z x X;
          3ZB  Z along u1, Y = u1 x (u2 + u3), X = Y x Z;
          bisector (first character b, m or n): first letter's axis along
               u1 + u2, second's along u2 - u1, third = first x second
               (left-handed for the letter orders YX, ZY, XZ);
          plain: first letter's axis along u1, second's in the plane of u1
               and u2 on the side of u2, the third making a right-handed
               frame;
        a first character i, - or n reverses the third axis; letters X, Y,
        Z in either case or 1, 2, 3; u the unit vectors to the axis atoms
        (away from them for a minus). A dipole atom's second axis atom is
        replaced, as the refinement program does, by one of atoms 1, 2, 3
        that is neither the atom nor its first axis atom."""
        unit = lambda v: v / np.linalg.norm(v)
        letter = {'x': 0, 'y': 1, 'z': 2, '1': 0, '2': 1, '3': 2}
        for i, at in enumerate(self.atoms, start=1):
            if at['level'] < 2:
                continue
            t = at['axtype'].rjust(4)[-3:]
            T = t.upper()
            refs = [self.resolve(w, at['nres']) for w in at['axes']]
            if at['level'] == 2:
                (n1, _, c1), (n2, s2, c2) = refs[0], refs[1]
                same = lambda: n2 == n1 and c2 == c1
                self_ = lambda: n2 == i and not c2
                if n2 == 0:
                    n2, c2 = 1, ''
                if self_():
                    n2, c2 = 1, ''
                    if self_():
                        n2 = 2
                if same():
                    n2, c2 = 1, ''
                    if same():
                        n2 = 2
                    if self_():
                        n2 = 3
                refs[1] = (n2, s2, c2)
            u = [unit(s * (self.axis_point(n, c) - at['pos'])) for n, s, c in refs]
            if T == '3ZX':
                Z = u[0] + u[1] + u[2]
                Y = unit(np.cross(Z, u[0]))
                X = np.cross(Y, Z)
                fr = [X, Y, Z]
            elif T == '3BZ':
                X = u[1] - u[0]
                Z = unit(np.cross(u[1] - u[0], u[2] - u[0]))
                fr = [X, np.cross(Z, X), Z]
            elif T == '3ZB':
                Y = unit(np.cross(u[0], u[1] + u[2]))
                fr = [np.cross(Y, u[0]), Y, u[0]]
            else:
                c0 = t[0].lower()
                l1, l2 = letter[t[1].lower()], letter[t[2].lower()]
                if l1 == l2:
                    raise ValueError('axes type ' + t)
                l3 = 3 - l1 - l2
                if c0 in 'bmn':
                    A, B = u[0] + u[1], u[1] - u[0]
                    C = np.cross(A, B)
                else:
                    A = u[0]
                    Cp = unit(np.cross(u[0], u[1]))
                    B = np.cross(Cp, u[0])
                    C = Cp if (l1, l2) in ((0, 1), (1, 2), (2, 0)) else -Cp
                if c0 in 'i-n':
                    C = -C
                fr = [None] * 3
                fr[l1], fr[l2], fr[l3] = A, B, C
            at['frame'] = np.array([unit(v) for v in fr])

    def prepare(self):
        """Per atom: the spherical terms (coef, power, exponent) merged, and
        per multipole order the radial Slater function and the angular
        polynomial summed over the populations."""
        for at in self.atoms:
            k, kp = at['kappa'], at['kp']
            terms = {}

            def put(c, p, e):
                key = (p, round(e, 12))
                terms[key] = terms.get(key, 0.0) + c
            for c, p, e in at['core']:
                put(c, p, e)
            for c, p, e in at['val']:
                put(at['pops'][0] * k ** 3 * c * k ** p, p, e * k)
            n0, a0 = at['p00']
            put(at['pops'][1] * kp[0] ** 3 / (4 * math.pi) * a0 ** (n0 + 3) / fact(n0 + 2) * kp[0] ** n0, n0, a0 * kp[0])
            keys = list(terms)
            at['sc'] = np.array([terms[q] for q in keys])
            at['spi'] = np.array([q[0] for q in keys], dtype=int)
            at['pmax'] = int(at['spi'].max())
            at['se'] = np.array([q[1] for q in keys])
            at['lev'] = []
            off = 2
            for l in range(1, max(at['level'], 1)):
                poly = {}
                for r in range(2 * l + 1):
                    p = at['pops'][off + r]
                    for cf, a, b, c in ANG[l][r]:
                        poly[(a, b, c)] = poly.get((a, b, c), 0.0) + p * cf
                off += 2 * l + 1
                n, al = at['slat'][l - 1]
                ex = np.array(list(poly), dtype=int).reshape(-1, 3)
                at['lev'].append((n, al, kp[l], ex, np.array(list(poly.values()))))

    def rho(self, P):
        P = np.atleast_2d(P)
        out = np.zeros(len(P))
        for at in self.atoms:
            v = P - at['pos']
            d = np.maximum(np.sqrt(np.einsum('ij,ij->i', v, v)), 1e-6)
            D = d[:, None]
            pw = np.cumprod(np.hstack([np.ones_like(D), np.repeat(D, at['pmax'], axis=1)]), axis=1)
            f = (pw[:, at['spi']] * np.exp(-D * at['se'][None, :])) @ at['sc']
            if at['lev']:
                u = (v / D) @ at['frame'].T
                U = np.cumprod(np.concatenate([np.ones((len(P), 1, 3)), np.repeat(u[:, None, :], 6, axis=1)], axis=1), axis=1)
                for n, al, kp, ex, cf in at['lev']:
                    mono = U[:, ex[:, 0], 0] * U[:, ex[:, 1], 1] * U[:, ex[:, 2], 2]
                    f += kp ** 3 * slater(n, al, kp * d) * (mono @ cf)
            taper = np.where(d > 7.5, (np.cos((d - 7.5) * 2 * math.pi) + 1) * 0.5, 1.0)
            out += at['w'] * f * np.where(d < 8.0, taper, 0.0)
        return out

    def derivs(self, P, h=1e-3):
        """Gradient and Laplacian by sixth-order central differences."""
        P = np.atleast_2d(P)
        c1 = np.array([-1, 9, -45, 0, 45, -9, 1]) / 60.0
        c2 = np.array([2, -27, 270, -490, 270, -27, 2]) / 180.0
        Q = np.repeat(P[None, None, :, :], 7, axis=1).repeat(3, axis=0).copy()
        for axis in range(3):
            for k in range(7):
                Q[axis, k, :, axis] += (k - 3) * h
        vals = self.rho(Q.reshape(-1, 3)).reshape(3, 7, len(P))
        g = np.einsum('k,akn->na', c1, vals) / h
        lap = np.einsum('k,akn->n', c2, vals) / (h * h)
        return g, lap

    def hessian(self, P, h=1e-3):
        """Gradient and Hessian by central differences (second order), for
        Newton steps."""
        n = len(P)
        offs = [np.zeros(3)]
        for i in range(3):
            e = np.zeros(3)
            e[i] = h
            offs += [e, -e]
        for i in range(3):
            for j in range(i + 1, 3):
                for si in (1, -1):
                    for sj in (1, -1):
                        e = np.zeros(3)
                        e[i], e[j] = si * h, sj * h
                        offs.append(e)
        offs = np.array(offs)
        vals = self.rho((P[:, None, :] + offs[None, :, :]).reshape(-1, 3)).reshape(n, len(offs))
        g = np.stack([(vals[:, 1 + 2 * i] - vals[:, 2 + 2 * i]) / (2 * h) for i in range(3)], axis=1)
        H = np.zeros((n, 3, 3))
        for i in range(3):
            H[:, i, i] = (vals[:, 1 + 2 * i] + vals[:, 2 + 2 * i] - 2 * vals[:, 0]) / (h * h)
        q = 7
        for i in range(3):
            for j in range(i + 1, 3):
                pp, pm, mp, mm = (vals[:, q + k] for k in range(4))
                H[:, i, j] = H[:, j, i] = (pp - pm - mp + mm) / (4 * h * h)
                q += 4
        return g, H


def main():
    par, tab, wfp, pts, cps, outp = sys.argv[1:7]
    m = Model(par, read_table(tab), read_wavef(wfp))
    out = open(outp, 'w')
    data = np.loadtxt(pts, ndmin=2)
    P, rv, lv = data[:, :3], data[:, 3], data[:, 4]
    r = m.rho(P)
    g, lap = m.derivs(P)
    out.write('RHO_REL %.3e\n' % np.max(np.abs(r - rv) / np.abs(r)))
    out.write('LAPL_REL %.3e\n' % np.max(np.abs(lap - lv) / np.maximum(np.abs(lap), 1e-3)))
    cpf = np.loadtxt(cps, ndmin=2)
    C = cpf @ m.F.T
    gc, _ = m.derivs(C, h=5e-4)
    out.write('CP_GRAD_AU %.3e\n' % (np.max(np.linalg.norm(gc, axis=1)) * AU_GRAD if len(C) else 0.0))
    # Critical points from dense seeds: along every pair of atoms closer than
    # 3.5 A and on a grid of 0.5 A over the molecule; damped Newton steps on
    # all seeds at once, then scipy's root finder from every distinct end.
    pos = np.array([a['pos'] for a in m.atoms])
    seeds = []
    for i in range(len(pos)):
        for j in range(i + 1, len(pos)):
            if np.linalg.norm(pos[i] - pos[j]) < 3.5:
                for t in np.linspace(0.2, 0.8, 7):
                    seeds.append(pos[i] + t * (pos[j] - pos[i]))
    lo, hi = pos.min(axis=0) - 1.0, pos.max(axis=0) + 1.0
    grid = np.mgrid[lo[0]:hi[0]:0.5, lo[1]:hi[1]:0.5, lo[2]:hi[2]:0.5].reshape(3, -1).T
    dn = np.min(np.linalg.norm(grid[:, None, :] - pos[None, :, :], axis=2), axis=1)
    keep = (dn > 0.35) & (m.rho(grid) > 0.05)
    X = np.vstack([np.array(seeds), grid[keep]])
    nseeds = len(X)
    done = []
    for it in range(30):
        if len(X) == 0:
            break
        g, H = m.hessian(X)
        try:
            step = -np.linalg.solve(H, g[:, :, None])[:, :, 0]
        except np.linalg.LinAlgError:
            step = -g * 0.01
        n = np.linalg.norm(step, axis=1)
        # Converged on the points where the second-order gradient vanishes;
        # scipy then polishes them on the sixth-order one.
        conv = n < 1e-6
        done += list(X[conv])
        X, step, n = X[~conv], step[~conv], n[~conv]
        step *= np.minimum(1.0, 0.3 / np.maximum(n, 1e-30))[:, None]
        X = X + step
        dn = np.min(np.linalg.norm(X[:, None, :] - pos[None, :, :], axis=2), axis=1)
        X = X[(dn > 0.1) & (m.rho(X) > 1e-3)]
    X = np.array(done).reshape(-1, 3)
    ends = []
    for x in X:
        if all(np.linalg.norm(x - e) > 1e-3 for e in ends):
            ends.append(x)
    found = []
    for s0 in ends:
        sol = root(lambda x: m.derivs(x[None, :])[0][0], s0, jac=lambda x: m.hessian(x[None, :])[1][0],
                   method='hybr', options={'xtol': 1e-13})
        x = sol.x
        if not sol.success or np.min(np.linalg.norm(pos - x, axis=1)) < 0.1:
            continue
        if np.linalg.norm(m.derivs(x[None, :])[0][0]) * AU_GRAD > 1e-7 or m.rho(x)[0] < 1e-3:
            continue
        if all(np.linalg.norm(x - f) > 1e-3 for f in found):
            found.append(x)
    for x in found:
        frac = np.linalg.solve(m.F, x)
        out.write('ROOT %.8f %.8f %.8f\n' % tuple(frac))
    out.write('SEEDS %d\n' % nseeds)
    out.close()


if __name__ == '__main__':
    main()
