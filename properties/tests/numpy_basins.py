#!/usr/bin/env python3
"""An independent partition of a crystal's promolecule into atomic basins,
written with numpy for the basin tests (it never calls VZerna):

  numpy_basins.py model.par zerna.tab WAVEF step out.txt
  numpy_basins.py --promolecule model.par zerna.tab out.par

The second form writes the model's promolecule as a parameter file for
VZerna: every kappa 1, every valence population the neutral atom's, every
other population 0.

The promolecule is every atom of the cell (the file's atoms and their
symmetry copies) as a neutral spherical atom of the wave-function file:
core plus the neutral valence population, kappa 1. Its density is sampled
on a periodic grid of about `step` A (orthogonal cells only), and every
grid point is followed uphill by the near-grid steepest-ascent walk (an
on-grid step along the gradient plus a carried correction that keeps the
walk on the true path) until it reaches the core of an atom. Points near
an edge then follow the path of the exact gradient (every atom within
CUTOFF, no interpolation), and where an edge crosses a grid line between
two points the crossing is located by a path from the middle, so that
each line's share is exact to a quarter step rather than half a step. The
charge of a basin is the grid sum of the density without the atoms' inner
parts, which are smooth bumps cut off well inside their own basins and
added back exactly by a radial quadrature; the volume is its grid points'
share, with the same edge corrections.

out.txt gets one line "BASIN name electrons volume" per atom of the file
(copies added up and divided by the copies), and "TOTAL electrons".
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from numpy_density import Model, orbital_density, orbitals, read_symm, read_table, read_wavef, words  # noqa: E402

CUTOFF = 4.0      # A: the densities' tails beyond hold < 1e-4 e
R_RAD = 0.0002    # A: step of the radial tables
BAND = 1          # grid steps each side of an edge traced along the path
SEG_EXACT = 0.025  # A: step along the exact gradient
BISECT = 1        # bisections of a grid line where an edge crosses it


def symmetry_ops(par):
    """Every operator of the crystal (the SYMM cards expanded by CENTRO and
    the lattice centring) as (R, t) pairs acting on fractional coordinates."""
    return read_symm(open(par).read().split('\n')) or [(np.eye(3), np.zeros(3))]


def neutral_radial(wf, tab, chem):
    """rho(r) of the neutral spherical atom, as (coef, power, exponent):
    the core and the valence orbitals of its own type."""
    own = tab[chem]
    terms = []
    if 'CORE' in own:
        for nq, l, occ in orbitals(own['CORE'][1:]):
            if occ > 0:
                terms += orbital_density(wf, chem, nq, l, occ)
    for nq, l, occ in orbitals(own['VALE'][2:]):
        if occ > 0:
            terms += orbital_density(wf, chem, nq, l, occ)
    return terms


def eval_terms(terms, r):
    out = np.zeros_like(r)
    for c, p, e in terms:
        out += c * r ** p * np.exp(-e * r)
    return out


def slope_over_r(terms, r):
    """rho'(r) / r: the gradient of a spherical atom is this times the
    vector from its centre."""
    out = np.zeros_like(r)
    for c, p, e in terms:
        out += c * (p * r ** (p - 2) - e * r ** (p - 1)) * np.exp(-e * r)
    return out


def bump(r, r1, rc):
    """1 up to r1, 0 from rc on, smooth (C2) between: it takes the steep
    core out of the grid sum."""
    t = np.clip((r - r1) / (rc - r1), 0.0, 1.0)
    return 1.0 - t ** 3 * (10.0 - 15.0 * t + 6.0 * t * t)


def write_promolecule(par, tab_path, outp):
    tab = read_table(tab_path)
    lines = open(par).read().split('\n')
    out, i = [], 0
    while i < len(lines):
        w = words(lines[i])
        key = w[0].upper() if w else ''
        out.append(lines[i])
        if key == 'KAPPA':
            nk = int(w[1])
            out += [' 1.0000 1.0000'] * nk
            i += 1 + nk
            continue
        if key == 'ATOM' and len(w) >= 11:
            chem = w[10][:1].upper() + w[10][1:2].lower() + w[10][2:]
            out += lines[i + 1:i + 3]
            j, first = i + 3, True
            while j < len(lines) and words(lines[j]) and words(lines[j])[0].upper() not in ('ATOM', 'STOP', 'END'):
                v = ['0.0000'] * len(words(lines[j]))
                if first:
                    v[0] = '%.4f' % float(tab[chem]['VALE'][0])
                    first = False
                out.append(' '.join(v))
                j += 1
            i = j
            continue
        i += 1
    open(outp, 'w').write('\n'.join(out))


def main():
    if sys.argv[1] == '--promolecule':
        write_promolecule(*sys.argv[2:5])
        return
    par, tab_path, wf_path, step, outp = sys.argv[1:6]
    step = float(step)
    tab = read_table(tab_path)
    wf = read_wavef(wf_path)
    m = Model(par, tab, wf)
    a, b, c, al, be, ga = m.cell
    if max(abs(x - 90.0) for x in (al, be, ga)) > 1e-6:
        sys.exit('orthogonal cells only')
    L = np.array([a, b, c])
    n = np.maximum(np.ceil(L / step).astype(int), 8)
    h = L / n
    dv = h.prod()

    # Radial tables of every element and of its inner bump.
    rr = np.arange(0.0, CUTOFF + 2 * R_RAD, R_RAD)
    species = {}
    for at in m.atoms:
        chem = at['chem']
        if chem not in species:
            terms = neutral_radial(wf, tab, chem)
            r1, rc = (0.0, 0.3) if chem == 'H' else (0.3, 0.55)
            # Gauss-Legendre quadrature of the bump's electrons (r^2 rho w
            # is smooth on [0, rc]).
            x, wq = np.polynomial.legendre.leggauss(200)
            q = 0.5 * rc * (x + 1.0)
            inner = 0.5 * rc * np.sum(wq * 4 * math.pi * q * q * eval_terms(terms, q) * bump(q, r1, rc))
            species[chem] = dict(rho=eval_terms(terms, rr), r1=r1, rc=rc, inner=inner,
                                 slope=slope_over_r(terms, np.maximum(rr, 1e-3)))

    # Every atom of the cell: symmetry copies of the file's atoms, brought
    # into [0, 1), duplicates (special positions) dropped.
    centres = []
    for k, at in enumerate(m.atoms):
        seen = []
        for R, t in symmetry_ops(par):
            f = (R @ at['xyz'] + t) % 1.0
            if any(np.max(np.abs(((f - g) + 0.5) % 1.0 - 0.5)) < 1e-4 for g in seen):
                continue
            seen.append(f)
            centres.append((k, f))
    copies = np.zeros(len(m.atoms))
    for k, _ in centres:
        copies[k] += 1

    rho = np.zeros(n)          # the density
    inner = np.zeros(n)        # the inner bumps
    owner = np.full(n, -1, dtype=np.int32)   # points inside an atom's core
    tail = rr >= CUTOFF - 1e-9

    def lookup(table, d):
        # Linear in a uniform table, zero from CUTOFF on.
        x = np.minimum(d * (1.0 / R_RAD), len(rr) - 2)
        i = x.astype(np.int32)
        return table[i] + (table[i + 1] - table[i]) * (x - i)

    def box(pos, reach):
        lo = np.floor((pos - reach) / h).astype(int)
        hi = np.ceil((pos + reach) / h).astype(int) + 1
        ax = [np.arange(lo[i], hi[i]) * h[i] - pos[i] for i in range(3)]
        d = np.sqrt(ax[0][:, None, None] ** 2 + ax[1][None, :, None] ** 2 + ax[2][None, None, :] ** 2)
        return lo, hi, d

    def fold(x, lo, hi):
        """Adds up a box's values onto the periodic grid."""
        pad = [(-(hi[i] - lo[i])) % n[i] for i in range(3)]
        shape = [(hi[i] - lo[i] + pad[i]) // n[i] for i in range(3)]
        x = np.pad(x, [(0, p) for p in pad])
        x = x.reshape(shape[0], n[0], shape[1], n[1], shape[2], n[2]).sum(axis=(0, 2, 4))
        return np.roll(x, tuple(lo % n), axis=(0, 1, 2))

    for k, f in centres:
        sp = species[m.atoms[k]['chem']]
        if 'rhoz' not in sp:
            sp['rhoz'] = np.where(tail, 0.0, sp['rho'])
        pos = f * L
        lo, hi, d = box(pos, CUTOFF)
        rho += fold(lookup(sp['rhoz'], d), lo, hi)
        # The bump and the core lie well inside the box of one cell.
        lo, hi, d = box(pos, sp['rc'])
        ix = np.ix_(*[np.arange(lo[i], hi[i]) % n[i] for i in range(3)])
        inner[ix] += lookup(sp['rhoz'], d) * bump(d, sp['r1'], sp['rc'])
        # The O-H and N-H saddles lie 0.20 and 0.26 A from the proton.
        core = d < (0.1 if sp['rc'] < 0.4 else 0.35)
        owner[ix] = np.where(core, k, owner[ix])
    smooth = rho - inner       # the density less the inner bumps

    # Gradient in grid-step units: the walk's continuous step, scaled so
    # that its largest component is one grid step.
    grad = [(np.roll(rho, -1, axis=i) - np.roll(rho, 1, axis=i)) / (2 * h[i]) * h[i] for i in range(3)]
    # Cartesian gradient times h_i gives the ascent direction in index units
    # over the metric h_i^2: d_i = g_i / h_i.
    dirn = np.stack([grad[i] / h[i] ** 2 for i in range(3)], axis=-1).reshape(-1, 3)
    big = np.max(np.abs(dirn), axis=1)
    big[big == 0] = 1.0
    dirn /= big[:, None]
    flat = rho.reshape(-1)
    own = owner.reshape(-1)
    N = flat.size
    nn = np.array(n)

    # On-grid steepest neighbour of every point, for the walk's fall-back.
    best = np.arange(N)
    gain = np.zeros(N)
    I = np.indices(n).reshape(3, -1).T
    for dx in (-1, 0, 1):
        for dy in (-1, 0, 1):
            for dz in (-1, 0, 1):
                if dx == dy == dz == 0:
                    continue
                dist = math.sqrt((dx * h[0]) ** 2 + (dy * h[1]) ** 2 + (dz * h[2]) ** 2)
                nb = np.roll(rho, (-dx, -dy, -dz), axis=(0, 1, 2)).reshape(-1)
                g = (nb - flat) / dist
                j = np.ravel_multi_index(((I + [dx, dy, dz]) % nn).T, n)
                better = g > gain
                best[better] = j[better]
                gain[better] = g[better]

    def walk(starts, stop):
        """Labels (into `out`) of the walks from the points `starts`: each
        ends on a point where `stop` holds a label."""
        todo = starts.copy()
        cur = I[todo].copy()
        corr = np.zeros((len(todo), 3))
        while len(todo):
            ci = np.ravel_multi_index(cur.T, n)
            lab = stop[ci]
            done = lab >= 0
            out[todo[done]] = lab[done]
            stuck = (~done) & (best[ci] == ci)
            out[todo[stuck]] = -2
            keep = ~(done | stuck)
            todo, cur, corr, ci = todo[keep], cur[keep], corr[keep], ci[keep]
            dr = dirn[ci]
            stepv = np.rint(dr)
            corr += dr - stepv
            adj = np.rint(corr)
            stepv += adj
            corr -= adj
            nxt = (cur + stepv.astype(int)) % nn
            ni = np.ravel_multi_index(nxt.T, n)
            # Where the walk does not climb, the steepest neighbour; the
            # correction starts again.
            down = (flat[ni] <= flat[ci]) | (ni == ci)
            if np.any(down):
                nxt[down] = I[best[ci[down]]]
                corr[down] = 0.0
            cur = nxt

    # Every walk goes on to an atom's core: no shortcut through points
    # labelled on the way, whose walks carried other corrections.
    label = own.copy()
    out = label
    walk(np.nonzero(own < 0)[0], own.copy())
    # The near-grid walk leaves points within a step or so of an edge
    # uncertain: those of a band around every edge follow the gradient
    # path itself (trilinear gradient, Heun steps of half a grid step)
    # until they reach a point of a basin's inside or an atom's core.
    lab3 = label.reshape(n)
    edge = np.zeros(n, dtype=bool)
    for axis in range(3):
        for sh in (1, -1):
            edge |= np.roll(lab3, sh, axis=axis) != lab3
    band = edge.copy()
    for _ in range(BAND):
        grown = band.copy()
        for axis in range(3):
            for sh in (1, -1):
                grown |= np.roll(band, sh, axis=axis)
        band = grown
    band = band.reshape(-1) & (own < 0)
    stop = np.where(band, -1, label).astype(np.int32)
    # Fourth-order differences: the steep cores bend the paths that pass
    # near them.
    gc = np.stack([((8 * (np.roll(rho, -1, axis=i) - np.roll(rho, 1, axis=i)) - np.roll(rho, -2, axis=i) +
                     np.roll(rho, 2, axis=i)) / (12 * h[i])).reshape(-1) for i in range(3)], axis=1)
    seg = 0.5 * h.min()

    def velocity(U):
        i0 = np.floor(U).astype(int)
        t = U - i0
        v = np.zeros_like(U)
        for ca in (0, 1):
            for cb in (0, 1):
                for cc in (0, 1):
                    w = (t[:, 0] if ca else 1 - t[:, 0]) * (t[:, 1] if cb else 1 - t[:, 1]) * (t[:, 2] if cc else 1 - t[:, 2])
                    j = np.ravel_multi_index(((i0 + (ca, cb, cc)) % nn).T, n)
                    v += w[:, None] * gc[j]
        norm = np.linalg.norm(v, axis=1)
        norm[norm == 0] = 1.0
        return v / norm[:, None] * seg / h

    def trace(U, stop, fallback):
        """Labels of the gradient paths from the points U (index units),
        each ending where it reaches a point that `stop` labels; a path
        that stalls at a saddle takes `fallback`."""
        res = fallback.copy()
        todo = np.arange(len(U))
        for _ in range(4000):
            if len(todo) == 0:
                break
            ci = np.ravel_multi_index((np.rint(U).astype(int) % nn).T, n)
            lab = stop[ci]
            done = lab >= 0
            res[todo[done]] = lab[done]
            todo, U = todo[~done], U[~done]
            k1 = velocity(U)
            k2 = velocity(U + k1)
            U = U + 0.5 * (k1 + k2)
        return res

    todo = np.nonzero(band)[0]
    label[todo] = trace(I[todo].astype(float), stop, label[todo])

    if np.any(label == -2):
        sys.exit('%d points end on a maximum outside the atoms' % np.sum(label == -2))

    # Near an edge the trilinear gradient bends the paths by a good part of
    # a step (the valence shells fall by e^-8 per A): there they follow the
    # exact gradient of every atom within CUTOFF (periodic images too),
    # found through bins of about half an A.
    chems = sorted(species)
    ntab = len(rr)
    slope = np.stack([np.where(rr < CUTOFF, species[c]['slope'], 0.0) for c in chems]).reshape(-1)
    reps = [np.arange(-1 - int(CUTOFF // L[i]), 2 + int(CUTOFF // L[i])) for i in range(3)]
    img = np.stack(np.meshgrid(*reps, indexing='ij'), axis=-1).reshape(-1, 3) * L
    apos = np.array([f * L for _, f in centres])
    asp = np.array([chems.index(m.atoms[k]['chem']) for k, _ in centres])
    apos = (apos[None, :, :] + img[:, None, :]).reshape(-1, 3)
    asp = np.tile(asp, len(img))
    nb = np.maximum(np.rint(2.0 * L).astype(int), 1)
    bw = L / nb
    reach = CUTOFF + 0.5 * np.linalg.norm(bw)
    inside = np.all((apos > -reach) & (apos < L + reach), axis=1)
    apos, asp = apos[inside], asp[inside]
    centre_b = (np.indices(nb).reshape(3, -1).T + 0.5) * bw
    near = [np.nonzero(np.sum((apos - c) ** 2, axis=1) < reach * reach)[0] for c in centre_b]
    # Per bin, its atoms' coordinates and table offsets; far atoms pad the
    # lists. Single precision: the directions need no more.
    K = max(len(x) for x in near)
    cxyz = np.full((3, len(near), K), 1e6, dtype=np.float32)
    coff = np.zeros((len(near), K), dtype=np.int64)
    for b, x in enumerate(near):
        cxyz[:, b, :len(x)] = apos[x].T
        coff[b, :len(x)] = asp[x] * ntab
    slope = slope.astype(np.float32)
    chunk_p = 40000

    def exact_dir(P):
        """Unit vectors along the promolecule's gradient at the points P (A)."""
        out = np.empty_like(P)
        for c0 in range(0, len(P), chunk_p):
            Pw = P[c0:c0 + chunk_p] % L
            b = np.ravel_multi_index(np.minimum((Pw / bw).astype(int), nb - 1).T, nb)
            p32 = Pw.astype(np.float32)
            d = [p32[:, i:i + 1] - cxyz[i][b] for i in range(3)]
            x = np.minimum(np.sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) * np.float32(1.0 / R_RAD),
                           np.float32(ntab - 2))
            i = x.astype(np.int32)
            j = coff[b] + i
            s0 = slope[j]
            g = s0 + (slope[j + 1] - s0) * (x - i)
            v = np.stack([(g * d[k]).sum(axis=1) for k in range(3)], axis=1).astype(float)
            norm = np.linalg.norm(v, axis=1)
            norm[norm == 0] = 1.0
            out[c0:c0 + chunk_p] = v / norm[:, None]
        return out

    def trace_exact(P, stop, fallback, seg):
        """As trace, from the points P (A), in Heun steps of seg A."""
        res = fallback.copy()
        todo = np.arange(len(P))
        for _ in range(int(round(40.0 / seg))):
            if len(todo) == 0:
                break
            ci = np.ravel_multi_index((np.rint(P / h).astype(int) % nn).T, n)
            lab = stop[ci]
            done = lab >= 0
            res[todo[done]] = lab[done]
            todo, P = todo[~done], P[~done]
            k1 = seg * exact_dir(P)
            k2 = seg * exact_dir(P + k1)
            P = P + 0.5 * (k1 + k2)
        return res

    def mixed_of(label):
        """Points outside the cores with a neighbour (of 26) in another basin."""
        lab3 = label.reshape(n)
        mixed = np.zeros(n, dtype=bool)
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                for dz in (-1, 0, 1):
                    if dx or dy or dz:
                        mixed |= np.roll(lab3, (dx, dy, dz), axis=(0, 1, 2)) != lab3
        return mixed.reshape(-1) & (own < 0)

    # The points beside an edge follow the exact gradient until they reach
    # a point with all neighbours in one basin. Where that moves the edge,
    # the newly bordering points follow it too.
    exact = np.zeros(N, dtype=bool)
    for _ in range(20):
        mixed = mixed_of(label)
        new = np.nonzero(mixed & ~exact)[0]
        if len(new) == 0:
            break
        stop = np.where(mixed, -1, label).astype(np.int32)
        label[new] = trace_exact(I[new] * h, stop, label[new], SEG_EXACT)
        exact[new] = True
    stop = np.where(mixed_of(label), -1, label).astype(np.int32)

    # A point's whole voxel going to one basin is the partition's main
    # error. Along every grid line the length inside a basin is exact when
    # each end moves from the middle between two points to where the edge
    # crosses: found by bisection with the exact paths, its density taken
    # linearly between the two points. The three axes' corrections are
    # averaged.
    sm = smooth.reshape(-1) * dv
    elec = np.bincount(label, weights=sm, minlength=len(m.atoms))
    vol = np.bincount(label, minlength=len(m.atoms)) * dv
    lab3 = label.reshape(n)
    own3 = own.reshape(n)
    for ax in range(3):
        nxt = np.roll(lab3, -1, axis=ax).reshape(-1)
        cut = np.nonzero((label != nxt) & (own < 0) & (np.roll(own3, -1, axis=ax).reshape(-1) < 0))[0]
        A, B = label[cut], nxt[cut]
        lo, hi = np.zeros(len(cut)), np.ones(len(cut))
        for _ in range(BISECT):
            mid = 0.5 * (lo + hi)
            P = I[cut].astype(float)
            P[:, ax] += mid
            inA = trace_exact(P * h, stop, A, SEG_EXACT) == A
            lo = np.where(inA, mid, lo)
            hi = np.where(inA, hi, mid)
        t = 0.5 * (lo + hi)
        s0 = sm[cut]
        s1 = np.roll(smooth, -1, axis=ax).reshape(-1)[cut] * dv
        dq = (t - 0.5) / 3.0
        de = dq * (s0 + (s1 - s0) * 0.5 * (t + 0.5))
        elec += np.bincount(A, weights=de, minlength=len(m.atoms)) - np.bincount(B, weights=de, minlength=len(m.atoms))
        vol += (np.bincount(A, weights=dq, minlength=len(m.atoms)) -
                np.bincount(B, weights=dq, minlength=len(m.atoms))) * dv

    with open(outp, 'w') as out:
        out.write('GRID %d %d %d STEP %.4f %.4f %.4f\n' % (n[0], n[1], n[2], h[0], h[1], h[2]))
        for k, at in enumerate(m.atoms):
            e = elec[k] / copies[k] + species[at['chem']]['inner']
            out.write('BASIN %s %.6f %.6f\n' % (at['name'], e, vol[k] / copies[k]))
        out.write('TOTAL %.6f\n' % (sm.sum() + sum(species[m.atoms[k]['chem']]['inner'] for k, _ in centres)))


if __name__ == '__main__':
    main()
