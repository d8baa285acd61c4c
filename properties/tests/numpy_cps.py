#!/usr/bin/env python3
"""Critical points of the static total density of a multipolar model,
found without VZerna, and VZerna's critical-point file judged against them:

  numpy_cps.py model.par zerna.tab WAVEF crystal cp.dat out.txt [--paths] [--reuse FILE]
  numpy_cps.py model.par zerna.tab WAVEF molecule CODES cp.dat out.txt [--paths] [--reuse FILE]
  numpy_cps.py model.par zerna.tab WAVEF atoms between|nearest ... out.txt

The density is numpy_density.py's (its own reading of the model), summed
over the copies of the structure: every copy of the cell within 8 A of a
point for the crystal (every operator of the SYMM section: the cards, with
CENTRO their partners by the inversion, the centring translations), the
copies of the given
ORTEP codes (comma-separated) for a molecule. Its gradient and Hessian are
analytic here. Seeds 0.45 A apart over gemmi's asymmetric-unit brick of the
space group (crystal) or 0.35 A apart over the molecule's box, every point
of a lattice of 0.1 A within 0.8 A of every atom other than hydrogen
(critical points close to a nucleus; for the crystal, the points they reach
in the density of the asymmetric unit alone) and the local minima of
|grad rho| on a lattice of 0.11 A within 1 A of every hydrogen; damped
Newton steps on all of them at once, scipy's root finder on every distinct end; the points are reduced to
one of each orbit of the structure's operators.

out.txt: a line "REF fx fy fz type rho lapl atom distance" per orbit (the
nearest nucleus and its distance), "SUM n b r c" (each
orbit by its share of the asymmetric unit, or by its images in the
molecule); with --paths a line "ENDS k name1 code1 element1 name2 code2
element2 same distance" for each (3,-1) orbit k (0-based in the REF
order): the two nuclei its bond path climbs to (their ORTEP codes), whether
they belong to one molecule (1) by the bond rule (the distance within
-0.5 .. +0.3 A of the sum of the covalent radii) and their distance. Then
the judgement of cp.dat: "MATCH label k" for each listed point, "MATCHED k",
and a line per fault: "MISSING ..." (an orbit VZerna does not list), "EXTRA
label" (a listed point that is none), "TWICE label label" (one orbit listed
twice), "DIFFERS label what" (kind, rho or Laplacian not the printed value).
--reuse FILE: the reference set of FILE when it exists (written by an
earlier run on the same model, mode and --paths), else the search's, kept
there.
--store DIR: reference sets made earlier by this script, one file a set,
named by the SHA-256 of the model (its '!' comment lines left out), table,
wave functions, mode, codes, --paths and this script and numpy_density.py;
a set not there is searched
(and written there when NUMPY_CPS_STORE_WRITE=1, as
scripts/make_crit_references.sh does).
"""
import hashlib
import math
import os
import re
import sys

import numpy as np
from scipy.optimize import root
from scipy.spatial import cKDTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from numpy_density import AU_GRAD, Model, ortep_op, read_table, read_wavef  # noqa: E402

# Atoms beyond 7 A add less than 1e-12 e/A^3 (numpy_density.py sums to 8 A
# with its taper: the same to far beyond the printed digits).
CUT = 7.0
NEAR = 1e-3  # A: one point
DN = 0.1  # A: a search that comes closer to a nucleus is given up


class Structure:
    """The copies of the model's atoms that make the structure, and the
    density with its gradient and Hessian at any points."""

    def __init__(self, m, crystal, codes, lo, hi):
        self.m, self.crystal = m, crystal
        self.Finv = np.linalg.inv(m.F)
        if crystal:
            self.ops = list(m.ops)
        else:
            self.ops = [ortep_op(m.ops, c) for c in codes]
        pos, atom, frames, code = [], [], [], []
        reach = CUT + 0.5
        for o, (R, t) in enumerate(self.ops):
            Rc = m.F @ R @ self.Finv
            for k, at in enumerate(m.atoms):
                f = R @ at['xyz'] + t
                shifts = [np.zeros(3)]
                base = np.zeros(3)
                if crystal:
                    base = -np.floor(f)
                    f = f - np.floor(f)
                    span = [range(int(math.floor(lo[i] - f[i] - reach * np.linalg.norm(self.Finv[i]))),
                                  int(math.ceil(hi[i] - f[i] + reach * np.linalg.norm(self.Finv[i]))) + 1) for i in range(3)]
                    shifts = [np.array([a, b, c], dtype=float) for a in span[0] for b in span[1] for c in span[2]]
                M = at['frame'] @ np.linalg.inv(Rc) if 'frame' in at else np.eye(3)
                for s in shifts:
                    pos.append(m.F @ (f + s))
                    atom.append(k)
                    frames.append(M)
                    if crystal:
                        n = (base + s).astype(int)
                        code.append('%d%d%d%02d' % (5 + n[0], 5 + n[1], 5 + n[2], o + 1))
                    else:
                        code.append(codes[o])
        self.pos, self.atom, self.M = np.array(pos), np.array(atom), np.array(frames)
        self.code = code
        self.tree = cKDTree(self.pos)
        # The nuclei: each position once.
        self.nuclei = cKDTree(self.pos)
        self.cut, self.taper = CUT, 7.5

    def derivs(self, P):
        P = np.atleast_2d(P)
        n = len(P)
        rho, g, H = np.zeros(n), np.zeros((n, 3)), np.zeros((n, 3, 3))
        lists = self.tree.query_ball_point(P, self.cut)
        pi = np.repeat(np.arange(n), [len(x) for x in lists])
        ci = np.concatenate([np.array(x, dtype=int) for x in lists]) if n else np.zeros(0, dtype=int)
        for k, at in enumerate(self.m.atoms):
            sel = self.atom[ci] == k
            if not np.any(sel):
                continue
            p, c = pi[sel], ci[sel]
            v = P[p] - self.pos[c]
            d = np.maximum(np.linalg.norm(v, axis=1), 1e-6)
            u = v / d[:, None]
            D = d[:, None]
            pw = np.cumprod(np.hstack([np.ones_like(D), np.repeat(D, at['pmax'], axis=1)]), axis=1)
            T = at['sc'][None, :] * pw[:, at['spi']] * np.exp(-D * at['se'][None, :])
            q = at['spi'][None, :] / D - at['se'][None, :]
            f0 = T.sum(axis=1)
            f1 = (T * q).sum(axis=1)
            f2 = (T * (q * q - at['spi'][None, :] / D ** 2)).sum(axis=1)
            val = f0.copy()
            gr = f1[:, None] * u
            uu = u[:, :, None] * u[:, None, :]
            I = np.eye(3)[None, :, :]
            he = f2[:, None, None] * uu + (f1 / d)[:, None, None] * (I - uu)
            if at['lev']:
                w = np.einsum('pij,pj->pi', self.M[c], v)
                for l, (nn, al, kp, ex, cf) in enumerate(at['lev'], start=1):
                    a = al * kp
                    K = kp ** 3 * al ** (nn + 3) / math.factorial(nn + 2) * kp ** nn
                    e = nn - l
                    G = K * d ** e * np.exp(-a * d)
                    r1 = e / d - a
                    G1 = G * r1
                    G2 = G * (r1 * r1 - e / d ** 2)
                    S, dS, d2S = poly(w, ex, cf)
                    Mc = self.M[c]
                    Mt = Mc.transpose(0, 2, 1)
                    gS = np.matmul(Mt, dS[:, :, None])[:, :, 0]
                    hS = np.matmul(np.matmul(Mt, d2S), Mc)
                    val += G * S
                    gr += (G1 * S)[:, None] * u + G[:, None] * gS
                    he += ((G2 - G1 / d) * S)[:, None, None] * uu + (G1 / d * S)[:, None, None] * I \
                        + G1[:, None, None] * (u[:, :, None] * gS[:, None, :] + gS[:, :, None] * u[:, None, :]) \
                        + G[:, None, None] * hS
            # Taper over 0.5 A (from 7.5 to 8 A).
            t0 = self.taper
            x = np.clip(d - t0, 0.0, 0.5) * 2 * math.pi
            tw = np.where(d > t0, (np.cos(x) + 1) * 0.5, 1.0)
            t1 = np.where(d > t0, -math.pi * np.sin(x), 0.0)
            t2 = np.where(d > t0, -2 * math.pi ** 2 * np.cos(x), 0.0)
            he = tw[:, None, None] * he + (t2 * val)[:, None, None] * uu + (t1 / d * val)[:, None, None] * (I - uu) \
                + t1[:, None, None] * (u[:, :, None] * gr[:, None, :] + gr[:, :, None] * u[:, None, :])
            gr = tw[:, None] * gr + (t1 * val)[:, None] * u
            val = tw * val
            wgt = at['w']
            rho += np.bincount(p, wgt * val, minlength=n)
            for i in range(3):
                g[:, i] += np.bincount(p, wgt * gr[:, i], minlength=n)
                for j in range(3):
                    H[:, i, j] += np.bincount(p, wgt * he[:, i, j], minlength=n)
        return rho, g, H

    # Fractional coordinates and the operators' images.
    def frac(self, X):
        return np.atleast_2d(X) @ self.Finv.T

    def distance(self, fa, fb):
        dd = fa - fb
        if self.crystal:
            dd = dd - np.round(dd)
        return np.linalg.norm(dd @ self.m.F.T, axis=-1)

    def same_orbit(self, fa, fb):
        return any(self.distance(R @ fa + t, fb) < NEAR for R, t in self.ops)

    def site(self, f):
        return sum(1 for R, t in self.ops if self.distance(R @ f + t, f) < NEAR)

    def weight(self, f):
        s = self.site(f)
        return 1.0 / s if self.crystal else len(self.ops) / s


def laplacian_grad_hess(st, P, h):
    """Central-difference gradient and Hessian of the Laplacian of the
    structure's density at the points P (n x 3), step h."""
    E = np.eye(3)
    offs = np.array([np.zeros(3)] + [s * h * E[i] for i in range(3) for s in (1, -1)] +
                    [h * (a * E[i] + b * E[j]) for i in range(3) for j in range(i + 1, 3) for a in (1, -1) for b in (1, -1)])
    Q = (P[:, None, :] + offs[None]).reshape(-1, 3)
    v = np.trace(st.derivs(Q)[2], axis1=1, axis2=2).reshape(len(P), len(offs))
    g = np.stack([(v[:, 1 + 2 * i] - v[:, 2 + 2 * i]) / (2 * h) for i in range(3)], axis=1)
    H = np.zeros((len(P), 3, 3))
    q = 7
    for i in range(3):
        H[:, i, i] = (v[:, 1 + 2 * i] + v[:, 2 + 2 * i] - 2 * v[:, 0]) / h ** 2
        for j in range(i + 1, 3):
            H[:, i, j] = H[:, j, i] = (v[:, q] - v[:, q + 1] - v[:, q + 2] + v[:, q + 3]) / (4 * h * h)
            q += 4
    return g, H


def poly(w, ex, cf):
    """S(w) = sum cf w^ex with its gradient and Hessian, per row of w."""
    n = len(w)
    mx = int(ex.max()) if len(ex) else 0
    pw = np.ones((n, mx + 1, 3))
    for k in range(1, mx + 1):
        pw[:, k, :] = pw[:, k - 1, :] * w
    def mono(a, c):
        keep = c != 0
        a, c = np.maximum(a[keep], 0), c[keep]
        if len(c) == 0:
            return np.zeros(n)
        return (pw[:, a[:, 0], 0] * pw[:, a[:, 1], 1] * pw[:, a[:, 2], 2]) @ c
    S = mono(ex, cf)
    dS = np.zeros((n, 3))
    d2S = np.zeros((n, 3, 3))
    for i in range(3):
        e = ex.copy()
        ci = cf * ex[:, i]
        e[:, i] -= 1
        dS[:, i] = mono(e, ci)
        for j in range(i, 3):
            e2 = e.copy()
            cj = ci * e[:, j]
            e2[:, j] -= 1
            d2S[:, i, j] = d2S[:, j, i] = mono(e2, cj)
    return S, dS, d2S


def asu_brick(m):
    """gemmi's real-space brick of an asymmetric unit of the model's group."""
    import gemmi
    ops = gemmi.GroupOps([gemmi.Op(triplet(R, t)) for R, t in m.ops])
    sg = gemmi.find_spacegroup_by_ops(ops)
    text = gemmi.find_asu_brick(sg).str()
    lo, hi = np.zeros(3), np.ones(3)
    for k, part in enumerate(text.split(';')):
        a, _, b = part.strip().partition('x' if k == 0 else 'y' if k == 1 else 'z')
        lo[k] = frac_value(a.rstrip('<='))
        hi[k] = frac_value(b.lstrip('<='))
    return lo, hi


def frac_value(s):
    a, _, b = s.strip().partition('/')
    return float(a) / (float(b) if b else 1.0)


def triplet(R, t):
    out = []
    for i in range(3):
        s = ''
        for j, x in enumerate('xyz'):
            if R[i, j] > 0:
                s += '+' + x
            elif R[i, j] < 0:
                s += '-' + x
        # gemmi takes translations within the cell (C centring adds 1/2 to 1/2).
        num = round((t[i] % 1.0) * 12) % 12
        if num:
            s += '%+d/12' % num
        out.append(s.lstrip('+'))
    return ','.join(out)


def search(st, seeds):
    """Damped Newton on all seeds at once (those that meet within 0.01 A
    going on as one), then scipy's root finder from every distinct end:
    the zeros of the gradient (Cartesian)."""
    X = np.array(seeds)
    done = []
    nuc = cKDTree(st.pos)
    for it in range(80):
        if len(X) == 0:
            break
        rho, g, H = st.derivs(X)
        gn = np.linalg.norm(g, axis=1) * AU_GRAD
        ok = gn < 1e-10
        done += list(X[ok])
        X, g, H, rho = X[~ok], g[~ok], H[~ok], rho[~ok]
        try:
            s = -np.linalg.solve(H, g[:, :, None])[:, :, 0]
        except np.linalg.LinAlgError:
            s = -g * 1e-3
        n = np.linalg.norm(s, axis=1)
        s *= np.minimum(1.0, 0.2 / np.maximum(n, 1e-30))[:, None]
        X = X + s
        dn = nuc.query(X)[0]
        X = X[(dn > DN) & (rho > 1e-5)]
        if len(X) > 1:
            pairs = cKDTree(X).query_pairs(0.01, output_type='ndarray')
            drop = np.zeros(len(X), dtype=bool)
            for a, b in pairs:
                if not drop[a]:
                    drop[b] = True
            X = X[~drop]
    # One end of each orbit, polished.
    ends = []
    for x in done:
        f = st.frac(x)[0]
        if not any(st.same_orbit(f, e) for e in ends):
            ends.append(f)
    found = []
    def fun(x):
        _, g, H = st.derivs(x)
        return g[0], H[0]
    for f0 in ends:
        x0 = st.m.F @ f0
        sol = root(fun, x0, jac=True, method='hybr', options={'xtol': 1e-14})
        x = sol.x if np.linalg.norm(sol.x - x0) < 0.05 else x0
        rho, g, H = st.derivs(x)
        if np.linalg.norm(g[0]) * AU_GRAD > 1e-9 or rho[0] < 1e-4:
            continue
        found.append(x)
    return found


def nucleus_minima(st, centres, h=0.11, rmin=0.1, rmax=1.0):
    """Seeds near the nuclei, where a contracted deformation density can put
    critical points: the local minima of |grad rho| over a cubic lattice of
    step h about each centre (offset by h/2), rmin to rmax from it."""
    n = int(math.ceil(rmax / h))
    ax = (np.arange(-n, n) + 0.5) * h
    L = np.array(np.meshgrid(ax, ax, ax, indexing='ij')).reshape(3, -1).T
    r = np.linalg.norm(L, axis=1)
    inside = (r >= rmin) & (r <= rmax)
    w = len(ax)
    out = []
    for c in centres:
        P = c + L[inside]
        g2 = np.full(w ** 3, np.inf)
        vals = np.concatenate([np.sum(st.derivs(P[k:k + 2000])[1] ** 2, axis=1) for k in range(0, len(P), 2000)])
        g2[np.flatnonzero(inside)] = vals
        G = g2.reshape(w, w, w)
        pad = np.pad(G, 1, constant_values=np.inf)
        low = np.ones_like(G, dtype=bool)
        for di in (-1, 0, 1):
            for dj in (-1, 0, 1):
                for dk in (-1, 0, 1):
                    if di == dj == dk == 0:
                        continue
                    low &= G <= pad[1 + di:1 + di + w, 1 + dj:1 + dj + w, 1 + dk:1 + dk + w]
        low &= np.isfinite(G)
        out += list(c + L[np.flatnonzero(low.reshape(-1))])
    return np.array(out).reshape(-1, 3)


# Covalent radii (A) of the bond rule: a bond when the distance lies within
# -0.5 .. +0.3 A of their sum and its square within 0.4 .. 7 A^2.
COVALENT = {'H': 0.31, 'C': 0.76, 'N': 0.71, 'O': 0.66, 'F': 0.57, 'Mg': 1.41, 'S': 1.05, 'Cl': 1.02, 'Na': 1.66}
ACCEPTORS = {'N', 'O', 'F', 'P', 'S', 'Cl', 'As', 'Se', 'Br', 'Te', 'I'}


def element(chem):
    return chem[:2] if len(chem) > 1 and chem[1].islower() else chem[:1]


def molecules(st):
    """A molecule number for every copy: the copies joined by bonds, those at
    one place one atom."""
    n = len(st.pos)
    root = list(range(n))

    def find(i):
        while root[i] != i:
            root[i] = root[root[i]]
            i = root[i]
        return i
    el = [element(st.m.atoms[k]['chem']) for k in st.atom]
    for i, j in cKDTree(st.pos).query_pairs(2.65):
        d = np.linalg.norm(st.pos[i] - st.pos[j])
        if d * d < 0.4:
            continue
        r = COVALENT.get(el[i], 1.5) + COVALENT.get(el[j], 1.5)
        if -0.5 <= d - r <= 0.3:
            root[find(i)] = find(j)
    for i, j in cKDTree(st.pos).query_pairs(1e-3):
        root[find(i)] = find(j)
    return [find(i) for i in range(n)]


def path_ends(st, X, H):
    """The nuclei the two branches of the gradient path of each (3,-1) point
    X[k] (Hessian H[k]) climb to: steps of 0.02 A along grad rho (midpoint
    rule) from 0.03 A off the point along the eigenvector of the positive
    curvature, until a nucleus is within 0.08 A; -1 for a branch that finds
    none in 1500 steps. All branches step together."""
    P = []
    for x, h in zip(X, H):
        e = np.linalg.eigh(h)[1][:, 2]
        P += [x + 0.03 * e, x - 0.03 * e]
    P = np.array(P).reshape(-1, 3)
    end = np.full(len(P), -1)
    live = np.arange(len(P))
    nuc = cKDTree(st.pos)
    for it in range(1500):
        if not len(live):
            break
        d, k = nuc.query(P[live])
        end[live[d < 0.08]] = k[d < 0.08]
        live = live[d >= 0.08]
        if not len(live):
            break
        g = st.derivs(P[live])[1]
        q = P[live] + 0.01 * g / np.maximum(np.linalg.norm(g, axis=1), 1e-12)[:, None]
        g2 = st.derivs(q)[1]
        P[live] = P[live] + 0.02 * g2 / np.maximum(np.linalg.norm(g2, axis=1), 1e-12)[:, None]
    return end.reshape(-1, 2)


def lattice_about(centres, h=0.1, rmin=0.05, rmax=0.8):
    """Every point of a cubic lattice of step h (offset by h/2) rmin to rmax
    from each centre."""
    n = int(math.ceil(rmax / h))
    ax = (np.arange(-n, n) + 0.5) * h
    L = np.array(np.meshgrid(ax, ax, ax, indexing='ij')).reshape(3, -1).T
    r = np.linalg.norm(L, axis=1)
    L = L[(r >= rmin) & (r <= rmax)]
    return np.vstack([c + L for c in centres]) if len(centres) else np.zeros((0, 3))


def classify(st, X):
    rho, g, H = st.derivs(np.array(X))
    out = []
    for k, x in enumerate(X):
        lam = np.linalg.eigvalsh(H[k])
        sig = int(sum(1 if v >= 0 else -1 for v in lam))
        out.append((st.frac(x)[0], sig, rho[k], float(np.trace(H[k]))))
    return out


def read_cpfile(path, st):
    """VZerna's points: label, fractional position (from the Cartesian
    columns through the file's own frame), kind, rho, Laplacian."""
    recs = []
    lines = open(path).read().split('\n')
    for i, l in enumerate(lines):
        if not re.match(r'^c\S*\s', l) or 'DEN=' in l or 'Eigen_' in l or len(l) < 61:
            continue
        nxt = lines[i + 1] if i + 1 < len(lines) else ''
        if 'DEN=' not in nxt:
            continue
        fr = np.array([float(l[5 + 8 * k:13 + 8 * k]) for k in range(3)])
        ca = np.array([float(l[31 + 10 * k:41 + 10 * k]) for k in range(3)])
        kind = re.search(r'\(3,([+-]\d)\)', l).group(1)
        rho = float(nxt[nxt.index('DEN=') + 4:][:11])
        lap = float(nxt[nxt.index('lapl(DEN)=') + 10:][:11])
        recs.append(dict(label=l[:5].strip(), frac=fr, cart=ca, sig=int(kind), rho=rho, lap=lap))
    if recs:
        # cart = A frac + b: the frame of the file, fitted on all points;
        # the model's (x along a, y in the ab plane) for too few of them.
        F = np.array([r['frac'] for r in recs])
        C = np.array([r['cart'] for r in recs])
        A = np.hstack([F, np.ones((len(F), 1))])
        coef, _, rank, _ = np.linalg.lstsq(A, C, rcond=None)
        if rank == 4:
            Ainv, b = np.linalg.inv(coef[:3].T), coef[3]
        else:
            Ainv, b = st.Finv, np.zeros(3)
        for r in recs:
            r['frac'] = Ainv @ (r['cart'] - b)
    return recs


def printed(x, y):
    """y is x printed with four significant digits (1PE11.3)."""
    if x == 0:
        return abs(y) < 1e-12
    e = math.floor(math.log10(abs(x)))
    return abs(x - y) <= 0.6 * 10.0 ** (e - 3) + 1e-12


def reference(m, st, crystal, codes, lo, hi, grid, paths):
    """The reference set (one point of each orbit, as (fractional, kind,
    rho, Laplacian)) and its lines for out.txt."""
    dn = cKDTree(st.pos).query(grid)[0]
    grid = grid[dn > 0.25]
    rho = np.concatenate([st.derivs(grid[k:k + 1000])[0] for k in range(0, len(grid), 1000)])
    seeds = grid[rho > 1e-4]
    # And the neighbourhood of every nucleus of the asymmetric unit (every
    # atom of the molecule): within 0.8 A of each atom other than hydrogen
    # a search from every point of a lattice of 0.1 A (the basins of points
    # so close to a nucleus are narrow), made on the density of the
    # asymmetric unit alone for the crystal, whose search then starts from
    # the points found; about each hydrogen the local minima of |grad rho|.
    # Points so close to a nucleus depend on its near neighbours alone: they
    # are searched first in the density of the atoms within 3 A (tapered
    # from 2.5 A), and the points found there start the search of the whole
    # density.
    centres = [st.m.F @ at['xyz'] for at in m.atoms] if crystal else list(st.pos)
    kinds = [at['chem'] for at in m.atoms] if crystal else [m.atoms[k]['chem'] for k in st.atom]
    heavy = [c for c, chem in zip(centres, kinds) if element(chem) != 'H']
    hydrogens = [c for c, chem in zip(centres, kinds) if element(chem) == 'H']
    local = Structure(m, crystal, [] if crystal else codes, lo, hi)
    local.cut, local.taper = 3.0, 2.5
    near = nucleus_minima(local, hydrogens)
    starts = np.vstack([lattice_about(heavy)] + ([near] if len(near) else []))
    close = [x for x in search(local, starts) if min(np.linalg.norm(np.array(centres) - x, axis=1)) < 1.0]
    seeds = np.vstack([seeds] + [np.array(close).reshape(-1, 3)])
    found = search(st, seeds)
    # One of each orbit.
    cps = classify(st, found)
    ref = []
    for c in cps:
        if not any(st.same_orbit(c[0], r[0]) for r in ref):
            ref.append(c)
    # The nuclei: each model atom by its share.
    fn = [st.frac(st.m.F @ at['xyz'])[0] for at in m.atoms]
    n = sum(st.weight(f) for f in fn)
    w = {s: 0.0 for s in (-3, -1, 1, 3)}
    for c in ref:
        w[c[1]] += st.weight(c[0])
    out = []
    nuc = cKDTree(st.pos)
    for f, s, r, l in ref:
        d, q = nuc.query(st.m.F @ f)
        out.append('REF %.6f %.6f %.6f %+d %.6e %.6e %s %.4f\n' % (f[0], f[1], f[2], s, r, l, st.m.atoms[st.atom[q]]['name'], d))
    if paths:
        # The atoms each bond path joins: name, copy, element and whether the
        # two are of one molecule.
        mol = molecules(st)
        saddles = [k for k, c in enumerate(ref) if c[1] == -1]
        X = np.array([st.m.F @ ref[k][0] for k in saddles]).reshape(-1, 3)
        ends = path_ends(st, X, st.derivs(X)[2]) if len(X) else []
        for k, (a, b) in zip(saddles, ends):
            if a < 0 or b < 0:
                out.append('ENDS %d ? ? ? ? ? ? 0 0\n' % k)
                continue
            na, nb = (st.m.atoms[st.atom[q]] for q in (a, b))
            out.append('ENDS %d %s %s %s %s %s %s %d %.4f\n' % (k, na['name'], st.code[a], element(na['chem']), nb['name'],
                                                               st.code[b], element(nb['chem']), int(mol[a] == mol[b]),
                                                               np.linalg.norm(st.pos[a] - st.pos[b])))
    out.append('SUM %.4f %.4f %.4f %.4f\n' % (n + w[-3], w[-1], w[1], w[3]))
    out.append('SEEDS %d\n' % len(seeds))
    return ref, out


def atoms_near(par, tab, wfp, rest):
    """Without a search: "between name1 code1 name2 code2 out.txt" writes
    "POINT fx fy fz", the point a third of the way from the first copy to
    the second; "nearest fx fy fz out.txt" writes "NEAR name code element
    distance" for the two copies nearest to the point (distinct places) and
    "SAME 1" when they are of one molecule, else "SAME 0"."""
    m = Model(par, read_table(tab), read_wavef(wfp))
    out = open(rest[-1], 'w')
    if rest[0] == 'between':
        n1, c1, n2, c2 = rest[1:5]
        x = []
        for n, c in ((n1, c1), (n2, c2)):
            R, t = ortep_op(m.ops, c)
            x.append(R @ m.atoms[m.find(n, 0)[0]]['xyz'] + t)
        f = x[0] + (x[1] - x[0]) / 3
        out.write('POINT %.6f %.6f %.6f\n' % tuple(f))
        return
    f = np.array([float(v) for v in rest[1:4]])
    st = Structure(m, True, [], f, f)
    p = m.F @ f
    d = np.linalg.norm(st.pos - p, axis=1)
    order = np.argsort(d, kind='stable')
    first = order[0]
    second = next(k for k in order if np.linalg.norm(st.pos[k] - st.pos[first]) > 1e-3)
    mol = molecules(st)
    for k in (first, second):
        at = m.atoms[st.atom[k]]
        out.write('NEAR %s %s %s %.4f\n' % (at['name'], st.code[k], element(at['chem']), d[k]))
    out.write('SAME %d\n' % int(mol[first] == mol[second]))


def main():
    par, tab, wfp, mode = sys.argv[1:5]
    rest = sys.argv[5:]
    if mode == 'atoms':
        atoms_near(par, tab, wfp, rest)
        return
    paths = '--paths' in rest
    rest = [a for a in rest if a != '--paths']
    reuse = None
    if '--reuse' in rest:
        k = rest.index('--reuse')
        reuse = rest[k + 1]
        del rest[k:k + 2]
    store = None
    if '--store' in rest:
        k = rest.index('--store')
        store = rest[k + 1]
        del rest[k:k + 2]
    codes = rest.pop(0).split(',') if mode == 'molecule' else []
    cpfile, outp = rest
    stored = None
    if store:
        h = hashlib.sha256()
        here = os.path.dirname(os.path.abspath(__file__))
        for f in (par, tab, wfp, os.path.join(here, 'numpy_cps.py'), os.path.join(here, 'numpy_density.py')):
            with open(f, 'rb') as fh:
                data = fh.read()
            # A written model's '!' header holds the date and time of the
            # run: the same model must find its set on any day.
            if f == par:
                data = b''.join(l for l in data.splitlines(True) if not l.startswith(b'!'))
            h.update(hashlib.sha256(data).digest())
        h.update(('%s|%s|%d' % (mode, ','.join(codes), int(paths))).encode())
        stored = os.path.join(store, h.hexdigest()[:32] + '.txt')
        if not (reuse and os.path.exists(reuse)) and os.path.exists(stored):
            reuse = stored
    m = Model(par, read_table(tab), read_wavef(wfp))
    crystal = mode == 'crystal'
    if crystal:
        lo, hi = asu_brick(m)
        st = Structure(m, True, [], lo, hi)
        step = 0.45
        axes = [np.arange(lo[k] + 0.5 * step / np.linalg.norm(m.F[:, k]), hi[k], step / np.linalg.norm(m.F[:, k]))
                for k in range(3)]
        grid = np.array(np.meshgrid(*axes, indexing='ij')).reshape(3, -1).T @ m.F.T
    else:
        lo = hi = None
        st = Structure(m, False, codes, None, None)
        a, b = st.pos.min(axis=0) - 1.2, st.pos.max(axis=0) + 1.2
        grid = np.mgrid[a[0]:b[0]:0.35, a[1]:b[1]:0.35, a[2]:b[2]:0.35].reshape(3, -1).T
    if reuse and os.path.exists(reuse):
        # The reference set of an earlier run on the same model and mode.
        ref, lines = [], []
        for l in open(reuse):
            w = l.split()
            if w and w[0] == 'REF':
                ref.append((np.array([float(x) for x in w[1:4]]), int(w[4]), float(w[5]), float(w[6])))
            if w and w[0] in ('REF', 'ENDS', 'SUM', 'SEEDS'):
                lines.append(l)
        out = open(outp, 'w')
        out.writelines(lines)
    else:
        ref, lines = reference(m, st, crystal, codes, lo, hi, grid, paths)
        out = open(outp, 'w')
        out.writelines(lines)
        if reuse:
            open(reuse, 'w').writelines(lines)
        if stored and os.environ.get('NUMPY_CPS_STORE_WRITE') == '1':
            with open(stored, 'w') as fh:
                fh.write('# %s %s %s\n' % (os.path.basename(par), mode, ','.join(codes)))
                fh.writelines(lines)
    # VZerna's file against the reference.
    recs = read_cpfile(cpfile, st)
    matched, taken = 0, {}
    for r in recs:
        hit = [k for k, c in enumerate(ref) if st.same_orbit(r['frac'], c[0])]
        if not hit:
            out.write('EXTRA %s %+d %.4e\n' % (r['label'], r['sig'], r['rho']))
            continue
        k = hit[0]
        if k in taken:
            out.write('TWICE %s %s\n' % (taken[k], r['label']))
            continue
        taken[k] = r['label']
        out.write('MATCH %s %d\n' % (r['label'], k))
        f, s, rho_ref, lap_ref = ref[k]
        bad = []
        if s != r['sig']:
            bad.append('kind %+d %+d' % (s, r['sig']))
        if not printed(rho_ref, r['rho']):
            bad.append('rho %.6e %.3e' % (rho_ref, r['rho']))
        if not printed(lap_ref, r['lap']):
            bad.append('lapl %.6e %.3e' % (lap_ref, r['lap']))
        if bad:
            out.write('DIFFERS %s %s\n' % (r['label'], '; '.join(bad)))
        else:
            matched += 1
    for k, c in enumerate(ref):
        if k not in taken:
            out.write('MISSING %.5f %.5f %.5f %+d %.4e\n' % (c[0][0], c[0][1], c[0][2], c[1], c[2]))
    out.write('MATCHED %d\n' % matched)
    out.close()


if __name__ == '__main__':
    main()
