#!/usr/bin/env python3
"""Residue databank of the import tests: the L-alanine molecule of
examples/first-run/true.par (residue MOL as python3-gemmi writes its PDB),
with that model's axis atoms, kappa pairs, valence and multipole
populations, and a charge excess of 0.13 to neutralise; and the
N-terminal group NH3 (NT, H1, H2, H3) from the same model's N1, H1, H2,
H3, as the transfer takes hydrogens named H1 to H3 from it."""
import os
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
lines = open(os.path.join(root, 'examples/first-run/true.par')).read().splitlines()
k = next(i for i, l in enumerate(lines) if l.startswith('KAPPA'))
kappas = [lines[k + 1 + j].split() for j in range(int(lines[k].split()[1]))]
atoms = []
i = 0
while i < len(lines):
    w = lines[i].split()
    if w and w[0] == 'ATOM':
        name = w[2]
        ax = lines[i + 1].split()
        level = ax[3]
        kset = int(ax[4][1:])
        n = {'MON': 1, 'DIP': 1, 'QUA': 1, 'OCT': 2, 'HEX': 3}[level]
        pops = []
        for j in range(n):
            pops += [float(v) for v in lines[i + 3 + j].split()]
        atoms.append((name, ax[1], ax[2], kset, pops))
        i += 3 + n
    else:
        i += 1
out = ['! Residue databank of the import tests: L-alanine of examples/first-run/true.par',
       '! made by scripts/make_import_databank.py',
       'RES MOL %d 0.130 N' % len(atoms)]
for name, x, y, kset, pops in atoms:
    pops = (pops + [0.0] * 26)[:26]
    ka, kb = kappas[kset - 1]
    out.append('%s %s %s' % (name, x, y))
    out.append('%s %s %d' % (ka, kb, kset))
    out.append(' '.join('%.4f' % v for v in pops[:10]))
    out.append(' '.join('%.4f' % v for v in pops[10:17]))
    out.append(' '.join('%.4f' % v for v in pops[17:26]))
def entry(name, flag, rows):
    out.append('RES %s %d 0.000 %s' % (name, len(rows), flag))
    for nm, x, y, kset, pops in rows:
        pops = (pops + [0.0] * 26)[:26]
        ka, kb = kappas[kset - 1]
        out.append('%s %s %s' % (nm, x, y))
        out.append('%s %s %d' % (ka, kb, kset))
        out.append(' '.join('%.4f' % v for v in pops[:10]))
        out.append(' '.join('%.4f' % v for v in pops[10:17]))
        out.append(' '.join('%.4f' % v for v in pops[17:26]))


byname = {a[0]: a for a in atoms}
entry('NH3', 'C', [('NT',) + byname['N1'][1:]] + [byname[h] for h in ('H1', 'H2', 'H3')])
dest = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'import/tests/data/Databank.93')
open(dest, 'w').write('\n'.join(out) + '\n')
