"""Independent reference values for the reflection tests.

Crystal data come from the CIF (gemmi), reflections are read from the
HKLF 4 columns directly, and every statistic is recomputed with numpy from
its textbook definition. Usage: reflections_reference.py COMMAND ARGS...
"""
import sys

import gemmi
import numpy as np


def crystal(cif_path):
    block = gemmi.cif.read(cif_path).sole_block()
    num = lambda tag: float(block.find_value(tag).split('(')[0])
    cell = gemmi.UnitCell(num('_cell_length_a'), num('_cell_length_b'), num('_cell_length_c'),
                          num('_cell_angle_alpha'), num('_cell_angle_beta'), num('_cell_angle_gamma'))
    wavelength = num('_diffrn_radiation_wavelength')
    ops = [gemmi.Op(gemmi.cif.as_string(v)) for v in block.find_loop('_space_group_symop_operation_xyz')]
    group = gemmi.GroupOps(ops)
    return cell, wavelength, ops, group


def read_hklf4(path):
    rows = []
    with open(path) as f:
        for line in f:
            if not line.strip():
                continue
            h, k, l = int(line[0:4]), int(line[4:8]), int(line[8:12])
            if h == k == l == 0:
                continue
            rows.append((h, k, l, float(line[12:20]), float(line[20:28])))
    return rows


def sint(cell, hkl):
    return 0.5 * np.sqrt(cell.calculate_1_d2(list(hkl)))


def cmd_crystal(cif_path):
    cell, wavelength, ops, _ = crystal(cif_path)
    print('CELL', cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma, wavelength)
    for op in ops:
        print('SYMM', op.triplet())


def cmd_hkl(cif_path, hkl_path):
    cell, _, _, _ = crystal(cif_path)
    rows = read_hklf4(hkl_path)
    a = np.array([r[:3] for r in rows])
    print('COUNT', len(rows))
    print('MIN', *a.min(axis=0))
    print('MAX', *a.max(axis=0))
    for h, k, l, y, s in rows:
        print('R', h, k, l, repr(y), repr(s), repr(sint(cell, (h, k, l))))


def rotations(ops, friedel):
    rots = [np.array(op.rot) // gemmi.Op.DEN for op in ops]
    if friedel:
        rots += [-r for r in rots]
    return rots


def cmd_merge(cif_path, hkl_path, friedel):
    """Groups of equivalent measurements in order of first occurrence, with
    the three-deviation rejection of members of groups of four or more."""
    _, _, ops, _ = crystal(cif_path)
    rots = rotations(ops, friedel == '1')
    rows = read_hklf4(hkl_path)
    groups = {}
    order = []
    for h, k, l, y, s in rows:
        hkl = np.array([h, k, l])
        # Miller indices transform with the transpose of the coordinate matrix.
        key = min(tuple(r.T @ hkl) for r in rots)
        if key not in groups:
            groups[key] = []
            order.append(key)
        groups[key].append((h, k, l, y, s))
    print('GROUPS', len(order))
    for key in order:
        g = groups[key]
        y = np.array([m[3] for m in g])
        sg = np.array([m[4] for m in g])
        n = len(g)
        mean = y.mean()
        sigmav = np.sqrt((sg ** 2).sum()) / n
        rmsd = np.sqrt(max(0.0, (y ** 2).mean() - mean ** 2)) if n > 1 else 0.0
        keep = np.ones(n, bool)
        if n >= 4:
            keep = np.abs(y - mean) <= 3.0 * max(sigmav, rmsd)
        print('G', *g[0][:3], n, int(keep.sum()), repr(y[keep].mean()))


def cmd_expand(cif_path, hkl_path, out_path, seed):
    """Unmerged data: each reflection measured one to five times at images
    under the group's operators (Friedel mates among them), with noise;
    every 50th reflection measured twelve times with one wild value."""
    _, _, ops, _ = crystal(cif_path)
    rots = rotations(ops, True)
    rng = np.random.default_rng(int(seed))
    with open(out_path, 'w') as f:
        for i, (h, k, l, y, s) in enumerate(read_hklf4(hkl_path)):
            n = 12 if i % 50 == 0 else int(rng.integers(1, 6))
            for j in range(n):
                r = rots[int(rng.integers(len(rots)))]
                hh = r.T @ np.array([h, k, l])
                yy = y + s * rng.normal() + (40 * s + 20 if (n == 12 and j == 3) else 0)
                f.write('%4d%4d%4d%8.2f%8.2f\n' % (hh[0], hh[1], hh[2], yy, s))


def cmd_absent(cif_path, hkl_path, smin, smax):
    cell, _, ops, group = crystal(cif_path)
    rows = read_hklf4(hkl_path)
    absent = [int(group.is_systematically_absent([h, k, l])) for h, k, l, _, _ in rows]
    print('ABSENT', *absent)
    # Unique reflections of the Laue class (Friedel mates together) in the shell.
    smin, smax = float(smin), float(smax)
    rots = rotations(ops, True)
    lim = [int(2 * smax * p) + 1 for p in (cell.a, cell.b, cell.c)]
    seen = set()
    n_all = n_allowed = 0
    for h in range(-lim[0], lim[0] + 1):
        for k in range(-lim[1], lim[1] + 1):
            for l in range(-lim[2], lim[2] + 1):
                if h == k == l == 0:
                    continue
                s = sint(cell, (h, k, l))
                if s < smin or s > smax:
                    continue
                key = min(tuple(r.T @ np.array([h, k, l])) for r in rots)
                if key in seen:
                    continue
                seen.add(key)
                n_all += 1
                if not group.is_systematically_absent([h, k, l]):
                    n_allowed += 1
    print('UNIQUE', n_all, n_allowed)


def cmd_stats(table_path, fpower, nvar):
    """Agreement factors of a table of yobs ycalc sigma_w sigma_obs sint free."""
    t = np.loadtxt(table_path, ndmin=2)
    yo, yc, sw, so, s, free = t.T
    fpower, nvar = int(fpower), int(nvar)
    if fpower == 1:
        fo, fc, io, ic = yo, yc, yo ** 2, yc ** 2
        wf = 1 / sw
        wi = 1 / np.sqrt(2 * sw ** 4 + 4 * io * sw ** 2)
    else:
        fo, fc, io, ic = np.sqrt(np.abs(yo)), np.sqrt(np.abs(yc)), yo, yc
        wf = 2 * fo / sw
        wi = 1 / sw
    w = free == 0
    f = free == 1
    out = {
        'RF': np.abs(fo - fc)[w].sum() / np.abs(fo)[w].sum(),
        'RI': np.abs(io - ic)[w].sum() / np.abs(io)[w].sum(),
        'WR2F': np.sqrt(((wf * (fo - fc)) ** 2)[w].sum() / ((wf * fo) ** 2)[w].sum()),
        'WR2I': np.sqrt(((wi * (io - ic)) ** 2)[w].sum() / ((wi * io) ** 2)[w].sum()),
        'GOF': np.sqrt(((wf * (fo - fc)) ** 2)[w].sum() / (w.sum() - nvar)),
        'RFFREE': np.abs(fo - fc)[f].sum() / np.abs(fo)[f].sum() if f.any() else 0.0,
        'WR2FFREE': np.sqrt(((wf * (fo - fc)) ** 2)[f].sum() / ((wf * fo) ** 2)[f].sum()) if f.any() else 0.0,
        'GOFFREE': np.sqrt(((wf * (fo - fc)) ** 2)[f].sum() / f.sum()) if f.any() else 0.0,
        # Goodness of fit and weighted R over the working reflections in the refined quantity.
        'GETGOF': np.sqrt((((yo - yc) / sw) ** 2)[w].sum() / (w.sum() - nvar)),
        'WRALL': np.sqrt((((yo - yc) / sw) ** 2)[w].sum() / ((yo / sw) ** 2)[w].sum()),
        'WROBS': np.sqrt(((((yo - yc) / sw) ** 2)[w & (yo >= 2 * sw)]).sum() /
                         (((yo / sw) ** 2)[w & (yo >= 2 * sw)]).sum()),
    }
    for k, v in out.items():
        print(k, repr(float(v)))


def cmd_wilson(table_path, nshell, fpower):
    """Wilson B from shells of equal width in s^2, weighted by the counts."""
    t = np.loadtxt(table_path, ndmin=2)
    yo, s = t[:, 0], t[:, 1]
    inten = yo ** 2 if int(fpower) == 1 else yo
    n = int(nshell)
    e = np.sqrt(np.linspace(s.min() ** 2, s.max() ** 2, n + 1))
    shell = np.clip(np.searchsorted(e[1:], s, side='left'), 0, n - 1)
    cnt = np.bincount(shell, minlength=n)
    s2 = np.bincount(shell, weights=s ** 2, minlength=n) / np.maximum(cnt, 1)
    mi = np.bincount(shell, weights=inten, minlength=n) / np.maximum(cnt, 1)
    lg = np.where(mi > 0, np.log(np.where(mi > 0, mi, 1)), 0)
    x, y = s2[cnt > 0], lg[cnt > 0]
    slope = np.polyfit(x, y, 1, w=np.sqrt(cnt[cnt > 0]))[0]
    print('B', repr(float(-slope / 2)))


def cmd_gof_fit(table_path, fpower):
    """Least-squares fit of (Io - Ic)^2 = a sigI^2 + b Io^2 with weights 1/sigw^4."""
    t = np.loadtxt(table_path, ndmin=2)
    yo, yc, sw, so = t[:, 0], t[:, 1], t[:, 2], t[:, 3]
    if int(fpower) == 1:
        m = np.maximum(yo, so)
        swi, si, io, ic = 2 * sw * m, 2 * so * m, yo ** 2, yc ** 2
    else:
        swi, si, io, ic = sw, so, yo, yc
    tt = np.maximum(np.maximum(1e-4 * io, swi), 1e-5)
    wt = 1 / tt ** 2
    A = np.stack([si ** 2, io ** 2], axis=1) * wt[:, None]
    a, b = np.linalg.lstsq(A, (io - ic) ** 2 * wt, rcond=None)[0]
    print('FIT', repr(float(a)), repr(float(b)))


if __name__ == '__main__':
    commands = {'crystal': cmd_crystal, 'hkl': cmd_hkl, 'merge': cmd_merge, 'absent': cmd_absent,
                'stats': cmd_stats, 'expand': cmd_expand, 'wilson': cmd_wilson, 'gof_fit': cmd_gof_fit}
    commands[sys.argv[1]](*sys.argv[2:])
