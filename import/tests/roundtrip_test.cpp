// Round trips through the two programs: a multipolar L-alanine model with
// bisector axes (the import's own model of the measured structure, refined)
// written by Zerna in every format that carries a model and read back by
// Import2Zerna gives the same structure factors (parameter file, XD, MOLLY)
// or the same atoms (CIF, SHELXL, PDB, XYZ), also with axes on symmetry
// images (urea); a parameter file with
// multipole populations keeps the frames they belong to; urea's CIF says
// what coreCIF means and its XYZ copies hold each site once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "core/text_tools.h"
#include "import_fixture.h"
#include "state/zerna_state.h"

namespace zimport::test {
namespace {

void tables(const TempDir& d) {
  d.write("zerna.tab", slurp(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
  d.write("WAVEF", slurp(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
}

// The folder with the tables, a measured structure (data/sources
// diffraction/<name>/<name>.cif and .hkl) and the import's model `par` of it.
void imported(const TempDir& d, const std::string& name, const std::string& par) {
  tables(d);
  for (const char* ext : {".cif", ".hkl"}) d.write(name + ext, slurp(shared("diffraction/" + name + "/" + name + ext)));
  const ImportRun r = run_import(d, name + ".cif C " + par);
  ASSERT_EQ(r.status, 0) << r.console;
}

// Valence populations to three decimals, MOLLY's precision (XD keeps four,
// the parameter file five), so that every format holds the model whole.
std::string rounded_valences(const std::string& par) {
  std::istringstream in(par);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  for (size_t i = 0; i + 3 < lines.size(); ++i) {
    if (lines[i].compare(0, 5, "ATOM ") != 0) continue;
    std::string& p = lines[i + 3];
    const size_t b = p.find_first_not_of(' '), e = p.find(' ', b);
    char v[32];
    std::snprintf(v, sizeof v, "%.3f", std::atof(p.substr(b, e - b).c_str()));
    p.replace(b, e - b, v);
  }
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

struct Site {
  std::string name, element;
  std::array<double, 3> cart;
};

// The atoms of a parameter file as Zerna reads them, in angstroms along the
// cell edges (the cells here are orthogonal).
std::vector<Site> sites(const TempDir& d, const std::string& par) {
  auto s = read_par(d, par);
  const zerna::ZernaState& st = s->st();
  for (size_t k = 3; k < 6; ++k) EXPECT_FLOAT_EQ(st.cellmodule.CELLPAR[k], 90.0f) << par;
  std::vector<Site> out;
  for (int i = 0; i < st.params.NATOM; ++i) {
    const zerna::AtomRec& a = st.params.ATOME[static_cast<size_t>(i)];
    std::string el;
    for (char c : a.CHEM)
      if (std::isalpha(static_cast<unsigned char>(c)) && el.size() < 2) el += c;
    Site x{trim(a.NAME), upper(el), {}};
    for (size_t k = 0; k < 3; ++k) x.cart[k] = a.XYZ[k] * st.cellmodule.CELLPAR[k];
    out.push_back(x);
  }
  return out;
}

// An element symbol followed by digits.
bool numbered_name(const Site& s) {
  return s.name.size() > s.element.size() && s.name.compare(0, s.element.size(), s.element) == 0 &&
         s.name.find_first_not_of("0123456789", s.element.size()) == std::string::npos;
}

TEST(RoundTrip, EveryFormatGivesTheModelBack) {
  TempDir d("import_roundtrip_");
  imported(d, "l-alanine", "a.par");
  zerna_fcalc(d, "a.par", "SELE SCA XYZ UIJ NOH\nREFI LS 2\nSELE SCA XYZ UIJ + VAL PLM NOH\nREFI LS 2\nWRIT PARA r.par\n");
  // O1's frame on an image of H1 under the screw axis (in another
  // asymmetric unit), besides the bisector axes of C1 and C3: XD and MOLLY
  // hold all three on dummy atoms.
  d.write("z.par", replaced(rounded_valences(d.slurp("r.par")), "\n XY  C3        O2 ", "\n XY  C3        H1_SYM55502 "));
  const std::string z = d.slurp("z.par");
  ASSERT_NE(z.find("\nbXY "), std::string::npos) << z;
  ASSERT_NE(z.find("\nbZX "), std::string::npos) << z;
  EXPECT_NE(z.find("! TEMPERATURE     23.00 K\n"), std::string::npos) << "from the CIF's _diffrn_ambient_temperature";
  zerna_fcalc(d, "z.par", "WRIT XD\nWRIT MOLL molly.par.1\nWRIT CIF z.cif\nWRIT SHEL z.ins\nWRIT PDB z.pdb\nWRIT XYZ z.xyz\n");
  const std::vector<double> fc0 = zerna_fcalc(d, "z.par");
  const std::vector<Site> ref = sites(d, "z.par");

  struct Trip {
    const char* format;
    std::string args, back;  // Import2Zerna's arguments, its output
    int multipoles;    // -1 the atoms compared, else the structure factors to that many printed units
    double tol;        // A: half a unit of the coordinates' last printed digit
    bool names;        // the atom names come back (XYZ numbers them)
    bool no_warning;   // the log of the import holds no warning
  };
  const Trip trips[] = {
      {"parameter file", "z.par M back_m.par", "back_m.par", 0, 0, true, false},
      {"XD", "xd.inp D back_d.par xd.mas", "back_d.par", 1, 0, true, false},
      {"MOLLY", "molly.par.1 L back_l.par", "back_l.par", 1, 0, true, true},
      {"CIF", "z.cif C back_c.par", "back_c.par", -1, 12.3 * 5.1e-5, true, true},
      {"SHELXL", "z.ins S back_s.par", "back_s.par", -1, 12.3 * 5.1e-6, true, false},
      {"PDB", "z.pdb P back_p.par", "back_p.par", -1, 1e-3, true, false},
      {"XYZ", "z.xyz X back_x.par", "back_x.par", -1, 1e-4, false, true},
  };
  for (const Trip& t : trips) {
    SCOPED_TRACE(t.format);
    const ImportRun r = run_import(d, t.args);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string& back = t.back;
    if (t.no_warning) {
      EXPECT_EQ(d.slurp("Import2Zerna.log").find("WARNING"), std::string::npos) << d.slurp("Import2Zerna.log");
    }
    if (std::string(t.format) == "MOLLY") d.write(back, completed(d.slurp(back), z));
    if (t.multipoles >= 0) {
      expect_same_fcalc(fc0, zerna_fcalc(d, back), t.multipoles);
      continue;
    }
    const std::vector<Site> got = sites(d, back);
    ASSERT_EQ(got.size(), ref.size());
    std::set<std::string> names;
    for (size_t i = 0; i < ref.size(); ++i) {
      SCOPED_TRACE(ref[i].name);
      EXPECT_EQ(got[i].element, ref[i].element);
      if (t.names) {
        EXPECT_EQ(got[i].name, ref[i].name);
      } else {
        EXPECT_TRUE(numbered_name(got[i])) << got[i].name;
      }
      names.insert(got[i].name);
      for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[i].cart[k], ref[i].cart[k], t.tol) << k;
    }
    EXPECT_EQ(names.size(), ref.size());
  }
  // The dummy atoms of the axes came over from XD and MOLLY.
  EXPECT_NE(d.slurp("back_d.par").find("\nDUMMY      3\n"), std::string::npos);
  EXPECT_NE(d.slurp("back_l.par").find("\nDUMMY      3\n"), std::string::npos);
  // The temperature travels on through Zerna's CIF.
  EXPECT_NE(d.slurp("z.cif").find("\n_diffrn_ambient_temperature          23\n"), std::string::npos);
  EXPECT_NE(d.slurp("back_c.par").find("! TEMPERATURE     23.00 K\n"), std::string::npos);
  EXPECT_NE(d.slurp("back_m.par").find("! TEMPERATURE     23.00 K\n"), std::string::npos);
}

// A parameter file with multipole populations (the example's model, axes
// written by hand): without an answer its axes stay with its populations,
// the same structure factors; answered N, the atoms given new frames lose
// their multipoles and those whose frame stays keep them.
TEST(RoundTrip, ParameterFileKeepsTheFramesOfItsMultipoles) {
  TempDir d("import_frames_");
  tables(d);
  d.write("l-alanine.hkl", slurp(shared("diffraction/l-alanine/l-alanine.hkl")));
  d.write("true.par", slurp(std::string(ZERNA_SOURCE_DIR) + "/examples/first-run/true.par"));
  zerna_fcalc(d, "true.par", "WRIT PARA z.par\n");
  const std::vector<double> fc0 = zerna_fcalc(d, "z.par");

  ImportRun r = run_import(d, "z.par M kept.par");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("multipole populations in the file: its local axes are kept with them"), std::string::npos)
      << r.console;
  EXPECT_EQ(par_atoms(d.slurp("kept.par")).at("C3").axtype, "ZX");
  expect_same_fcalc(fc0, zerna_fcalc(d, "kept.par"));

  r = run_import(d, "z.par", "new.par\nN\n\n\n");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(par_atoms(d.slurp("new.par")).at("C3").axtype, "bXY");
  auto a = read_par(d, "z.par"), b = read_par(d, "new.par");
  const zerna::ZernaState &s = a->st(), &t = b->st();
  int moved = 0;
  for (int i = 0; i < s.params.NATOM; ++i) {
    const zerna::AtomRec &x = s.params.ATOME[static_cast<size_t>(i)], &y = t.params.ATOME[static_cast<size_t>(i)];
    SCOPED_TRACE(x.NAME);
    double df = 0.0, px = 0.0;
    for (size_t k = 0; k < 9; ++k) df = std::max(df, double(std::fabs(s.local_frames.frames[static_cast<size_t>(i)][k] - t.local_frames.frames[static_cast<size_t>(i)][k])));
    for (size_t k = 1; k < 36; ++k) px += std::fabs(x.PLM[k]);
    EXPECT_NEAR(y.PVAL, x.PVAL, 1e-6);
    EXPECT_NEAR(y.PLM[0], x.PLM[0], 1e-6);
    if (px == 0.0) continue;
    const bool same = df < 1e-4;
    moved += same ? 0 : 1;
    for (size_t k = 1; k < 36; ++k) EXPECT_NEAR(y.PLM[k], same ? x.PLM[k] : 0.0, 1e-6) << k;
    if (!same) {
      EXPECT_NE(d.slurp("Import2Zerna.log").find(" atom " + trim(x.NAME) + ": new local axes"), std::string::npos);
    }
  }
  // O1, O2, C1 and C3 at least, whose axes types change.
  EXPECT_GE(moved, 4);
  EXPECT_NE(r.console.find("new local axes for " + std::to_string(moved) + " atoms: their multipole populations are set to 0"),
            std::string::npos)
      << r.console;
}

// Urea as the import makes it, on special positions: O's Y axis and C's
// bisector take an image of N through the twofold axis, which XD and MOLLY
// keep on dummy atoms; the populations (multiples of 0.004, which MOLLY's
// three decimals hold on a site of order 4) give the same structure factors.
TEST(RoundTrip, UreaAxesOnSymmetryImages) {
  TempDir d("import_urea_images_");
  imported(d, "urea", "u.par");
  ASSERT_NE(d.slurp("u.par").find("XY  C         N_SYM"), std::string::npos) << d.slurp("u.par");
  d.write("z.par", replaced(d.slurp("u.par"), " 6.00000  0.      0.     0.     0.      0.     0.     0.",
                            " 6.00000  0.      0.     0.080  0.      0.     0.040  0.040"));
  zerna_fcalc(d, "z.par", "WRIT XD\nWRIT MOLL molly.par.1\n", "urea.hkl");
  const std::vector<double> fc0 = zerna_fcalc(d, "z.par", "", "urea.hkl");
  ASSERT_EQ(run_import(d, "xd.inp D x.par xd.mas").status, 0);
  expect_same_fcalc(fc0, zerna_fcalc(d, "x.par", "", "urea.hkl"), 1);
  ASSERT_EQ(run_import(d, "molly.par.1 L m.par").status, 0);
  d.write("m.par", completed(d.slurp("m.par"), d.slurp("z.par")));
  expect_same_fcalc(fc0, zerna_fcalc(d, "m.par", "", "urea.hkl"), 1);
  EXPECT_NE(d.slurp("x.par").find("\nDUMMY      2\n"), std::string::npos) << d.slurp("x.par");
}

// Urea (P -4 21 m; O and C on the twofold axis, N and H on mirrors): the
// CIF holds the Wyckoff multiplicity, the formula unit with its Z and
// weight, the crystal system and the temperature of the imported CIF, as
// gemmi reads them; the import reads it back without a warning. Copies of
// the molecule through the twofold axis hold its atoms once.
TEST(RoundTrip, UreaCifAndXyzCopies) {
  TempDir d("import_urea_cif_");
  imported(d, "urea", "u.par");
  zerna_fcalc(d, "u.par", "SELE SCA\nREFI LS 1\nWRIT CIF z.cif\nWRIT XYZ two.xyz SYM 55501 56503\n", "urea.hkl");
  const std::string py = "import os\nos.chdir('" + d.str() + R"PY(')
import gemmi
from collections import Counter
b = gemmi.cif.read('z.cif').sole_block()
s = gemmi.make_small_structure_from_block(b)
bad = []
mult = {r[0]: int(r[1]) for r in b.find(['_atom_site_label', '_atom_site_site_symmetry_multiplicity'])}
cell = Counter()
for x in s.get_all_unit_cell_sites():
    cell[x.element.name] += 1
orbit = Counter(x.label for x in s.get_all_unit_cell_sites())
if mult != dict(orbit): bad.append('multiplicity %s %s' % (mult, dict(orbit)))
z = int(b.find_value('_cell_formula_units_Z'))
formula = gemmi.cif.as_string(b.find_value('_chemical_formula_sum'))
unit = Counter()
for w in formula.split():
    el = w.rstrip('0123456789.')
    unit[el] = float(w[len(el):] or 1)
if {k: z * v for k, v in unit.items()} != dict(cell): bad.append('Z %d x %s is not %s' % (z, formula, dict(cell)))
weight = sum(gemmi.Element(k).weight * v for k, v in unit.items())
if abs(float(b.find_value('_chemical_formula_weight')) - weight) > 0.02: bad.append('weight %s %s' % (b.find_value('_chemical_formula_weight'), weight))
for tag, want in (('_space_group_crystal_system', 'tetragonal'), ('_diffrn_ambient_temperature', '123'),
                  ('_cell_measurement_temperature', '123')):
    if b.find_value(tag) != want: bad.append('%s %s' % (tag, b.find_value(tag)))
import ase.io
m = ase.io.read('two.xyz')
d = m.get_all_distances()
if len(m) != 8 or (d + 10 * __import__('numpy').eye(8)).min() < 0.5: bad.append('XYZ copies %d atoms' % len(m))
print('ALL OK' if not bad else bad)
)PY";
  const std::string out = run_python(py, d.path());
  EXPECT_NE(out.find("ALL OK"), std::string::npos) << out << d.slurp("z.cif");
  ImportRun r = run_import(d, "z.cif C back.par");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(d.slurp("Import2Zerna.log").find("WARNING"), std::string::npos) << d.slurp("Import2Zerna.log");
  EXPECT_NE(d.slurp("back.par").find("! TEMPERATURE    123.00 K\n"), std::string::npos);
  // The multiplicity column is read under its current name and under the
  // older one: a wrong value under either is reported.
  for (const char* name : {"_atom_site_site_symmetry_multiplicity", "_atom_site_symmetry_multiplicity"}) {
    std::string cif = d.slurp("z.cif");
    cif = replaced(cif, "_atom_site_site_symmetry_multiplicity", name);
    const size_t o = cif.find("\nO  O ");
    ASSERT_NE(o, std::string::npos) << cif;
    const size_t two = cif.find(" 2 ", o);
    ASSERT_LT(two, cif.find('\n', o + 1));
    cif.replace(two, 3, " 3 ");
    d.write("wrong.cif", cif);
    ASSERT_EQ(run_import(d, "wrong.cif C wrong.par").status, 0);
    EXPECT_NE(d.slurp("Import2Zerna.log").find(" WARNING: atom O: multiplicity 3 of the input disagrees"), std::string::npos)
        << name << "\n" << d.slurp("Import2Zerna.log");
  }
  const std::vector<Site> a = sites(d, "u.par"), b = sites(d, "back.par");
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].name, b[i].name);
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(a[i].cart[k], b[i].cart[k], 5.6 * 5e-5) << a[i].name;
  }
  r = run_import(d, "two.xyz X two.par");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(d.slurp("Import2Zerna.log").find("WARNING"), std::string::npos) << d.slurp("Import2Zerna.log");
  EXPECT_EQ(par_atoms(d.slurp("two.par")).size(), 8u);
}

}  // namespace
}  // namespace zimport::test
