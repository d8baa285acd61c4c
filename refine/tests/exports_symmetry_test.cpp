// Symmetry cards of the export files read back by gemmi: for a set of space
// groups (screw axes, glides, centred and rhombohedral lattices, a cubic
// group, an origin setting with translations in eighths) the operators of
// the CIF written by Zerna equal the group's operators modulo the lattice.
#include <gtest/gtest.h>

#include "exports_fixture.h"

namespace zerna {
namespace {

using exporttest::ExportDir;

// Writes one parameter file per group: the group's operators (the proper
// half of a centrosymmetric group, CENTRO adding the rest) as SYMM cards.
const char* kGenerate = R"PY(
import gemmi
from fractions import Fraction as Fr

def card(rot, tran):
    comps = []
    for row in range(3):
        t = tran[row] % 1
        text = "" if t == 0 else str(t)
        for col, name in enumerate("XYZ"):
            r = rot[row][col]
            if r == 0: continue
            text += ("-" if r < 0 else ("+" if text else "")) + name
        comps.append(text)
    return " " + ", ".join(comps)

def op_parts(op):
    rot = [[Fr(v, op.DEN) for v in r] for r in op.rot]
    tran = [Fr(v, op.DEN) for v in op.tran]
    return rot, tran

def det(r):
    return (r[0][0]*(r[1][1]*r[2][2]-r[1][2]*r[2][1]) - r[0][1]*(r[1][0]*r[2][2]-r[1][2]*r[2][0])
            + r[0][2]*(r[1][0]*r[2][1]-r[1][1]*r[2][0]))

cases = [("p212121", "P 21 21 21", "5.93 12.26 5.79 90 90 90", None),
         ("p421m", "P -4 21 m", "5.578 5.578 4.686 90 90 90", None),
         ("p21c", "P 1 21/c 1", "7.1 9.2 10.3 90 103.5 90", None),
         ("c2c", "C 1 2/c 1", "12.1 8.2 14.3 90 111.0 90", None),
         ("r3", "R -3:H", "10.2 10.2 14.5 90 90 120", None),
         ("i41a", "I 41/a:2", "9.9 9.9 14.1 90 90 90", None),
         ("fm3m", "F m -3 m", "8.1 8.1 8.1 90 90 90", None),
         ("p212121s", "P 21 21 21", "5.93 12.26 5.79 90 90 90", Fr(1, 16))]
for name, hm, cell, shift in cases:
    sg = gemmi.SpaceGroup(hm)
    ops = sg.operations()
    sym = list(ops.sym_ops)
    centro = ops.is_centrosymmetric()
    cards = []
    for op in sym:
        rot, tran = op_parts(op)
        if centro and det(rot) < 0: continue
        if shift is not None:
            tran = [tran[i] + shift - sum(rot[i][j] * shift for j in range(3)) for i in range(3)]
        cards.append(card(rot, tran))
    lat = hm[0]
    par = ["CELL %s 0.71073" % cell, "SYMM %d %s%s" % (len(cards), lat, " CENTRO" if centro else "")] + cards
    par += ["SCALE 1 1.0", "FMULT 1.0", "BOVER 0.0 ISO", "KAPPA 1", " 1.0 1.0", "DUMMY 0", "ATOMS 1",
            "ATOM 1 C1 MOL 1 0.1234 0.2345 0.3456 1.0 1 C", "ZX C1 C1 MON K1", "UISO 0.01", "4.0 0.0", "STOP"]
    open(name + ".par", "w").write("\n".join(par) + "\n")
    print(name, cards)
)PY";

const char* kCheck = R"PY(
import gemmi
from fractions import Fraction as Fr
exec(open('gen.py').read().split('cases = ')[0])
cases = {"p212121": ("P 21 21 21", None), "p421m": ("P -4 21 m", None), "p21c": ("P 1 21/c 1", None),
         "c2c": ("C 1 2/c 1", None), "r3": ("R -3:H", None), "i41a": ("I 41/a:2", None), "fm3m": ("F m -3 m", None),
         "p212121s": ("P 21 21 21", Fr(1, 16))}
bad = 0
for name, (hm, shift) in cases.items():
    block = gemmi.cif.read(name + ".cif").sole_block()
    got = [gemmi.Op(v.strip("'")).wrap().triplet() for v in block.find_values("_space_group_symop_operation_xyz")]
    ref = []
    for op in gemmi.SpaceGroup(hm).operations():
        if shift is not None:
            rot, tran = op_parts(op)
            tran = [(tran[i] + shift - sum(rot[i][j] * shift for j in range(3))) % 1 for i in range(3)]
            op = gemmi.Op(card(rot, tran).lower().replace(" ", ""))
        ref.append(op.wrap().triplet())
    ok = sorted(got) == sorted(ref)
    print(name, len(got), len(ref), "ok" if ok else "DIFFER", set(got) ^ set(ref) if not ok else "")
    bad += not ok
print("ALL OK" if bad == 0 else "FAILED")
)PY";

TEST(ExportsSymmetry, CardsEqualTheGroupOperators) {
  ExportDir d;
  d.write("gen.py", kGenerate);  // the check reuses its card writer
  d.python("exec(open('gen.py').read())");
  std::string inp = exporttest::kTables;
  for (const char* n : {"p212121", "p421m", "p21c", "c2c", "r3", "i41a", "fm3m", "p212121s"})
    inp += std::string("FILE PARA ") + n + ".par\nWRIT CIF " + n + ".cif\n";
  d.write("sym.inp", inp + "EXIT\n");
  const auto r = testsupport::run_zerna(d.dir(), "sym.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = d.python(kCheck);
  EXPECT_TRUE(exporttest::python_ok(out)) << out;
}

}  // namespace
}  // namespace zerna
