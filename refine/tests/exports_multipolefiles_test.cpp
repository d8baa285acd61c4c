// The multipole-model files for other refinement programs (MOLLY, XD)
// and the CRYSTAL input: bisector and three-atom axes rewritten on ghost
// atoms 1 A from their atoms (also after MOVE), dummy-atom names,
// anharmonic terms in the printed scaling with the model left unchanged,
// isotropic lines, the CRYSTAL cell choice, space group and hydrogen
// fragment numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "exports_fixture.h"

namespace zerna {
namespace {

using exporttest::ExportDir;
using exporttest::python_ok;

// Monoclinic P21/c: O1 with bisector axes and fourth-order Gram-Charlier
// terms, C1 isotropic with three-atom axes, H1 with an axis on the dummy
// atom D12.
const char* kModel = R"(! SPACE GROUP  P21/c
CELL 6.0 7.0 8.0 90.0 95.0 90.0 0.71073
SYMM 2 P CENTRO
 X, Y, Z
 -X, 1/2+Y, 1/2-Z
SCALE 1 1.0
FMULT 1.0
BOVER 0.0 ISO
KAPPA 2
 1.00 1.00
 1.02 0.95
DUMMY 1
DUMY 0.50000 0.50000 0.50000     D12  0
ATOMS 3
ATOM 1 O1 MOL 1 0.10 0.20 0.30 1.0 1 O
bXY C1 H1 QUA K1
UANI 0.010 0.020 0.030 0.001 0.002 0.003
6.1 0.0 0.1 0.2 0.3 0.1 0.2 0.3 0.4 0.5
ATOM 2 C1 MOL 1 0.20 0.30 0.40 1.0 1 C
3BZ O1 H1 D12 DIP K2
UISO 0.02
4.0 0.0 0.1 0.1 0.1
ATOM 3 H1 MOL 1 0.25 0.35 0.45 1.0 1 H
ZX C1 0_D12 MON K2
UISO 0.03
0.9 0.0
ANHAR 1 4
1
 1.00E-01 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00
 0.00E+00 0.00E+00
 2.00E-02 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00
 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00
STOP
)";

// The MOLLY, XD and CIF files hold one kappa per set: an elliptical set
// goes there with its first component, each writer saying so.
TEST(ExportsMultipoleFiles, EllipticalSetsAreAnnounced) {
  ExportDir d;
  std::string model = kModel;
  const std::string set2 = " 1.02 0.95\n";
  model.replace(model.find(set2), set2.size(), "E 1.02 0.97 1.05 0.02 -0.01 0.03 0.95\n");
  d.model(model);
  const auto r = d.run("WRIT MOLL\nWRIT XD\nWRIT CIFM\n", false);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  for (const char* f : {"the MOLLY file holds no kappa tensor", "the XD file holds no kappa tensor",
                        "the CIF file holds no kappa tensor"})
    EXPECT_NE(lst.find(std::string("set 2: ") + f), std::string::npos) << f;
  EXPECT_NE(d.slurp("xd.inp").find("  1.020000"), std::string::npos);
}

TEST(ExportsMultipoleFiles, MollyXdAndCrystal) {
  ExportDir d;
  d.model(kModel);
  const auto r = d.run("WRIT MOLL\nWRIT MOLL second.par\nWRIT XD\nWRIT CRYS\nWRIT CIFM\n", false);
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_TRUE(d.exists("molly.par.1"));
  const std::string m = d.slurp("molly.par.1"), m2 = d.slurp("second.par");
  // The model is unchanged by the first export: the second is the same file.
  EXPECT_EQ(m.substr(m.find('\n')), m2.substr(m2.find('\n')));
  EXPECT_NE(m.find("O1     XY  5  1  3 1. 1.  3 0.100000"), std::string::npos) << "bisector axes on ghost 5";
  EXPECT_NE(m.find("C1     XY  6  2  7 2. 2.  2"), std::string::npos) << "3BZ on ghosts 6 and 7";
  EXPECT_NE(m.find("H1     ZX  2  3  4 3. 2.  1"), std::string::npos) << "axis atom 4 is the dummy";
  EXPECT_NE(m.find("\n 0.020000" + std::string(45, ' ') + "       0." + std::string(37, ' ') + "\n"), std::string::npos)
      << "isotropic displacement line";
  EXPECT_NE(m.find("\n    1    4\n 1       O1    1\n 1.00E-01 0.00E+00"), std::string::npos);
  EXPECT_EQ(testsupport::count_of(m, " 0.00E+00"), 74 - 2);
  EXPECT_NE(m.find(" 2.00E-02 0.00E+00"), std::string::npos);
  EXPECT_NE(m.find("molly.tab  file\n     4\n  0.500000  0.500000  0.500000\n"), std::string::npos);
  const std::string mas = d.slurp("xd.mas"), inp = d.slurp("xd.inp");
  EXPECT_NE(mas.find("O(1)     DUM2      X  O(1)     H(1)     Y   R   2   1   1   2    NO"), std::string::npos);
  EXPECT_NE(mas.find("H(1)     C(1)      Z  H(1)     DUM12    X   R   1   3   2   0    NO"), std::string::npos);
  EXPECT_NE(mas.find("\nDUM12   0.500000  0.500000  0.500000\nDUM2 "), std::string::npos);
  EXPECT_NE(inp.find("USAGE         3  2  4      2  0     1 0 1    3    2 0 0 0     4\n"), std::string::npos);
  EXPECT_NE(inp.find("O(1)    1 2    5    1    3    4    1    1    2 1 0"), std::string::npos) << "TP 4: anharmonic";
  EXPECT_NE(inp.find(" 0.020000  0.000000  0.000000  0.000000  0.000000  0.000000 "), std::string::npos);
  // Ghost atoms lie 1 A from their atoms, on the atoms' local axes.
  d.write("ghosts.txt", m.substr(m.find("molly.tab  file\n")));
  const std::string out = d.python(R"PY(
import numpy as np, math
lines = open('ghosts.txt').read().splitlines()[2:]
g = [np.array([float(v) for v in l.split()]) for l in lines]
a, b, c, beta = 6.0, 7.0, 8.0, math.radians(95.0)
M = np.array([[a, 0, c * math.cos(beta)], [0, b, 0], [0, 0, c * math.sin(beta)]])
atoms = {'O1': np.array([0.1, 0.2, 0.3]), 'C1': np.array([0.2, 0.3, 0.4])}
d = [np.linalg.norm(M @ (g[1] - atoms['O1'])), np.linalg.norm(M @ (g[2] - atoms['C1'])), np.linalg.norm(M @ (g[3] - atoms['C1']))]
ok = all(abs(x - 1.0) < 2e-4 for x in d) and abs(np.dot(M @ (g[2] - atoms['C1']), M @ (g[3] - atoms['C1']))) < 2e-4
print('ALL OK' if ok else 'FAILED %s' % d)
)PY");
  EXPECT_TRUE(python_ok(out)) << out;
  const std::string crys = d.slurp("mol_01.d12");
  EXPECT_NE(crys.find("\nP 21/c          \n  6.00000  7.00000  8.00000   95.000\n     3\n"), std::string::npos) << crys;
  EXPECT_NE(crys.find("1 MOL H1      3  12\n"), std::string::npos) << "fragment number NSYM x NCENT x 3";
  EXPECT_NE(crys.find("FRAGMENT\n  1\n 12  \n"), std::string::npos);
  // CIFM: the Slater pairs read as separate values, an axis on a dummy atom
  // names the dummy, the anharmonic row in the printed scaling.
  const std::string cif = d.python(R"PY(
import gemmi
b = gemmi.cif.read('mol_01_M.CIF').sole_block()
rho = b.find(['_atom_rho_multipole_atom_label', '_atom_rho_multipole_radial_slater_n4', '_atom_rho_multipole_radial_slater_zeta4'])
ax = {r[0]: list(r) for r in b.find(['_atom_local_axes_atom_label', '_atom_local_axes_atom0', '_atom_local_axes_ax1', '_atom_local_axes_atom2', '_atom_local_axes_ax2'])}
anh = b.find(['_atom_site_anharm_GC_C_label', '_atom_site_anharm_GC_C_111'])
ok = len(rho) == 3 and all(r[1].isdigit() and float(r[2]) > 0 for r in rho)
ok = ok and ax['H1'] == ['H1', 'C1', 'Z', 'D12', 'X'] and ax['O1'][2] == 'bX'
ok = ok and len(anh) == 1 and anh[0][0] == 'O1' and abs(float(anh[0][1]) - 0.1) < 1e-9
print('ALL OK' if ok else 'FAILED %s %s %s' % ([list(r) for r in rho], ax, [list(r) for r in anh]))
)PY");
  EXPECT_TRUE(python_ok(cif)) << cif;
}

// Two anharmonic atoms: O1 with every fourth-order term and C1 with some;
// orders 5 (O1 only) are added for the second test.
const char* kAnh3 =
    " 1.00E-01-2.00E-02 3.00E-02 4.00E-03-5.00E-03 6.00E-03 7.00E-04-8.00E-04\n"
    " 9.00E-04 1.10E-02\n";
const char* kAnh4O1 =
    " 1.10E-03-2.20E-03 3.30E-03-4.40E-04 5.50E-04-6.60E-04 7.70E-04-8.80E-05\n"
    " 9.90E-05 1.20E-03-1.30E-03 1.40E-04-1.50E-04 1.60E-03 1.70E-05\n";
const char* kAnh4C1 =
    " 0.00E+00 2.10E-03 0.00E+00 0.00E+00-3.20E-04 0.00E+00 0.00E+00 0.00E+00\n"
    " 0.00E+00 0.00E+00 0.00E+00 4.30E-05 0.00E+00 0.00E+00-5.40E-03\n";
const char* kAnh5O1 =
    " 0.00E+00 0.00E+00 0.00E+00 2.50E-05 0.00E+00 0.00E+00 0.00E+00 0.00E+00\n"
    " 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00\n"
    " 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00\n";
const char* kAnh5Zero =
    " 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00\n"
    " 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00\n"
    " 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00\n";

std::string anharmonic_model(int order) {
  std::string model = kModel;
  const size_t at = model.find("ANHAR 1 4\n");
  std::string anh = "ANHAR 2 " + std::to_string(order) + "\n1\n" + kAnh3 + kAnh4O1 + (order >= 5 ? kAnh5O1 : "") +
                    "2\n" + kAnh3 + kAnh4C1 + (order >= 5 ? kAnh5Zero : "");
  return model.substr(0, at) + anh + "STOP\n";
}

// Every tag and value of the Gram-Charlier loops against the parameter
// file's coefficients, brought to the internal scaling and back.
const char* kCheckGramCharlier = R"PY(
import gemmi, math, numpy as np
lines = open('mol_01.par').read().splitlines()
k = next(i for i, l in enumerate(lines) if l.startswith('ANHAR'))
n, maxo = int(lines[k].split()[1]), int(lines[k].split()[2])
counts = {3: [8, 2], 4: [8, 7], 5: [8, 8, 5], 6: [8, 8, 8, 4]}
scale = {3: 0.041341707, 4: 0.00649394, 5: 0.00081605266, 6: 0.000085456835}
par = {}
k += 1
for _ in range(n):
    atom = int(lines[k]); k += 1
    vals = {}
    for o in range(3, maxo + 1):
        v = []
        for c in counts[o]:
            v += [float(lines[k][9 * j:9 * j + 9]) for j in range(c)]; k += 1
        s = np.float32(scale[o])
        vals[o] = [float((np.float32(x) * s) * (np.float32(1) / s)) for x in v]
    par[{1: 'O1', 2: 'C1'}[atom]] = vals
b = gemmi.cif.read('mol_01_M.CIF').sole_block()
loops = [item.loop for item in b if item.loop is not None]
bad = []
tags = {3: '111 222 333 112 122 113 133 223 233 123'.split(),
        4: '1111 2222 3333 1112 1113 1122 1123 1133 1222 1223 1233 1333 2223 2233 2333'.split()}
for o, letter in ((3, 'C'), (4, 'D')):
    pre = '_atom_site_anharm_GC_%s_' % letter
    loop = [l.tags for l in loops if pre + 'label' in l.tags]
    if loop != [[pre + t for t in ['label'] + tags[o]]]:
        bad.append('order %d tags %s' % (o, loop)); continue
    rows = {r[0]: [float(x) for x in list(r)[1:]] for r in b.find(pre, ['label'] + tags[o])}
    if sorted(rows) != ['C1', 'O1']: bad.append('order %d rows %s' % (o, rows))
    for lab, want in ((l, par[l][o]) for l in rows):
        for t, g, w in zip(tags[o], rows[lab], want):
            # The file's coefficient of a monomial stands for all its
            # index orderings, the dictionary's tensor element for one.
            w /= math.factorial(len(t)) / math.prod(math.factorial(t.count(c)) for c in set(t))
            if abs(g - w) > 5e-3 * abs(w) + 1e-12: bad.append('%s %s%s: %g, not %g' % (lab, letter, t, g, w))
other = [t for l in loops for t in l.tags if t.startswith('_atom_site_anharm') and t[21:23] not in ('C_', 'D_')]
if other: bad.append('other orders %s' % other)
print('ALL OK' if not bad else bad)
)PY";

TEST(ExportsMultipoleFiles, CifFourthOrderGramCharlierLoop) {
  ExportDir d;
  d.model(anharmonic_model(4));
  const auto r = d.run("WRIT CIFM\n", false);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = d.python(kCheckGramCharlier);
  EXPECT_TRUE(python_ok(out)) << out << d.slurp("mol_01_M.CIF");
  EXPECT_EQ(d.slurp("zerna.out").find("orders 5 and 6"), std::string::npos);
}

// The CIF's Gram-Charlier tensors give the structure factors the model
// gives, by the expansion of International Tables B 1.2.12 (every index
// ordering summed): O1 alone anharmonic in P 1, its factor g(h) is
// (F - F_harmonic) / (F_harmonic - F_without_O1) + 1 from three FCAL runs.
// The mixed terms were written times their number of orderings.
TEST(ExportsMultipoleFiles, CifGramCharlierTensorsGiveTheModelsStructureFactors) {
  std::string harmonic = kModel;
  harmonic.replace(harmonic.find("SYMM 2 P CENTRO\n X, Y, Z\n -X, 1/2+Y, 1/2-Z\n"), 43, "SYMM 1 P\n X, Y, Z\n");
  const size_t anh_at = harmonic.find("ANHAR 1 4\n");
  const std::string anharmonic = harmonic.substr(0, anh_at) + "ANHAR 1 4\n1\n" + kAnh3 + kAnh4O1 + "STOP\n";
  harmonic = harmonic.substr(0, anh_at) + "STOP\n";
  std::string without = harmonic;
  without.replace(without.find("0.10 0.20 0.30 1.0 1 O"), 22, "0.10 0.20 0.30 0.0 1 O");
  ExportDir d;
  const std::pair<const std::string*, const char*> runs[] = {
      {&anharmonic, "SINT 0.0 0.6\nWRIT CIFM\nWRIT FCAL DYNA anh.fcal\n"},
      {&harmonic, "SINT 0.0 0.6\nWRIT FCAL DYNA harm.fcal\n"},
      {&without, "SINT 0.0 0.6\nWRIT FCAL DYNA rest.fcal\n"}};
  for (const auto& [model, commands] : runs) {
    d.model(*model);
    const auto r = d.run(commands, false);
    ASSERT_EQ(r.status, 0) << r.console;
  }
  const std::string out = d.python(R"PY(
import gemmi, itertools, numpy as np
b = gemmi.cif.read('mol_01_M.CIF').sole_block()
def tensor(letter, n):
    tags = [t for t in b.find_loop('_atom_site_anharm_GC_%s_label' % letter).get_loop().tags[1:]]
    row = list(b.find('_atom_site_anharm_GC_%s_' % letter, ['label'] + [t.split('_')[-1] for t in tags])[0])
    T = np.zeros((3,) * n)
    for t, v in zip(tags, row[1:]):
        idx = tuple(int(c) - 1 for c in t.split('_')[-1])
        for p in set(itertools.permutations(idx)): T[p] = float(v.split('(')[0]) / 10.0 ** n
    return T
C, D = tensor('C', 3), tensor('D', 4)
def rows(name):
    out = {}
    for l in open(name):
        w = l.split()
        if len(w) >= 6 and not l.startswith('!') and all(x.lstrip('-').isdigit() for x in w[:3]):
            out[tuple(int(x) for x in w[:3])] = complex(float(w[4]), float(w[5]))
    return out
anh, harm, rest = rows('anh.fcal'), rows('harm.fcal'), rows('rest.fcal')
worst, n = 0.0, 0
for h, F in anh.items():
    o1 = harm[h] - rest[h]
    if abs(o1) < 0.5: continue
    g = 1 + (F - harm[h]) / o1
    hv = np.array(h, float)
    want = (1 + (2j * np.pi) ** 3 / 6 * np.einsum('ijk,i,j,k', C, hv, hv, hv)
              + (2j * np.pi) ** 4 / 24 * np.einsum('ijkl,i,j,k,l', D, hv, hv, hv, hv))
    worst = max(worst, abs(g - want) / max(1.0, abs(want)))
    n += 1
print('ALL OK' if n > 50 and worst < 2e-3 else 'FAILED %d reflections, worst %.3g' % (n, worst))
)PY");
  EXPECT_TRUE(python_ok(out)) << out;
}

// Orders 5 and 6 have no tags: the atoms that have such terms are named,
// and the loops of orders 3 and 4 are written all the same.
TEST(ExportsMultipoleFiles, CifSaysItLeavesOutFifthOrderTerms) {
  ExportDir d;
  d.model(anharmonic_model(5));
  const auto r = d.run("WRIT CIFM\n", false);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string said =
      "Gram-Charlier coefficients of orders 5 and 6 the CIF cannot hold (it ends at the fourth order), of atoms: O1\n";
  EXPECT_NE(d.slurp("zerna.out").find(said), std::string::npos) << d.slurp("zerna.out");
  EXPECT_NE(r.console.find(said), std::string::npos) << r.console;
  const std::string out = d.python(kCheckGramCharlier);
  EXPECT_TRUE(python_ok(out)) << out << d.slurp("mol_01_M.CIF");
}


// The files that hold no Gram-Charlier terms (the plain CIF, PDB, SHEL)
// name the anharmonic atoms they leave them out of; CIFM, which holds
// them, and a harmonic model say nothing.
TEST(ExportsMultipoleFiles, FilesWithoutAnharmonicTermsNameTheAtoms) {
  struct Case {
    const char* command;
    bool anharmonic, warned;
  };
  const Case cases[] = {{"WRIT CIF", true, true},   {"WRIT PDB", true, true},   {"WRIT SHEL", true, true},
                        {"WRIT CIFM", true, false}, {"WRIT CIF", false, false}, {"WRIT SHEL", false, false}};
  std::string harmonic = kModel;
  harmonic = harmonic.substr(0, harmonic.find("ANHAR 1 4\n")) + "STOP\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.anharmonic ? " anharmonic" : " harmonic"));
    ExportDir d;
    d.model(c.anharmonic ? anharmonic_model(4) : harmonic);
    const auto r = d.run(std::string(c.command) + "\n", false);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    const bool said = lst.find("Gram-Charlier terms left out") != std::string::npos;
    EXPECT_EQ(said, c.warned) << lst;
    if (c.warned) {
      EXPECT_NE(lst.find("anharmonic atoms: O1 1 C1 1"), std::string::npos) << lst;
      EXPECT_NE(r.console.find("Gram-Charlier terms left out"), std::string::npos) << r.console;
    }
  }
}

// A LEVEL set's kappa' belong to P00 and the orders 1 to 6: the CIF gives
// kappa_prime0 to prime4 from them, not P00's value under prime1; a set of
// one kappa' keeps its single prime1 column.
TEST(ExportsMultipoleFiles, CifKappaPrimeOfEveryOrder) {
  for (const bool level : {true, false}) {
    SCOPED_TRACE(level ? "LEVEL" : "K1K2");
    ExportDir d;
    std::string model = kModel;
    const std::string sets = "KAPPA 2\n 1.00 1.00\n 1.02 0.95\n";
    if (level) model.replace(model.find(sets), sets.size(),
                             "KAPPA 2 LEVEL\n 1.00 0.90 0.91 0.92 0.93 0.94 1.0 1.0\n 1.02 0.80 0.81 0.82 0.83 0.84 1.0 1.0\n");
    d.model(model);
    const auto r = d.run("WRIT CIFM\n", false);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string out = d.python(std::string("level = ") + (level ? "True" : "False") + R"PY(
import gemmi
b = gemmi.cif.read('mol_01_M.CIF').sole_block()
sets = {'O1': [1.00, 0.90, 0.91, 0.92, 0.93, 0.94], 'C1': [1.02, 0.80, 0.81, 0.82, 0.83, 0.84]}
sets['H1'] = sets['C1']
if not level: sets = {'O1': [1.00, 1.00], 'C1': [1.02, 0.95], 'H1': [1.02, 0.95]}
tags = ['_atom_rho_multipole_kappa'] + ['_atom_rho_multipole_kappa_prime%d' % l for l in (range(5) if level else [1])]
t = b.find(['_atom_rho_multipole_atom_label'] + tags)
got = {r[0]: [float(v) for v in list(r)[1:]] for r in t}
loop = b.find_loop('_atom_rho_multipole_atom_label').get_loop().tags
ok = len(t) == 3 and all(max(abs(x - y) for x, y in zip(got[k], v)) < 1e-6 for k, v in sets.items())
ok = ok and len(loop) == 39 + (4 if level else 0) and ('_atom_rho_multipole_kappa_prime0' in loop) == level
print('ALL OK' if ok else 'FAILED %s %s' % (got, loop))
)PY");
    EXPECT_TRUE(python_ok(out)) << out;
  }
}

// What the XD and MOLLY files cannot hold is told: an extinction model
// other than the readers' default (the files give the seven values, not
// the model), and a LEVEL set's kappa' per order (MOLLY has one a set).
TEST(ExportsMultipoleFiles, ExtinctionModelAndLevelKappaTheyCannotHoldAreTold) {
  struct Case {
    const char *what, *extin;
    bool level, xd_ext, molly_ext, molly_kappa;
  };
  const Case cases[] = {
      {"defaults", "", false, false, false, false},
      {"Gaussian type 1", "EXTIN 0.30000 GAUSSIAN ISOT TYP1\n", false, false, false, false},
      {"Lorentzian type 2", "EXTIN 0.30000 LORENTZIAN ISOT TYP2\n", false, true, true, false},
      {"LEVEL kappa", "", true, false, false, true},
  };
  const std::string sets = "KAPPA 2\n 1.00 1.00\n 1.02 0.95\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExportDir d;
    std::string model = kModel;
    if (c.level)
      model.replace(model.find(sets), sets.size(),
                    "KAPPA 2 LEVEL\n 1.00 0.90 0.91 0.92 0.93 0.94 1.0 1.0\n 1.02 0.80 0.81 0.82 0.83 0.84 1.0 1.0\n");
    model.insert(model.find("KAPPA"), c.extin);
    d.model(model);
    const auto r = d.run("WRIT XD\nWRIT MOLL\n", false);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string l = d.slurp("zerna.out");
    EXPECT_EQ(l.find("the XD file holds the extinction values, not their model: LORENTZIAN ISOT TYP2") != std::string::npos,
              c.xd_ext) << l;
    EXPECT_EQ(l.find("the MOLLY file holds the extinction values, not their model: LORENTZIAN ISOT TYP2") != std::string::npos,
              c.molly_ext) << l;
    EXPECT_EQ(l.find("the MOLLY file holds one kappa' per kappa set: the sets 1 2 have a kappa' per order") !=
                  std::string::npos,
              c.molly_kappa) << l;
  }
}

// A molecule on the mirror of P 21/m (hand-made acetamide-like geometry):
// axis atoms taken away from the atom (a minus before the name) and an
// axis on the mirror image of a methyl H atom. The local-axes rows, read
// by the dictionary's construction (ax1 from the atom to atom0, ax2 along
// atom1 -> atom2 made perpendicular, signs on the letters), give the frames
// the check file lists; the image is announced, since the loop has no
// symmetry codes; populations of the mirror atoms are the file's values.
const char* kMirrorModel = R"(! SPACE GROUP  P21/m
CELL 7.0 6.5 5.5 90.0 100.0 90.0 0.71073
SYMM 2 P CENTRO
 X, Y, Z
 -X, 1/2+Y, -Z
SCALE 1 1.0
FMULT 1.0
BOVER 0.0 ISO
KAPPA 2
 0.98 0.90
 1.20 1.18
ATOMS 7
ATOM 1 O1 MOL 1 0.330983 0.250000 0.527086 1.0 2 O
ZX C1 N1 QUA K1
UANI 0.020 0.030 0.025 0.0 0.004 0.0
6.10 0.0 0.011 0.0 -0.052 -0.021 0.013 0.0 -0.034 0.0
ATOM 2 C1 MOL 1 0.300000 0.250000 0.300000 1.0 2 C
bXY O1 N1 QUA K1
UANI 0.018 0.022 0.020 0.0 0.003 0.0
3.95 0.0 0.021 0.0 0.0 0.101 -0.012 0.0 0.044 0.0
ATOM 3 N1 MOL 1 0.447157 0.250000 0.174456 1.0 2 N
ZX C1 HN2 DIP K1
UANI 0.021 0.031 0.024 0.0 0.002 0.0
5.20 0.0 0.031 0.0 -0.032
ATOM 4 C2 MOL 1 0.095394 0.250000 0.161533 1.0 2 C
ZX -C1 H21 DIP K1
UANI 0.025 0.035 0.028 0.0 0.005 0.0
4.15 0.0 0.041 0.0 0.042
ATOM 5 HN2 MOL 1 0.428858 0.250000 -0.012013 1.0 2 H
ZX N1 -C1 DIP K2
UISO 0.04
0.86 0.0 0.013 0.0 0.124
ATOM 6 H21 MOL 1 -0.001259 0.250000 0.290769 1.0 2 H
ZX C2 C1 DIP K2
UISO 0.05
0.90 0.0 0.014 0.0 0.125
ATOM 7 H22 MOL 1 0.072381 0.386923 0.045220 1.0 1 H
ZX C2 H22_SYM55552 DIP K2
UISO 0.05
0.91 0.0 0.015 -0.016 0.126
STOP
)";

TEST(ExportsMultipoleFiles, CifLocalAxesSignsAndImagesOnAMirror) {
  ExportDir d;
  d.model(kMirrorModel);
  const auto r = d.run("WRIT CIFM\n", false);
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(d.slurp("zerna.out").find("atom H22: axis atom H22_SYM55552 is a symmetry image; the CIF names H22"),
            std::string::npos);
  const std::string out = d.python(R"PY(
import gemmi, numpy as np
b = gemmi.cif.read('mol_01_M.CIF').sole_block()
s = gemmi.make_small_structure_from_block(b)
cell = s.cell
fr = {x.label: x.fract for x in s.sites}
pos = {k: np.array(cell.orthogonalize(v).tolist()) for k, v in fr.items()}
image = np.array(cell.orthogonalize(gemmi.Fractional(*gemmi.Op('x,-y+1/2,z').apply_to_xyz(fr['H22'].tolist()))).tolist())
lines = open('zerna.check').read().splitlines()
first = [k for k, l in enumerate(lines) if 'vecX' in l][-1] + 1
frames = {}
for l in lines[first:]:
    w = l.split()
    if not w or not w[0].isdigit(): break
    v = [float(x) for x in w[1:10]]
    M = np.array([cell.orthogonalize(gemmi.Fractional(*v[3 * k:3 * k + 3])).tolist() for k in range(3)])
    frames[w[-1]] = M / np.linalg.norm(M, axis=1)[:, None]
bad = []
rows = {r[0]: list(r) for r in b.find('_atom_local_axes_', ['atom_label', 'atom0', 'ax1', 'atom1', 'atom2', 'ax2'])}
want = {'C2': ['C2', 'C1', '-Z', 'C2', 'H21', 'X'], 'HN2': ['HN2', 'N1', 'Z', 'HN2', 'C1', '-X']}
bad += ['row %s' % rows[k] for k, v in want.items() if rows[k] != v]
for lab, (_, a0, ax1, a1, a2, ax2) in rows.items():
    if lab == 'C1': continue  # bisector: no dictionary form
    k1, k2 = 'XYZ'.index(ax1[-1]), 'XYZ'.index(ax2[-1])
    e1 = (pos[a0] - pos[lab]) * (-1 if ax1[0] == '-' else 1)
    e1 /= np.linalg.norm(e1)
    v = (image if lab == 'H22' else pos[a2]) - pos[a1]
    v -= np.dot(v, e1) * e1
    F = np.zeros((3, 3))
    F[k1], F[k2] = e1, v / np.linalg.norm(v) * (-1 if ax2[0] == '-' else 1)
    k3 = 3 - k1 - k2
    F[k3] = np.cross(F[(k3 + 1) % 3], F[(k3 + 2) % 3])
    if np.abs(F - frames[lab]).max() > 0.01: bad.append('frame %s %s %s' % (lab, F.tolist(), frames[lab].tolist()))
pops = {'O1': [6.10, 0, 0.011, 0, -0.052, -0.021, 0.013, 0, -0.034, 0], 'N1': [5.20, 0, 0.031, 0, -0.032],
        'H22': [0.91, 0, 0.015, -0.016, 0.126]}
names = 'Pv P00 P11 P1-1 P10 P20 P21 P2-1 P22 P2-2'.split()
rho = b.find(['_atom_rho_multipole_atom_label'] + ['_atom_rho_multipole_coeff_' + n for n in names])
for row in rho:
    got = [gemmi.cif.as_number(v) for v in list(row)[1:]]
    ref = (pops.get(row[0], got) + [0] * 10)[:10]
    if max(abs(x - y) for x, y in zip(got, ref)) > 5e-4: bad.append('populations %s %s' % (row[0], got))
mult = {r[0]: int(r[1]) for r in b.find(['_atom_site_label', '_atom_site_site_symmetry_multiplicity'])}
orbit = {}
for x in s.get_all_unit_cell_sites(): orbit[x.label] = orbit.get(x.label, 0) + 1
if mult != orbit: bad.append('multiplicity %s %s' % (mult, orbit))
print('ALL OK' if not bad else bad)
)PY");
  EXPECT_TRUE(python_ok(out)) << out;
}

// A digit 0 or a blank in a code is no shift and the operator number may
// be written short, so "05501", "55001", "5551" and "1" all name the atom
// itself, as "55501" does. Codes written so were compared as texts with
// 55501 and taken as other copies: the CIF export announced the axis atom
// HN2_SYM05501 as a symmetry image, and an EQUIV 05501 was kept as a copy
// to apply. A true image written with a 0 (H22_SYM05552) is named by the
// code's one spelling.
TEST(ExportsMultipoleFiles, HandWrittenIdentityCodesNameTheAtomItself) {
  for (const char* form : {"55501", "05501", "55001", "50501", "00001", "5551", "1", "01"}) {
    SCOPED_TRACE(form);
    std::string model = kMirrorModel;
    auto put = [&model](const std::string& from, const std::string& to) {
      const size_t p = model.find(from);
      ASSERT_NE(p, std::string::npos) << from;
      model.replace(p, from.size(), to);
    };
    put("ZX C1 HN2 DIP", std::string("ZX C1 HN2_SYM") + form + " DIP");
    put("H22_SYM55552", "H22_SYM05552");
    put(" -X, 1/2+Y, -Z\n", std::string(" -X, 1/2+Y, -Z\nEQUIV ") + form + "\n");
    ExportDir d;
    d.model(model);
    const auto r = d.run("WRIT CIFM\n", false);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string out = d.slurp("zerna.out");
    EXPECT_EQ(out.find("axis atom HN2_SYM"), std::string::npos) << out;
    EXPECT_NE(out.find("atom H22: axis atom H22_SYM55552 is a symmetry image; the CIF names H22"), std::string::npos)
        << out;
    EXPECT_EQ(d.slurp("zerna.check").find("Applying following ORTEP symmetry cards"), std::string::npos);
  }
}

// What the CIF cannot hold is said, and the file is still written: 32-pole
// populations (the dictionary ends at the hexadecapoles) of O1 but not of
// C2, whose 32-poles are zero; the three-atom frame of N1, whose third
// axis atom has no field in the row; the bisector (C1), three-atom and
// left-handed (H1) rows keep their type's prefix. The axis on the dummy D1, taken away from N1 for H2, finds D1
// among the sites as a dummy of occupancy 0. P1, hand-made geometry.
const char* kNoCifForm = R"(! SPACE GROUP  P1
CELL 7.0 8.0 9.0 90.0 90.0 90.0 0.71073
SYMM 1 P
 X, Y, Z
SCALE 1 1.0
FMULT 1.0
BOVER 0.0 ISO
KAPPA 2
 0.98 0.90
 1.20 1.18
DUMMY 1
DUMY 0.40000 0.60000 0.30000     D1   0
ATOMS 6
ATOM 1 O1 MOL 1 0.100000 0.100000 0.100000 1.0 1 O
ZX C1 N1 32P K1
UISO 0.02
6.10 0.0 0.011 0.0 -0.052 -0.021 0.013 0.0 -0.034 0.0
0.0 0.01 0.0 0.0 0.0 0.0 0.0
0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.02
0.0 0.0 0.0 0.031 0.0 0.0 0.0 0.0 0.0 0.0 0.0
ATOM 2 C1 MOL 1 0.250000 0.150000 0.120000 1.0 1 C
bXY O1 N1 QUA K1
UISO 0.02
3.95 0.0 0.021 0.0 0.0 0.101 -0.012 0.0 0.044 0.0
ATOM 3 N1 MOL 1 0.320000 0.280000 0.150000 1.0 1 N
3ZX C1 H1 H2 QUA K1
UISO 0.02
5.20 0.0 0.031 0.0 -0.032 0.01 0.0 0.0 0.0 0.0
ATOM 4 H1 MOL 1 0.300000 0.400000 0.120000 1.0 1 H
iZX N1 C1 DIP K2
UISO 0.04
0.86 0.0 0.013 0.0 0.124
ATOM 5 H2 MOL 1 0.450000 0.260000 0.190000 1.0 1 H
ZX -N1 D1 DIP K2
UISO 0.04
0.88 0.0 0.012 0.0 0.121
ATOM 6 C2 MOL 1 0.120000 0.250000 0.300000 1.0 1 C
ZX O1 C1 32P K1
UISO 0.02
4.05 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
0.0 0.0 0.0 0.0 0.0 0.0 0.0
0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
STOP
)";

TEST(ExportsMultipoleFiles, CifSaysWhatItCannotHold) {
  ExportDir d;
  d.model(kNoCifForm);
  const auto r = d.run("WRIT CIFM\n", false);
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_TRUE(d.exists("mol_01_M.CIF"));
  const std::string lst = d.slurp("zerna.out");
  const std::string poles = "32-pole populations the CIF cannot hold (it ends at hexadecapoles), of atoms: O1\n";
  EXPECT_NE(lst.find(poles), std::string::npos) << lst;
  EXPECT_NE(r.console.find(poles), std::string::npos) << r.console;
  EXPECT_NE(lst.find("three-atom frames, whose third axis atom the local-axes loop has no field for, of atoms: N1\n"),
            std::string::npos)
      << lst;
  const std::string out = d.python(R"PY(
import gemmi
b = gemmi.cif.read('mol_01_M.CIF').sole_block()
bad = []
letters = {p + s + c for p in ('', 'b', 'i', '3') for s in ('', '-') for c in 'XYZ'}
rows = {r[0]: list(r) for r in b.find('_atom_local_axes_', ['atom_label', 'atom0', 'ax1', 'atom1', 'atom2', 'ax2'])}
sites = {r[0]: list(r) for r in b.find('_atom_site_', ['label', 'fract_x', 'fract_y', 'fract_z', 'occupancy', 'calc_flag'])}
for lab, (_, a0, ax1, a1, a2, ax2) in rows.items():
    if ax1 not in letters or ax2 not in letters: bad.append('letters %s %s %s' % (lab, ax1, ax2))
    for a in (a0, a1, a2):
        if a not in sites: bad.append('%s: %s is no site' % (lab, a))
if rows['H2'] != ['H2', 'N1', '-Z', 'H2', 'D1', 'X']: bad.append('H2 row %s' % rows['H2'])
if [rows[k][2] for k in ('H1', 'C1', 'N1')] != ['iZ', 'bX', '3Z']: bad.append('prefixes %s %s %s' % (rows['H1'], rows['C1'], rows['N1']))
dum = sites.get('D1')
if not dum or dum[5] != 'dum' or float(dum[4]) != 0.0 or \
   max(abs(float(x) - y) for x, y in zip(dum[1:4], (0.4, 0.6, 0.3))) > 1e-6: bad.append('dummy %s' % dum)
if [k for k, v in sites.items() if v[5] == 'dum'] != ['D1']: bad.append('dummy rows %s' % sites)
names = 'Pv P00 P11 P1-1 P10 P20 P21 P2-1 P22 P2-2 P30 P31 P3-1 P32 P3-2 P33 P3-3 P40 P41 P4-1 P42 P4-2 P43 P4-3 P44 P4-4'.split()
rho = {r[0]: [gemmi.cif.as_number(v) for v in list(r)[1:]] for r in b.find(['_atom_rho_multipole_atom_label'] + ['_atom_rho_multipole_coeff_' + n for n in names])}
want = [6.10, 0, 0.011, 0, -0.052, -0.021, 0.013, 0, -0.034, 0, 0, 0.01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.02]
if max(abs(x - y) for x, y in zip(rho['O1'], want)) > 5e-4: bad.append('O1 populations %s' % rho['O1'])
s = gemmi.make_small_structure_from_block(b)
if sorted(x.label for x in s.sites if x.occ > 0) != sorted(['O1', 'C1', 'N1', 'H1', 'H2', 'C2']): bad.append('sites %s' % [x.label for x in s.sites])
print('ALL OK' if not bad else bad)
)PY");
  EXPECT_TRUE(python_ok(out)) << out << d.slurp("mol_01_M.CIF");
}

// Every axes type a model can hold, in an oblique P1 cell (scattered
// carbon atoms, each on axes of the next two): the local-axes row of WRIT
// CIFM, read by the axes grammar (ax1 = prefix and first letter: plain,
// b/m bisector, n bisector reversed, i/- plain reversed), rebuilds the
// frame the check file lists for the atom, so the populations are read in
// their own frame. Bisector and left-handed rows were written as plain
// right-handed frames. The three-atom row states 3Z/X, its third atom
// named in the listing.
const char* kAxesTypes[] = {" ZX", " XY", " YZ", " XZ", "bXY", "bZX", "bYX", "-ZX", "iXY", "nZX", "mXY", "3ZX"};

std::string axes_types_model() {
  static const char* xyz[] = {"0.587567 0.778050 0.692980", "0.307645 0.360116 0.761487", "0.153686 0.724860 0.707949",
                              "0.477554 0.362123 0.344898", "0.328409 0.461553 0.503184", "0.585525 0.842272 0.300716",
                              "0.262148 0.578778 0.180759", "0.792017 0.590458 0.509882", "0.497811 0.323260 0.158256",
                              "0.408675 0.152614 0.731033", "0.669240 0.214047 0.528801", "0.300503 0.620236 0.360294"};
  std::string m =
      "CELL 7.0 8.0 9.0 90.0 100.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\n"
      "BOVER 0.0 ISO\nKAPPA 1\n 1.0 1.0\nATOMS 12\n";
  for (int i = 0; i < 12; ++i) {
    auto name = [](int k) { return "C" + std::to_string(k % 12 + 1); };
    m += "ATOM " + std::to_string(i + 1) + " " + name(i) + " MOL 1 " + xyz[i] + " 1.0 1 C\n";
    m += std::string(kAxesTypes[i]) + " " + name(i + 1) + " " + name(i + 2) + (i == 11 ? " " + name(i + 3) : "") +
         " QUA K1\nUISO 0.02\n4.0 0.0 0.05 -0.02 0.03 0.02 0.01 -0.04 0.03 0.01\n";
  }
  return m + "STOP\n";
}

TEST(ExportsMultipoleFiles, CifLocalAxesRowsRebuildTheModelsFrameOfEveryType) {
  ExportDir d;
  d.model(axes_types_model());
  const auto r = d.run("WRIT CIFM\n", false);
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(d.slurp("zerna.out").find("three-atom frames, whose third axis atom the local-axes loop has no field for, "
                                      "of atoms: C12\n"),
            std::string::npos);
  const std::string out = d.python(R"PY(
import gemmi, numpy as np
b = gemmi.cif.read('mol_01_M.CIF').sole_block()
cell = gemmi.make_small_structure_from_block(b).cell
orth = lambda v: np.array(cell.orthogonalize(gemmi.Fractional(*v)).tolist())
pos = {r[0]: orth([float(x.split('(')[0]) for x in list(r)[1:]]) for r in b.find('_atom_site_', ['label', 'fract_x', 'fract_y', 'fract_z'])}
lines = open('zerna.check').read().splitlines()
first = [k for k, l in enumerate(lines) if 'vecX' in l][-1] + 1
frames = {}
for l in lines[first:]:
    w = l.split()
    if not w or not w[0].isdigit(): break
    v = [float(x) for x in w[1:10]]
    M = np.array([orth(v[3 * k:3 * k + 3]) for k in range(3)])
    frames[w[-1]] = M / np.linalg.norm(M, axis=1)[:, None]
unit = lambda v: v / np.linalg.norm(v)
bad = []
rows = {r[0]: list(r) for r in b.find('_atom_local_axes_', ['atom_label', 'atom0', 'ax1', 'atom1', 'atom2', 'ax2'])}
want = {'C1': 'Z', 'C2': 'X', 'C3': 'Y', 'C4': 'X', 'C5': 'bX', 'C6': 'bZ', 'C7': 'bY', 'C8': '-Z', 'C9': 'iX',
        'C10': 'nZ', 'C11': 'bX', 'C12': '3Z'}
if {k: v[2] for k, v in rows.items()} != want: bad.append('ax1 %s' % rows)
if rows['C12'][3:] != ['C12', 'C2', 'X']: bad.append('C12 %s' % rows['C12'])
for lab, (_, a0, ax1, a1, a2, ax2) in rows.items():
    if ax1[0] == '3': continue
    prefix = ax1[:-1]
    k1, k2 = 'XYZ'.index(ax1[-1]), 'XYZ'.index(ax2)
    k3 = 3 - k1 - k2
    u1, u2 = unit(pos[a0] - pos[lab]), unit(pos[a2] - pos[a1])
    if prefix in ('b', 'm', 'n'):
        A, B = unit(u1 + u2), unit(u2 - u1)
        C = np.cross(A, B)
    else:
        A = u1
        C = unit(np.cross(u1, u2))
        B = np.cross(C, u1)
        if (k1, k2) not in ((0, 1), (1, 2), (2, 0)): C = -C
    if prefix in ('n', 'i', '-'): C = -C
    F = np.zeros((3, 3))
    F[k1], F[k2], F[k3] = A, B, C
    if np.abs(F - frames[lab]).max() > 0.01: bad.append('frame %s %s: %s against %s' % (lab, ax1, F.round(3).tolist(), frames[lab].round(3).tolist()))
print('ALL OK' if not bad else bad)
)PY");
  EXPECT_TRUE(python_ok(out)) << out << d.slurp("mol_01_M.CIF");
}

// A dummy named as an atom (C2) is one more site of its own label: every
// label of the site loop is one site, and the local-axes row of H2 names
// the dummy's row, at the dummy's place.
TEST(ExportsMultipoleFiles, CifDummyOfAnAtomsNameIsASiteOfItsOwn) {
  ExportDir d;
  std::string model = kNoCifForm;
  const std::string dummy = "D1   0\n", axis = "ZX -N1 D1 ";
  model.replace(model.find(dummy), dummy.size(), "C2   0\n");
  model.replace(model.find(axis), axis.size(), "ZX -N1 0_C2 ");
  d.model(model);
  const auto r = d.run("WRIT CIFM\n", false);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = d.python(R"PY(
import gemmi
b = gemmi.cif.read('mol_01_M.CIF').sole_block()
bad = []
rows = [list(r) for r in b.find('_atom_site_', ['label', 'fract_x', 'fract_y', 'fract_z', 'calc_flag'])]
labels = [r[0].upper() for r in rows]
if len(set(labels)) != len(labels): bad.append('labels %s' % labels)
site = {r[0]: r for r in rows}
axes = {r[0]: list(r) for r in b.find('_atom_local_axes_', ['atom_label', 'atom0', 'atom1', 'atom2'])}
dum = site.get(axes['H2'][3])
if not dum or dum[4] != 'dum' or max(abs(float(x) - y) for x, y in zip(dum[1:4], (0.4, 0.6, 0.3))) > 1e-6:
    bad.append('H2 axis atom %s: %s' % (axes['H2'], dum))
c2 = site['C2']
if c2[4] == 'dum' or max(abs(float(x.split('(')[0]) - y) for x, y in zip(c2[1:4], (0.12, 0.25, 0.30))) > 1e-6:
    bad.append('C2 %s' % c2)
print('ALL OK' if not bad else bad)
)PY");
  EXPECT_TRUE(python_ok(out)) << out << d.slurp("mol_01_M.CIF");
}

// The cell line of the CRYSTAL input holds what the cell's system leaves
// free: a monoclinic cell its one oblique angle whichever axis is unique
// (a diffractometer's P 1 1 21/b on unique axis c, or unique axis a), a
// hexagonal or tetragonal cell a and c.
TEST(ExportsMultipoleFiles, CrystalCellKeepsTheObliqueAngleOfEverySetting) {
  struct Case {
    const char* cell;
    const char* symbol;
    const char* ops;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"6.0 7.0 8.0 90.0 95.0 90.0", "P 1 21/c 1", " -X, 1/2+Y, 1/2-Z\n", "  6.00000  7.00000  8.00000   95.000"},
      {"6.0 8.0 7.0 90.0 90.0 101.4", "P 1 1 21/b", " -X, 1/2-Y, 1/2+Z\n", "  6.00000  8.00000  7.00000  101.400"},
      {"8.0 6.0 7.0 97.5 90.0 90.0", "P 21/b 1 1", " 1/2+X, 1/2-Y, -Z\n", "  8.00000  6.00000  7.00000   97.500"},
      {"6.0 7.0 8.0 90.0 90.0 90.0", "P 21 21 21", " 1/2-X, -Y, 1/2+Z\n -X, 1/2+Y, 1/2-Z\n 1/2+X, 1/2-Y, -Z\n",
       "  6.00000  7.00000  8.00000"},
      {"6.0 6.0 8.0 90.0 90.0 120.0", "P 63/m", " -Y, X-Y, Z\n -X+Y, -X, Z\n -X, -Y, 1/2+Z\n Y, -X+Y, 1/2+Z\n X-Y, X, 1/2+Z\n",
       "  6.00000  8.00000"},
      {"6.0 7.0 8.0 90.0 95.0 100.0", "P -1", "", "  6.00000  7.00000  8.00000   90.000   95.000  100.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    std::string model = kModel;
    model.replace(model.find("P21/c"), 5, c.symbol);
    const std::string cell = "CELL 6.0 7.0 8.0 90.0 95.0 90.0";
    model.replace(model.find(cell), cell.size(), std::string("CELL ") + c.cell);
    const std::string symm = "SYMM 2 P CENTRO\n X, Y, Z\n -X, 1/2+Y, 1/2-Z\n";
    const int n = 1 + static_cast<int>(std::count(c.ops, c.ops + std::strlen(c.ops), '\n'));
    model.replace(model.find(symm), symm.size(), "SYMM " + std::to_string(n) + " P CENTRO\n X, Y, Z\n" + c.ops);
    ExportDir d;
    d.model(model);
    const auto r = d.run("WRIT CRYS\n", false);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string crys = d.slurp("mol_01.d12");
    EXPECT_NE(crys.find(std::string("\n") + c.line + "\n     3\n"), std::string::npos) << crys;
  }
}

// The ghost atom of a bisector frame lies on the bisector of the atoms
// where they stand when the file is written: after MOVE has moved an axis
// atom, WRIT XD in the same run puts it where a fresh run on the model then
// written puts it, 1 A from O1 along the bisector of O1->C1 and O1->H1.
TEST(ExportsMultipoleFiles, XdGhostAtomFollowsAMovedAxisAtom) {
  ExportDir d;
  d.model(R"(CELL 6.0 7.0 8.0 90.0 90.0 90.0 0.71073
SYMM 1 P
 X, Y, Z
SCALE 1 1.0
FMULT 1.0
KAPPA 1
 1.00 1.00
ATOMS 3
ATOM 1 O1 MOL 1 0.10 0.20 0.30 1.0 1 O
bXY C1 H1 QUA K1
UISO 0.02
6.0 0.0 0.1 0.2 0.3 0.1 0.2 0.3 0.4 0.5
ATOM 2 C1 MOL 1 0.30 0.25 0.32 1.0 1 C
ZX O1 H1 MON K1
UISO 0.02
4.0 0.0
ATOM 3 H1 MOL 1 0.12 0.33 0.31 1.0 1 H
ZX O1 C1 MON K1
UISO 0.03
1.0 0.0
STOP
)");
  auto ghost = [&d]() {
    const std::string mas = d.slurp("xd.mas");
    const size_t at = mas.find("\nDUM1 ");
    return at == std::string::npos ? std::string() : mas.substr(at + 1, mas.find('\n', at + 1) - at - 1);
  };
  testsupport::RunResult r = d.run("MOVE H1 1 X 0.06\nWRIT PARA moved.par\nWRIT XD\n", false);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string same_run = ghost();
  ASSERT_FALSE(same_run.empty()) << d.slurp("xd.mas");
  d.write("fresh.inp", std::string(exporttest::kTables) + "FILE PARA moved.par\nWRIT XD\nEXIT\n");
  r = testsupport::run_zerna(d.dir(), "fresh.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(same_run, ghost());
  d.write("ghost.txt", same_run);
  const std::string out = d.python(R"PY(
import numpy as np
cell = np.array([6.0, 7.0, 8.0])
x = {}
for l in open('moved.par'):
    w = l.split()
    if w[:1] == ['ATOM']: x[w[2]] = np.array([float(v) for v in w[5:8]]) * cell
u = [(x[n] - x['O1']) / np.linalg.norm(x[n] - x['O1']) for n in ('C1', 'H1')]
b = (u[0] + u[1]) / np.linalg.norm(u[0] + u[1])
want = (x['O1'] + b) / cell
got = np.array([float(v) for v in open('ghost.txt').read().split()[1:4]])
print('ALL OK' if np.abs(got - want).max() < 2e-5 else 'FAILED %s %s' % (got, want))
)PY");
  EXPECT_TRUE(python_ok(out)) << out;
}

// An ion of residue 2 with bare axis names of residue 1: the reader finds
// a bare name in the atom's own residue only, so MG1 and O1 name no atom
// there. XD and MOLLY files name both axis atoms of every atom, and their
// readers refuse a blank or 0: each writer stops before a file is opened,
// naming the atom and the text, and says how the atom is named; with the
// residue written out (1_MG1) both files name MG1 and O1.
TEST(ExportsMultipoleFiles, XdAndMollyStopOnAnAxisAtomThatNamesNoAtom) {
  auto model = [](const std::string& axes) {
    return R"(CELL 6.0 7.0 8.0 90.0 90.0 90.0 0.71073
SYMM 1 P
 X, Y, Z
SCALE 1 1.0
FMULT 1.0
KAPPA 1
 1.00 1.00
ATOMS 3
ATOM 1 MG1 MGW 1 0.10 0.20 0.30 1.0 1 Mg
ZX O1 CL1_2 MON K1
UISO 0.02
2.0 0.0
ATOM 2 O1 MGW 1 0.40 0.20 0.30 1.0 1 O
ZX MG1 CL1_2 MON K1
UISO 0.02
6.0 0.0
ATOM 3 CL1 CL 2 0.40 0.50 0.30 1.0 1 Cl
)" + axes + R"( MON K1
UISO 0.02
7.0 0.0
STOP
)";
  };
  struct Writer {
    const char* command;
    const char* file;
    const char* format;
  } writers[] = {{"WRIT XD\n", "xd.mas", "XD"}, {"WRIT MOLL\n", "molly.par.1", "MOLLY"}};
  struct Case {
    const char* axes;
    const char* text;  // the axis text the stop names
    const char* where;
    const char* hint;
  } cases[] = {
      {"ZX MG1 O1", "MG1", "axis atom 1", "MG1 is an atom of residue 1: write it 1_MG1"},
      {"ZX 1_MG1 -O1", "-O1", "axis atom 2", "O1 is an atom of residue 1: write it -1_O1"},
      {"ZX 1_MG1 Q9", "Q9", "axis atom 2", "an atom of another residue is written NRES_NAME"},
  };
  for (const Writer& w : writers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(w.format) + " " + c.axes);
      ExportDir d;
      d.model(model(c.axes));
      const auto r = d.run(w.command, false);
      EXPECT_NE(r.status, 0) << r.console;
      const std::string lst = d.slurp("zerna.out");
      EXPECT_NE(lst.find(std::string("AXIS ATOM ") + c.text + " OF ATOM CL1 IS NO ATOM OF THE MODEL: NO " + w.format +
                         " FILE WRITTEN"),
                std::string::npos)
          << lst;
      EXPECT_NE(lst.find(std::string("CL1  , ") + c.where), std::string::npos) << lst;
      EXPECT_NE(lst.find(c.hint), std::string::npos) << lst;
      EXPECT_FALSE(d.exists(w.file));
    }
  }
  ExportDir d;
  d.model(model("ZX 1_MG1 1_O1"));
  const auto r = d.run("WRIT XD\nWRIT MOLL\n", false);
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(d.slurp("xd.mas").find("\nCL(1)    MG(1)     Z  CL(1)    O(1)     X   R "), std::string::npos) << d.slurp("xd.mas");
  EXPECT_NE(d.slurp("xd.inp").find("\nCL(1)   3 1    1    3    2 "), std::string::npos) << d.slurp("xd.inp");
  EXPECT_NE(d.slurp("molly.par.1").find("\nCL1    ZX  1  3  2 "), std::string::npos) << d.slurp("molly.par.1");
}

}  // namespace
}  // namespace zerna
