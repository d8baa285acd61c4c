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
#include <map>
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
  std::string zt = replaced(rounded_valences(d.slurp("r.par")), "\n XY  C3        O2 ", "\n XY  C3        H1_SYM55502 ");
  // The refinement may take an H atom's Uiso below zero, which Zerna resets
  // to 0; the import names a zero Uiso, so the trips start from a positive one.
  for (size_t p; (p = zt.find("\nUISO  0. ")) != std::string::npos;) zt.replace(p, 10, "\nUISO  0.006 ");
  d.write("z.par", zt);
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
  // And through the .ins, in degrees Celsius there, back to Zerna's CIF.
  EXPECT_NE(d.slurp("z.ins").find("\nTEMP  -250.15\n"), std::string::npos) << d.slurp("z.ins");
  EXPECT_NE(d.slurp("back_s.par").find("! TEMPERATURE     23.00 K\n"), std::string::npos);
  zerna_fcalc(d, "back_s.par", "WRIT CIF s.cif\n");
  EXPECT_NE(d.slurp("s.cif").find("\n_diffrn_ambient_temperature          23\n"), std::string::npos);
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
  // Read again, a file of dummy atoms keeps its axes, and every atom has
  // its frame: no warning about an atom without one (nor one of no name).
  const ImportRun again = run_import(d, "x.par M x2.par");
  ASSERT_EQ(again.status, 0) << again.console;
  EXPECT_EQ(again.console.find("axes system not set"), std::string::npos) << again.console;
}

// The valence population of each atom of a parameter file (the first value
// of the line after the displacements), by atom name.
std::map<std::string, double> valences(const std::string& par) {
  std::istringstream in(par);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::map<std::string, double> out;
  for (size_t i = 0; i + 3 < lines.size(); ++i) {
    if (lines[i].compare(0, 5, "ATOM ") != 0) continue;
    std::istringstream w(lines[i]), p(lines[i + 3]);
    std::string key, number, name;
    double v = 0.0;
    w >> key >> number >> name;
    p >> v;
    out[name] = v;
  }
  return out;
}

// Urea's sites of order 4 (O, C) and 2 (N, H): XD holds the populations
// divided by the order, which the import multiplies back, so the fifth
// decimal of the parameter file comes back to within the order's share of
// the last digit XD can hold in its seven columns.
TEST(RoundTrip, XdKeepsTheValenceDecimalsOnSpecialPositions) {
  TempDir d("import_xd_valence_");
  imported(d, "urea", "u.par");
  struct Site {
    const char* name;
    const char* pval;
    int order;
  };
  const Site sites[] = {{"O", "6.12345", 4}, {"C", "4.12345", 4}, {"N", "5.12345", 2}, {"H2", "0.98765", 2}};
  std::string par = d.slurp("u.par");
  for (const Site& s : sites) {
    size_t at = std::string::npos;
    for (size_t p = 0; (p = par.find("\nATOM ", p)) != std::string::npos; ++p) {
      std::istringstream w(par.substr(p + 1, 60));
      std::string key, number, name;
      w >> key >> number >> name;
      if (name == s.name) at = p + 1;
    }
    ASSERT_NE(at, std::string::npos) << s.name << par;
    size_t from = at;
    for (int k = 0; k < 3; ++k) from = par.find('\n', from) + 1;
    const size_t b = par.find_first_not_of(' ', from), e = par.find(' ', b);
    par.replace(b, e - b, s.pval);
  }
  d.write("z.par", par);
  zerna_fcalc(d, "z.par", "WRIT XD\n", "urea.hkl");
  ASSERT_EQ(run_import(d, "xd.inp D x.par xd.mas").status, 0);
  const std::map<std::string, double> before = valences(d.slurp("z.par")), after = valences(d.slurp("x.par"));
  for (const Site& s : sites) {
    SCOPED_TRACE(s.name);
    ASSERT_EQ(after.count(s.name), 1u) << d.slurp("x.par");
    EXPECT_DOUBLE_EQ(before.at(s.name), std::atof(s.pval));
    // XD's five decimals times the order, the parameter file's fifth, float.
    EXPECT_NEAR(after.at(s.name), std::atof(s.pval), s.order * 0.5e-5 + 0.5e-5 + 1e-6);
  }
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

// Structures of our own off the main road: Zn on the twofold axis and O on
// an inversion centre of C 2/c (site order 2: SHELX's sof 10.5), a
// disordered Cl in two parts, an anisotropic H beside isotropic ones and a
// five-character label; Ni on the centre of P 21/n, a setting the table of
// standard settings lacks, and an ethyl C split into two parts 0.57 A
// apart. Zerna's CIF, SHELX, PDB and XYZ files read back by the import give
// the same atoms (names, disorder letters, chemical occupancies, site
// orders, U) and the same structure factors (CIF and SHELX, which hold the
// five decimals of the model), the same symmetry and positions (PDB) and
// the same geometry (XYZ); gemmi reads the CIF and the PDB to the
// original's cell, group, positions, occupancies, disorder and U.
struct OffRoadCase {
  const char* name;
  const char* cif;
};

const OffRoadCase kOffRoad[] = {
    {"C2/c", R"CIF(
data_zn
_cell_length_a 14.2000
_cell_length_b 8.5000
_cell_length_c 12.1000
_cell_angle_alpha 90
_cell_angle_beta 105.30
_cell_angle_gamma 90
_diffrn_radiation_wavelength 0.71073
_space_group_name_H-M_alt 'C 1 2/c 1'
loop_
_space_group_symop_operation_xyz
x,y,z
-x,y,-z+1/2
x+1/2,y+1/2,z
-x+1/2,y+1/2,-z+1/2
-x,-y,-z
x,-y,z-1/2
-x+1/2,-y+1/2,-z
x+1/2,-y+1/2,z-1/2
loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
_atom_site_U_iso_or_equiv
_atom_site_adp_type
_atom_site_occupancy
_atom_site_disorder_group
Zn1    Zn  0.00000  0.12340  0.25000 0.02000 Uani 1.00 .
Cl1    Cl  0.11949  0.26808  0.36415 0.03033 Uani 1.00 .
N1     N   0.06794 -0.00284  0.14887 0.02533 Uani 1.00 .
H1N    H   0.03983 -0.09678  0.13438 0.04000 Uani 1.00 .
H2N    H   0.06250  0.04852  0.08346 0.04500 Uiso 1.00 .
H3N    H   0.13068 -0.01452  0.18530 0.04500 Uiso 1.00 .
O1     O   0.25000  0.25000  0.00000 0.02767 Uani 1.00 .
Si1    Si  0.35162  0.34535  0.04583 0.02200 Uani 1.00 .
C2     C   0.37426  0.38147  0.20212 0.03233 Uani 1.00 .
H2AA   H   0.37525  0.49497  0.21618 0.05000 Uiso 1.00 .
H2AB   H   0.32212  0.33266  0.22943 0.05000 Uiso 1.00 .
H21AB  H   0.43724  0.33565  0.24236 0.05000 Uiso 1.00 .
Cl2A   Cl  0.46348  0.21463  0.01577 0.03767 Uani 0.65 1
Cl2B   Cl  0.34213  0.55570 -0.03895 0.04500 Uiso 0.35 2
loop_
_atom_site_aniso_label
_atom_site_aniso_U_11
_atom_site_aniso_U_22
_atom_site_aniso_U_33
_atom_site_aniso_U_12
_atom_site_aniso_U_13
_atom_site_aniso_U_23
Zn1     0.02167  0.01800  0.02200  0.00000  0.00870  0.00000
Cl1     0.03428  0.02800  0.03300  0.00333  0.01642 -0.00200
N1      0.02748  0.02700  0.02400 -0.00167  0.01116  0.00100
H1N     0.04544  0.03500  0.04500  0.00377  0.02152 -0.00400
O1      0.03342  0.02500  0.02800  0.00632  0.01414  0.00200
Si1     0.02411  0.02100  0.02300  0.00123  0.00993  0.00100
C2      0.03937  0.03000  0.03200  0.00342  0.01712  0.00200
Cl2A    0.04495  0.03500  0.03800  0.00465  0.01967  0.00300
)CIF"},
    {"P21/n", R"CIF(
data_ni
_cell_length_a 7.5000
_cell_length_b 11.2000
_cell_length_c 9.3000
_cell_angle_alpha 90
_cell_angle_beta 98.50
_cell_angle_gamma 90
_diffrn_radiation_wavelength 0.71073
_space_group_name_H-M_alt 'P 1 21/n 1'
loop_
_space_group_symop_operation_xyz
x,y,z
-x+1/2,y+1/2,-z+1/2
-x,-y,-z
x+1/2,-y+1/2,z+1/2
loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
_atom_site_U_iso_or_equiv
_atom_site_adp_type
_atom_site_occupancy
_atom_site_disorder_group
Ni1    Ni  0.50000  0.50000  0.50000 0.01600 Uani 1.00 .
O1     O   0.77073  0.53572  0.52175 0.02267 Uani 1.00 .
N1     N   0.45222  0.68017  0.53291 0.02067 Uani 1.00 .
H1W    H   0.83624  0.46199  0.52511 0.03767 Uani 1.00 .
H2W    H   0.78890  0.62050  0.52511 0.04500 Uiso 1.00 .
C2     C   0.41845  0.80750  0.55617 0.02467 Uani 1.00 .
C3A    C   0.34184  0.86468  0.41217 0.03433 Uani 0.70 1
C3B    C   0.41666  0.87443  0.41395 0.04000 Uiso 0.30 2
loop_
_atom_site_aniso_label
_atom_site_aniso_U_11
_atom_site_aniso_U_22
_atom_site_aniso_U_33
_atom_site_aniso_U_12
_atom_site_aniso_U_13
_atom_site_aniso_U_23
Ni1     0.01561  0.01700  0.01600  0.00084  0.00434 -0.00100
O1      0.02315  0.02500  0.02100  0.00213  0.00706  0.00100
N1      0.02094  0.01900  0.02300 -0.00069  0.00637  0.00200
H1W     0.03682  0.04000  0.03800  0.00267  0.01155 -0.00200
C2      0.02651  0.02200  0.02700  0.00213  0.00894  0.00100
C3A     0.03736  0.03200  0.03600  0.00425  0.01323  0.00200
)CIF"},
};

// |dx| in angstroms for a fractional difference in this cell.
double frac_length(const std::array<float, 6>& cell, const std::array<double, 3>& dx) {
  const double r = std::acos(-1.0) / 180.0;
  const double ca = std::cos(cell[3] * r), cb = std::cos(cell[4] * r), cg = std::cos(cell[5] * r);
  const double g[3][3] = {{cell[0] * cell[0], cell[0] * cell[1] * cg, cell[0] * cell[2] * cb},
                          {cell[0] * cell[1] * cg, cell[1] * cell[1], cell[1] * cell[2] * ca},
                          {cell[0] * cell[2] * cb, cell[1] * cell[2] * ca, cell[2] * cell[2]}};
  double s = 0.0;
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) s += dx[i] * g[i][j] * dx[j];
  return std::sqrt(std::max(0.0, s));
}

std::array<float, 6> cell_of(const zerna::ZernaState& st) {
  std::array<float, 6> c{};
  for (size_t k = 0; k < 6; ++k) c[k] = st.cellmodule.CELLPAR[k];
  return c;
}

// The distances between every two atoms of a parameter file (no symmetry).
std::vector<double> all_distances(const TempDir& d, const std::string& par) {
  auto s = read_par(d, par);
  const zerna::ZernaState& st = s->st();
  std::vector<double> out;
  for (int i = 0; i < st.params.NATOM; ++i)
    for (int j = i + 1; j < st.params.NATOM; ++j) {
      const auto &a = st.params.ATOME[static_cast<size_t>(i)].XYZ, &b = st.params.ATOME[static_cast<size_t>(j)].XYZ;
      out.push_back(frac_length(cell_of(st), {a[0] - b[0], a[1] - b[1], a[2] - b[2]}));
    }
  return out;
}

TEST(RoundTrip, SpecialPositionsDisorderAndSettingsThroughEveryExport) {
  for (const OffRoadCase& c : kOffRoad) {
    SCOPED_TRACE(c.name);
    TempDir d("import_offroad_");
    tables(d);
    d.write("t.hkl", "   1   1   1  100.00    1.00\n   0   2   0  100.00    1.00\n");
    d.write("x.cif", std::string(c.cif).substr(1));
    ImportRun r = run_import(d, "x.cif C z.par");
    ASSERT_EQ(r.status, 0) << r.console;
    // The exports of the model alone: the two reflections, far from its Fc,
    // leave no working set for a CIF's R factors.
    d.write("e.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA z.par\nWRIT CIF z.cif\nWRIT SHEL z.ins\nWRIT PDB z.pdb\nWRIT XYZ z.xyz\nEXIT\n");
    {
      const zerna::testsupport::RunResult e = zerna::testsupport::run_zerna(d, "e.inp");
      ASSERT_EQ(e.status, 0) << e.console << d.slurp("zerna.out");
    }
    const std::vector<double> fc0 = zerna_fcalc(d, "z.par", "", "t.hkl", "DYNA");
    const std::map<std::string, ParAtom> ref = par_atoms(d.slurp("z.par"));
    ASSERT_GT(ref.size(), 7u);
    EXPECT_NE(d.slurp("z.ins").find("    10.50000 "), std::string::npos) << "a site of order 2\n" << d.slurp("z.ins");

    // CIF and SHELX: the whole model.
    for (const std::string t : {"z.cif C c.par", "z.ins S s.par"}) {
      SCOPED_TRACE(t);
      r = run_import(d, t);
      ASSERT_EQ(r.status, 0) << r.console;
      EXPECT_EQ(d.slurp("Import2Zerna.log").find("WARNING"), std::string::npos) << d.slurp("Import2Zerna.log");
      const std::string back = t.substr(8);
      const std::map<std::string, ParAtom> got = par_atoms(d.slurp(back));
      ASSERT_EQ(got.size(), ref.size()) << d.slurp(back);
      for (const auto& [name0, a] : ref) {
        // A SHELX atom name has four characters besides a disorder letter
        // (H21AB comes back as H21A, Cl2Aa as itself).
        const std::string name = back == "s.par" && got.count(name0) == 0 ? name0.substr(0, 4) : name0;
        SCOPED_TRACE(name);
        if (got.count(name) != 1) {
          ADD_FAILURE() << "no atom " << name << " in\n" << d.slurp(back);
          continue;
        }
        const ParAtom& b = got.at(name);
        EXPECT_EQ(b.chem, a.chem);
        EXPECT_NEAR(b.occ, a.occ, 1e-6);
        EXPECT_EQ(b.mult, a.mult);
        EXPECT_EQ(b.utype, a.utype);
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(b.xyz[k], a.xyz[k], 1e-6) << k;
        for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(b.u[k], a.u[k], 1.1e-5) << k;
      }
      expect_same_fcalc(fc0, zerna_fcalc(d, back, "", "t.hkl", "DYNA"));
    }

    // PDB: the symmetry, positions to its three decimals, occupancies and
    // site orders.
    r = run_import(d, "z.pdb P p.par");
    ASSERT_EQ(r.status, 0) << r.console;
    {
      auto s0 = read_par(d, "z.par"), s1 = read_par(d, "p.par");
      const zerna::ZernaState &a = s0->st(), &b = s1->st();
      EXPECT_EQ(b.symmmodule.NSYM, a.symmmodule.NSYM);
      EXPECT_EQ(b.symmmodule.CENTRO, a.symmmodule.CENTRO);
      EXPECT_EQ(b.symmmodule.LATTICE.substr(0, 1), a.symmmodule.LATTICE.substr(0, 1));
      ASSERT_EQ(b.params.NATOM, a.params.NATOM);
      for (int i = 0; i < a.params.NATOM; ++i) {
        const zerna::AtomRec &x = a.params.ATOME[static_cast<size_t>(i)], &y = b.params.ATOME[static_cast<size_t>(i)];
        SCOPED_TRACE(x.NAME);
        EXPECT_NEAR(y.OCC, x.OCC, 1e-6);
        EXPECT_EQ(y.MULT, x.MULT);
        EXPECT_EQ(y.CHEM, x.CHEM);
        EXPECT_LT(frac_length(cell_of(a), {y.XYZ[0] - x.XYZ[0], y.XYZ[1] - x.XYZ[1], y.XYZ[2] - x.XYZ[2]}), 0.87e-3);
      }
    }

    // XYZ: the same geometry in a box.
    r = run_import(d, "z.xyz X x.par");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::vector<double> d0 = all_distances(d, "z.par"), d1 = all_distances(d, "x.par");
    ASSERT_EQ(d1.size(), d0.size());
    for (size_t k = 0; k < d0.size(); ++k) EXPECT_NEAR(d1[k], d0[k], 2e-4) << k;

    // gemmi on Zerna's CIF and PDB against the original CIF.
    const std::string py = "import os\nos.chdir('" + d.str() + R"PY(')
import gemmi, numpy as np
bad = []
t = gemmi.read_small_structure('x.cif'); z = gemmi.read_small_structure('z.cif')
def group(ops): return sorted(o.triplet() for o in gemmi.GroupOps(ops))
def listed(name): return group([gemmi.Op(gemmi.cif.as_string(o)) for o in gemmi.cif.read(name).sole_block().find_values('_space_group_symop_operation_xyz')])
truth = listed('x.cif')
if listed('z.cif') != truth: bad.append('CIF operators %s' % listed('z.cif'))
if np.abs(np.array(t.cell.parameters) - z.cell.parameters).max() > 1e-4: bad.append('CIF cell')
rc = t.cell.reciprocal()
A = np.array(t.cell.orth.mat.tolist()) @ np.diag([rc.a, rc.b, rc.c])
st = gemmi.read_structure('z.pdb')
if np.abs(np.array(t.cell.parameters) - st.cell.parameters).max() > 1e-3: bad.append('PDB cell')
sg = gemmi.find_spacegroup_by_name(st.spacegroup_hm)
if sg is None or group(list(sg.operations())) != truth: bad.append('PDB group %s' % st.spacegroup_hm)
pdb = [cra.atom for cra in st[0].all()]
if len(z.sites) != len(t.sites) or len(pdb) != len(t.sites): bad.append('counts %d %d %d' % (len(t.sites), len(z.sites), len(pdb)))
for a, b, p in zip(t.sites, z.sites, pdb):
    x = t.cell.orthogonalize(a.fract)
    if not b.label.startswith(a.label): bad.append('label %s %s' % (a.label, b.label))
    if x.dist(z.cell.orthogonalize(b.fract)) > 2e-5: bad.append('CIF position ' + a.label)
    if abs(a.occ - b.occ) > 1e-6 or abs(a.occ - p.occ) > 5e-3: bad.append('occupancy %s %g %g %g' % (a.label, a.occ, b.occ, p.occ))
    if abs(a.u_iso - b.u_iso) > 1e-5: bad.append('CIF Uiso ' + a.label)
    if a.disorder_group != b.disorder_group: bad.append('CIF disorder group ' + a.label)
    if a.disorder_group > 0 and p.altloc != chr(ord('A') + a.disorder_group - 1): bad.append('PDB altloc ' + a.label)
    if x.dist(p.pos) > 0.87e-3: bad.append('PDB position ' + a.label)
    if a.aniso.nonzero() != b.aniso.nonzero() or a.aniso.nonzero() != p.aniso.nonzero(): bad.append('aniso kind ' + a.label)
    if a.aniso.nonzero():
        if np.abs(np.array(a.aniso.elements_pdb()) - b.aniso.elements_pdb()).max() > 1e-5: bad.append('CIF Uij ' + a.label)
        U = A @ np.array(a.aniso.as_mat33().tolist()) @ A.T
        P = np.array(p.aniso.as_mat33().tolist())
        if np.abs(U - P).max() > 1.5e-4: bad.append('ANISOU %s %s %s' % (a.label, U.round(5).tolist(), P.tolist()))
    elif abs(8 * np.pi ** 2 * a.u_iso - p.b_iso) > 6e-3: bad.append('PDB B ' + a.label)
print('ALL OK' if not bad else bad)
)PY";
    const std::string out = run_python(py, d.path());
    EXPECT_NE(out.find("ALL OK"), std::string::npos) << out;
  }
}

// A P 1 model of spherical atoms with the names given, every frame on O1
// and C21; `pval` the valence population of the atoms other than H.
struct NamedSite {
  const char* name;
  double x, y, z, occ;
  const char* chem;
};
std::string named_p1_model(const std::vector<NamedSite>& sites, const char* pval) {
  std::string par =
      "CELL 7.0000 8.0000 9.0000 90.00 90.00 90.00 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.00000\nFMULT 1.0\n"
      "BOVER 0.0 ISO\nKAPPA 1\n 1.0000 1.0000\nDUMMY 0\nATOMS " + std::to_string(sites.size()) + "\n";
  int n = 0;
  for (const NamedSite& s : sites) {
    char line[160];
    std::snprintf(line, sizeof line, "ATOM %d %s RES 1 %.6f %.6f %.6f %.2f 1 %s\nZX O1 C21 MON K1\nUISO 0.02000\n%s 0.0000\n",
                  ++n, s.name, s.x, s.y, s.z, s.occ, s.chem, std::string(s.chem) == "H" ? "1.0000" : pval);
    par += line;
  }
  return par + "STOP\n";
}

// Hydrogen names of five characters (two sets of methyl hydrogens in the
// SHELXL style) beside an atom split into conformers a and b: Zerna's PDB
// file keeps column 17 for the conformers only, cuts the long names to the
// four columns of a PDB name with a warning, and both Import2Zerna and
// gemmi read every atom back as an atom of its own, none turned into an
// alternate location of another.
TEST(RoundTrip, PdbNamesOfFiveCharactersStayAtomsOfTheirOwn) {
  TempDir d("import_pdbnames_");
  tables(d);
  struct Site {
    const char* name;
    double x, y, z, occ;
    const char* chem;
    const char* pdb_name;  // columns 13-16
    char altloc;           // column 17
  };
  const Site sites[] = {
      {"O1", 0.30, 0.30, 0.30, 1.0, "O", " O1 ", ' '},     {"C21", 0.45, 0.38, 0.35, 1.0, "C", " C21", ' '},
      {"H21A", 0.56, 0.33, 0.30, 1.0, "H", "1H21", ' '},   {"H21AB", 0.44, 0.51, 0.33, 0.5, "H", "1H21", ' '},
      {"H21AC", 0.46, 0.36, 0.47, 0.5, "H", "1H21", ' '},  {"H21XY", 0.40, 0.33, 0.44, 0.5, "H", "H21X", ' '},
      {"O5a", 0.20, 0.45, 0.40, 0.5, "O", " O5 ", 'A'},    {"O5b", 0.22, 0.50, 0.46, 0.5, "O", " O5 ", 'B'},
  };
  std::vector<NamedSite> named;
  for (const Site& s : sites) named.push_back({s.name, s.x, s.y, s.z, s.occ, s.chem});
  d.write("m.par", named_p1_model(named, "6.0000"));
  d.write("w.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA m.par\nWRIT PDB out.pdb\nEXIT\n");
  const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "w.inp");
  ASSERT_EQ(z.status, 0) << z.console;
  const std::string lst = d.slurp("zerna.out");
  EXPECT_NE(lst.find("TEXT CUT TO ITS FIELD\nfile out.pdb, atom name, record "), std::string::npos) << lst;
  EXPECT_NE(lst.find("'H21AB' of residue 1 written as '1H21'"), std::string::npos) << lst;
  EXPECT_NE(lst.find("file out.pdb: cut: atom name reported once, 3 records in all"), std::string::npos) << lst;

  // The name and alternate-location columns as written.
  std::vector<std::string> atoms;
  {
    std::istringstream in(d.slurp("out.pdb"));
    for (std::string l; std::getline(in, l);)
      if (l.compare(0, 6, "ATOM  ") == 0) atoms.push_back(l);
  }
  ASSERT_EQ(atoms.size(), std::size(sites)) << d.slurp("out.pdb");
  for (size_t i = 0; i < atoms.size(); ++i) {
    SCOPED_TRACE(sites[i].name);
    EXPECT_EQ(atoms[i].substr(11, 1), " ");
    EXPECT_EQ(atoms[i].substr(12, 4), sites[i].pdb_name);
    EXPECT_EQ(atoms[i][16], sites[i].altloc);
  }

  // Import2Zerna: every atom, each name once, the conformers kept.
  const ImportRun r = run_import(d, "out.pdb P back.par");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::map<std::string, ParAtom> back = par_atoms(d.slurp("back.par"));
  ASSERT_EQ(back.size(), std::size(sites)) << d.slurp("back.par");
  ASSERT_EQ(back.count("O5a"), 1u) << d.slurp("back.par");
  ASSERT_EQ(back.count("O5b"), 1u) << d.slurp("back.par");
  for (const auto& [name, a] : back) {
    if (name != "O5a" && name != "O5b") {
      EXPECT_EQ(name.find_first_of("abcd"), std::string::npos) << name << " made a conformer";
    }
  }
  for (const Site& s : sites) {
    SCOPED_TRACE(s.name);
    int at = 0;
    for (const auto& [name, a] : back)
      if (std::fabs(a.xyz[0] - s.x) * 7.0 < 1e-3 && std::fabs(a.xyz[1] - s.y) * 8.0 < 1e-3 && std::fabs(a.xyz[2] - s.z) * 9.0 < 1e-3) {
        ++at;
        EXPECT_NEAR(a.occ, s.occ, 1e-6) << name;
        EXPECT_EQ(a.chem, s.chem) << name;
      }
    EXPECT_EQ(at, 1);
  }

  // gemmi: the same atoms, an alternate location on the conformers only.
  const std::string py = "import os\nos.chdir('" + d.str() + R"PY(')
import gemmi
st = gemmi.read_structure('out.pdb')
print('ATOMS', ' '.join('%s/%s' % (c.atom.name, c.atom.altloc if c.atom.altloc != '\0' else '-') for c in st[0].all()))
)PY";
  const std::string out = run_python(py, d.path());
  EXPECT_NE(out.find("ATOMS O1/- C21/- 1H21/- 1H21/- 1H21/- H21X/- O5/A O5/B\n"), std::string::npos) << out;
}

// Names of four characters ending in A to J, which Zerna's PDB file writes
// digit first as the old PDB convention has it ("H8AA" as
// "1H8A", J as ":"), come back under their own names from Zerna's file; a
// PDB file of another program keeps such a name as written.
TEST(RoundTrip, PdbNamesWrittenDigitFirstComeBack) {
  TempDir d("import_pdbdigit_");
  tables(d);
  const std::vector<NamedSite> sites = {
      {"O1", 0.30, 0.30, 0.30, 1.0, "O"},   {"C10J", 0.45, 0.38, 0.35, 1.0, "C"}, {"H8AA", 0.56, 0.33, 0.30, 1.0, "H"},
      {"H8AB", 0.44, 0.51, 0.33, 1.0, "H"}, {"N1B", 0.20, 0.45, 0.40, 1.0, "N"},  {"H12K", 0.25, 0.52, 0.45, 1.0, "H"}};
  d.write("m.par", named_p1_model(sites, "6.0000"));
  d.write("w.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA m.par\nWRIT PDB out.pdb\nEXIT\n");
  const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "w.inp");
  ASSERT_EQ(z.status, 0) << z.console;
  const std::string pdb = d.slurp("out.pdb");
  for (const char* field : {":C10", "1H8A", "2H8A", " N1B", "H12K"}) EXPECT_NE(pdb.find(field), std::string::npos) << field << "\n" << pdb;
  ImportRun r = run_import(d, "out.pdb P back.par");
  ASSERT_EQ(r.status, 0) << r.console;
  std::map<std::string, ParAtom> back = par_atoms(d.slurp("back.par"));
  ASSERT_EQ(back.size(), sites.size()) << d.slurp("back.par");
  for (const NamedSite& s : sites) {
    SCOPED_TRACE(s.name);
    ASSERT_EQ(back.count(s.name), 1u) << d.slurp("back.par");
    EXPECT_NEAR(back.at(s.name).xyz[0], s.x, 1e-4);
    EXPECT_EQ(back.at(s.name).chem, s.chem);
  }
  // The same file without Zerna's first line: the names as written.
  d.write("other.pdb", pdb.substr(pdb.find('\n') + 1));
  r = run_import(d, "other.pdb P other.par");
  ASSERT_EQ(r.status, 0) << r.console;
  back = par_atoms(d.slurp("other.par"));
  EXPECT_EQ(back.count("1H8A"), 1u) << d.slurp("other.par");
  EXPECT_EQ(back.count("H8AA"), 0u) << d.slurp("other.par");
}

// Names of five characters in WRIT SHEL: SHELX atom names have four
// characters at most, so each is cut with a warning in the listing; the
// file's atom lines keep their fields and Import2Zerna reads every atom
// back at its place.
TEST(RoundTrip, ShelxNamesOfFiveCharactersAreCutWithAWarning) {
  TempDir d("import_shelnames_");
  tables(d);
  struct Site {
    const char* name;
    double x, y, z;
    const char* chem;
    const char* written;  // first field of the SHELX atom line
  };
  const Site sites[] = {
      {"O1", 0.30, 0.30, 0.30, "O", "O1"},        {"C21", 0.45, 0.38, 0.35, "C", "C21"},
      {"H21AB", 0.56, 0.33, 0.30, "H", "H21A"},   {"H21XY", 0.44, 0.51, 0.33, "H", "H21X"},
      {"H2233", 0.46, 0.36, 0.47, "H", "H223"},   {"N1234", 0.20, 0.45, 0.40, "N", "N123"},
  };
  std::vector<NamedSite> named;
  for (const Site& s : sites) named.push_back({s.name, s.x, s.y, s.z, 1.0, s.chem});
  d.write("m.par", named_p1_model(named, "5.0000"));
  d.write("w.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA m.par\nWRIT SHEL out.ins\nEXIT\n");
  const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "w.inp");
  ASSERT_EQ(z.status, 0) << z.console;
  const std::string lst = d.slurp("zerna.out");
  EXPECT_NE(lst.find("TEXT CUT TO ITS FIELD\nfile out.ins, atom name, record "), std::string::npos) << lst;
  EXPECT_NE(lst.find("'H21AB' of residue 1 written as 'H21A'"), std::string::npos) << lst;
  EXPECT_NE(lst.find("file out.ins: cut: atom name reported once, 4 records in all"), std::string::npos) << lst;

  // Atom lines: the name (at most four characters) and a blank in the
  // first five columns, then the SFAC number.
  std::vector<std::string> atoms;
  {
    std::istringstream in(d.slurp("out.ins"));
    for (std::string l; std::getline(in, l);)
      if (l.size() > 60 && l.find(" 11.00000 ") != std::string::npos) atoms.push_back(l);
  }
  ASSERT_EQ(atoms.size(), std::size(sites)) << d.slurp("out.ins");
  for (size_t i = 0; i < atoms.size(); ++i) {
    SCOPED_TRACE(sites[i].name);
    EXPECT_EQ(atoms[i].substr(0, 5), pad(sites[i].written, 5));
    std::istringstream w(atoms[i]);
    std::string name;
    int sfac = 0;
    double x = 0, y = 0, z = 0;
    w >> name >> sfac >> x >> y >> z;
    EXPECT_EQ(name, sites[i].written);
    EXPECT_NEAR(x, sites[i].x, 1e-5);
    EXPECT_NEAR(y, sites[i].y, 1e-5);
    EXPECT_NEAR(z, sites[i].z, 1e-5);
  }

  // Import2Zerna: every atom back at its place with its element.
  const ImportRun r = run_import(d, "out.ins S back.par");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::map<std::string, ParAtom> back = par_atoms(d.slurp("back.par"));
  ASSERT_EQ(back.size(), std::size(sites)) << d.slurp("back.par");
  for (const Site& s : sites) {
    SCOPED_TRACE(s.name);
    ASSERT_EQ(back.count(s.written), 1u) << d.slurp("back.par");
    const ParAtom& a = back.at(s.written);
    EXPECT_EQ(a.chem, s.chem);
    EXPECT_NEAR(a.xyz[0], s.x, 1e-5);
    EXPECT_NEAR(a.xyz[1], s.y, 1e-5);
    EXPECT_NEAR(a.xyz[2], s.z, 1e-5);
  }
}

// WRIT SHEL -> Import2Zerna keeps the coordinates to the parameter file's
// six decimals; one beyond -10 keeps a blank before its sign (five
// decimals in its ten columns), so the line still splits into its fields
// (SHELX reads such a value as a fixed one, so that atom is not imported).
TEST(RoundTrip, ShelxCoordinatesKeepSixDecimals) {
  TempDir d("import_shelxyz_");
  tables(d);
  struct Site {
    const char* name;
    double x, y, z;
    const char* chem;
    double tol;  // half a unit of the last decimal written, and float
  };
  const Site sites[] = {
      {"O1", 0.123457, 0.654327, 0.987653, "O", 1.5e-6},
      {"C21", -0.234567, 1.345673, 0.000003, "C", 1.5e-6},
      {"N1", -0.999997, 0.501237, -1.250007, "N", 1.5e-6},
      {"C3", -12.345673, 0.256783, 0.333337, "C", 5.1e-6},
  };
  std::vector<NamedSite> named;
  for (const Site& s : sites) named.push_back({s.name, s.x, s.y, s.z, 1.0, s.chem});
  d.write("m.par", named_p1_model(named, "5.0000"));
  d.write("w.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA m.par\nWRIT SHEL out.ins\nEXIT\n");
  const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "w.inp");
  ASSERT_EQ(z.status, 0) << z.console;
  {
    // Each atom line: name, SFAC number, x, y, z, occupancy, U.
    std::map<std::string, std::vector<double>> lines;
    std::istringstream in(d.slurp("out.ins"));
    for (std::string l; std::getline(in, l);) {
      if (l.find(" 11.00000 ") == std::string::npos) continue;
      std::istringstream w(l);
      std::string name;
      std::vector<double> v(6, 0.0);
      w >> name;
      for (double& x : v) w >> x;
      EXPECT_FALSE(w.fail()) << l;
      lines[name] = v;
    }
    for (const Site& s : sites) {
      SCOPED_TRACE(s.name);
      ASSERT_EQ(lines.count(s.name), 1u) << d.slurp("out.ins");
      EXPECT_NEAR(lines[s.name][1], s.x, s.tol);
      EXPECT_NEAR(lines[s.name][2], s.y, s.tol);
      EXPECT_NEAR(lines[s.name][3], s.z, s.tol);
      EXPECT_DOUBLE_EQ(lines[s.name][4], 11.0);
    }
  }
  named.pop_back();
  d.write("m.par", named_p1_model(named, "5.0000"));
  ASSERT_EQ(zerna::testsupport::run_zerna(d, "w.inp").status, 0);
  const ImportRun r = run_import(d, "out.ins S back.par");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::map<std::string, ParAtom> back = par_atoms(d.slurp("back.par"));
  for (const Site& s : sites) {
    if (std::fabs(s.x) > 5.0) continue;
    SCOPED_TRACE(s.name);
    ASSERT_EQ(back.count(s.name), 1u) << d.slurp("back.par");
    const ParAtom& a = back.at(s.name);
    EXPECT_NEAR(a.xyz[0], s.x, s.tol);
    EXPECT_NEAR(a.xyz[1], s.y, s.tol);
    EXPECT_NEAR(a.xyz[2], s.z, s.tol);
  }
}

// The wavelength of a parameter file's CELL line (its seventh number).
double par_wavelength(const std::string& par) {
  std::istringstream in(par);
  for (std::string l; std::getline(in, l);) {
    if (l.compare(0, 4, "CELL") != 0) continue;
    std::istringstream w(l.substr(4));
    double v[7] = {};
    for (double& x : v) w >> x;
    return v[6];
  }
  return -1.0;
}

// The published L-alanine .res (TEMP -250, in degrees Celsius; its CIF says
// 23 K) through Import2Zerna, WRIT SHEL and Import2Zerna again: the
// temperature reaches the parameter file and Zerna's CIF in kelvin, and the
// wavelength comes back with all its digits, so that WRIT CIF finds Mo Ka
// radiation and not one close to it.
TEST(RoundTrip, ShelxTemperatureAndWavelengthComeThrough) {
  TempDir d("import_sheltemp_");
  tables(d);
  d.write("a.res", slurp(shared("diffraction/l-alanine/l-alanine.res")));
  ImportRun r = run_import(d, "a.res S a_01.par");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string a = d.slurp("a_01.par");
  EXPECT_NE(a.find("\n! TEMPERATURE     23.15 K\n"), std::string::npos) << a;
  EXPECT_NEAR(par_wavelength(a), 0.71073, 1e-6) << a;
  d.write("w.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA a_01.par\nWRIT SHEL z.res\nWRIT CIF z.cif\nEXIT\n");
  zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "w.inp");
  ASSERT_EQ(z.status, 0) << z.console;
  EXPECT_NE(d.slurp("z.cif").find("\n_diffrn_ambient_temperature          23.15\n"), std::string::npos);
  r = run_import(d, "z.res S b_01.par");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string b = d.slurp("b_01.par");
  EXPECT_NEAR(par_wavelength(b), 0.71073, 1e-6) << d.slurp("z.res");
  d.write("c.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA b_01.par\nWRIT CIF b.cif\nEXIT\n");
  z = zerna::testsupport::run_zerna(d, "c.inp");
  ASSERT_EQ(z.status, 0) << z.console;
  EXPECT_EQ(d.slurp("zerna.out").find("close to Mo Ka radiation"), std::string::npos) << d.slurp("zerna.out");
  EXPECT_NE(d.slurp("b.cif").find("MoK\\a"), std::string::npos);
}

// WRIT CIFM names a dummy atom as an axis atom: the dummy is a site of the
// CIF (calc flag dum, occupancy 0) so that readers can place it, and
// Import2Zerna leaves it out of the model: the atoms come back, no more.
// The multipole and local-axes loops it does not read are named in a
// notice; the CIF of WRIT CIF, which has none, draws none.
TEST(RoundTrip, CifDummyAxisAtomIsNoAtomOfTheImport) {
  TempDir d("import_cifdummy_");
  tables(d);
  d.write("m.par", R"(! SPACE GROUP  P1
CELL 7.0 8.0 9.0 90.0 90.0 90.0 0.71073
SYMM 1 P
 X, Y, Z
SCALE 1 1.0
FMULT 1.0
BOVER 0.0 ISO
KAPPA 1
 1.00 1.00
DUMMY 1
DUMY 0.40000 0.60000 0.30000     D1   0
ATOMS 3
ATOM 1 O1 MOL 1 0.100000 0.100000 0.100000 1.0 1 O
ZX C1 D1 QUA K1
UISO 0.02
6.10 0.0 0.011 0.0 -0.052 -0.021 0.013 0.0 -0.034 0.0
ATOM 2 C1 MOL 1 0.250000 0.150000 0.120000 1.0 1 C
ZX O1 D1 DIP K1
UISO 0.02
3.95 0.0 0.021 0.0 0.0
ATOM 3 H1 MOL 1 0.300000 0.270000 0.150000 1.0 1 H
ZX C1 O1 MON K1
UISO 0.04
0.86 0.0
STOP
)");
  d.write("w.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA m.par\nWRIT CIFM\nWRIT CIF\nEXIT\n");
  const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "w.inp");
  ASSERT_EQ(z.status, 0) << z.console;
  const std::string py = "import os\nos.chdir('" + d.str() + R"PY(')
import gemmi
b = gemmi.cif.read('m_M.CIF').sole_block()
s = gemmi.make_small_structure_from_block(b)
sites = {x.label: x for x in s.sites}
bad = []
if sorted(sites) != ['C1', 'D1', 'H1', 'O1']: bad.append('sites %s' % sorted(sites))
elif sites['D1'].occ != 0 or max(abs(u - v) for u, v in zip(sites['D1'].fract.tolist(), (0.4, 0.6, 0.3))) > 1e-6: bad.append('D1 %s %s' % (sites['D1'].occ, sites['D1'].fract))
flags = {r[0]: r[1] for r in b.find(['_atom_site_label', '_atom_site_calc_flag'])}
if flags.get('D1') != 'dum' or [k for k, v in flags.items() if v == 'dum'] != ['D1']: bad.append('flags %s' % flags)
for r in b.find(['_atom_local_axes_atom0', '_atom_local_axes_atom1', '_atom_local_axes_atom2']):
    bad += ['%s is no site' % v for v in r if v not in sites]
print('ALL OK' if not bad else bad)
)PY";
  const std::string out = run_python(py, d.path());
  EXPECT_NE(out.find("ALL OK"), std::string::npos) << out << d.slurp("m_M.CIF");
  const ImportRun r = run_import(d, "m_M.CIF C back.par");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("1 dummy site (_atom_site_calc_flag dum) left out, not atoms: D1"), std::string::npos) << r.console;
  const std::string left = " NOTICE: CIF multipole populations and kappas (_atom_rho_multipole_), local axes "
                           "(_atom_local_axes_) not read: the parameter file holds neutral spherical atoms on local axes "
                           "of its own";
  EXPECT_NE(r.console.find(left), std::string::npos) << r.console;
  EXPECT_NE(d.slurp("Import2Zerna.log").find(left), std::string::npos);
  const std::map<std::string, ParAtom> back = par_atoms(d.slurp("back.par"));
  ASSERT_EQ(back.size(), 3u) << d.slurp("back.par");
  for (const char* n : {"O1", "C1", "H1"}) EXPECT_EQ(back.count(n), 1u) << n << d.slurp("back.par");
  const ImportRun plain = run_import(d, "m.CIF C plain.par");
  ASSERT_EQ(plain.status, 0) << plain.console;
  EXPECT_EQ(plain.console.find("not read: the parameter file holds"), std::string::npos) << plain.console;
}

// Two residues with the same atom names (two L-alanines, the second moved
// by half a cell along a): the XD labels carry the residue numbers, so the
// axis atoms stay distinct and the import reads the files back to the same
// atoms, residues and structure factors. The residue name comes from the
// master file's title, the parameter file's name (ala.par).
TEST(RoundTrip, XdFilesOfTwoResiduesWithTheSameNames) {
  TempDir d("import_xd_residues_");
  tables(d);
  d.write("l-alanine.hkl", slurp(shared("diffraction/l-alanine/l-alanine.hkl")));
  const std::string one = slurp(std::string(ZERNA_SOURCE_DIR) + "/examples/first-run/true.par");
  const size_t first = one.find("\nATOM 1 "), stop = one.find("\nSTOP");
  ASSERT_NE(first, std::string::npos);
  const std::string head = replaced(one.substr(0, first + 1), "ATOMS 13\n", "ATOMS 26\n");
  std::string atoms[2];
  std::istringstream in(one.substr(first + 1, stop - first));
  int n = 0;
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::vector<std::string> v;
    for (std::string x; w >> x;) v.push_back(x);
    for (int r = 0; r < 2; ++r) {
      std::string out = l;
      if (v.size() == 11 && v[0] == "ATOM") {
        char xyz[64];
        std::snprintf(xyz, sizeof xyz, "%.6f %s %s", std::atof(v[5].c_str()) + 0.5 * r, v[6].c_str(), v[7].c_str());
        out = "ATOM " + std::to_string(std::atoi(v[1].c_str()) + 13 * r) + " " + v[2] + " ALA " + std::to_string(r + 1) +
              " " + xyz + " " + v[8] + " " + v[9] + " " + v[10];
        n += r == 0;
      } else if (v.size() == 4 && (v[0] == "ZX" || v[0] == "XY")) {
        const std::string res = "_" + std::to_string(r + 1);
        out = v[0] + " " + v[1] + res + " " + v[2] + res + " " + v[3];
      }
      atoms[r] += out + "\n";
    }
  }
  ASSERT_EQ(n, 13);
  d.write("two.par", head + atoms[0] + atoms[1] + "STOP\n");
  zerna_fcalc(d, "two.par", "WRIT PARA ala.par\n");
  zerna_fcalc(d, "ala.par", "WRIT XD\n");
  const std::vector<double> fc0 = zerna_fcalc(d, "ala.par");
  const std::string mas = d.slurp("xd.mas");
  EXPECT_NE(mas.find("\nC(3)2    O(1)2 "), std::string::npos) << mas;

  const ImportRun r = run_import(d, "xd.inp D back.par xd.mas");
  ASSERT_EQ(r.status, 0) << r.console;
  auto a = read_par(d, "ala.par"), b = read_par(d, "back.par");
  const zerna::Params &p = a->st().params, &q = b->st().params;
  ASSERT_EQ(q.NATOM, 26);
  for (int i = 0; i < p.NATOM; ++i) {
    const zerna::AtomRec &x = p.ATOME[static_cast<size_t>(i)], &y = q.ATOME[static_cast<size_t>(i)];
    SCOPED_TRACE(trim(x.NAME) + "_" + std::to_string(x.NRES));
    EXPECT_EQ(trim(y.NAME), trim(x.NAME));
    EXPECT_EQ(y.NRES, x.NRES);
    EXPECT_EQ(trim(y.RESNAM), trim(x.RESNAM));
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(y.XYZ[k], x.XYZ[k], 1e-6);
    EXPECT_EQ(y.AXAT[0], x.AXAT[0]);
    EXPECT_EQ(y.AXAT[1], x.AXAT[1]);
  }
  expect_same_fcalc(fc0, zerna_fcalc(d, "back.par"), 1);
}

// The shipped [Mg(H2O)6]Cl2 model: the chloride, residue 2, takes its axes
// from MG1 and O1 of residue 1, written 1_MG1 and 1_O1 (a bare name is read
// in the atom's own residue only). WRIT XD and WRIT MOLL name them, and
// Import2Zerna reads both files back to the same axis atoms of every atom
// and the same structure factors.
TEST(RoundTrip, AxisAtomsOfAnotherResidueThroughXdAndMolly) {
  TempDir d("import_axes_residue_");
  tables(d);
  d.write("l-alanine.hkl", slurp(shared("diffraction/l-alanine/l-alanine.hkl")));
  d.write("mg.par", slurp(std::string(ZERNA_SOURCE_DIR) + "/properties/tests/data/mg-hexaaqua-chloride.par"));
  // The populations as the parameter-file writer rounds them, which the
  // import's files keep.
  zerna_fcalc(d, "mg.par", "WRIT PARA z.par\n");
  const std::vector<double> fc0 = zerna_fcalc(d, "z.par", "WRIT XD\nWRIT MOLL molly.par.1\n");
  ImportRun r = run_import(d, "xd.inp D xd.par xd.mas");
  ASSERT_EQ(r.status, 0) << r.console << d.slurp("xd.mas");
  r = run_import(d, "molly.par.1 L m.par");
  ASSERT_EQ(r.status, 0) << r.console << d.slurp("molly.par.1");
  d.write("m.par", completed(d.slurp("m.par"), d.slurp("z.par")));
  auto a = read_par(d, "z.par");
  const zerna::Params& p = a->st().params;
  ASSERT_EQ(p.NATOM, 11);
  const zerna::AtomRec& cl = p.ATOME[10];
  ASSERT_EQ(trim(cl.NAME), "CL1");
  EXPECT_EQ(cl.NRES, 2);
  EXPECT_EQ(cl.AXAT[0], 1);
  EXPECT_EQ(cl.AXAT[1], 2);
  for (const char* back : {"xd.par", "m.par"}) {
    SCOPED_TRACE(back);
    auto b = read_par(d, back);
    const zerna::Params& q = b->st().params;
    ASSERT_EQ(q.NATOM, p.NATOM);
    for (size_t i = 0; i < static_cast<size_t>(p.NATOM); ++i) {
      SCOPED_TRACE(trim(p.ATOME[i].NAME));
      EXPECT_EQ(trim(q.ATOME[i].NAME), trim(p.ATOME[i].NAME));
      EXPECT_EQ(q.ATOME[i].AXAT[0], p.ATOME[i].AXAT[0]);
      EXPECT_EQ(q.ATOME[i].AXAT[1], p.ATOME[i].AXAT[1]);
    }
    expect_same_fcalc(fc0, zerna_fcalc(d, back));
  }
}

}  // namespace
}  // namespace zimport::test
