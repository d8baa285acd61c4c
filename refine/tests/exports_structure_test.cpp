// Structure files for other programs read back by the field's own tools:
// PDB by gemmi and openbabel, POSCAR by ase, spglib and openbabel, XYZ by
// ase and openbabel, the SHELX instruction file by openbabel, the Quantum
// ESPRESSO cards by ase; the option words and default names of the writers.
#include <gtest/gtest.h>

#include <sstream>

#include "exports_fixture.h"

namespace zerna {
namespace {

using exporttest::ExportDir;
using exporttest::kReadPar;
using exporttest::python_ok;

// A monoclinic model with a chlorine atom (the element must not read as C).
const char* kChlorine = R"(CELL 7.0 8.0 9.0 90.0 100.0 90.0 0.71073
SYMM 2 P CENTRO
 X, Y, Z
 -X, 1/2+Y, 1/2-Z
SCALE 1 1.0
FMULT 1.0
BOVER 0.0 ISO
KAPPA 2
 1.0 1.0
 1.0 1.0
DUMMY 0
ATOMS 2
ATOM 1 CL1 MOL 1 0.10 0.20 0.30 1.0 1 Cl
ZX C1 C1 HEX K1
UANI 0.020 0.025 0.030 0.002 -0.003 0.004
7.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
0.0 0.0 0.0 0.0 0.0 0.0 0.0
0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
ATOM 2 C1 MOL 1 0.30 0.25 0.20 1.0 1 C
ZX CL1 CL1 MON K2
UISO 0.02
4.0 0.0
STOP
)";

// gemmi and openbabel against the model: cell, Cartesian positions (copy k
// under the card k), ANISOU = 10^4 U_cart rounded, elements.
const char* kPdbCheck = R"PY(
import gemmi, sys
from openbabel import pybel
cell, cards, atoms = read_par('mol_01.par')
M = orth(cell)
def image(card, x):
    op = gemmi.Op(card.replace(' ', '').lower())
    return np.array(op.apply_to_xyz(list(x)))
for name, copies in [(sys.argv[1], ['x,y,z']), (sys.argv[2], ['x,y,z', cards[1]])]:
    st = gemmi.read_structure(name)
    check(all(abs(p - q) < 1e-3 for p, q in zip(st.cell.parameters, cell)), name + ' cell')
    got = [a for r in st[0][0] for a in r]
    check(len(got) == len(atoms) * len(copies), name + ' atom count %d' % len(got))
    for k, card in enumerate(copies):
        for i, a in enumerate(atoms):
            g = got[k * len(atoms) + i]
            want = M @ image(card, a['xyz'])
            check(np.allclose([g.pos.x, g.pos.y, g.pos.z], want, atol=1.5e-3), '%s %s position' % (name, a['name']))
            check(g.element.name == a['el'], '%s %s element %s' % (name, a['name'], g.element.name))
            if k == 0 and not a['iso']:
                E = 1e4 * u_cart(cell, a['u'])
                want6 = np.array([E[0, 0], E[1, 1], E[2, 2], E[0, 1], E[0, 2], E[1, 2]])
                an = g.aniso
                got6 = np.round(1e4 * np.array([an.u11, an.u22, an.u33, an.u12, an.u13, an.u23]))
                # Rounded: the integer lies within half a unit of the value.
                check(np.all(np.abs(got6 - want6) <= 0.5 + 1e-6), '%s %s ANISOU %s %s' % (name, a['name'], got6, want6))
    mol = next(pybel.readfile('pdb', name))
    zs = sorted(at.atomicnum for at in mol.atoms)
    want = sorted(gemmi.Element(a['el']).atomic_number for a in atoms) * len(copies)
    check(zs == sorted(want), name + ' openbabel elements')
finish()
)PY";

TEST(ExportsStructure, PdbReadByGemmiAndOpenbabel) {
  for (const bool chlorine : {false, true}) {
    ExportDir d;
    if (chlorine)
      d.model(kChlorine);
    else
      d.alanine();
    const auto r = d.run("WRIT PDB\nWRIT PDB sym.pdb SYM 55501 55502\n", false);
    ASSERT_EQ(r.status, 0) << r.console;
    ASSERT_TRUE(d.exists("mol_01.pdb"));
    // Element symbols right-justified in columns 77-78.
    EXPECT_NE(d.slurp("mol_01.pdb").find(chlorine ? "          Cl\n" : "           O\n"), std::string::npos);
    d.write("run.py", std::string(kReadPar) + kPdbCheck);
    const std::string out = d.python("import sys; sys.argv = ['', 'mol_01.pdb', 'sym.pdb']; exec(open('run.py').read())");
    EXPECT_TRUE(python_ok(out)) << out;
  }
}

TEST(ExportsStructure, PdbOptionWordsAreNeverFileNames) {
  ExportDir d;
  d.model(kChlorine);
  const auto r = d.run(
      "WRIT PDB SYM\nWRIT PDB CHARGE\nWPDB old.pdb\nWRIT PDB out.pdb MAIN\nWRIT PDB MAIN\nWRIT PDB DIS\n"
      "WRIT PDB DIS NOD\n",
      false);
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_FALSE(d.exists("E")) << "the rest of CHARGE taken for a name";
  EXPECT_TRUE(d.exists("mol_01.pdb"));
  EXPECT_TRUE(d.exists("old.pdb")) << "WPDB ignored its file name";
  EXPECT_TRUE(d.exists("out.pdb"));
  EXPECT_TRUE(d.exists("mol_01.par_MAIN.pdb"));
  EXPECT_TRUE(d.exists("mol_01.DIS.pdb"));
  EXPECT_FALSE(d.exists("mol_01.DIS.SYM.pdb"));
  const std::string lst = d.slurp("zerna.out");
  EXPECT_NE(lst.find("WRIT PDB  DIS & NOD  are incompatible"), std::string::npos);
  // CHARGE: the charge column holds (N1 + N2) occ/mult - (Pval + P00) = 0 for neutral atoms.
  EXPECT_NE(d.slurp("mol_01.pdb").find("1.00  0.00          Cl"), std::string::npos);
  // The DIS file holds no atom (all fully occupied and ordered).
  EXPECT_EQ(d.slurp("mol_01.DIS.pdb").find("ATOM  "), std::string::npos);
}

// POSCAR through ase, spglib and openbabel: the space group, the atoms of
// the cell once each, counts equal to what is written; the Quantum ESPRESSO
// cards, comments removed, in a minimal input read by ase.
const char* kCellCheck = R"PY(
import ase.io, spglib, sys
from openbabel import pybel
cell, cards, atoms = read_par('mol_01.par')
number, per_cell = int(sys.argv[1]), sys.argv[2]
a = ase.io.read('mol_01.poscar', format='vasp')
check(a.get_chemical_formula() == per_cell, 'POSCAR formula ' + a.get_chemical_formula())
sg = spglib.get_spacegroup((a.cell[:], a.get_scaled_positions(), a.numbers), symprec=1e-3)
check(sg.endswith('(%d)' % number), 'spglib ' + str(sg))
check(np.allclose(a.cell.cellpar(), cell, atol=1e-4), 'POSCAR cell')
mol = next(pybel.readfile('vasp', 'mol_01.poscar'))
check(len(mol.atoms) == len(a), 'openbabel POSCAR atoms')
lines = open('mol_02.qe').read().splitlines()
cp = lines.index('CELL_PARAMETERS {angstrom} ')
ap = lines.index('ATOMIC_POSITIONS {crystal}  ')
species = sorted({l.split()[0] for l in lines[ap + 1:]})
text = ['&control', '/', '&system', ' ibrav=0, nat=%d, ntyp=%d, ecutwfc=30' % (len(lines) - ap - 1, len(species)), '/',
        '&electrons', '/', 'ATOMIC_SPECIES'] + [' %s 1.0 %s.UPF' % (s, s) for s in species]
text += [l.split('#')[0].rstrip() for l in lines[cp:]]
open('pw.in', 'w').write('\n'.join(text) + '\n')
q = ase.io.read('pw.in', format='espresso-in')
check(np.allclose(q.cell.cellpar(), cell, atol=1e-4), 'QE cell in angstrom')
check(q.get_chemical_formula() == per_cell, 'QE formula ' + q.get_chemical_formula())
check(np.allclose(np.sort(q.get_scaled_positions(), axis=0), np.sort(a.get_scaled_positions(), axis=0), atol=2e-5), 'QE positions')
finish()
)PY";

TEST(ExportsStructure, PoscarAndQuantumEspressoCells) {
  struct Case {
    bool urea;
    const char* number;
    const char* formula;
  } cases[] = {{false, "19", "C12H28N4O8"}, {true, "113", "C2H8N4O2"}};
  for (const Case& c : cases) {
    ExportDir d;
    if (c.urea)
      d.urea();
    else
      d.alanine();
    const auto r = d.run("WRIT VASP\nWRIT QUAN\n", false);
    ASSERT_EQ(r.status, 0) << r.console;
    d.write("run.py", std::string(kReadPar) + kCellCheck);
    const std::string out = d.python(std::string("import sys; sys.argv = ['', '") + c.number + "', '" + c.formula +
                                     "']; exec(open('run.py').read())");
    EXPECT_TRUE(python_ok(out)) << out;
  }
}

const char* kXyzShelxCheck = R"PY(
import ase.io
from openbabel import pybel
cell, cards, atoms = read_par('mol_01.par')
M = orth(cell)
for name, n in [('mol_01.XYZ', 1), ('two.xyz', 2)]:
    a = ase.io.read(name, format='xyz')
    check(len(a) == n * len(atoms), name + ' count')
    check(list(a.get_chemical_symbols()[:len(atoms)]) == [x['el'] for x in atoms], name + ' symbols')
    check(np.allclose(a.positions[:len(atoms)], [M @ np.array(x['xyz']) for x in atoms], atol=2e-5), name + ' positions')
    check(len(next(pybel.readfile('xyz', name)).atoms) == n * len(atoms), name + ' openbabel')
check(open('two.xyz').read().splitlines()[1].split()[1:] == ['SYMM', '55501', '55502'], 'codes on line 2')
mol = next(pybel.readfile('ins', 'mol_01.ins'))
check(len(mol.atoms) == len(atoms), 'openbabel ins atoms')
uc = mol.unitcell
check(abs(uc.GetA() - cell[0]) < 1e-3 and abs(uc.GetBeta() - cell[4]) < 1e-3, 'openbabel ins cell')
lines = open('mol_01.ins').read().splitlines()
for x in atoms:
    k = next(i for i, l in enumerate(lines) if l.split() and l.split()[0] == x['name'])
    w = lines[k].split()
    if x['iso']:
        check(abs(float(w[6]) - x['u'][0]) < 1e-5, x['name'] + ' Uiso')
    else:
        u = [float(w[6]), float(w[7])] + [float(v) for v in lines[k + 1].split()]
        want = [x['u'][0], x['u'][1], x['u'][2], x['u'][5], x['u'][4], x['u'][3]]
        check(np.allclose(u, want, atol=1e-5), x['name'] + ' Uij %s %s' % (u, want))
finish()
)PY";

TEST(ExportsStructure, XyzAndShelxFiles) {
  for (const bool chlorine : {false, true}) {
    ExportDir d;
    if (chlorine)
      d.model(kChlorine);
    else
      d.alanine();
    const auto r = d.run("WRIT XYZ\nWRIT XYZ two.xyz SYM 55501 55502\nWRIT XYZ SYM 55501\nWRIT SHEL\n", false);
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_FALSE(d.exists("SYM")) << "an option word taken for the file name";
    d.write("run.py", std::string(kReadPar) + kXyzShelxCheck);
    const std::string out = d.python("exec(open('run.py').read())");
    EXPECT_TRUE(python_ok(out)) << out;
    // The copy written by "WRIT XYZ SYM 55501" replaced the first file: one
    // copy, count on line 1, the codes on line 2.
    const std::string x = d.slurp("mol_01.XYZ");
    EXPECT_EQ(x.substr(0, 6), chlorine ? "     2" : "    13");
    EXPECT_NE(x.find("SYMM 55501"), std::string::npos);
  }
}

// The first number of ZERR is Z, the formula units in the cell, which SHELX
// takes with UNIT for the formula of its CIF: 4 for the centrosymmetric
// P 21/c model of two atoms (two symmetry cards), 2 for urea on its 2mm
// sites of P -4 21 m, 4 for L-alanine in P 21 21 21 (the published Z).
TEST(ExportsStructure, ShelxZerrHoldsFormulaUnits) {
  struct Case {
    const char* what;
    int z;
  };
  const Case cases[] = {{"chlorine", 4}, {"urea", 2}, {"alanine", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExportDir d;
    const std::string what = c.what;
    if (what == "chlorine")
      d.model(kChlorine);
    else if (what == "urea")
      d.urea();
    else
      d.alanine();
    const auto r = d.run("WRIT SHEL\n", false);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string ins = d.slurp("mol_01.ins");
    const size_t at = ins.find("\nZERR");
    ASSERT_NE(at, std::string::npos) << ins;
    std::istringstream w(ins.substr(at + 5));
    int z = 0;
    w >> z;
    EXPECT_EQ(z, c.z) << ins.substr(at, 80);
  }
}

}  // namespace
}  // namespace zerna
