#!/usr/bin/env python3
"""Multipole components (l = 1..4) that a local point group forbids.

For each group the real spherical harmonics of sympy (Znm) are averaged
over the group's operations at random points of the sphere: a component
whose average vanishes has no part that the symmetry allows. Prints one
line per group: the name, then the forbidden component numbers in the
parameter order (P11+ P11- P10, P20 P21+ P21- P22+ P22-, ...).
"""
import itertools
import sys

import numpy as np
import sympy as sp

th, ph = sp.symbols("theta phi", real=True)


def components():
    out = []
    for l in range(1, 5):
        ms = [1, -1, 0] if l == 1 else [0] + [s * m for m in range(1, l + 1) for s in (1, -1)]
        for m in ms:
            f = sp.Znm(l, m, th, ph).expand(func=True)
            g = sp.lambdify((th, ph), f, "numpy")
            out.append(lambda t, p, g=g: np.real(np.broadcast_to(g(t, p), t.shape)))
    return out


def rot(axis, angle):
    a = np.asarray(axis, float)
    a = a / np.linalg.norm(a)
    k = np.array([[0, -a[2], a[1]], [a[2], 0, -a[0]], [-a[1], a[0], 0]])
    return np.eye(3) + np.sin(angle) * k + (1 - np.cos(angle)) * k @ k


def mirror(normal):
    n = np.asarray(normal, float)
    n = n / np.linalg.norm(n)
    return np.eye(3) - 2 * np.outer(n, n)


def closure(gens):
    g = [np.eye(3)]
    changed = True
    while changed:
        changed = False
        for a in list(g):
            for b in gens:
                c = a @ b
                if not any(np.allclose(c, d, atol=1e-9) for d in g):
                    g.append(c)
                    changed = True
    return g


X, Y, Z = (1, 0, 0), (0, 1, 0), (0, 0, 1)
INV = -np.eye(3)
# -43m with z along -4 and the mirrors normal to x and y: the cubic group
# turned by 45 degrees about z.
R45 = rot(Z, np.pi / 4)
CUBIC = closure([rot(Z, np.pi / 2) @ INV, rot((1, 1, 1), 2 * np.pi / 3), mirror((1, -1, 0))])
TD = [R45 @ g @ R45.T for g in CUBIC]

GROUPS = {
    "1": [np.eye(3)],
    "mx": closure([mirror(X)]),
    "my": closure([mirror(Y)]),
    "mz": closure([mirror(Z)]),
    "-1": closure([INV]),
    "2x": closure([rot(X, np.pi)]),
    "2y": closure([rot(Y, np.pi)]),
    "2z": closure([rot(Z, np.pi)]),
    "3z": closure([rot(Z, 2 * np.pi / 3)]),
    "3m": closure([rot(Z, 2 * np.pi / 3), mirror(Y)]),
    "3x": closure([rot(X, 2 * np.pi / 3)]),
    "3y": closure([rot(Y, 2 * np.pi / 3)]),
    "3zin": closure([rot(Z, 2 * np.pi / 3), INV]),
    "3min": closure([rot(Z, 2 * np.pi / 3), mirror(Y), INV]),
    "4z": closure([rot(Z, np.pi / 2), mirror(X)]),
    "4mmz": closure([rot(Z, np.pi / 2), mirror(X), mirror(Z)]),
    "mz3m": closure([rot(Z, 2 * np.pi / 3), mirror(Y), mirror(Z)]),
    "cy": closure([rot(Z, 2 * np.pi / 10), mirror(X)]),
    "mmm": closure([mirror(X), mirror(Y), mirror(Z)]),
    "222": closure([rot(X, np.pi), rot(Y, np.pi)]),
    # mirrors and two-fold axes combined: mm2 along z, y and x, 2/m
    "mxmy": closure([mirror(X), mirror(Y)]),
    "mxmz": closure([mirror(X), mirror(Z)]),
    "mymz": closure([mirror(Y), mirror(Z)]),
    "mx2x": closure([mirror(X), rot(X, np.pi)]),
    "my2y": closure([mirror(Y), rot(Y, np.pi)]),
    "mz2z": closure([mirror(Z), rot(Z, np.pi)]),
    "-43m": TD,
    # groups the local-axes choice proposes that the keywords lack: -42m
    # with -4 along z and its mirrors normal to x and y, Oh with its
    # four-fold axes along x, y and z
    "-42m": closure([rot(Z, np.pi / 2) @ INV, mirror(X)]),
    "Oh": closure([rot(Z, np.pi / 2), rot((1, 1, 1), 2 * np.pi / 3), INV]),
}


def forbidden(funcs, group, pts):
    out = []
    for idx, f in enumerate(funcs, start=1):
        avg = np.zeros(len(pts))
        for g in group:
            q = pts @ g.T
            t = np.arccos(np.clip(q[:, 2], -1, 1))
            p = np.arctan2(q[:, 1], q[:, 0])
            avg += f(t, p)
        ref = max(1.0, float(np.max(np.abs(f(np.arccos(pts[:, 2]), np.arctan2(pts[:, 1], pts[:, 0]))))))
        if np.max(np.abs(avg / len(group))) < 1e-9 * ref:
            out.append(idx)
    return out


def main():
    rng = np.random.default_rng(7)
    pts = rng.normal(size=(25, 3))
    pts /= np.linalg.norm(pts, axis=1)[:, None]
    funcs = components()
    names = sys.argv[1:] or list(GROUPS)
    for name in names:
        print(name, *forbidden(funcs, GROUPS[name], pts))


if __name__ == "__main__":
    main()
