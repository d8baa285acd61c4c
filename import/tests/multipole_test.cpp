// Multipole models from XD and MOLLY files that Zerna wrote: the L-alanine
// model with a deformation density comes back with the same axes, kappa
// sets, populations and structure factors; damaged files stop with the
// file and line named and no output.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "import_fixture.h"
#include "core/text_tools.h"
#include "state/zerna_state.h"

namespace zimport::test {
namespace {

std::string source(const std::string& rel) { return std::string(ZERNA_SOURCE_DIR) + "/" + rel; }

// A folder holding the tables, the measured L-alanine reflections and the
// model with a deformation density.
void setup(const TempDir& d) {
  d.write("zerna.tab", slurp(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
  d.write("WAVEF", slurp(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
  d.write("l-alanine.hkl", slurp(shared("diffraction/l-alanine/l-alanine.hkl")));
  d.write("true.par", slurp(source("examples/first-run/true.par")));
}

bool near(double a, double b, double rel, double abs) { return std::fabs(a - b) <= abs + rel * std::max(std::fabs(a), std::fabs(b)); }

// The two models as Zerna reads them: atoms, axes, kappa sets, displacements
// (relative), populations (within `pop_tol`), scale.
void expect_same_model(const TempDir& d, const std::string& p1, const std::string& p2, double pop_tol) {
  auto s1 = read_par(d, p1), s2 = read_par(d, p2);
  const zerna::Params& a = s1->st().params;
  const zerna::Params& b = s2->st().params;
  ASSERT_EQ(a.NATOM, b.NATOM);
  ASSERT_EQ(a.NKAPPA, b.NKAPPA);
  for (int k = 0; k < a.NKAPPA; ++k) {
    EXPECT_NEAR(a.KAPA1[static_cast<size_t>(k)][0], b.KAPA1[static_cast<size_t>(k)][0], 1e-5);
    EXPECT_NEAR(a.KAPA2[static_cast<size_t>(k)][0], b.KAPA2[static_cast<size_t>(k)][0], 1e-5);
  }
  EXPECT_NEAR(a.SCALEF[0], b.SCALEF[0], 1e-5);
  for (int i = 0; i < a.NATOM; ++i) {
    const zerna::AtomRec& x = a.ATOME[static_cast<size_t>(i)];
    const zerna::AtomRec& y = b.ATOME[static_cast<size_t>(i)];
    SCOPED_TRACE(x.NAME);
    EXPECT_EQ(x.NAME, y.NAME);
    EXPECT_EQ(rtrim(x.CHEM), rtrim(y.CHEM));
    EXPECT_EQ(trim(x.AXTYPE), trim(y.AXTYPE));
    EXPECT_EQ(x.AXAT[0], y.AXAT[0]);
    EXPECT_EQ(x.AXAT[1], y.AXAT[1]);
    EXPECT_EQ(x.KAPSET, y.KAPSET);
    EXPECT_EQ(x.MLEVEL, y.MLEVEL);
    EXPECT_EQ(x.UTYPE, y.UTYPE);
    EXPECT_NEAR(x.OCC, y.OCC, 1e-5);
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(x.XYZ[k], y.XYZ[k], 1e-5);
    for (size_t k = 0; k < 6; ++k) EXPECT_TRUE(near(x.UIJ[k], y.UIJ[k], 1e-5, 1e-9)) << k << " " << x.UIJ[k] << " " << y.UIJ[k];
    EXPECT_NEAR(x.PVAL, y.PVAL, pop_tol);
    for (size_t k = 0; k < 36; ++k) EXPECT_NEAR(x.PLM[k], y.PLM[k], pop_tol) << "population " << k;
  }
}

// The model as Zerna writes it (populations to three decimals) is the
// reference: XD's four and MOLLY's three decimals hold it whole.
TEST(MultipoleModels, XdRoundTrip) {
  TempDir d("import_xd_");
  setup(d);
  zerna_fcalc(d, "true.par", "WRIT PARA z.par\n");
  const std::vector<double> fc0 = zerna_fcalc(d, "z.par", "WRIT XD\n");
  ImportRun r = run_import(d, "xd.inp D xd_01.par xd.mas");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(d.slurp("xd_01.par").rfind("! Imported from XD  parameters files :  xd.inp , xd.mas\n", 0), 0u);
  expect_same_model(d, "z.par", "xd_01.par", 1e-5);
  expect_same_fcalc(fc0, zerna_fcalc(d, "xd_01.par"));
  // The master file named first, the parameter file fourth.
  r = run_import(d, "xd.mas D xd_02.par xd.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  expect_same_model(d, "z.par", "xd_02.par", 1e-5);
}

TEST(MultipoleModels, MollyRoundTrip) {
  TempDir d("import_molly_");
  setup(d);
  zerna_fcalc(d, "true.par", "WRIT PARA z.par\n");
  const std::vector<double> fc0 = zerna_fcalc(d, "z.par", "WRIT MOLL molly.par.1\n");
  ImportRun r = run_import(d, "molly.par.1 L m_01.par");
  ASSERT_EQ(r.status, 0) << r.console;
  // Left as written, the placeholder cell stops Zerna at its line.
  d.write("f.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA m_01.par\nEXIT\n");
  EXPECT_NE(zerna::testsupport::run_zerna(d, "f.inp").status, 0);
  const std::string listing = d.slurp("zerna.out");
  EXPECT_NE(listing.find("ERROR READING CELL"), std::string::npos) << listing;
  EXPECT_NE(listing.find("CELL  a b c al be ga lambda"), std::string::npos);
  EXPECT_NE(listing.find("file: m_01.par"), std::string::npos);
  // Completed by the user from the original: the same model.
  d.write("m_01.par", completed(d.slurp("m_01.par"), d.slurp("z.par")));
  expect_same_model(d, "z.par", "m_01.par", 1e-5);
  expect_same_fcalc(fc0, zerna_fcalc(d, "m_01.par"));
}

// Urea (P -4 21 m): O and C on sites of order 4, N and H of order 2, with a
// deformation density. Zerna holds populations times occupancy over
// multiplicity; XD and MOLLY files carry that form and their readers scale
// back, so an atom on a special position keeps its electrons through WRIT XD
// -> D, WRIT MOLL -> L and a parameter file -> M.
TEST(MultipoleModels, UreaSpecialPositionsRoundTrip) {
  TempDir d("import_urea_mp_");
  setup(d);
  d.write("urea.hkl", slurp(shared("diffraction/urea/urea.hkl")));
  std::string par = zerna::testsupport::test_data_text("urea.par");
  // Populations chosen so that the stored form fits XD's four and MOLLY's
  // three decimals exactly.
  const std::pair<const char*, const char*> pops[] = {
      {"ZX C N HEX K1", "6.1000 0.0000 0.0000 0.0000 0.0800 -0.1200 0.0000 0.0000 0.0400 0.0000\n"
                        "0.0000 0.0000 0.0000 0.0400 0.0000 -0.0800 0.0000\n"
                        "0.1200 0.0000 0.0400 0.0000 0.0000 0.0000 0.0000 -0.0400 0.0000\n"},
      {"ZX C H1 HEX K2", "5.2000 0.0000 0.0200 0.0000 -0.0600 0.1000 0.0000 -0.0400 0.0000 0.0200\n"
                         "0.0200 0.0000 0.0600 0.0000 0.0000 0.0000 -0.0200\n"
                         "0.0400 0.0000 0.0000 0.0200 0.0000 0.0000 0.0000 0.0000 0.0600\n"},
      {"ZX O N HEX K3", "3.9200 0.0000 0.0000 0.0000 -0.0400 0.1600 0.0000 0.0000 0.0800 0.0000\n"
                        "0.0000 0.0000 0.0000 0.2000 0.0000 0.0400 0.0000\n"
                        "-0.0800 0.0000 0.0400 0.0000 0.0000 0.0000 0.0000 0.1200 0.0000\n"},
  };
  for (const auto& [axes, block] : pops) {
    const size_t a = par.find(axes);
    ASSERT_NE(a, std::string::npos) << axes;
    size_t from = par.find('\n', par.find('\n', a) + 1) + 1;  // after the UANI line
    size_t to = from;
    for (int k = 0; k < 3; ++k) to = par.find('\n', to) + 1;
    par.replace(from, to - from, block);
  }
  par = replaced(par, "UANI 0.08600 0.08600 0.00100 -0.04000 0.02400 0.02400\n1.0000 0.0",
                 "UANI 0.08600 0.08600 0.00100 -0.04000 0.02400 0.02400\n0.9000 0.0");
  d.write("urea.par", par);
  zerna_fcalc(d, "urea.par", "WRIT PARA z.par\n", "urea.hkl");
  const std::vector<double> fc0 = zerna_fcalc(d, "z.par", "WRIT XD\nWRIT MOLL molly.par.1\n", "urea.hkl");
  {
    // The files hold the stored form: O's 6.1 electrons on a site of order 4.
    EXPECT_NE(d.slurp("xd.inp").find("\n 1.5250  0.0000 "), std::string::npos) << d.slurp("xd.inp");
    EXPECT_NE(d.slurp("molly.par.1").find("\n 1.525 0."), std::string::npos) << d.slurp("molly.par.1");
  }
  auto s0 = read_par(d, "z.par");
  EXPECT_NEAR(s0->st().params.ATOME[0].PVAL, 6.1 / 4, 1e-6);
  EXPECT_NEAR(s0->st().params.ATOME[1].PVAL, 5.2 / 2, 1e-6);

  ImportRun r = run_import(d, "xd.inp D xd_01.par xd.mas");
  ASSERT_EQ(r.status, 0) << r.console;
  expect_same_model(d, "z.par", "xd_01.par", 1e-5);
  expect_same_fcalc(fc0, zerna_fcalc(d, "xd_01.par", "", "urea.hkl"));

  r = run_import(d, "molly.par.1 L m_01.par");
  ASSERT_EQ(r.status, 0) << r.console;
  d.write("m_01.par", completed(d.slurp("m_01.par"), d.slurp("z.par")));
  expect_same_model(d, "z.par", "m_01.par", 1e-5);
  expect_same_fcalc(fc0, zerna_fcalc(d, "m_01.par", "", "urea.hkl"));

  r = run_import(d, "z.par", "kept.par\nY\n\n\n");
  ASSERT_EQ(r.status, 0) << r.console;
  expect_same_model(d, "z.par", "kept.par", 1e-5);
  expect_same_fcalc(fc0, zerna_fcalc(d, "kept.par", "", "urea.hkl"));
}

// A parameter file with its own axes kept (the dialogue's "Y"): the same
// model and structure factors.
TEST(MultipoleModels, ParameterFileKeepingAxes) {
  TempDir d("import_keep_");
  setup(d);
  zerna_fcalc(d, "true.par", "WRIT PARA z.par\n");
  const std::vector<double> fc0 = zerna_fcalc(d, "z.par");
  const ImportRun r = run_import(d, "z.par", "kept.par\nY\n\n\n");
  ASSERT_EQ(r.status, 0) << r.console;
  expect_same_model(d, "z.par", "kept.par", 1e-5);
  expect_same_fcalc(fc0, zerna_fcalc(d, "kept.par"));
}

// Occupancy and lattice: a half-occupied atom's populations are doubled, an
// empty one keeps its own with a warning; "LATT C P" is centrosymmetric,
// a master file without SYMM lines is P1.
TEST(MultipoleModels, XdOccupancyAndLattice) {
  TempDir d("import_xd_occ_");
  setup(d);
  zerna_fcalc(d, "true.par", "WRIT XD\n");
  const std::string inp = d.slurp("xd.inp"), mas = d.slurp("xd.mas");
  const std::string o1 = "0.727070  0.083730  0.624350  1.0000";
  for (const char* occ : {"0.5000", "0.0000"}) {
    SCOPED_TRACE(occ);
    d.write("o.inp", replaced(inp, o1, o1.substr(0, o1.size() - 6) + occ));
    const ImportRun r = run_import(d, "o.inp D o.par xd.mas");
    ASSERT_EQ(r.status, 0) << r.console;
    read_par(d, "o.par");
    // The valence population of O1 as written (per whole atom).
    const std::string t = d.slurp("o.par");
    std::istringstream in(t.substr(t.find("\nATOM     1 ")));
    std::string l;
    for (int k = 0; k < 5; ++k) std::getline(in, l);
    // An empty site: no division by zero (Zerna itself keeps populations
    // weighted by the occupancy, so they are written as 0).
    const double want = std::string(occ) == "0.5000" ? 12.5 : 0.0;
    EXPECT_NEAR(std::atof(l.c_str()), want, 1e-4) << l;
    EXPECT_EQ(l.find("nan"), std::string::npos);
    EXPECT_EQ(l.find("inf"), std::string::npos);
    const std::string log = d.slurp("Import2Zerna.log");
    if (std::string(occ) == "0.0000") {
      EXPECT_NE(log.find("atom O1 has occupancy 0: populations kept"), std::string::npos) << log;
    }
  }
  std::string centro = replaced(mas, "LATT   A P", "LATT   C P");
  d.write("c.mas", centro);
  ASSERT_EQ(run_import(d, "xd.inp D c.par c.mas").status, 0);
  EXPECT_NE(d.slurp("c.par").find("CENTRO"), std::string::npos);
  std::string p1;
  {
    std::istringstream in(mas);
    for (std::string l; std::getline(in, l);)
      if (l.compare(0, 4, "SYMM") != 0) p1 += l + "\n";
  }
  d.write("p1.mas", p1);
  ASSERT_EQ(run_import(d, "xd.inp D p1.par p1.mas").status, 0);
  auto s = read_par(d, "p1.par");
  EXPECT_EQ(s->st().symmmodule.NSYM, 1);
}

// Damaged XD and MOLLY files: a message naming the file and the line (where
// there is one), a non-zero status, no output.
TEST(MultipoleModels, DamagedFiles) {
  TempDir d("import_mp_damaged_");
  setup(d);
  zerna_fcalc(d, "true.par", "WRIT XD\nWRIT MOLL molly.par.1\n");
  const std::string inp = d.slurp("xd.inp"), mas = d.slurp("xd.mas"), mol = d.slurp("molly.par.1");
  const size_t n1 = inp.find("N(1)");
  const std::string inp_cut = inp.substr(0, inp.find('\n', inp.find('\n', n1) + 1) + 1);
  const size_t m1 = mol.find("N1 ");
  const std::string mol_cut = mol.substr(0, mol.find('\n', mol.find('\n', m1) + 1) + 1);
  struct Case {
    const char* name;
    std::string inp, mas;  // mas "" for MOLLY
    const char* message;
    const char* where;     // the file named with a line, "" for none
  };
  const Case cases[] = {
      {"cut mid-atom", inp_cut, mas, "XD FILE ENDS BEFORE THE POPULATIONS OF ATOM N1", "d.inp"},
      {"garbled coordinate", replaced(inp, "0.727070", "0.72707O"), mas, "CANNOT READ COORDINATES AND OCCUPANCY", "d.inp"},
      {"garbled population", replaced(inp, " 6.2500 ", " 6.25O0 "), mas, "CANNOT READ MULTIPOLE POPULATIONS FOR ATOM O1", "d.inp"},
      {"wrong atom count", replaced(inp, "USAGE        13", "USAGE        14"), mas, "CANNOT READ ATOM NUMBER 14", "d.inp"},
      {"missing column", replaced(inp, "1 0   0.727070", "1 0"), mas, "16 VALUES EXPECTED", "d.inp"},
      {"equal axis codes", replaced(inp, "O(1)    3 1", "O(1)    3 3"), mas, "THE TWO AXIS CODES OF ATOM NUMBER 1 ARE THE SAME", "d.inp"},
      {"no USAGE line", replaced(inp, "USAGE", "USAGX"), mas, "NO USAGE LINE IN XD PARAMETER FILE", ""},
      {"anharmonic atom", replaced(inp, "    2    1    1    4 1 0   0.727070", "    3    1    1    4 1 0   0.727070"), mas,
       "DISPLACEMENT KIND 3 NOT READ", "d.inp"},
      {"garbled cell", inp, replaced(mas, "12.2597", "12.25x7"), "CANNOT READ CELL", "d.mas"},
      {"bad symmetry card", inp, replaced(mas, "1/2-X , -Y,  1/2+Z", "1/2-X , -Q,  1/2+Z"), "CANNOT READ SYMMETRY OPERATOR",
       "d.mas"},
      {"empty file", "", mas, "EMPTY", ""},
      {"MOLLY cut mid-atom", mol_cut, "", "MOLLY FILE ENDS BEFORE THE POPULATIONS OF ATOM 3", "molly.par.d"},
      {"MOLLY garbled coordinate", replaced(mol, "0.727070", "0.72707O"), "", "CANNOT READ COORDINATE (COLUMNS 28-36)",
       "molly.par.d"},
      {"MOLLY garbled population", replaced(mol, "\n 6.250", "\n 6.2x0"), "", "cannot read first 10 multipoles of atom no. 1",
       "molly.par.d"},
      {"MOLLY no ATOMS", replaced(mol, "ATOMS", "ATOMX"), "", "end of file reached before finding 'ATOMS'", ""},
      {"MOLLY axis atom not in file", replaced(mol, "O1     ZX 13", "O1     ZX 99"), "", "AXIS ATOM 99 OF ATOM O1", "molly.par.d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool xd = !c.mas.empty();
    const std::string in = xd ? "d.inp" : "molly.par.d";
    d.write(in, c.inp);
    if (xd) d.write("d.mas", c.mas);
    std::error_code ec;
    std::filesystem::remove(d.path() / "out.par", ec);
    const ImportRun r = run_import(d, xd ? in + " D out.par d.mas" : in + " L out.par");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.console.find(c.message), std::string::npos) << r.console;
    if (*c.where) {
      EXPECT_NE(r.console.find("file " + std::string(c.where) + "   line "), std::string::npos) << r.console;
    }
    EXPECT_FALSE(d.exists("out.par"));
    EXPECT_TRUE(d.temporaries().empty());
  }
  // The master file missing, or not named.
  d.write("d.inp", inp);
  ImportRun r = run_import(d, "d.inp D out.par nothere.mas");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find("nothere.mas"), std::string::npos) << r.console;
  r = run_import(d, "d.inp D out.par");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find("MISSING SECOND XD FILE"), std::string::npos) << r.console;
  EXPECT_FALSE(d.exists("out.par"));
}

}  // namespace
}  // namespace zimport::test
