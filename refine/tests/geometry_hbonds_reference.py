"""Hydrogen bonds of a parameter file found independently: for every
hydrogen (donor: its nearest non-hydrogen atom within 1.3 A) and every
oxygen or nitrogen acceptor, all images under the symmetry operators read by
gemmi and cell shifts of up to two cells; kept when H...A <= dDA - 0.9,
D...A <= dDA and D-H...A >= 90 degrees; each acceptor position once.
Prints one line per bond: donor hydrogen acceptor H...A D...A angle.

usage: geometry_hbonds_reference.py model.par [dDA]"""
import itertools
import sys

import numpy as np

from geometry_model import Model, angle


def main():
    m = Model(sys.argv[1])
    dda = float(sys.argv[2]) if len(sys.argv) > 2 else 3.6
    dha = dda - 0.9
    cart = {a.num: m.cart(a.xyz) for a in m.atoms}
    ops = []
    for op in m.ops:
        r = np.array(op.rot, float) / op.DEN
        t = np.array(op.tran, float) / op.DEN
        ops.append((r, t))
        if m.centro:
            ops.append((-r, -t))
    hyd = [a for a in m.atoms if a.element == "H"]
    heavy = [a for a in m.atoms if a.element != "H"]
    for h in hyd:
        d = min(heavy, key=lambda a: np.linalg.norm(cart[a.num] - cart[h.num]))
        if np.linalg.norm(cart[d.num] - cart[h.num]) > 1.3:
            continue
        seen = set()
        for a in heavy:
            if a.element not in ("O", "N"):
                continue
            for (r, t), shift in itertools.product(ops, itertools.product(range(-2, 3), repeat=3)):
                img = r @ a.xyz + t + np.array(shift, float)
                key = tuple(np.round(img, 4))
                p = m.cart(img)
                d_ha = np.linalg.norm(p - cart[h.num])
                d_da = np.linalg.norm(p - cart[d.num])
                if d_ha > dha or d_da > dda or d_da == 0:
                    continue
                ang = angle(cart[d.num] - cart[h.num], p - cart[h.num])
                if ang < 90 or key in seen:
                    continue
                seen.add(key)
                print(d.name, h.name, a.name, "%.4f %.4f %.2f" % (d_ha, d_da, ang))


if __name__ == "__main__":
    main()
