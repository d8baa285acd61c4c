// The operators Zerna builds from the SYMM section the import writes equal
// python3-gemmi's group, each once: CIFs listing the operators and PDB
// files naming only the symbol (CRYST1), over the lattices P, C, I, F, R
// and centrosymmetric groups; non-standard settings named by their Hall
// symbol.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <set>

#include "geometry/symmetry_search.h"
#include "import_fixture.h"

namespace zimport::test {
namespace {

using Op = std::array<int, 12>;  // rotation row by row, translation in twelfths

std::set<Op> gemmi_ops(const TempDir& d, const std::string& hm) {
  const std::string py = "import gemmi\nsg = gemmi.find_spacegroup_by_name('" + hm + R"(')
for op in sg.operations():
    r = [v // op.DEN for row in op.rot for v in row]
    t = [(v * 12 // op.DEN) % 12 for v in op.tran]
    print(' '.join(str(x) for x in r + t))
)";
  std::istringstream in(run_python(py, d.path()));
  std::set<Op> out;
  Op o{};
  while (in >> o[0]) {
    for (size_t k = 1; k < 12; ++k) in >> o[k];
    out.insert(o);
  }
  return out;
}

// The whole group as Zerna expands the written file, and whether an
// operator came twice.
std::set<Op> zerna_ops(Session& s, bool& twice) {
  std::set<Op> out;
  twice = false;
  for (const zerna::SymCode& c : zerna::symmetry_codes(s.st(), 0, 0, true)) {
    Op o{};
    for (size_t i = 0; i < 3; ++i) {
      for (size_t j = 0; j < 3; ++j) o[3 * i + j] = static_cast<int>(std::lround(c.R[i][j]));
      o[9 + i] = static_cast<int>(((std::lround(c.t[i] * 12.0) % 12) + 12) % 12);
    }
    twice = twice || !out.insert(o).second;
  }
  return out;
}

// A CIF naming its group by the symbol alone, with a C-O-N fragment at a
// general position.
std::string cif_of_symbol(const std::string& symbol, const std::string& cell) {
  std::istringstream in(cell);
  std::string v[6];
  for (std::string& x : v) in >> x;
  return "data_t\n_cell_length_a " + v[0] + "\n_cell_length_b " + v[1] + "\n_cell_length_c " + v[2] +
         "\n_cell_angle_alpha " + v[3] + "\n_cell_angle_beta " + v[4] + "\n_cell_angle_gamma " + v[5] +
         "\n_diffrn_radiation_wavelength 0.71073\n_space_group_name_H-M_alt '" + symbol +
         "'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
         "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\nC1 C 0.1234 0.2345 0.3456 0.01\n"
         "O1 O 0.2234 0.2345 0.3456 0.01\nN1 N 0.1234 0.3345 0.3606 0.01\n";
}

TEST(Symmetry, OperatorsOfTheWrittenFileAreGemmisGroup) {
  struct Case {
    const char* hm;
    const char* cell;
    bool pdb;  // also as a PDB file naming the symbol alone
  };
  const Case cases[] = {
      {"P 1", "7 8 9 80 85 95", true},          {"P -1", "7 8 9 80 85 95", true},
      {"P 1 21/c 1", "7 8 9 90 100 90", true},  {"C 1 2/c 1", "17 8 9 90 100 90", true},
      {"P 21 21 21", "6 12 6 90 90 90", true},  {"I 41/a", "12 12 9 90 90 90", false},
      {"F m -3 m", "11 11 11 90 90 90", true},  {"R -3", "12 12 9 90 90 120", true},
      {"P 63/m m c", "8 8 11 90 90 120", true}, {"P -4 21 m", "5.6 5.6 4.7 90 90 90", true},
  };
  TempDir d("import_symmetry_");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hm);
    const std::set<Op> want = gemmi_ops(d, c.hm);
    ASSERT_FALSE(want.empty());
    const std::string py = "import os, gemmi\nos.chdir('" + d.str() + "')\nsg = gemmi.find_spacegroup_by_name('" +
                           c.hm + "')\ncell = [float(x) for x in '" + c.cell + R"('.split()]
names = ['a', 'b', 'c', 'alpha', 'beta', 'gamma']
t = 'data_t\n' + ''.join('_cell_%s %s\n' % (('length_' if i < 3 else 'angle_') + n, v) for i, (n, v) in enumerate(zip(names, cell)))
t += '_diffrn_radiation_wavelength 0.71073\nloop_\n_space_group_symop_operation_xyz\n'
t += ''.join("'%s'\n" % op.triplet() for op in sg.operations())
t += 'loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n'
# A bent C-O-N fragment at a general position.
c0 = gemmi.UnitCell(*cell).orthogonalize(gemmi.Fractional(0.1234, 0.2345, 0.3456))
atoms = [('C1', 'C', c0), ('O1', 'O', c0 + gemmi.Position(1.2, 0, 0)), ('N1', 'N', c0 + gemmi.Position(0, 1.3, 0.2))]
uc = gemmi.UnitCell(*cell)
for n, e, p in atoms:
    f = uc.fractionalize(p)
    t += '%s %s %.6f %.6f %.6f 0.01\n' % (n, e, f.x, f.y, f.z)
open('g.cif', 'w').write(t)
st = gemmi.Structure(); st.cell = gemmi.UnitCell(*cell); st.spacegroup_hm = sg.hm
m = gemmi.Model('1'); ch = gemmi.Chain('A'); r = gemmi.Residue(); r.name = 'MOL'; r.seqid = gemmi.SeqId(1, ' ')
for n, e, p in atoms:
    a = gemmi.Atom(); a.name = n; a.element = gemmi.Element(e); a.pos = p; a.occ = 1; a.b_iso = 0.8
    r.add_atom(a)
ch.add_residue(r); m.add_chain(ch); st.add_model(m); st.write_pdb('g.pdb')
print('WRITTEN')
)";
    ASSERT_NE(run_python(py, d.path()).find("WRITTEN"), std::string::npos);
    for (const char* in : {"g.cif C", "g.pdb P"}) {
      if (!c.pdb && in[2] == 'p') continue;
      SCOPED_TRACE(in);
      const ImportRun r = run_import(d, std::string(in) + " g.par");
      ASSERT_EQ(r.status, 0) << r.console << d.slurp("Import2Zerna.log");
      auto s = read_par(d, "g.par");
      bool twice = false;
      EXPECT_EQ(zerna_ops(*s, twice), want);
      EXPECT_FALSE(twice);
    }
  }
}

// Spellings of a group that a CIF names by its symbol alone: full
// Hermann-Mauguin symbols, the origin as a last word S (choice 1) or Z
// (choice 2) or after a colon, the old names of the e-glide groups. Each
// gives gemmi's operators of the named setting; only a symbol that names
// no origin of a group with two gets the notice of choice 2. A symbol that
// is none of these is still refused.
TEST(Symmetry, SpellingsOfASymbolGiveGemmisSetting) {
  struct Case {
    const char* written;
    const char* gemmi;  // the same setting as gemmi names it
    const char* cell;
    bool notice;        // no origin named, of a group with two
  };
  const char* ortho = "10.5 12.9 14.1 90 90 90";
  const char* tetra = "10.5 10.5 14.1 90 90 90";
  const char* cubic = "11.2 11.2 11.2 90 90 90";
  const char* hexa = "8.1 8.1 11.3 90 90 120";
  const char* mono = "7.1 8.3 9.6 90 101.5 90";
  const Case cases[] = {
      {"F 2/d 2/d 2/d", "F d d d:2", ortho, true},    {"F d d d S", "F d d d:1", ortho, false},
      {"F d d d Z", "F d d d:2", ortho, false},       {"F d d d :1", "F d d d:1", ortho, false},
      {"Fddd:S", "F d d d:1", ortho, false},          {"P 2/n 2/n 2/n S", "P n n n:1", ortho, false},
      {"P 21/b 21/c 21/a", "P b c a", ortho, false},  {"C 2/m 2/c 21/a", "C m c a", ortho, false},
      {"C c c a S", "C c c a:1", ortho, false},       {"C c c a", "C c c a:2", ortho, true},
      {"P 4/n 2/b 2/m Z", "P 4/n b m:2", tetra, false}, {"I 41/a 2/m 2/d S", "I 41/a m d:1", tetra, false},
      {"P 42/n S", "P 42/n:1", tetra, false},         {"P n -3 m :2", "P n -3 m:2", cubic, false},
      {"P 42/n -3 2/m S", "P n -3 m:1", cubic, false}, {"F 2/d -3 Z", "F d -3:2", cubic, false},
      {"F 41/d -3 2/c", "F d -3 c:2", cubic, true},   {"P 63/m 2/m 2/c", "P 63/m m c", hexa, false},
      {"R -3 2/m", "R -3 m:H", hexa, false},
      // Full monoclinic symbols without their blanks, or with some.
      {"P121/c1", "P 1 21/c 1", mono, false},         {"C12/c1", "C 1 2/c 1", mono, false},
      {"P 1 21/c1", "P 1 21/c 1", mono, false},       {"p121/c1", "P 1 21/c 1", mono, false},
      {"P1211", "P 1 21 1", mono, false},             {"C1c1", "C 1 c 1", mono, false},
      {"P12/m1", "P 1 2/m 1", mono, false},
  };
  TempDir d("import_spellings_");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const std::set<Op> want = gemmi_ops(d, c.gemmi);
    ASSERT_FALSE(want.empty());
    d.write("g.cif", cif_of_symbol(c.written, c.cell));
    const ImportRun r = run_import(d, "g.cif C g.par");
    ASSERT_EQ(r.status, 0) << r.console << d.slurp("Import2Zerna.log");
    auto s = read_par(d, "g.par");
    bool twice = false;
    EXPECT_EQ(zerna_ops(*s, twice), want);
    EXPECT_FALSE(twice);
    EXPECT_EQ(r.console.find("names no origin choice") != std::string::npos, c.notice) << r.console;
    std::remove((d.str() + "g.par").c_str());
  }
  for (const char* bad : {"F d d d X", "F 2/d 2/d", "P 2/n 2/n 2/n Q"}) {
    SCOPED_TRACE(bad);
    d.write("bad.cif", cif_of_symbol(bad, ortho));
    const ImportRun r = run_import(d, "bad.cif C bad.par");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.console.find("IS NOT IN THE TABLE OF STANDARD SETTINGS AND NO OPERATORS ARE LISTED"), std::string::npos)
        << r.console;
    EXPECT_FALSE(d.exists("bad.par"));
  }
}

// A setting the table lacks but the standard tables have, named by its
// symbol alone in a CIF or in CRYST1 (no operators, no Hall symbol), in the
// spellings gemmi reads as that setting: the written file holds gemmi's
// operators of it. Symbols of no setting are still refused, as is a
// setting whose operators do not fit the cell.
TEST(Symmetry, SymbolAloneOfAnotherSettingGivesGemmisOperators) {
  struct Case {
    const char* written;
    const char* setting;  // the table's and gemmi's name of it
    const char* cell;
    bool pdb;  // also in CRYST1
  };
  const char* mono_b = "7.1 8.3 9.6 90 101.5 90";
  const char* mono_c = "7.1 8.3 9.6 90 90 103.5";
  const char* ortho = "10.5 12.9 14.1 90 90 90";
  const char* tetra = "10.5 10.5 14.1 90 90 90";
  const Case cases[] = {
      {"P 1 21/n 1", "P 1 21/n 1", mono_b, true}, {"P 21/n", "P 1 21/n 1", mono_b, true},
      {"P21/n", "P 1 21/n 1", mono_b, false},     {"p 1 21/a 1", "P 1 21/a 1", mono_b, false},
      {"I 1 2/a 1", "I 1 2/a 1", mono_b, true},   {"I 2/a", "I 1 2/a 1", mono_b, false},
      {"I 1 2 1", "I 1 2 1", mono_b, true},       {"P 1 1 21/n", "P 1 1 21/n", mono_c, true},
      {"C 1 1 2", "C 1 1 2", mono_c, false},      {"P b n m", "P b n m", ortho, true},
      {"Pbnm", "P b n m", ortho, false},          {"P 21/b 21/n 2/m", "P b n m", ortho, false},
      {"P c m n", "P c m n", ortho, true},        {"A b a a :2", "A b a a:2", ortho, false},
      {"A b a a S", "A b a a:1", ortho, false},   {"C 4 2 2", "C 4 2 2", tetra, true},
  };
  TempDir d("import_other_setting_");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const std::set<Op> want = gemmi_ops(d, c.setting);
    ASSERT_FALSE(want.empty());
    d.write("g.cif", cif_of_symbol(c.written, c.cell));
    // The same fragment in a PDB file whose CRYST1 names the symbol as written.
    if (c.pdb) {
      const std::string py = "import os, gemmi\nos.chdir('" + d.str() + "')\ncell = gemmi.UnitCell(*[float(x) for x in '" + std::string(c.cell) +
                             "'.split()])\nsym = '" + c.written + R"('
st = gemmi.Structure(); st.cell = cell
m = gemmi.Model('1'); ch = gemmi.Chain('A'); r = gemmi.Residue(); r.name = 'MOL'; r.seqid = gemmi.SeqId(1, ' ')
for n, e, x in [('C1', 'C', (0.1234, 0.2345, 0.3456)), ('O1', 'O', (0.2234, 0.2345, 0.3456)), ('N1', 'N', (0.1234, 0.3345, 0.3606))]:
    a = gemmi.Atom(); a.name = n; a.element = gemmi.Element(e); a.pos = cell.orthogonalize(gemmi.Fractional(*x))
    a.occ = 1; a.b_iso = 0.8; r.add_atom(a)
ch.add_residue(r); m.add_chain(ch); st.add_model(m); st.write_pdb('g.pdb')
lines = ['CRYST1%9.3f%9.3f%9.3f%7.2f%7.2f%7.2f %-11s%4d' % (*cell.parameters, sym, 1)]
lines += [l for l in open('g.pdb').read().splitlines() if l.startswith(('ATOM', 'HETATM'))] + ['END']
open('g.pdb', 'w').write('\n'.join(lines) + '\n')
print('WRITTEN')
)";
      ASSERT_NE(run_python(py, d.path()).find("WRITTEN"), std::string::npos);
    }
    for (const char* in : {"g.cif C", "g.pdb P"}) {
      if (!c.pdb && in[2] == 'p') continue;
      SCOPED_TRACE(in);
      const ImportRun r = run_import(d, std::string(in) + " g.par");
      ASSERT_EQ(r.status, 0) << r.console << d.slurp("Import2Zerna.log");
      auto s = read_par(d, "g.par");
      bool twice = false;
      EXPECT_EQ(zerna_ops(*s, twice), want);
      EXPECT_FALSE(twice);
      EXPECT_NE(d.slurp("g.par").find("! SPACE GROUP " + std::string(c.setting)), std::string::npos);
      EXPECT_NE(d.slurp("Import2Zerna.log").find(" in the table of other settings"), std::string::npos);
      std::remove((d.str() + "g.par").c_str());
    }
  }
  struct Bad {
    const char* written;
    const char* cell;
    const char* said;
  };
  const Bad bad[] = {
      {"P 1 21/q 1", mono_b, "IS NOT IN THE TABLE OF STANDARD SETTINGS AND NO OPERATORS ARE LISTED"},
      {"P b n q", ortho, "IS NOT IN THE TABLE OF STANDARD SETTINGS AND NO OPERATORS ARE LISTED"},
      // The two-fold along c of P 1 1 21/n does not keep a cell with beta.
      {"P 1 1 21/n", mono_b, "DO NOT FIT THE CELL"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.written);
    d.write("bad.cif", cif_of_symbol(b.written, b.cell));
    const ImportRun r = run_import(d, "bad.cif C bad.par");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.console.find(b.said), std::string::npos) << r.console;
    EXPECT_FALSE(d.exists("bad.par"));
  }
}

// A symbol without its origin choice: the notice says which choice the
// coordinates fit when one choice brings two atoms closer than any atoms
// can be (below 0.6 of their covalent radii sum) and the other does not.
// The S8 crown of F d d d with the coordinates of either choice (choice 1
// made from choice 2 by gemmi's change of basis), and a lone fragment
// that fits both. The distance said is gemmi's shortest for that choice.
// Without type symbols the labels give the types, and the same is said
// (it was not: the check ran before the labels gave them).
TEST(Symmetry, BareSymbolSaysWhichOriginTheCoordinatesFit) {
  struct Case {
    const char* name;
    int choice;  // of the coordinates
    const char* atoms;
    const char* fit;  // expected sentence, "" none
    bool types = true;  // the type-symbol column written (else the labels give the types)
  };
  const Case cases[] = {
      {"S8, choice 2", 2, "S1 S 0.33216 0.19474 0.10479\nS2 S 0.21081 0.29337 0.14521\n",
       "The coordinates fit choice 2: with origin choice 1, atoms S1 and S2 come "},
      {"S8, choice 1", 1, "S1 S 0.33216 0.19474 0.10479\nS2 S 0.21081 0.29337 0.14521\n",
       "The coordinates fit origin choice 1: with choice 2, atoms S1 and S2 come "},
      {"S8, choice 1, no type symbols", 1, "S1 S 0.33216 0.19474 0.10479\nS2 S 0.21081 0.29337 0.14521\n",
       "The coordinates fit origin choice 1: with choice 2, atoms S1 and S2 come ", false},
      {"lone C-O-N, choice 2", 2, "C1 C 0.0234 0.0345 0.0456\nO1 O 0.1234 0.0345 0.0456\nN1 N 0.0234 0.1345 0.0556\n", ""},
  };
  TempDir d("import_origin_fit_");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Coordinates of the case's choice, and gemmi's shortest distance
    // under each choice (own-site images left out).
    const std::string py = "import gemmi, numpy as np, itertools\natoms = \"\"\"" + std::string(c.atoms) + "\"\"\"\nchoice = " +
                           std::to_string(c.choice) + R"(
cell = gemmi.UnitCell(10.46, 12.87, 24.49, 90, 90, 90)
one = gemmi.find_spacegroup_by_name('F d d d:1')
rows = [l.split() for l in atoms.splitlines()]
xs = [np.array(list(map(float, r[2:5]))) for r in rows]
if choice == 1:
    xs = [np.array(one.basisop.apply_to_xyz(list(x))) for x in xs]
text = ''.join('%s %s %.5f %.5f %.5f 0.02\n' % (r[0], r[1], *x) for r, x in zip(rows, xs))
print('ATOMS'); print(text, end=''); print('END')
for ch in '12':
    sg = gemmi.find_spacegroup_by_name('F d d d:' + ch)
    best = 99.0
    for op in sg.operations():
        for i, j in itertools.product(range(len(xs)), repeat=2):
            y = np.array(op.apply_to_xyz(list(xs[j])))
            f = y - xs[i]; f -= np.round(f)
            dd = cell.orthogonalize(gemmi.Fractional(*f)).length()
            if i == j and dd < 0.01: continue
            best = min(best, dd)
    print('SHORTEST', ch, '%.3f' % best)
)";
    const std::string out = run_python(py, d.path());
    const size_t a = out.find("ATOMS\n"), e = out.find("END\n");
    ASSERT_TRUE(a != std::string::npos && e != std::string::npos) << out;
    std::map<int, std::string> shortest;
    std::istringstream in(out.substr(e));
    for (std::string w; in >> w;)
      if (w == "SHORTEST") {
        int ch = 0;
        in >> ch >> shortest[ch];
      }
    ASSERT_EQ(shortest.size(), 2u) << out;
    std::string sites = out.substr(a + 6, e - a - 6);
    if (!c.types) {
      std::istringstream rows(sites);
      sites.clear();
      for (std::string label, type, rest; rows >> label >> type && std::getline(rows, rest);) sites += label + rest + "\n";
    }
    d.write("in.cif", "data_m\n_cell_length_a 10.46\n_cell_length_b 12.87\n_cell_length_c 24.49\n"
                      "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                      "_symmetry_space_group_name_H-M 'F d d d'\n_diffrn_radiation_wavelength 0.71073\n"
                      "loop_\n_atom_site_label\n" + std::string(c.types ? "_atom_site_type_symbol\n" : "") +
                      "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n" + sites);
    const ImportRun r = run_import(d, "in.cif C m.par");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_NE(r.console.find("NOTICE: space group 'F d d d' names no origin choice: the table's origin choice 2"),
              std::string::npos)
        << r.console;
    if (std::string(c.fit).empty()) {
      EXPECT_EQ(r.console.find("The coordinates fit"), std::string::npos) << r.console;
      continue;
    }
    // The distance of the choice that does not fit, as gemmi has it.
    const std::string said = std::string(c.fit) + shortest[3 - c.choice] + " A apart";
    EXPECT_NE(r.console.find(said), std::string::npos) << said << "\n" << r.console;
    if (c.choice == 1) {
      EXPECT_NE(r.console.find("write the symbol 'F d d d :1'"), std::string::npos) << r.console;
      // As the notice says: then no notice, and gemmi's choice 1.
      d.write("in1.cif", std::regex_replace(d.slurp("in.cif"), std::regex("'F d d d'"), "'F d d d :1'"));
      const ImportRun r1 = run_import(d, "in1.cif C m1.par");
      ASSERT_EQ(r1.status, 0) << r1.console;
      EXPECT_EQ(r1.console.find("origin choice"), std::string::npos) << r1.console;
      auto s = read_par(d, "m1.par");
      bool twice = false;
      EXPECT_EQ(zerna_ops(*s, twice), gemmi_ops(d, "F d d d:1"));
    }
  }
}

// R -3 on rhombohedral axes: the listed operators give gemmi's group of
// that setting; the symbol or the number alone (CIF, or CRYST1) would take the table's
// hexagonal-axes operators, which build another crystal on this cell, so
// the run stops and asks for the operators; a CIF is also told of the ":R"
// symbol and of the Hall symbol of that setting (gemmi's group of it).
TEST(Symmetry, RhombohedralAxesNeedTheirOperators) {
  TempDir d("import_symmetry_rh_");
  const std::set<Op> want = gemmi_ops(d, "R -3:R");
  ASSERT_EQ(want.size(), 6u);
  const std::string py = "import os, gemmi\nos.chdir('" + d.str() + R"(')
sg = gemmi.find_spacegroup_by_name('R -3:R')
head = 'data_t\n_cell_length_a 6.5574\n_cell_length_b 6.5574\n_cell_length_c 6.5574\n'
head += '_cell_angle_alpha 86.667\n_cell_angle_beta 86.667\n_cell_angle_gamma 86.667\n'
head += '_diffrn_radiation_wavelength 0.71073\n'
ops = 'loop_\n_space_group_symop_operation_xyz\n' + ''.join("'%s'\n" % op.triplet() for op in sg.operations())
atoms = 'loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n'
atoms += '_atom_site_U_iso_or_equiv\nCo1 Co 0 0 0 0.01\nO1 O 0.24 0.01 0.05 0.015\nC1 C 0.49 0.93 0.06 0.02\n'
open('listed.cif', 'w').write(head + "_space_group_name_H-M_alt 'R -3:R'\n" + ops + atoms)
open('symbol.cif', 'w').write(head + "_space_group_name_H-M_alt 'R -3'\n" + atoms)
open('number.cif', 'w').write(head + '_space_group_IT_number 148\n' + atoms)
st = gemmi.Structure(); st.cell = gemmi.UnitCell(6.5574, 6.5574, 6.5574, 86.667, 86.667, 86.667); st.spacegroup_hm = 'R -3'
m = gemmi.Model('1'); ch = gemmi.Chain('A'); r = gemmi.Residue(); r.name = 'MOL'; r.seqid = gemmi.SeqId(1, ' ')
for n, e, x in [('CO1', 'Co', (0, 0, 0)), ('O1', 'O', (0.24, 0.01, 0.05))]:
    a = gemmi.Atom(); a.name = n; a.element = gemmi.Element(e); a.pos = st.cell.orthogonalize(gemmi.Fractional(*x))
    a.occ = 1; a.b_iso = 1; r.add_atom(a)
ch.add_residue(r); m.add_chain(ch); st.add_model(m); st.write_pdb('cryst1.pdb')
print('WRITTEN')
)";
  ASSERT_NE(run_python(py, d.path()).find("WRITTEN"), std::string::npos);
  {
    const ImportRun r = run_import(d, "listed.cif C listed.par");
    ASSERT_EQ(r.status, 0) << r.console;
    auto s = read_par(d, "listed.par");
    bool twice = false;
    EXPECT_EQ(zerna_ops(*s, twice), want);
    EXPECT_FALSE(twice);
  }
  for (const char* name : {"symbol", "number", "cryst1"}) {
    SCOPED_TRACE(name);
    const bool pdb = std::string(name) == "cryst1";
    const ImportRun r = run_import(d, std::string(name) + (pdb ? ".pdb P " : ".cif C ") + name + ".par");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.console.find("IN THE TABLE OF STANDARD SETTINGS (HEXAGONAL AXES FOR THE R GROUPS) DO NOT FIT THE CELL"),
              std::string::npos)
        << r.console;
    EXPECT_NE(r.console.find("file " + std::string(name) + (pdb ? ".pdb" : ".cif") + "   line "), std::string::npos) << r.console;
    EXPECT_FALSE(d.exists(std::string(name) + ".par"));
    if (pdb) continue;
    // A CIF has two more ways to name the setting than listing the
    // operators: the ":R" symbol and the setting's Hall symbol, which for
    // gemmi is the group of the listed operators.
    EXPECT_NE(r.console.find("'R -3 :R' (_space_group_name_H-M_alt)"), std::string::npos) << r.console;
    std::smatch hall;
    const std::string console = r.console;
    ASSERT_TRUE(std::regex_search(console, hall, std::regex("the Hall symbol '([^']+)' \\(_space_group_name_Hall\\)")))
        << r.console;
    const std::string py = "import gemmi\nfor op in gemmi.symops_from_hall('" + hall[1].str() + R"('):
    r = [v // op.DEN for row in op.rot for v in row]
    t = [(v * 12 // op.DEN) % 12 for v in op.tran]
    print(' '.join(str(x) for x in r + t))
)";
    std::istringstream in(run_python(py, d.path()));
    std::set<Op> got;
    Op o{};
    while (in >> o[0]) {
      for (size_t k = 1; k < 12; ++k) in >> o[k];
      got.insert(o);
    }
    EXPECT_EQ(got, want) << hall[1].str();
  }
}

// A PDB file of an R group on rhombohedral axes named by the plain symbol
// stops, and the stop names the two symbols CRYST1 can hold instead: the
// ":R" symbol on this cell, and the "H" symbol on hexagonal axes. Each,
// written as told, gives gemmi's group of that setting.
TEST(Symmetry, PdbOnRhombohedralAxesIsToldWhichSymbolsServe) {
  TempDir d("import_symmetry_pdb_rh_");
  auto pdb = [](const std::string& cell, const std::string& symbol) {
    char head[100];
    std::snprintf(head, sizeof head, "CRYST1%s %-11s 1\n", cell.c_str(), symbol.c_str());
    return std::string(head) +
           "ATOM      1 CO1  MOL A   1       0.000   0.000   0.000  1.00  1.00          CO\n"
           "ATOM      2 O1   MOL A   1       1.540   0.210   0.300  1.00  1.00           O\n"
           "END\n";
  };
  const std::string rhombohedral = "    6.557    6.557    6.557  86.67  86.67  86.67";
  const std::string hexagonal = "    9.000    9.000   15.000  90.00  90.00 120.00";
  for (const std::string g : {"R 3", "R -3", "R 3 2", "R -3 c"}) {
    SCOPED_TRACE(g);
    const std::string on_r = g + " :R", on_h = "H" + g.substr(1);
    d.write("plain.pdb", pdb(rhombohedral, g));
    const ImportRun r = run_import(d, "plain.pdb P plain.par");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.console.find("write the symbol '" + on_r + "' (rhombohedral axes) in columns 56-66 of CRYST1, or '" + on_h +
                             "' with the cell and coordinates on hexagonal axes, or add the operators as REMARK 290 lines"),
              std::string::npos)
        << r.console;
    const struct {
      std::string cell, symbol, gemmi;
    } ways[] = {{rhombohedral, on_r, g + ":R"}, {hexagonal, on_h, g + ":H"}};
    for (const auto& w : ways) {
      SCOPED_TRACE(w.symbol);
      d.write("w.pdb", pdb(w.cell, w.symbol));
      const ImportRun ok = run_import(d, "w.pdb P w.par");
      ASSERT_EQ(ok.status, 0) << ok.console;
      auto s = read_par(d, "w.par");
      bool twice = false;
      EXPECT_EQ(zerna_ops(*s, twice), gemmi_ops(d, w.gemmi));
      EXPECT_FALSE(twice);
    }
  }
}

// Calcite, CaCO3 in R -3 c (coordinates of Sass, Vidale & Donohue (1957),
// Acta Cryst. 10, 567: Ca on -3, C on 32, O on a two-fold at x = 0.2593),
// on hexagonal axes and on the rhombohedral axes of the same crystal, with
// the group written every way a CIF writes it. Each way gives gemmi's group
// of its setting and the same sites; ":R" and a Hall symbol of rhombohedral
// axes name that setting (they stopped the run), ":R" on hexagonal axes is
// refused, and the rhombohedral model's CIF holds gemmi's hexagonal crystal.
TEST(Symmetry, CalciteInEitherSettingOfRMinus3C) {
  TempDir d("import_symmetry_calcite_");
  const std::string hex_cell =
      "_cell_length_a 4.989\n_cell_length_b 4.989\n_cell_length_c 17.062\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 90\n_cell_angle_gamma 120\n";
  const std::string rh_cell =
      "_cell_length_a 6.3751\n_cell_length_b 6.3751\n_cell_length_c 6.3751\n_cell_angle_alpha 46.069\n"
      "_cell_angle_beta 46.069\n_cell_angle_gamma 46.069\n";
  const std::string head = "_diffrn_radiation_wavelength 0.71073\n";
  const std::string sites =
      "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
      "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n";
  const std::string hex_sites = sites + "Ca1 Ca 0 0 0 0.008\nC1 C 0 0 0.25 0.007\nO1 O 0.2593 0 0.25 0.011\n";
  // x_hex = M x_rh: O at (x + 1/4, 1/4 - x, 1/4).
  const std::string rh_sites = sites + "Ca1 Ca 0 0 0 0.008\nC1 C 0.25 0.25 0.25 0.007\nO1 O 0.5093 -0.0093 0.25 0.011\n";
  const std::string rh_ops =
      "loop_\n_space_group_symop_operation_xyz\nx,y,z\nz,x,y\ny,z,x\n-y+1/2,-x+1/2,-z+1/2\n-x+1/2,-z+1/2,-y+1/2\n"
      "-z+1/2,-y+1/2,-x+1/2\n-x,-y,-z\n-z,-x,-y\n-y,-z,-x\ny+1/2,x+1/2,z+1/2\nx+1/2,z+1/2,y+1/2\nz+1/2,y+1/2,x+1/2\n";
  struct Case {
    const char* name;
    bool rhombohedral;
    std::string group;  // the CIF's group items
  };
  const Case cases[] = {
      {"h_symbol", false, "_symmetry_space_group_name_H-M 'R -3 c'\n"},
      {"h_colon", false, "_symmetry_space_group_name_H-M 'R-3c:H'\n"},
      {"h_number", false, "_space_group_IT_number 167\n"},
      {"h_hall", false, "_space_group_name_Hall '-R 3 2\"c'\n"},
      {"r_colon", true, "_space_group_name_H-M_alt 'R -3 c :R'\n"},
      {"r_colon2", true, "_symmetry_space_group_name_H-M 'R-3c:R'\n"},
      {"r_symbol_hall", true, "_symmetry_space_group_name_H-M 'R -3 c'\n_symmetry_space_group_name_Hall '-P 3* 2n'\n"},
      {"r_number_hall", true, "_space_group_IT_number 167\n_space_group_name_Hall '-P 3* 2n'\n"},
      {"r_hall", true, "_space_group_name_Hall '-P 3* 2n'\n"},
      {"r_listed", true, "_space_group_name_H-M_alt 'R -3 c :R'\n" + rh_ops},
  };
  const std::set<Op> hex = gemmi_ops(d, "R -3 c:H"), rh = gemmi_ops(d, "R -3 c:R");
  ASSERT_EQ(hex.size(), 36u);
  ASSERT_EQ(rh.size(), 12u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    d.write(name + ".cif", "data_calcite\n" + (c.rhombohedral ? rh_cell : hex_cell) + head + c.group +
                               (c.rhombohedral ? rh_sites : hex_sites));
    const ImportRun r = run_import(d, name + ".cif C " + name + ".par");
    ASSERT_EQ(r.status, 0) << r.console << d.slurp("Import2Zerna.log");
    auto s = read_par(d, name + ".par");
    bool twice = false;
    EXPECT_EQ(zerna_ops(*s, twice), c.rhombohedral ? rh : hex);
    EXPECT_FALSE(twice);
    const std::string par = d.slurp(name + ".par");
    EXPECT_NE(par.find("! SPACE GROUP R -3 c"), std::string::npos) << par;
    const auto atoms = par_atoms(par);
    ASSERT_EQ(atoms.size(), 3u) << par;
    EXPECT_EQ(atoms.at("Ca1").mult, 6);
    EXPECT_EQ(atoms.at("C1").mult, 6);
    EXPECT_EQ(atoms.at("O1").mult, 2);
    const std::string log = d.slurp("Import2Zerna.log");
    for (const char* line : {" SYMPLM  3min   Ca1", " SYMPLM  3mmz   C1", " SYMPLM  mymz   O1"})
      EXPECT_NE(log.find(line), std::string::npos) << log;
  }

  // ":R" names rhombohedral axes: on the hexagonal cell it is refused.
  d.write("wrong.cif", "data_calcite\n" + hex_cell + head + "_space_group_name_H-M_alt 'R -3 c :R'\n" + hex_sites);
  const ImportRun wrong = run_import(d, "wrong.cif C wrong.par");
  EXPECT_NE(wrong.status, 0);
  EXPECT_NE(wrong.console.find("'R -3 c' IN THE TABLE OF STANDARD SETTINGS ON RHOMBOHEDRAL AXES (:R) DO NOT FIT THE CELL"),
            std::string::npos)
      << wrong.console;
  EXPECT_FALSE(d.exists("wrong.par"));

  // The CIF Zerna writes of the ":R" model, brought to hexagonal axes, is
  // gemmi's calcite of the hexagonal CIF: the same 30 sites of the cell.
  d.write("z.inp", std::string("FILE TABL ") + ZERNA_DATA_DIR + "/zerna.tab\nFILE WAVE " + ZERNA_DATA_DIR +
                       "/WAVEF\nFILE PARA r_colon.par\nWRIT CIF r_colon_z.cif\nEXIT\n");
  const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "z.inp");
  ASSERT_EQ(z.status, 0) << z.console;
  const std::string py = "import os, gemmi, numpy as np\nos.chdir('" + d.str() + R"(')
def cell_sites(path, to_hex):
    st = gemmi.read_small_structure(path)
    out = []
    for s in st.get_all_unit_cell_sites():
        x = to_hex @ np.array(s.fract.tolist())
        out.append((s.type_symbol, tuple(np.round(x - np.floor(x + 1e-6), 4) % 1.0)))
    return st, sorted(out)
M = np.array([[2, -1, -1], [1, 1, -2], [1, 1, 1]]) / 3.0
rst, rsites = cell_sites('r_colon_z.cif', M)
_, hsites = cell_sites('h_symbol.cif', np.eye(3))
# the rhombohedral cell holds a third of the hexagonal one's sites: add the
# centrings
full = sorted((e, tuple(np.round((np.array(x) + t) % 1.0, 4) % 1.0)) for e, x in rsites
              for t in [(0, 0, 0), (2 / 3, 1 / 3, 1 / 3), (1 / 3, 2 / 3, 2 / 3)])
print('SG', rst.find_spacegroup().xhm(), 'SITES', len(rsites), len(hsites), 'SAME', int(full == hsites))
)";
  EXPECT_NE(run_python(py, d.path()).find("SG R -3 c:R SITES 10 30 SAME 1"), std::string::npos);
}

// Zerna's files of calcite on rhombohedral axes (the lattice P of its
// operators): CRYST1 names the R group on that cell, as the PDB does, not
// "P -3 c", another group, which gemmi built into another crystal; each
// file read back by the import (PDB, SHELXL, XD) is the same group again,
// named R -3 c (the SHELXL and XD files gave "P ?").
TEST(Symmetry, ZernaExportsOfRhombohedralAxesNameTheirRGroup) {
  TempDir d("import_symmetry_pdbr_");
  d.write("r.cif",
          "data_calcite\n_cell_length_a 6.3751\n_cell_length_b 6.3751\n_cell_length_c 6.3751\n"
          "_cell_angle_alpha 46.069\n_cell_angle_beta 46.069\n_cell_angle_gamma 46.069\n"
          "_diffrn_radiation_wavelength 0.71073\n_space_group_name_H-M_alt 'R -3 c :R'\nloop_\n_atom_site_label\n"
          "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
          "_atom_site_U_iso_or_equiv\nCa1 Ca 0 0 0 0.008\nC1 C 0.25 0.25 0.25 0.007\nO1 O 0.5093 -0.0093 0.25 0.011\n");
  ASSERT_EQ(run_import(d, "r.cif C r.par").status, 0);
  d.write("z.inp", std::string("FILE TABL ") + ZERNA_DATA_DIR + "/zerna.tab\nFILE WAVE " + ZERNA_DATA_DIR +
                       "/WAVEF\nFILE PARA r.par\nWRIT PDB z.pdb\nWRIT SHEL\nWRIT XD\nEXIT\n");
  const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "z.inp");
  ASSERT_EQ(z.status, 0) << z.console;
  const std::string py = "import os, gemmi\nos.chdir('" + d.str() + R"(')
st = gemmi.read_structure('z.pdb')
ns = gemmi.NeighborSearch(st[0], st.cell, 5).populate()
ca = st[0][0][0][0]
near = [st.cell.find_nearest_image(ca.pos, m.pos(), gemmi.Asu.Any).dist() for m in ns.find_atoms(ca.pos, '\0', radius=2.5)]
print('SG', st.find_spacegroup().xhm(), 'CAO', sum(1 for r in near if abs(r - 2.353) < 0.01))
)";
  EXPECT_NE(run_python(py, d.path()).find("SG R -3 c:R CAO 6"), std::string::npos) << d.slurp("z.pdb");
  const std::set<Op> want = gemmi_ops(d, "R -3 c:R");
  for (const char* args : {"z.pdb P back.par", "r.ins S back.par", "xd.inp D back.par xd.mas"}) {
    SCOPED_TRACE(args);
    const ImportRun r = run_import(d, args);
    ASSERT_EQ(r.status, 0) << r.console;
    auto s = read_par(d, "back.par");
    bool twice = false;
    EXPECT_EQ(zerna_ops(*s, twice), want);
    EXPECT_FALSE(twice);
    EXPECT_NE(d.slurp("back.par").find("! SPACE GROUP R -3 c"), std::string::npos) << d.slurp("back.par");
  }
}

// The PDB names the R groups on hexagonal axes with the letter H ("H -3 c",
// "H 3 2", "H 3" in CRYST1): the table's own setting, not a group to
// refuse.
TEST(Symmetry, PdbHexagonalRGroupsWrittenWithH) {
  TempDir d("import_symmetry_pdbh_");
  for (const char* hm : {"R -3 c:H", "R 3 2:H", "R 3:H"}) {
    SCOPED_TRACE(hm);
    const std::set<Op> want = gemmi_ops(d, hm);
    ASSERT_FALSE(want.empty());
    const std::string py = "import os, gemmi\nos.chdir('" + d.str() + "')\nhm = '" + hm + R"('
st = gemmi.Structure(); st.cell = gemmi.UnitCell(4.989, 4.989, 17.062, 90, 90, 120); st.spacegroup_hm = hm
m = gemmi.Model('1'); ch = gemmi.Chain('A'); r = gemmi.Residue(); r.name = 'CAL'; r.seqid = gemmi.SeqId(1, ' ')
for n, e, x in [('CA', 'Ca', (0, 0, 0)), ('C', 'C', (0.0, 0.0, 0.25)), ('O', 'O', (0.2593, 0.0, 0.25))]:
    a = gemmi.Atom(); a.name = n; a.element = gemmi.Element(e); a.pos = st.cell.orthogonalize(gemmi.Fractional(*x))
    a.occ = 1; a.b_iso = 0.8; r.add_atom(a)
ch.add_residue(r); m.add_chain(ch); st.add_model(m); st.write_pdb('r.pdb')
# the symbol as the PDB writes it (older gemmi writes it so too)
h = 'H' + hm.split(':')[0][1:]
lines = [l[:55] + h.ljust(11) + l[66:] if l.startswith('CRYST1') else l for l in open('r.pdb')]
open('h.pdb', 'w').write(''.join(lines))
print([l[55:66].strip() for l in open('h.pdb') if l.startswith('CRYST1')][0])
)";
    const std::string cryst1 = run_python(py, d.path());
    ASSERT_EQ(cryst1.substr(0, 2), "H ") << cryst1;
    const ImportRun r = run_import(d, "h.pdb P h.par");
    ASSERT_EQ(r.status, 0) << r.console;
    auto s = read_par(d, "h.par");
    bool twice = false;
    EXPECT_EQ(zerna_ops(*s, twice), want);
    EXPECT_FALSE(twice);
    EXPECT_NE(d.slurp("h.par").find("! SPACE GROUP R "), std::string::npos) << d.slurp("h.par");
  }
}

// Non-standard settings that the table lacks (another cell choice, origin
// or axes order), given by the operator loop, by the setting's symbol with
// its Hall symbol, or by the number with the Hall symbol: each way the
// file Zerna reads holds gemmi's group of that setting under the
// setting's name (the number beside the Hall symbol named it "P ?"), and
// the atom on the special position has gemmi's site order. A symbol that
// is no Hermann-Mauguin symbol stops the run however good its Hall symbol.
TEST(Symmetry, NonStandardSettingsFromTheHallSymbol) {
  struct Case {
    const char* hm;
    const char* cell;
    const char* special;  // fractional position of Ni1 on a special position
  };
  const Case cases[] = {
      {"P 1 21/n 1", "6 7.95 9.2 90 98.5 90", "0 0 0"},        // inversion centre
      {"I 1 2/a 1", "13.4 7.1 16.1 90 118.7 90", "0.25 0.31 0"},  // twofold axis
      {"P n n n:1", "7 7.5 8 90 90 90", "0 0 0"},               // 222 at the origin of choice 1
      {"P b n m", "8.13 9.05 6.62 90 90 90", "0.21 0.33 0.25"},  // mirror
  };
  TempDir d("import_symmetry_ns_");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hm);
    const std::set<Op> want = gemmi_ops(d, c.hm);
    ASSERT_FALSE(want.empty());
    const std::string py = "import os, gemmi\nos.chdir('" + d.str() + "')\nsg = gemmi.find_spacegroup_by_name('" + c.hm +
                           "')\ncell = [float(x) for x in '" + c.cell + "'.split()]\nni = [float(x) for x in '" + c.special +
                           R"('.split()]
names = ['a', 'b', 'c', 'alpha', 'beta', 'gamma']
head = 'data_t\n' + ''.join('_cell_%s %s\n' % (('length_' if i < 3 else 'angle_') + n, v) for i, (n, v) in enumerate(zip(names, cell)))
head += '_diffrn_radiation_wavelength 0.71073\n'
ops = 'loop_\n_space_group_symop_operation_xyz\n' + ''.join("'%s'\n" % op.triplet() for op in sg.operations())
uc = gemmi.UnitCell(*cell)
c0 = uc.orthogonalize(gemmi.Fractional(ni[0] + 0.11, ni[1] + 0.13, ni[2] + 0.17))
atoms = [('Ni1', 'Ni', uc.orthogonalize(gemmi.Fractional(*ni))), ('C1', 'C', c0),
         ('O1', 'O', c0 + gemmi.Position(1.2, 0, 0)), ('N1', 'N', c0 + gemmi.Position(0, 1.3, 0.2))]
sites = 'loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n'
for n, e, p in atoms:
    f = uc.fractionalize(p)
    sites += '%s %s %.6f %.6f %.6f 0.01\n' % (n, e, f.x, f.y, f.z)
hall = "_space_group_name_Hall '%s'\n" % sg.hall
open('listed.cif', 'w').write(head + "_space_group_name_H-M_alt '%s'\n" % sg.xhm() + ops + sites)
open('symbol.cif', 'w').write(head + "_space_group_name_H-M_alt '%s'\n" % sg.xhm() + hall + sites)
open('number.cif', 'w').write(head + '_space_group_IT_number %d\n' % sg.number + hall + sites)
bad = sg.xhm().split(':')[0] + ' x'
open('malformed.cif', 'w').write(head + "_space_group_name_H-M_alt '%s'\n" % bad + hall + sites)
go = sg.operations()
order = sum(1 for op in go for t in [op.apply_to_xyz(ni)] if all(abs((a - b) - round(a - b)) < 1e-6 for a, b in zip(t, ni)))
print('ORDER', order)
)";
    const std::string out = run_python(py, d.path());
    const size_t at = out.find("ORDER ");
    ASSERT_NE(at, std::string::npos) << out;
    const int order = std::stoi(out.substr(at + 6));
    EXPECT_GT(order, 1);
    for (const char* name : {"listed", "symbol", "number"}) {
      SCOPED_TRACE(name);
      const ImportRun r = run_import(d, std::string(name) + ".cif C " + name + ".par");
      ASSERT_EQ(r.status, 0) << r.console << d.slurp("Import2Zerna.log");
      // Origin choice 1 by its symbol is in the suite's table (the same
      // operators as the Hall symbol's).
      const bool origin1_symbol = std::string(name) == "symbol" && std::string(c.hm).find(":1") != std::string::npos;
      if (std::string(name) != "listed" && !origin1_symbol) {
        EXPECT_NE(d.slurp("Import2Zerna.log").find(" Operators from the Hall symbol "), std::string::npos);
      }
      auto s = read_par(d, std::string(name) + ".par");
      bool twice = false;
      EXPECT_EQ(zerna_ops(*s, twice), want);
      EXPECT_FALSE(twice);
      EXPECT_EQ(trim(s->st().symmmodule.SGSYMBOL), c.hm);
      const auto atoms = par_atoms(d.slurp(std::string(name) + ".par"));
      ASSERT_EQ(atoms.count("Ni1"), 1u);
      EXPECT_EQ(atoms.at("Ni1").mult, order);
      EXPECT_EQ(atoms.at("C1").mult, 1);
    }
    const ImportRun r = run_import(d, "malformed.cif C malformed.par");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.console.find("IS NOT IN THE TABLE OF STANDARD SETTINGS AND NO OPERATORS ARE LISTED"), std::string::npos)
        << r.console;
    EXPECT_FALSE(d.exists("malformed.par"));
  }
}

// The tetragonal groups of two origin choices, with an atom on a -4 site
// and coordinates of either choice, as programs write their CIFs: the
// symbol without a choice beside the Hall symbol is the Hall symbol's
// setting, never the table's choice 2 in silence; ":2" alone is the
// table's own setting and ":1" alone origin choice 1; the symbol alone takes
// choice 2 and says so; a model whose operators are choice 1 under the
// bare symbol gets from Zerna's CIF the Hall symbol of choice 1, never
// that of choice 2.
TEST(Symmetry, TetragonalOriginChoices) {
  struct Case {
    const char* tag;
    const char* hm;
    const char* cell;
    const char* special;  // a -4 site of origin choice 2
  };
  const Case cases[] = {
      {"i41a", "I 41/a", "5.4 5.4 11.9 90 90 90", "0 0.25 0.125"},
      {"p4n", "P 4/n", "8.2 8.2 6.1 90 90 90", "0.75 0.25 0"},
      {"p42n", "P 42/n", "9.1 9.1 6.4 90 90 90", "0.25 0.25 0.25"},
  };
  TempDir d("import_origin_choice_");
  // One python run writes every file and gives gemmi's groups: "OP key"
  // and the operator, "ORDER key n" for the site.
  std::string table = "cases = [\n";
  for (const Case& c : cases)
    table += std::string("  ('") + c.tag + "', '" + c.hm + "', '" + c.cell + "', '" + c.special + "'),\n";
  const std::string py = "import os, gemmi\nos.chdir('" + d.str() + "')\n" + table + R"(]
names = ['a', 'b', 'c', 'alpha', 'beta', 'gamma']
for tag, hm, cell, special in cases:
  for choice in '12':
    sg = gemmi.find_spacegroup_by_name(hm + ':' + choice)
    key = tag + '_' + choice
    for op in sg.operations():
        r = [v // op.DEN for row in op.rot for v in row]
        t = [(v * 12 // op.DEN) % 12 for v in op.tran]
        print('OP', key, ' '.join(str(x) for x in r + t))
    cell_v = [float(x) for x in cell.split()]
    shift = [t / 24.0 for t in sg.basisop.tran]
    ni = [float(a) + b for a, b in zip(special.split(), shift)]
    head = 'data_t\n' + ''.join('_cell_%s %s\n' % (('length_' if i < 3 else 'angle_') + n, v) for i, (n, v) in enumerate(zip(names, cell_v)))
    head += '_diffrn_radiation_wavelength 0.71073\n'
    ops = 'loop_\n_space_group_symop_operation_xyz\n' + ''.join("'%s'\n" % op.triplet() for op in sg.operations())
    uc = gemmi.UnitCell(*cell_v)
    c0 = uc.orthogonalize(gemmi.Fractional(ni[0] + 0.11, ni[1] + 0.13, ni[2] + 0.07))
    atoms = [('Ni1', 'Ni', uc.orthogonalize(gemmi.Fractional(*ni))), ('C1', 'C', c0),
             ('O1', 'O', c0 + gemmi.Position(1.2, 0, 0)), ('N1', 'N', c0 + gemmi.Position(0, 1.3, 0.2))]
    sites = 'loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n'
    for n, e, p in atoms:
        f = uc.fractionalize(p)
        sites += '%s %s %.6f %.6f %.6f 0.01\n' % (n, e, f.x % 1, f.y % 1, f.z % 1)
    plain = "_space_group_name_H-M_alt '%s'\n" % hm
    open(key + '_hall.cif', 'w').write(head + plain + "_space_group_name_Hall '%s'\n" % sg.hall + sites)
    open(key + '_choice.cif', 'w').write(head + "_space_group_name_H-M_alt '%s'\n" % sg.xhm() + sites)
    open(key + '_plain.cif', 'w').write(head + plain + sites)
    open(key + '_listed.cif', 'w').write(head + plain + ops + sites)
    # The Hall symbol of another group with the same rotations beside the
    # symbol: P 4/n beside P 42/n.
    other = gemmi.find_spacegroup_by_name(('P 4/n' if hm == 'P 42/n' else 'P 42/n') + ':1')
    open(key + '_clash.cif', 'w').write(head + plain + "_space_group_name_Hall '%s'\n" % other.hall + sites)
    go = sg.operations()
    order = sum(1 for op in go for t in [op.apply_to_xyz(ni)] if all(abs((a - b) - round(a - b)) < 1e-6 for a, b in zip(t, ni)))
    print('ORDER', key, order)
)";
  std::istringstream made(run_python(py, d.path()));
  std::map<std::string, std::set<Op>> groups;
  std::map<std::string, int> orders;
  for (std::string word, key; made >> word >> key;) {
    if (word == "OP") {
      Op o{};
      for (int& v : o) made >> v;
      groups[key].insert(o);
    } else if (word == "ORDER") {
      made >> orders[key];
    }
  }
  ASSERT_EQ(groups.size(), 6u) << made.str();
  std::string zerna_cmds = std::string("FILE TABL ") + ZERNA_DATA_DIR + "/zerna.tab\nFILE WAVE " + ZERNA_DATA_DIR + "/WAVEF\n";
  for (const Case& c : cases) {
    for (const char* choice : {"1", "2"}) {
      const std::string key = std::string(c.tag) + "_" + choice;
      SCOPED_TRACE(key);
      const std::set<Op>& want = groups[key];
      EXPECT_EQ(orders[key], 4);
      auto check = [&](const std::string& way, const std::set<Op>& group) {
        SCOPED_TRACE(way);
        const std::string name = key + "_" + way;
        const ImportRun r = run_import(d, name + ".cif C " + name + ".par");
        if (r.status != 0) {
          ADD_FAILURE() << r.console << d.slurp("Import2Zerna.log");
          return r.console;
        }
        auto s = read_par(d, name + ".par");
        bool twice = false;
        EXPECT_EQ(zerna_ops(*s, twice), group);
        EXPECT_FALSE(twice);
        const auto atoms = par_atoms(d.slurp(name + ".par"));
        if (group == want && atoms.count("Ni1") == 1u) {
          EXPECT_EQ(atoms.at("Ni1").mult, orders[key]);
          EXPECT_EQ(atoms.at("C1").mult, 1);
        } else {
          EXPECT_EQ(atoms.count("Ni1"), 1u);
        }
        return r.console;
      };
      check("hall", want);
      if (std::string(c.tag) != "i41a") {
        check("clash", groups[std::string(c.tag) + "_2"]);
      }
      if (std::string(choice) == "2") {
        EXPECT_EQ(check("choice", want).find("origin choice"), std::string::npos);
      } else {
        // Choice 1 read as choice 2: the atom is off its site, and said so.
        const std::string plain = check("plain", groups[std::string(c.tag) + "_2"]);
        EXPECT_NE(plain.find("NOTICE: space group '" + std::string(c.hm) +
                             "' names no origin choice: the table's origin choice 2"),
                  std::string::npos)
            << plain;
        // ":1" alone is gemmi's origin choice 1, in silence.
        EXPECT_EQ(check("choice", want).find("origin choice"), std::string::npos);
      }
      check("listed", want);
      zerna_cmds += "FILE PARA " + key + "_listed.par\nWRIT CIF " + key + "_z.cif\n";
    }
  }
  d.write("z.inp", zerna_cmds + "EXIT\n");
  const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "z.inp");
  ASSERT_EQ(z.status, 0) << z.console;
  // Each written CIF: the group its operators make, and its Hall symbol
  // when there is one, the same group or not.
  const std::string cif = run_python("import os, gemmi\nos.chdir('" + d.str() + "')\n" + table + R"(]
for tag, hm, cell, special in cases:
  for choice in '12':
    b = gemmi.cif.read(tag + '_' + choice + '_z.cif').sole_block()
    hall = gemmi.cif.as_string(b.find_value('_space_group_name_Hall'))
    ops = gemmi.GroupOps([gemmi.Op(gemmi.cif.as_string(v)) for v in b.find_values('_space_group_symop_operation_xyz')])
    named = gemmi.find_spacegroup_by_ops(ops)
    same = '?' if hall.endswith('?') else ('SAME' if gemmi.symops_from_hall(hall) == ops else 'OTHER')
    print(tag + '_' + choice, named.xhm().replace(' ', '') if named else '-', same)
    # Each bond's site-symmetry code on the row of the loop it names.
    loop = [gemmi.Op(gemmi.cif.as_string(v)) for v in b.find_values('_space_group_symop_operation_xyz')]
    pos = {r[0]: [gemmi.cif.as_number(r[i]) for i in (1, 2, 3)]
           for r in b.find(['_atom_site_label', '_atom_site_fract_x', '_atom_site_fract_y', '_atom_site_fract_z'])}
    uc = gemmi.UnitCell(*[float(x) for x in cell.split()])
    def image(code, f):
        if code == '.': return f
        k, t = code.split('_')
        return [a + int(c) - 5 for a, c in zip(loop[int(k) - 1].apply_to_xyz(f), t)]
    rows = b.find(['_geom_bond_atom_site_label_1', '_geom_bond_atom_site_label_2', '_geom_bond_distance',
                   '_geom_bond_site_symmetry_2'])
    coded = [r for r in rows if r[3] != '.']
    worst = max(abs(uc.orthogonalize(gemmi.Fractional(*[a - b for a, b in zip(image(r[3], pos[r[1]]), pos[r[0]])])).length()
                    - float(r[2].split('(')[0])) for r in rows)
    print('BONDS', tag + '_' + choice, len(coded), worst)
)",
                                     d.path());
  for (const Case& c : cases) {
    const std::string hm = std::regex_replace(c.hm, std::regex(" "), "");
    EXPECT_NE(cif.find(std::string(c.tag) + "_1 " + hm + ":1 SAME\n"), std::string::npos) << cif;
    EXPECT_NE(cif.find(std::string(c.tag) + "_2 " + hm + ":2 SAME\n"), std::string::npos) << cif;
  }
  // The site-symmetry codes of the bonds (Ni1 to the images of C1 and N1
  // around its -4 site) point at operators whose printed translations
  // dropped whole cells: each code gives its distance.
  std::istringstream bonds(cif);
  int lines = 0;
  for (std::string w, key; bonds >> w;) {
    if (w != "BONDS") continue;
    int coded = 0;
    double worst = 1e9;
    bonds >> key >> coded >> worst;
    ++lines;
    EXPECT_GE(coded, 1) << key << "\n" << cif;
    EXPECT_LT(worst, 2e-3) << key << "\n" << d.slurp(key + "_z.cif");
  }
  EXPECT_EQ(lines, 6) << cif;
}

// A SHELXL file names no group, only LATT and SYMM: the import names it
// from the operators, a standard setting of the table or another one
// (I 1 2/a 1, which stayed "I ?"), so that Zerna's CIF gives the H-M and
// Hall symbols of gemmi's group.
TEST(Symmetry, ShelxlGroupNamedFromItsOperators) {
  const char* groups[] = {"C 1 2/c 1", "P 21 21 21", "I 1 2/a 1"};
  TempDir d("import_shelx_group_");
  for (const char* g : groups) {
    SCOPED_TRACE(g);
    const std::string py = "import os, gemmi\nos.chdir('" + d.str() + "')\nsg = gemmi.find_spacegroup_by_name('" + g +
                           R"(')
ops = list(sg.operations().sym_ops)
centro = gemmi.Op('-x,-y,-z') in ops
if centro: ops = [op for op in ops if op.det_rot() > 0]
latt = ('PIRFABC'.index(sg.hm[0]) + 1) * (1 if centro else -1)
cards = [op.triplet().upper() for op in ops if op.triplet() != 'x,y,z']
beta = 90 if sg.crystal_system_str() == 'orthorhombic' else 101.5
t = 'TITL hand-made\nCELL 0.71073 9.1 7.2 11.3 90 %s 90\nZERR 4 0.001 0.001 0.001 0 0.01 0\nLATT %d\n' % (beta, latt)
t += ''.join('SYMM %s\n' % c for c in cards) + 'SFAC C N O\nUNIT 8 8 8\nFVAR 1.0\n'
# A bent C-O-N fragment at a general position.
t += 'C1 1 0.1234 0.2345 0.3456 11.0 0.02\nO1 3 0.2553 0.2345 0.3456 11.0 0.02\nN1 2 0.1234 0.4151 0.3456 11.0 0.02\n'
t += 'HKLF 4\nEND\n'
open('g.res', 'w').write(t)
print('WRITTEN', sg.number, sg.is_reference_setting())
)";
    std::istringstream made(run_python(py, d.path()));
    std::string word;
    int number = 0;
    std::string standard;
    ASSERT_TRUE(made >> word >> number >> standard && word == "WRITTEN") << made.str();
    const ImportRun r = run_import(d, "g.res S g.par");
    ASSERT_EQ(r.status, 0) << r.console << d.slurp("Import2Zerna.log");
    d.write("z.inp", std::string("FILE TABL ") + ZERNA_DATA_DIR + "/zerna.tab\nFILE WAVE " + ZERNA_DATA_DIR +
                         "/WAVEF\nFILE PARA g.par\nWRIT CIF g.cif\nEXIT\n");
    const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "z.inp");
    ASSERT_EQ(z.status, 0) << z.console;
    const std::string out = run_python("import os, gemmi\nos.chdir('" + d.str() + "')\nsg = gemmi.find_spacegroup_by_name('" +
                                           g + R"(')
b = gemmi.cif.read('g.cif').sole_block()
hm, hall = (b.find_value('_space_group_name_H-M_alt').strip("'"), b.find_value('_space_group_name_Hall').strip("'"))
named = gemmi.find_spacegroup_by_name(hm)
ok = named is not None and named.number == sg.number and gemmi.symops_from_hall(hall) == sg.operations()
ok = ok and named.operations() == sg.operations()
print('OK' if ok else 'BAD %s %s' % (hm, hall))
)",
                                       d.path());
    EXPECT_NE(out.find("OK"), std::string::npos) << out << d.slurp("g.par").substr(0, 300);
  }
}

// A CIF that lists its operators under either tag and names no group gets
// the name the SHELXL path gives the same operators as LATT and SYMM cards,
// one gemmi finds with these operators (it kept "P ?" and "C ?").
TEST(Symmetry, CifOperatorsWithoutSymbolNamedAsShelxl) {
  const char* groups[] = {"P 1 21/n 1", "P 1 21/c 1", "P 1 21/a 1", "C 1 2/c 1"};
  TempDir d("import_cif_ops_named_");
  for (const char* g : groups)
    for (const char* tag : {"_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz"}) {
      SCOPED_TRACE(std::string(g) + " " + tag);
      const std::string py = "import os, gemmi\nos.chdir('" + d.str() + "')\nsg = gemmi.find_spacegroup_by_name('" + g +
                             "')\ntag = '" + tag + R"('
all_ops = list(sg.operations())
ops = list(sg.operations().sym_ops)
centro = gemmi.Op('-x,-y,-z') in ops
if centro: ops = [op for op in ops if op.det_rot() > 0]
latt = ('PIRFABC'.index(sg.hm[0]) + 1) * (1 if centro else -1)
cards = [op.triplet().upper() for op in ops if op.triplet() != 'x,y,z']
t = 'TITL hand-made\nCELL 0.71073 9.1 7.2 11.3 90 101.5 90\nZERR 4 0.001 0.001 0.001 0 0.01 0\nLATT %d\n' % latt
t += ''.join('SYMM %s\n' % c for c in cards) + 'SFAC C N O\nUNIT 8 8 8\nFVAR 1.0\n'
t += 'C1 1 0.1234 0.2345 0.3456 11.0 0.02\nO1 3 0.2553 0.2345 0.3456 11.0 0.02\nN1 2 0.1234 0.4151 0.3456 11.0 0.02\n'
open('g.res', 'w').write(t + 'HKLF 4\nEND\n')
c = 'data_t\n_cell_length_a 9.1\n_cell_length_b 7.2\n_cell_length_c 11.3\n_cell_angle_alpha 90\n'
c += '_cell_angle_beta 101.5\n_cell_angle_gamma 90\n_diffrn_radiation_wavelength 0.71073\nloop_\n' + tag + '\n'
c += ''.join("'%s'\n" % op.triplet() for op in all_ops)
c += 'loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n'
c += '_atom_site_U_iso_or_equiv\nC1 C 0.1234 0.2345 0.3456 0.02\nO1 O 0.2553 0.2345 0.3456 0.02\n'
c += 'N1 N 0.1234 0.4151 0.3456 0.02\n'
open('g.cif', 'w').write(c)
print('WRITTEN')
)";
      ASSERT_NE(run_python(py, d.path()).find("WRITTEN"), std::string::npos);
      ImportRun r = run_import(d, "g.res S s.par");
      ASSERT_EQ(r.status, 0) << r.console;
      r = run_import(d, "g.cif C c.par");
      ASSERT_EQ(r.status, 0) << r.console;
      auto group_line = [&](const std::string& file) {
        const std::string par = d.slurp(file);
        const size_t at = par.find("! SPACE GROUP ");
        return at == std::string::npos ? std::string() : par.substr(at, par.find('\n', at) - at);
      };
      const std::string shelx = group_line("s.par"), cif = group_line("c.par");
      ASSERT_FALSE(shelx.empty());
      EXPECT_EQ(cif, shelx);
      EXPECT_EQ(cif.find('?'), std::string::npos) << cif;
      const std::string name = cif.substr(14, cif.find_last_not_of(' ') - 13);
      const std::string out = run_python("import gemmi\nn = gemmi.find_spacegroup_by_name('" + name +
                                             "')\nprint('OK' if n is not None and n.operations() == "
                                             "gemmi.find_spacegroup_by_name('" + g + "').operations() else 'BAD')\n",
                                         d.path());
      EXPECT_NE(out.find("OK"), std::string::npos) << name;
    }
}

// Settings the table of standard settings lacks, the most common of all
// among them (P 1 21/n 1), a centred and a c-unique monoclinic one, an
// orthorhombic one, origin choice 1, an R group on rhombohedral axes, and
// beside them a standard setting and a triclinic group. A CIF listing the
// operators through Import2Zerna and Zerna's WRIT CIF names the setting
// its operators are in, as gemmi finds it from them (H-M, Hall, number;
// 'P ?' and no number before); the SHELXL, XD and PDB files Zerna writes
// come back under the same name and operators (they came back as "P ?").
TEST(Symmetry, SettingsTheTableLacksAreNamedInZernasExports) {
  struct Case {
    const char* key;
    const char* hm;      // gemmi's name of the setting
    const char* cell;
    const char* at;      // a general position for the C-O-N fragment
    const char* named;   // the name the parameter file keeps
  };
  const Case cases[] = {
      {"p21n", "P 1 21/n 1", "7.1 8.3 9.2 90 104.5 90", "0.1234 0.2345 0.3456", "P 1 21/n 1"},
      {"i2a", "I 1 2/a 1", "13.4 7.1 16.1 90 118.7 90", "0.1234 0.2345 0.3456", "I 1 2/a 1"},
      {"p21b", "P 1 1 21/b", "7.1 8.3 9.2 90 90 104.5", "0.1234 0.2345 0.3456", "P 1 1 21/b"},
      {"pbnm", "P b n m", "8.13 9.05 6.62 90 90 90", "0.2001 0.3668 0.4801", "P b n m"},
      {"fddd1", "F d d d:1", "14 15 16 90 90 90", "0.1218 0.087 0.4181", "F d d d:1"},
      {"r3cr", "R -3 c:R", "9.5 9.5 9.5 68 68 68", "0.4311 0.4176 0.1434", "R -3 c"},
      {"c2c", "C 1 2/c 1", "13.0 8.0 11.0 90 100 90", "0.1234 0.2345 0.3456", "C 2/c"},
      {"p1bar", "P -1", "7.0 8.0 9.0 75 82 88", "0.1234 0.2345 0.3456", "P -1"},
  };
  TempDir d("import_symmetry_settings_");
  const std::string tables =
      std::string("FILE TABL ") + ZERNA_DATA_DIR + "/zerna.tab\nFILE WAVE " + ZERNA_DATA_DIR + "/WAVEF\n";
  // What a CIF names (H-M, Hall, number) beside the group gemmi finds from
  // its operator loop; "OK" when they agree.
  const std::string named_py = R"(
import gemmi, sys
b = gemmi.cif.read(sys.argv[1]).sole_block()
hm, hall, number = (gemmi.cif.as_string(b.find_value(t)) for t in
                    ('_space_group_name_H-M_alt', '_space_group_name_Hall', '_space_group_IT_number'))
ops = gemmi.GroupOps([gemmi.Op(gemmi.cif.as_string(v)) for v in b.find_values('_space_group_symop_operation_xyz')])
sg = gemmi.find_spacegroup_by_ops(ops)
by_name = gemmi.find_spacegroup_by_name(hm)
ok = (sg is not None and by_name is not None and by_name.xhm() == sg.xhm() and hall == sg.hall and
      number == str(sg.number) and gemmi.symops_from_hall(hall) == ops)
print('OK' if ok else 'BAD', sg.xhm() if sg else '-', '|', hm, '|', hall, '|', number)
)";
  d.write("named.py", named_py);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string py = "import os, gemmi\nos.chdir('" + d.str() + "')\nsg = gemmi.find_spacegroup_by_name('" + c.hm +
                           "')\ncell = [float(x) for x in '" + c.cell + "'.split()]\nat = [float(x) for x in '" + c.at +
                           R"('.split()]
names = ['a', 'b', 'c', 'alpha', 'beta', 'gamma']
head = 'data_t\n' + ''.join('_cell_%s %s\n' % (('length_' if i < 3 else 'angle_') + n, v) for i, (n, v) in enumerate(zip(names, cell)))
head += "_diffrn_radiation_wavelength 0.71073\n_space_group_name_H-M_alt '%s'\n" % sg.xhm()
ops = 'loop_\n_space_group_symop_operation_xyz\n' + ''.join("'%s'\n" % op.triplet() for op in sg.operations())
uc = gemmi.UnitCell(*cell)
c0 = uc.orthogonalize(gemmi.Fractional(*at))
atoms = [('C1', 'C', c0), ('O1', 'O', c0 + gemmi.Position(1.2, 0, 0)), ('N1', 'N', c0 + gemmi.Position(0, 1.3, 0.2))]
sites = 'loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n'
for n, e, p in atoms:
    f = uc.fractionalize(p)
    sites += '%s %s %.6f %.6f %.6f 0.02\n' % (n, e, f.x, f.y, f.z)
open('in.cif', 'w').write(head + ops + sites)
)";
    run_python(py, d.path());
    const std::set<Op> want = gemmi_ops(d, c.hm);
    ASSERT_FALSE(want.empty());
    ImportRun r = run_import(d, "in.cif C m.par");
    ASSERT_EQ(r.status, 0) << r.console << d.slurp("Import2Zerna.log");
    // The exports together, then WRIT CIF alone in a fresh run.
    d.write("z.inp", tables + "FILE PARA m.par\nWRIT CIF z.cif\nWRIT SHEL\nWRIT XD\nWRIT PDB z.pdb\nEXIT\n");
    zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "z.inp");
    ASSERT_EQ(z.status, 0) << z.console;
    d.write("y.inp", tables + "FILE PARA m.par\nWRIT CIF y.cif\nEXIT\n");
    z = zerna::testsupport::run_zerna(d, "y.inp");
    ASSERT_EQ(z.status, 0) << z.console;
    for (const char* cif : {"z.cif", "y.cif"}) {
      const std::string out = run_python("import sys\nsys.argv = ['', '" + d.str() + "/" + cif + "']\nexec(open('" + d.str() +
                                             "/named.py').read())\n",
                                         d.path());
      EXPECT_EQ(out.rfind("OK ", 0), 0u) << cif << ": " << out;
    }
    for (const char* args : {"m.ins S back.par", "xd.inp D back.par xd.mas", "z.pdb P back.par"}) {
      SCOPED_TRACE(args);
      r = run_import(d, args);
      ASSERT_EQ(r.status, 0) << r.console << d.slurp("Import2Zerna.log");
      const std::string par = d.slurp("back.par");
      const size_t p = par.find("! SPACE GROUP ");
      ASSERT_NE(p, std::string::npos) << par.substr(0, 400);
      EXPECT_EQ(trim(par.substr(p + 14, par.find('\n', p) - p - 14)), c.named);
      auto s = read_par(d, "back.par");
      bool twice = false;
      EXPECT_EQ(zerna_ops(*s, twice), want);
      EXPECT_FALSE(twice);
      EXPECT_EQ(trim(s->st().symmmodule.SGSYMBOL), c.named);
    }
  }
}

// A group of no setting known (P 21/n with its origin moved by 1/4 of c,
// from its Hall symbol): Zerna's CIF names it "?" (unknown), which gemmi
// reads, and lists the operators, which give back the same group. It wrote
// 'P ?', which a reader takes for a Hall symbol and refuses.
TEST(Symmetry, GroupOfNoKnownSettingIsUnnamedInZernasCif) {
  TempDir d("import_symmetry_unnamed_");
  d.write("in.cif", "data_u\n_cell_length_a 7.10\n_cell_length_b 8.20\n_cell_length_c 9.30\n_cell_angle_alpha 90\n"
                    "_cell_angle_beta 104.5\n_cell_angle_gamma 90\n_diffrn_radiation_wavelength 0.71073\n"
                    "_space_group_name_Hall '-P 2yn (0 0 3)'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                    "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
                    "C1 C 0.1234 0.2345 0.3456 0.02\nO1 O 0.2834 0.2345 0.3456 0.02\nN1 N 0.1234 0.3945 0.3456 0.02\n");
  ASSERT_EQ(run_import(d, "in.cif C m.par").status, 0) << d.slurp("Import2Zerna.log");
  d.write("z.inp", std::string("FILE TABL ") + ZERNA_DATA_DIR + "/zerna.tab\nFILE WAVE " + ZERNA_DATA_DIR +
                       "/WAVEF\nFILE PARA m.par\nWRIT CIF z.cif\nEXIT\n");
  const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "z.inp");
  ASSERT_EQ(z.status, 0) << z.console;
  const std::string out = run_python("import os\nos.chdir('" + d.str() + "')\n" + R"(
import gemmi
b = gemmi.cif.read('z.cif').sole_block()
names = [b.find_value(t) for t in ('_space_group_name_H-M_alt', '_space_group_name_Hall', '_space_group_IT_number')]
ops = gemmi.GroupOps([gemmi.Op(gemmi.cif.as_string(v)) for v in b.find_values('_space_group_symop_operation_xyz')])
same = ops == gemmi.symops_from_hall('-P 2yn (0 0 3)')
print('OK' if names == ['?', '?', '?'] and same else 'BAD %s %s' % (names, same))
)",
                                     d.path());
  EXPECT_EQ(out.rfind("OK", 0), 0u) << out;
}

// Listed operators that do not keep the cell's metric (the mirror x <-> y
// of a monoclinic cell whose a and b differ) make of the cell no crystal:
// the run stops naming the operator, the cell and the line, whichever file
// lists them (CIF loop, PDB REMARK 290, SHELXL SYMM), and leaves no output.
// The same mirror on a cell of a = b is kept.
// A Hall symbol is held to what listed operators are: its operators must
// keep the cell's metric, and beside a space-group symbol of another group
// or setting (not another origin) the symbol is followed, with a notice
// naming both; before, a monoclinic cell took the operators of P b c a in
// silence, and "P 1 21/n 1" with the Hall symbol of P b c a was given P b c a.
TEST(Symmetry, HallSymbolOfAnotherGroupOrCellIsTold) {
  TempDir d("import_symmetry_hall_");
  const std::string sites =
      "_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
      "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\nFe1 Fe 0 0 0 0.011\n"
      "C1 C 0.1234 0.2345 0.3456 0.020\nN1 N 0.3100 0.0700 0.6200 0.025\n";
  const std::string mono = "data_m\n_cell_length_a 7.10\n_cell_length_b 8.20\n_cell_length_c 9.30\n"
                           "_cell_angle_alpha 90\n_cell_angle_beta 104.5\n_cell_angle_gamma 90\n";
  struct Case {
    const char* name;
    std::string group;
    const char* used;    // the setting whose operators the model gets, "" when the run stops
    const char* notice;  // the symbol the notice names
  };
  const Case cases[] = {
      {"hall_only", "_space_group_name_Hall '-P 2ac 2ab'\n", "", ""},
      {"other_group", "_symmetry_space_group_name_H-M 'P 1 21/n 1'\n_space_group_name_Hall '-P 2ac 2ab'\n",
       "P 1 21/n 1", "P 1 21/n 1"},
      {"other_setting", "_symmetry_space_group_name_H-M 'P 1 21/c 1'\n_space_group_name_Hall '-P 2yn'\n", "P 1 21/c 1",
       "P 21/c"},
      {"agreeing", "_symmetry_space_group_name_H-M 'P 1 21/n 1'\n_space_group_name_Hall '-P 2yn'\n", "P 1 21/n 1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.write(std::string(c.name) + ".cif", mono + c.group + sites);
    const std::string out = std::string(c.name) + ".par";
    const ImportRun r = run_import(d, std::string(c.name) + ".cif C " + out);
    if (!*c.used) {
      EXPECT_NE(r.status, 0);
      EXPECT_NE(r.console.find("DOES NOT KEEP THE METRIC OF THE CELL 7.1 8.2 9.3 90 104.5 90"), std::string::npos)
          << r.console;
      EXPECT_FALSE(d.exists(out));
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.console;
    auto s = read_par(d, out);
    bool twice = false;
    EXPECT_EQ(zerna_ops(*s, twice), gemmi_ops(d, c.used));
    EXPECT_EQ(r.console.find("does not name the setting of the space group") != std::string::npos, *c.notice != 0)
        << r.console;
    if (*c.notice) {
      EXPECT_NE(r.console.find(std::string("the space group '") + c.notice + "': the operators of"), std::string::npos)
          << r.console;
    }
  }
}

TEST(Symmetry, ListedOperatorsMustKeepTheCellMetric) {
  const std::string mono = "6.823 8.989 9.654 90 103.4 90", square = "8.5 8.5 9.654 90 90 90";
  auto cif = [](const std::string& cell) {
    std::istringstream in(cell);
    std::string v[6];
    for (std::string& x : v) in >> x;
    return "data_m\n_cell_length_a " + v[0] + "\n_cell_length_b " + v[1] + "\n_cell_length_c " + v[2] +
           "\n_cell_angle_alpha " + v[3] + "\n_cell_angle_beta " + v[4] + "\n_cell_angle_gamma " + v[5] +
           "\n_diffrn_radiation_wavelength 0.71073\nloop_\n_space_group_symop_operation_xyz\n'x,y,z'\n'y,x,z'\n"
           "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
           "_atom_site_U_iso_or_equiv\nC1 C 0.1234 0.4345 0.3456 0.02\nO1 O 0.2834 0.4345 0.3456 0.02\n"
           "N1 N 0.1234 0.5945 0.3456 0.02\n";
  };
  const std::string pdb =
      "REMARK 290     1555   X,Y,Z\nREMARK 290     2555   Y,X,Z\n"
      "CRYST1    6.823    8.989    9.654  90.00 103.40  90.00 P 1           1\n"
      "HETATM    1  O1  HOH A   1       3.000   1.500   2.000  1.00  2.00           O  \n"
      "HETATM    2  H1  HOH A   1       3.960   1.500   2.000  1.00  3.00           H  \n"
      "HETATM    3  H2  HOH A   1       2.760   2.430   2.000  1.00  3.00           H  \nEND\n";
  const std::string res = "TITL hand-made\nCELL 0.71073 6.823 8.989 9.654 90 103.4 90\nZERR 4 0.001 0.001 0.001 0 0.01 0\n"
                          "LATT -1\nSYMM Y, X, Z\nSFAC C O\nUNIT 8 8\nFVAR 1.0\n"
                          "C1 1 0.1234 0.2345 0.3456 11.0 0.02\nO1 2 0.2234 0.2345 0.3456 11.0 0.02\nHKLF 4\nEND\n";
  const struct {
    const char* file;
    const char* format;
    std::string text;
    int line;  // of the operator named, 0 when the import runs
  } cases[] = {
      {"mono.cif", "C", cif(mono), 12},
      {"square.cif", "C", cif(square), 0},
      {"mono.pdb", "P", pdb, 2},
      {"mono.res", "S", res, 5},
  };
  TempDir d("import_ops_metric_");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    d.write(c.file, c.text);
    std::string out = std::string(c.file) + ".par";
    out[out.find('.')] = '_';
    const ImportRun r = run_import(d, std::string(c.file) + " " + c.format + " " + out);
    if (c.line == 0) {
      ASSERT_EQ(r.status, 0) << r.console;
      auto s = read_par(d, out);
      bool twice = false;
      EXPECT_EQ(zerna_ops(*s, twice).size(), 2u);
      continue;
    }
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.console.find("SYMMETRY OPERATOR Y, X, Z DOES NOT KEEP THE METRIC OF THE CELL " + mono), std::string::npos)
        << r.console;
    EXPECT_NE(r.console.find(std::string("file ") + c.file + "   line " + std::to_string(c.line) + "\n"), std::string::npos)
        << r.console;
    EXPECT_FALSE(d.exists(out));
  }
}

// A list of operators that is not a group (three of the four of P 21/n)
// is completed when the group is closed: a notice on the console and in
// the log names the operator added, and the notices counted say it; the
// whole list draws none. Zerna gets the whole group either way.
TEST(Symmetry, ListedOperatorsCompletedToTheirGroupAreNamed) {
  const std::string three = "'x,y,z'\n'-x+1/2,y+1/2,-z+1/2'\n'-x,-y,-z'\n", four = three + "'x+1/2,-y+1/2,z+1/2'\n";
  auto cif = [](const std::string& ops) {
    return "data_m\n_cell_length_a 6.823\n_cell_length_b 8.989\n_cell_length_c 9.654\n_cell_angle_alpha 90\n"
           "_cell_angle_beta 103.4\n_cell_angle_gamma 90\n_diffrn_radiation_wavelength 0.71073\nloop_\n"
           "_space_group_symop_operation_xyz\n" + ops +
           "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
           "_atom_site_U_iso_or_equiv\nC1 C 0.1234 0.2345 0.3456 0.02\nO1 O 0.3234 0.2345 0.3456 0.02\n"
           "N1 N 0.1234 0.3845 0.3456 0.02\n";
  };
  const std::string pdb =
      "REMARK 290     1555   X,Y,Z\nREMARK 290     2555   -X+1/2,Y+1/2,-Z+1/2\nREMARK 290     3555   -X,-Y,-Z\n"
      "CRYST1    6.823    8.989    9.654  90.00 103.40  90.00 P 1           1\n"
      "HETATM    1  O1  HOH A   1       3.000   1.500   2.000  1.00  2.00           O  \n"
      "HETATM    2  H1  HOH A   1       3.960   1.500   2.000  1.00  3.00           H  \n"
      "HETATM    3  H2  HOH A   1       2.760   2.430   2.000  1.00  3.00           H  \nEND\n";
  const struct {
    const char* file;
    const char* format;
    std::string text;
    const char* where;  // "" when no notice
  } cases[] = {
      {"three.cif", "C", cif(three), "_space_group_symop_operation_xyz"},
      {"four.cif", "C", cif(four), ""},
      {"three.pdb", "P", pdb, "REMARK 290"},
  };
  TempDir d("import_ops_completed_");
  const std::set<Op> want = gemmi_ops(d, "P 1 21/n 1");
  ASSERT_EQ(want.size(), 4u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    d.write(c.file, c.text);
    const ImportRun r = run_import(d, std::string(c.file) + " " + c.format + " m.par");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string said = std::string(" NOTICE: the 3 operators listed in ") + c.where +
                             " are no group: combining them adds 1 operator (1/2+X, 1/2-Y, 1/2+Z), and the group of 4 is used";
    const std::string log = d.slurp("Import2Zerna.log");
    EXPECT_EQ(r.console.find(said) != std::string::npos, *c.where != '\0') << r.console;
    EXPECT_EQ(log.find(said) != std::string::npos, *c.where != '\0') << log;
    EXPECT_EQ(log.find(" are no group") != std::string::npos, *c.where != '\0') << log;
    if (*c.where && *c.format == 'C') {
      EXPECT_NE(r.console.find("Check for 1  NOTICES"), std::string::npos) << r.console;
    }
    auto s = read_par(d, "m.par");
    bool twice = false;
    EXPECT_EQ(zerna_ops(*s, twice), want);
    EXPECT_FALSE(twice);
  }
}

}  // namespace
}  // namespace zimport::test
