"""Bonds of a parameter file found independently: gemmi's NeighborSearch over
the extended atom list (no lattice images, as the program's search) with the
window S - 0.5 <= d <= S + 0.3 of the covalent radii, and openbabel's bond
perception on the same positions. Compares both with the program's pairs
(file of "entry partner" lines) and prints AGREE or the differences.

usage: geometry_bonds_reference.py model.par ours.txt"""
import sys

import gemmi
from openbabel import openbabel as ob

from geometry_model import Model


def main():
    model = Model(sys.argv[1])
    ours = set()
    for line in open(sys.argv[2]):
        i, j = (int(v) for v in line.split())
        ours.add((i, j))
    ext = model.extended()
    n = len(ext)

    # gemmi: a non-periodic structure holding the extended list.
    st = gemmi.Structure()
    mdl = gemmi.Model("1")
    ch = gemmi.Chain("A")
    for k, (a, code, frac) in enumerate(ext):
        r = gemmi.Residue()
        r.name, r.seqid = "MOL", gemmi.SeqId(k + 1, " ")
        at = gemmi.Atom()
        at.name = a.name
        at.element = gemmi.Element(a.element)
        at.pos = gemmi.Position(*model.cart(frac))
        r.add_atom(at)
        ch.add_residue(r)
    mdl.add_chain(ch)
    st.add_model(mdl)
    model_g = st[0]
    ns = gemmi.NeighborSearch(model_g, gemmi.UnitCell(), 3.5).populate()
    expected = set()
    for k, (a, code, frac) in enumerate(ext):
        p = model_g[0][k][0].pos
        for mark in ns.find_atoms(p, "\0", radius=3.0):
            j = mark.to_cra(model_g).residue.seqid.num - 1
            if j == k:
                continue
            d = p.dist(model_g[0][j][0].pos)
            s = gemmi.Element(a.element).covalent_r + gemmi.Element(ext[j][0].element).covalent_r
            if 0.1 <= d <= 3.0 and s - 0.5 <= d <= s + 0.3:
                expected.add((k + 1, j + 1))

    # openbabel: perception from the same Cartesian positions.
    mol = ob.OBMol()
    for a, code, frac in ext:
        at = mol.NewAtom()
        at.SetAtomicNum(gemmi.Element(a.element).atomic_number)
        x, y, z = model.cart(frac)
        at.SetVector(x, y, z)
    mol.ConnectTheDots()
    babel = set()
    for b in ob.OBMolBondIter(mol):
        i, j = b.GetBeginAtomIdx(), b.GetEndAtomIdx()
        babel.add((i, j))
        babel.add((j, i))

    ok = True
    for name, ref in (("gemmi", expected), ("openbabel", babel)):
        if ref != ours:
            ok = False
            print(name, "only:", sorted(ref - ours), " program only:", sorted(ours - ref))
    print("entries", n, "pairs", len(ours))
    if ok:
        print("AGREE")


if __name__ == "__main__":
    main()
