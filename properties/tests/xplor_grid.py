# XPLOR grid files as VZerna writes them, read for the numpy side of the
# tests (run_python puts this folder on the path): the nine grid numbers
# (points per cell, first and last index along a, b and c), the cell, and
# the values indexed [a, b, c].
import numpy as np


def read_xplor(path):
    L = open(path).read().split('\n')
    z = L.index('ZYX')
    g = [int(L[z-2][8*i:8*i+8]) for i in range(9)]
    cell = [float(L[z-1][12*i:12*i+12]) for i in range(6)]
    n = (g[2]-g[1]+1, g[5]-g[4]+1, g[8]-g[7]+1)
    vals = []
    i = z + 1
    for k in range(n[2]):
        i += 1
        sec = []
        while len(sec) < n[0]*n[1]:
            sec += [float(L[i][c:c+12]) for c in range(0, len(L[i]), 12)]
            i += 1
        vals.append(np.array(sec).reshape(n[1], n[0]).T)
    return g, cell, np.stack(vals, axis=2)


def fractions(g):
    """Fractional coordinates of the grid's points, indexed [a, b, c, xyz]."""
    fr = np.meshgrid(*[np.arange(g[3*a+1], g[3*a+2]+1) / g[3*a] for a in range(3)], indexing='ij')
    return np.stack(fr, axis=-1)
