// Multipole models from XD and MOLLY files that Zerna wrote: the L-alanine
// model with a deformation density comes back with the same axes, kappa
// sets, populations and structure factors, with its Gram-Charlier terms,
// kappa' per order, extinction, cell uncertainties and group name through
// XD; damaged files stop with the file and line named and no output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>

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

// Gram-Charlier coefficients of one atom for an ANHAR section of highest
// order `maxo`: each order from a new line, eight fields of nine columns,
// values of three digits that XD's six decimals hold exactly.
std::string gram_charlier(int atom, int maxo, int seed) {
  std::string out = std::to_string(atom) + "\n";
  const int count[4] = {10, 15, 21, 28};
  const double unit[4] = {1e-4, 1e-5, 1e-6, 1e-6};
  int k = seed;
  for (int order = 3; order <= maxo; ++order) {
    for (int j = 0; j < count[order - 3]; ++j) {
      k = (k * 37 + 11) % 61;
      char f[16];
      std::snprintf(f, sizeof f, "%9.2E", (k - 30) * unit[order - 3]);
      out += f;
      if (j % 8 == 7 || j + 1 == count[order - 3]) out += "\n";
    }
  }
  return out;
}

// The model items XD carries besides those of expect_same_model: kappa'
// of orders 0 to 4, Gram-Charlier terms, cell uncertainties, group name,
// extinction.
void expect_same_xd_extras(const TempDir& d, const std::string& p1, const std::string& p2) {
  auto s1 = read_par(d, p1), s2 = read_par(d, p2);
  const zerna::ZernaState& x = s1->st();
  const zerna::ZernaState& y = s2->st();
  ASSERT_EQ(x.params.NKP2, y.params.NKP2);
  for (int k = 0; k < x.params.NKAPPA; ++k)
    for (int j = 0; j < std::min(x.params.NKP2, 5); ++j)
      EXPECT_NEAR(x.params.KAPA2[static_cast<size_t>(k)][static_cast<size_t>(j)],
                  y.params.KAPA2[static_cast<size_t>(k)][static_cast<size_t>(j)], 1e-6)
          << "set " << k + 1 << " order " << j;
  const zerna::ParamAnh& a = x.param_anh;
  const zerna::ParamAnh& b = y.param_anh;
  ASSERT_EQ(a.NANH, b.NANH);
  EXPECT_EQ(a.MAXO, b.MAXO);
  EXPECT_EQ(a.NATNO, b.NATNO);
  for (int i = 0; i < a.NANH; ++i)
    for (int c = 0; c < a.MAXANH; ++c) {
      const float u = a.ANCOEF[static_cast<size_t>(i)][static_cast<size_t>(c)];
      const float v = b.ANCOEF[static_cast<size_t>(i)][static_cast<size_t>(c)];
      EXPECT_NEAR(u, v, 1e-5 * std::fabs(u) + 1e-15) << "anharmonic atom " << i + 1 << " coefficient " << c + 1;
    }
  for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(x.cellmodule.CELLSIG[k], y.cellmodule.CELLSIG[k], 1e-6);
  EXPECT_EQ(trim(x.symmmodule.SGSYMBOL), trim(y.symmmodule.SGSYMBOL));
  EXPECT_EQ(trim(x.params.EXTMODEL), trim(y.params.EXTMODEL));
  for (size_t k = 0; k < 7; ++k) EXPECT_NEAR(x.params.EXTINC[k], y.params.EXTINC[k], 1e-6);
}

// Anharmonic atoms, kappa' per multipole order, both extinction models:
// Zerna's WRIT XD -> Import2Zerna -> WRIT XD -> Import2Zerna keeps the
// model and the structure factors with the displacements; XD files of our
// own writing, one edited to give an atom a lower Gram-Charlier order.
TEST(MultipoleModels, XdAnharmonicLevelKappaAndExtinctionRoundTrip) {
  TempDir d("import_xd_anh_");
  setup(d);
  const std::string level =
      "KAPPA 4 LEVEL\n 0.9800 0.9000 0.9200 0.9400 0.9600 0.9800 1.0 1.0\n"
      " 0.9900 0.9500 0.9300 0.9700 0.9900 1.0100 1.0 1.0\n 1.0100 0.9700 0.9700 0.9700 0.9700 0.9700 0.97 0.97\n"
      " 1.0000 1.0000 1.1000 1.0 1.0 1.0 1.0 1.0\n";
  struct Case {
    const char* name;
    std::string kappa, extin, anhar;
    bool lower_n1;  // N1's fourth order is 0: also written as a kind-3 atom
  };
  const std::string third_n1 = gram_charlier(3, 3, 5) + " 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00\n"
                                                        " 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00\n";
  const Case cases[] = {
      {"order 4, kappa' per order, isotropic extinction", level, "EXTIN 0.05000\n",
       "ANHAR 3 4\n" + gram_charlier(1, 4, 1) + third_n1 + gram_charlier(4, 4, 9), true},
      {"order 6, one kappa', anisotropic extinction", "",
       "EXTIN 0.10 0.20 0.30 0.01 0.02 0.03 0.40 ANIS\n", "ANHAR 2 6\n" + gram_charlier(2, 6, 2) + gram_charlier(13, 6, 3),
       false},
      {"order 3, kappa' per order", level, "", "ANHAR 1 3\n" + gram_charlier(7, 3, 4), false},
  };
  const std::string base = slurp(source("examples/first-run/true.par"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string m = replaced(base, "0.71073\n", "0.71073\nZERR 0.0004 0.0009 0.0004 0.00 0.00 0.00\n");
    m = replaced(m, "BOVER 0.0 ISO\n", "BOVER 0.0 ISO\n" + c.extin);
    if (!c.kappa.empty()) m = replaced(m, "KAPPA 4\n 0.9800 0.9200\n 0.9900 0.9500\n 1.0100 0.9700\n 1.0000 1.0000\n", c.kappa);
    m = replaced(m, "STOP\n", c.anhar + "STOP\n");
    d.write("m.par", m);
    zerna_fcalc(d, "m.par", "WRIT PARA z.par\n");
    const std::vector<double> fc0 = zerna_fcalc(d, "z.par", "WRIT XD\n", "l-alanine.hkl", "DYNA");
    EXPECT_NE(d.slurp("xd.mas").find("\nCELLSD    0.0004   0.0009   0.0004    0.000    0.000    0.000\n"),
              std::string::npos);
    ImportRun r = run_import(d, "xd.inp D x1.par xd.mas");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string x1 = d.slurp("x1.par");
    EXPECT_NE(x1.find("\n! SPACE GROUP P 21 21 21"), std::string::npos) << x1;
    EXPECT_NE(x1.find(c.kappa.empty() ? "! One kappa' parameter" : "! Kappa' of each multipole order imported"),
              std::string::npos);
    EXPECT_NE(x1.find("! Gram-Charlier terms of "), std::string::npos);
    expect_same_model(d, "z.par", "x1.par", 1e-5);
    expect_same_xd_extras(d, "z.par", "x1.par");
    const std::vector<double> fc1 = zerna_fcalc(d, "x1.par", "WRIT XD\n", "l-alanine.hkl", "DYNA");
    expect_same_fcalc(fc0, fc1);
    r = run_import(d, "xd.inp D x2.par xd.mas");
    ASSERT_EQ(r.status, 0) << r.console;
    expect_same_model(d, "z.par", "x2.par", 1e-5);
    expect_same_xd_extras(d, "z.par", "x2.par");
    expect_same_fcalc(fc0, zerna_fcalc(d, "x2.par", "", "l-alanine.hkl", "DYNA"));
    if (c.lower_n1) {
      // The terms matter to these structure factors.
      std::string h = d.slurp("z.par");
      h.erase(h.find("ANHAR"), h.find("STOP") - h.find("ANHAR"));
      d.write("h.par", h);
      const std::vector<double> fch = zerna_fcalc(d, "h.par", "", "l-alanine.hkl", "DYNA");
      double most = 0.0;
      for (size_t k = 0; k < fch.size(); ++k) most = std::max(most, std::fabs(fch[k] - fc0[k]));
      EXPECT_GT(most, 0.01);
      // N1 as kind 3: its two lines of third-order terms only.
      std::string inp = d.slurp("xd.inp");
      const size_t n1 = inp.find("N(1)    ");
      ASSERT_NE(n1, std::string::npos);
      inp = replaced(inp, "N(1)    3 1    7    3    4    4", "N(1)    3 1    7    3    4    3");
      size_t at = n1;
      for (int k = 0; k < 4; ++k) at = inp.find('\n', at) + 1;  // atom, U and two third-order lines
      size_t end = at;
      for (int k = 0; k < 3; ++k) end = inp.find('\n', end) + 1;
      inp.erase(at, end - at);
      d.write("k3.inp", inp);
      r = run_import(d, "k3.inp D k3.par xd.mas");
      ASSERT_EQ(r.status, 0) << r.console;
      expect_same_model(d, "z.par", "k3.par", 1e-5);
      expect_same_xd_extras(d, "z.par", "k3.par");
    }
  }
}

// The group's name comes from the operators: a standard setting is named
// (P 21 21 21, and the centred and centrosymmetric C 2/c), and so is
// another setting of the standard tables (P 1 21/n 1, which stayed "P ?");
// operators of no setting known (P -1 with its centre at a/4) are not. The
// cell uncertainties come from CELLSD.
TEST(MultipoleModels, XdSpaceGroupNameAndCellUncertainties) {
  TempDir d("import_xd_sg_");
  setup(d);
  zerna_fcalc(d, "true.par", "WRIT XD\n");
  const std::string mas = d.slurp("xd.mas");
  std::string cards;
  {
    std::istringstream in(mas);
    for (std::string l; std::getline(in, l);)
      if (l.compare(0, 4, "SYMM") == 0) cards += l + "\n";
  }
  struct Case {
    const char* name;
    std::string latt_symm;
    const char* group;  // "" for none
  };
  const Case cases[] = {
      {"P 21 21 21", "LATT   A P\n" + cards, "P 21 21 21"},
      {"C 2/c", "LATT   C C\nSYMM   -X, Y, 1/2-Z\n", "C 2/c"},
      {"P 21/n", "LATT   C P\nSYMM   1/2-X, 1/2+Y, 1/2-Z\n", "P 1 21/n 1"},
      {"P -1 off the origin", "LATT   A P\nSYMM   1/2-X, -Y, -Z\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string m = replaced(mas, "LATT   A P\n" + cards, c.latt_symm);
    m = replaced(m, "CELLSD    0.0000   0.0000   0.0000    0.000    0.000    0.000",
                 "CELLSD    0.0011   0.0022   0.0013    0.000    0.010    0.000");
    d.write("g.mas", m);
    const ImportRun r = run_import(d, "xd.inp D g.par g.mas");
    ASSERT_EQ(r.status, 0) << r.console;
    auto s = read_par(d, "g.par");
    const zerna::ZernaState& z = s->st();
    EXPECT_EQ(trim(z.symmmodule.SGSYMBOL), *c.group ? std::string(c.group) : std::string("P ?"));
    if (!*c.group) {
      EXPECT_NE(d.slurp("Import2Zerna.log").find("the operators are of no setting known"), std::string::npos);
    }
    const float want[6] = {0.0011f, 0.0022f, 0.0013f, 0.0f, 0.010f, 0.0f};
    for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(z.cellmodule.CELLSIG[k], want[k], 1e-6);
  }
  d.write("n.mas", replaced(mas, "CELLSD    0.0000", "CELLSD   -0.0010"));
  const ImportRun r = run_import(d, "xd.inp D n.par n.mas");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find("A STANDARD UNCERTAINTY CANNOT BE NEGATIVE"), std::string::npos) << r.console;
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

// Partial occupancies and multiplicities shrink the populations MOLLY files
// carry (times occupancy over multiplicity) and the reader scales them back:
// WRIT MOLL -> L keeps the populations of the parameter file Zerna wrote.
TEST(MultipoleModels, MollyPartialOccupancyRoundTrip) {
  TempDir d("import_molly_occ_");
  setup(d);
  struct Site {
    const char *line, *occ_mult;
  };
  const Site sites[] = {
      {"ATOM 1 O1 ALA 1 0.727070 0.083730 0.624350", "0.37 1"},
      {"ATOM 3 N1 ALA 1 0.647300 0.137420 0.182820", "0.5 2"},
      {"ATOM 7 C1 ALA 1 0.466190 0.161050 0.354870", "0.71 1"},
      {"ATOM 13 C3 ALA 1 0.553990 0.140800 0.599940", "1.0 3"},
      {"ATOM 4 H1 ALA 1 0.698000 0.064900 0.189000", "0.63 1"},
  };
  std::string par = slurp(source("examples/first-run/true.par"));
  for (const Site& s : sites) par = replaced(par, std::string(s.line) + " 1.0 1 ", std::string(s.line) + " " + s.occ_mult + " ");
  d.write("occ.par", par);
  zerna_fcalc(d, "occ.par", "WRIT PARA z.par\n");
  const std::vector<double> fc0 = zerna_fcalc(d, "z.par", "WRIT MOLL molly.par.1\n");
  const ImportRun r = run_import(d, "molly.par.1 L m_01.par");
  ASSERT_EQ(r.status, 0) << r.console;
  d.write("m_01.par", completed(d.slurp("m_01.par"), d.slurp("z.par")));
  // Half the fourth decimal that six columns hold (C3's 4.48 / 3 = 1.49333
  // keeps 1.4933); a fourth decimal of Fcalc may tip.
  expect_same_model(d, "z.par", "m_01.par", 5e-5);
  expect_same_fcalc(fc0, zerna_fcalc(d, "m_01.par"), 1);
}

// L-alanine's hydrogens named after their atom (HN1A: no element; HF4,
// HO5, HE6, HG7: hafnium, holmium, helium, mercury), as monopoles or with
// dipoles, through WRIT MOLL -> L. A MOLLY file holds no cell to measure
// a bond and no element: the low multipole level and a valence population
// near one electron tell a hydrogen, and the model comes back as exported.
// O1 named HO9 (hexadecapoles, 6.25 electrons) is taken for holmium.
TEST(MultipoleModels, MollyHydrogensNamedAfterTheirAtom) {
  TempDir d("import_molly_h_");
  setup(d);
  const char* renames[][2] = {{"H1", "HN1A"}, {"H2", "HN1B"}, {"H3", "HN1C"}, {"H4", "HF4"},
                              {"H5", "HO5"},  {"H6", "HE6"},  {"H7", "HG7"}};
  struct Case {
    const char* name;
    bool dipoles, o1_named;
  };
  const Case cases[] = {{"monopoles", false, false}, {"dipoles", true, false}, {"o1_named", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string par = slurp(source("examples/first-run/true.par"));
    for (const auto& r : renames) par = std::regex_replace(par, std::regex(std::string("\\b") + r[0] + "\\b"), r[1]);
    if (c.dipoles)
      par = std::regex_replace(par, std::regex("MON K4\n(UISO [0-9.]+)\n0\\.8800 0\\.0\n"),
                               "DIP K4\n$1\n0.8800 0.0 0.0 0.0 0.1000\n");
    if (c.o1_named) par = std::regex_replace(par, std::regex("\\bO1\\b"), "HO9");
    d.write("h.par", par);
    zerna_fcalc(d, "h.par", "WRIT PARA z.par\n");
    const std::vector<double> fc0 = zerna_fcalc(d, "z.par", "WRIT MOLL molly.par.1\n");
    const ImportRun r = run_import(d, "molly.par.1 L m_01.par");
    ASSERT_EQ(r.status, 0) << r.console;
    const auto got = par_atoms(d.slurp("m_01.par"));
    for (const auto& rn : renames) EXPECT_EQ(got.at(rn[1]).chem, "H") << rn[1];
    const std::string log = d.slurp("Import2Zerna.log");
    EXPECT_EQ(zerna::testsupport::count_of(log, "of its label is no element: type H taken"), 3) << log;
    EXPECT_EQ(zerna::testsupport::count_of(log, "has a hydrogen's multipole level"), 4) << log;
    if (c.o1_named) {
      EXPECT_EQ(got.at("HO9").chem, "Ho");
      continue;
    }
    d.write("m_01.par", completed(d.slurp("m_01.par"), d.slurp("z.par")));
    expect_same_model(d, "z.par", "m_01.par", 1e-5);
    expect_same_fcalc(fc0, zerna_fcalc(d, "m_01.par"));
  }
}

// The agreement factors of a 0-cycle run of Zerna on `par` (RF, wR2F, RI,
// wR2I, goodness of fit of the ">>>" line), after the `extra` commands.
std::vector<double> zero_cycle_agreement(const TempDir& d, const std::string& par, const std::string& extra = "") {
  zerna_fcalc(d, par, "SELE SCA\nREFI LS 0\n" + extra);
  std::istringstream in(d.slurp("zerna.out"));
  std::vector<double> r(5, -1.0);
  for (std::string l; std::getline(in, l);)
    if (l.compare(0, 4, ">>> ") == 0) std::istringstream(l.substr(4)) >> r[0] >> r[1] >> r[2] >> r[3] >> r[4];
  return r;
}

// A three-factor exponential scale and a fourth-order Gram-Charlier atom
// come back through WRIT XD -> D and WRIT MOLL -> L: the same scale mode
// and terms, the same agreement factors to the listing's last decimal.
TEST(MultipoleModels, XdAndMollyKeepScaleModeAndGramCharlierTerms) {
  TempDir d("import_mp_scale_");
  setup(d);
  std::string m = replaced(slurp(source("examples/first-run/true.par")), "SCALE 1 1.70000\n", "SCALE 3 1.60 0.15 1.5 EXP\n");
  d.write("m.par", replaced(m, "STOP\n", "ANHAR 1 4\n" + gram_charlier(1, 4, 1) + "STOP\n"));
  zerna_fcalc(d, "m.par", "WRIT PARA z.par\n");
  const std::vector<double> r0 = zero_cycle_agreement(d, "z.par", "WRIT XD\nWRIT MOLL molly.par.1\n");
  ASSERT_GT(r0[0], 0.0);
  struct Case {
    const char *format, *args, *back;
  };
  const Case cases[] = {{"XD", "xd.inp D x.par xd.mas", "x.par"}, {"MOLLY", "molly.par.1 L l.par", "l.par"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const ImportRun r = run_import(d, c.args);
    ASSERT_EQ(r.status, 0) << r.console;
    if (std::string(c.format) == "MOLLY") d.write(c.back, completed(d.slurp(c.back), d.slurp("z.par")));
    {
      auto s = read_par(d, c.back);
      EXPECT_EQ(s->st().params.SCALEMODE, "EXP");
      EXPECT_EQ(s->st().param_anh.NANH, 1);
      EXPECT_EQ(s->st().param_anh.MAXO, 4);
    }
    const std::vector<double> r1 = zero_cycle_agreement(d, c.back);
    for (size_t k = 0; k < r0.size(); ++k) EXPECT_NEAR(r1[k], r0[k], 1.001e-3) << "agreement factor " << k;
  }
}

// Local frames that plain XD and MOLLY axes do not spell: O1 left-handed
// ("-ZX", L in the master file), O2's second axis away from O1 (a negative
// axis atom, a ghost dummy on the far side), N1 and C2 on bisector frames
// of either hand ("nZX", "bXZ"), C1 with 32-poles (MOLLY's
// fourth population line). The same structure factors after WRIT XD -> D
// and WRIT MOLL -> L; 32-poles that XD cannot hold stop WRIT XD with no
// file written, and a 32-pole level without populations is written as HEX.
TEST(MultipoleModels, HandednessAwayAxesAnd32PolesRoundTrip) {
  TempDir d("import_xd_hand_");
  setup(d);
  std::string par = slurp(source("examples/first-run/true.par"));
  par = replaced(par, "ZX C3 O2 HEX K1", "-ZX C3 O2 HEX K1");
  par = replaced(par, "ZX C3 O1 HEX K1", "ZX C3 -O1 HEX K1");
  par = replaced(par, "ZX C1 H1 HEX K2", "nZX C1 H1 HEX K2");
  par = replaced(par, "ZX C1 H5 HEX K3", "bXZ C1 H5 HEX K3");
  d.write("hand.par", par);
  zerna_fcalc(d, "hand.par", "WRIT PARA z.par\n");
  const std::vector<double> fc0 = zerna_fcalc(d, "z.par", "WRIT XD\nWRIT MOLL molly.par.1\n");
  EXPECT_NE(d.slurp("xd.mas").find("\nO(1)     C(3)      Z  O(1)     O(2)     X   L "), std::string::npos) << d.slurp("xd.mas");
  EXPECT_NE(d.slurp("xd.mas").find("\nO(2)     C(3)      Z  O(2)     DUM1     X   R "), std::string::npos) << d.slurp("xd.mas");
  ImportRun r = run_import(d, "xd.inp D xd_01.par xd.mas");
  ASSERT_EQ(r.status, 0) << r.console;
  // Dummies to six decimals may tip a fourth decimal of Fcalc.
  expect_same_fcalc(fc0, zerna_fcalc(d, "xd_01.par"), 1);
  r = run_import(d, "molly.par.1 L m_01.par");
  ASSERT_EQ(r.status, 0) << r.console;
  d.write("m_01.par", completed(d.slurp("m_01.par"), d.slurp("z.par")));
  expect_same_fcalc(fc0, zerna_fcalc(d, "m_01.par"), 1);
  // The master file's R/L column is read: an edited L is a frame reversed.
  d.write("r.mas", replaced(d.slurp("xd.mas"), "O(1)     O(2)     X   L ", "O(1)     O(2)     X   R "));
  r = run_import(d, "xd.inp D xd_r.par r.mas");
  ASSERT_EQ(r.status, 0) << r.console;
  auto o1_axes = [&](const std::string& file) {
    const std::string t = d.slurp(file);
    const size_t at = t.find_first_not_of(' ', t.find('\n', t.find("\nATOM     1  O1 ") + 1) + 1);
    return t.substr(at, t.find(' ', at) - at);
  };
  EXPECT_EQ(o1_axes("xd_01.par"), "-ZX");
  EXPECT_EQ(o1_axes("xd_r.par"), "ZX");
  d.write("bad.mas", replaced(d.slurp("xd.mas"), "O(1)     O(2)     X   L ", "O(1)     O(2)     X   Q "));
  r = run_import(d, "xd.inp D xd_bad.par bad.mas");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find("file bad.mas   line 29"), std::string::npos) << r.console;
  EXPECT_FALSE(std::filesystem::exists(d.path() / "xd_bad.par"));

  // C1 at the 32-pole level, with and without 32-pole populations.
  const std::string c1hex = "-0.0510 0.0236 0.0110 0.0303 -0.0022 0.0586 0.0543 -0.0383 0.0350\n";
  par = replaced(slurp(source("examples/first-run/true.par")), "ZX N1 C3 HEX K3", "ZX N1 C3 32P K3");
  const std::pair<bool, const char*> cases[] = {
      {true, "0.011 -0.012 0.013 0.014 -0.015 0.016 0.017 0.018 -0.019 0.020 0.021\n"},
      {false, "0 0 0 0 0 0 0 0 0 0 0\n"}};
  for (const auto& [nonzero, poles] : cases) {
    SCOPED_TRACE(poles);
    std::filesystem::remove(d.path() / "xd.inp");
    std::filesystem::remove(d.path() / "xd.mas");
    d.write("p32.par", replaced(par, c1hex, c1hex + poles));
    zerna_fcalc(d, "p32.par", "WRIT PARA z32.par\n");
    const std::vector<double> fc32 = zerna_fcalc(d, "z32.par", "WRIT MOLL molly.par.2\n");
    r = run_import(d, "molly.par.2 L m_32.par");
    ASSERT_EQ(r.status, 0) << r.console;
    d.write("m_32.par", completed(d.slurp("m_32.par"), d.slurp("z32.par")));
    expect_same_model(d, "z32.par", "m_32.par", 1e-5);
    expect_same_fcalc(fc32, zerna_fcalc(d, "m_32.par"), 1);
    d.write("x.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA z32.par\nWRIT XD\nEXIT\n");
    const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "x.inp");
    if (nonzero) {
      EXPECT_NE(z.status, 0);
      EXPECT_NE(d.slurp("zerna.out").find("32-POLE POPULATIONS CANNOT BE WRITTEN TO AN XD FILE"), std::string::npos);
      EXPECT_NE(d.slurp("zerna.out").find("C1"), std::string::npos);
      EXPECT_FALSE(std::filesystem::exists(d.path() / "xd.inp"));
    } else {
      ASSERT_EQ(z.status, 0) << d.slurp("zerna.out");
      r = run_import(d, "xd.inp D xd_32.par xd.mas");
      ASSERT_EQ(r.status, 0) << r.console;
      expect_same_fcalc(fc32, zerna_fcalc(d, "xd_32.par"));
    }
  }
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
    EXPECT_NE(d.slurp("molly.par.1").find("\n1.5250 0."), std::string::npos) << d.slurp("molly.par.1");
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

// An XD model with H1 moved 0.2 A from N1 along a (an orthogonal cell) is
// warned about as the other imports warn; the model as Zerna wrote it is
// not.
TEST(MultipoleModels, XdAtomsOnOneAnotherAreWarned) {
  TempDir d("import_xd_overlap_");
  setup(d);
  zerna_fcalc(d, "true.par", "WRIT XD\n");
  const std::string inp = d.slurp("xd.inp");
  const std::string h1 = "0.698000  0.064900  0.189000";
  ASSERT_NE(inp.find(h1), std::string::npos) << inp;
  ASSERT_NE(inp.find("0.647300  0.137420  0.182820"), std::string::npos) << inp;
  ASSERT_NE(d.slurp("xd.mas").find("5.9279"), std::string::npos);
  char moved[64];
  std::snprintf(moved, sizeof moved, "%.6f  0.137420  0.182820", 0.6473 + 0.2 / 5.9279);
  d.write("o.inp", replaced(inp, h1, moved));
  struct Case {
    const char* inp;
    const char* warning;  // "" none
  };
  const Case cases[] = {{"xd.inp", ""}, {"o.inp", " WARNING: atoms N1 and H1 55501 are 0.200 A apart, closer than two atoms can be (0.51 A)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inp);
    const ImportRun r = run_import(d, std::string(c.inp) + " D o.par xd.mas");
    ASSERT_EQ(r.status, 0) << r.console;
    ASSERT_FALSE(d.slurp("o.par").empty());
    const std::string log = d.slurp("Import2Zerna.log");
    if (*c.warning) {
      EXPECT_NE(log.find(c.warning), std::string::npos) << log;
      EXPECT_NE(r.console.find(c.warning), std::string::npos) << r.console;
    } else {
      EXPECT_EQ(log.find(" WARNING: atoms "), std::string::npos) << log;
    }
  }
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
    // An empty site: no division by zero, and Zerna writes the populations
    // per whole atom it read (6.25), as for any occupancy.
    const double want = std::string(occ) == "0.5000" ? 12.5 : 6.25;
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

// Anisotropic tensors that are not positive definite are named as the CIF
// import names them, through XD and MOLLY alike: O1 with U12 beyond
// sqrt(U11 U22) (positive diagonal), N1 with a negative U33 (which Zerna's
// reader lifts). The cell is orthogonal, so numpy's eigenvalues of the U
// matrices say which.
TEST(MultipoleModels, XdAndMollyTensorsNotPositiveDefiniteAreNamed) {
  TempDir d("import_xd_npd_");
  setup(d);
  zerna_fcalc(d, "true.par", "WRIT XD\nWRIT MOLL molly.par.1\n");
  const std::string inp = d.slurp("xd.inp"), molly = d.slurp("molly.par.1");
  const struct {
    const char *xd_good, *xd_bad, *molly_good, *molly_bad;
  } u[] = {{" 0.006780  0.007060  0.006960  0.002180", " 0.006780  0.007060  0.006960  0.010000",
            " 0.006780 0.007060 0.006960 0.002180", " 0.006780 0.007060 0.006960 0.010000"},
           {" 0.005810  0.006510  0.004630", " 0.005810  0.006510 -0.004630", " 0.005810 0.006510 0.004630",
            " 0.005810 0.006510 -.004630"}};
  std::string xd = inp, ml = molly;
  for (const auto& c : u) {
    ASSERT_NE(xd.find(c.xd_good), std::string::npos) << inp;
    ASSERT_NE(ml.find(c.molly_good), std::string::npos) << molly;
    xd = replaced(xd, c.xd_good, c.xd_bad);
    ml = replaced(ml, c.molly_good, c.molly_bad);
  }
  d.write("npd.inp", xd);
  d.write("npd.molly", ml);
  const std::string py = R"(import numpy as np
for lab, u in (('O1', (0.006780, 0.007060, 0.006960, 0.010000, -0.000550, 0.000640)),
               ('N1', (0.005810, 0.006510, -0.004630, 0.000140, 0.000650, -0.000220))):
    U = np.array([[u[0], u[3], u[4]], [u[3], u[1], u[5]], [u[4], u[5], u[2]]])
    if np.linalg.eigvalsh(U)[0] <= 0: print(lab)
)";
  std::istringstream ref(run_python(py, d.path()));
  std::string want;
  for (std::string l; ref >> l;) want += " " + l;
  ASSERT_EQ(want, " O1 N1");
  const std::string line = "WARNING: displacement tensor not positive definite for atoms:";
  for (const char* args : {"xd.inp D good.par xd.mas", "npd.inp D x.par xd.mas", "molly.par.1 L good.par",
                           "npd.molly L m.par"}) {
    SCOPED_TRACE(args);
    const bool bad = std::string(args).find("good") == std::string::npos;
    const ImportRun r = run_import(d, args);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string log = d.slurp("Import2Zerna.log");
    const size_t at = log.find(line);
    if (!bad) {
      EXPECT_EQ(at, std::string::npos) << log;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.substr(at + line.size(), want.size() + 1), want + "\n");
    EXPECT_NE(r.console.find(line + want), std::string::npos) << r.console;
    EXPECT_NE(log.find("written raised to the nearest positive-definite tensor (a negative U11, U22 or U33): N1\n"),
              std::string::npos)
        << log;
  }
}

// A negative isotropic U (H1's, the file's 0.031 made -0.031) is named in
// the same warning through XD and MOLLY.
TEST(MultipoleModels, XdAndMollyNegativeUisoIsNamed) {
  TempDir d("import_xd_uiso_");
  setup(d);
  zerna_fcalc(d, "true.par", "WRIT XD\nWRIT MOLL molly.par.1\n");
  const std::string inp = d.slurp("xd.inp"), molly = d.slurp("molly.par.1");
  const std::string xd_h1 = " 0.698000  0.064900  0.189000  1.0000\n 0.031000 ";
  const std::string ml_h1 = " 0.698000 0.064900 0.189000 1.000000   1.   0\n 0.031000 ";
  ASSERT_NE(inp.find(xd_h1), std::string::npos) << inp;
  ASSERT_NE(molly.find(ml_h1), std::string::npos) << molly;
  d.write("neg.inp", replaced(inp, xd_h1, xd_h1.substr(0, xd_h1.size() - 10) + " -0.03100 "));
  d.write("neg.molly", replaced(molly, ml_h1, ml_h1.substr(0, ml_h1.size() - 10) + " -.031000 "));
  const std::string line = "WARNING: displacement tensor not positive definite for atoms: H1\n";
  for (const char* args : {"neg.inp D x.par xd.mas", "neg.molly L m.par"}) {
    SCOPED_TRACE(args);
    const ImportRun r = run_import(d, args);
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_NE(d.slurp("Import2Zerna.log").find(line), std::string::npos) << d.slurp("Import2Zerna.log");
    EXPECT_NE(r.console.find(line), std::string::npos) << r.console;
  }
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
      {"second axis from another atom", replaced(inp, "O(1)    3 1   13    1    2", "O(1)    3 1   13    5    2"), mas,
       "THE SECOND AXIS OF ATOM NUMBER 1 STARTS AT ATOM 5, NOT AT THE ATOM ITSELF", "d.inp"},
      {"equal axis codes", replaced(inp, "O(1)    3 1", "O(1)    3 3"), mas, "THE TWO AXIS CODES OF ATOM NUMBER 1 ARE THE SAME", "d.inp"},
      {"no USAGE line", replaced(inp, "USAGE", "USAGX"), mas, "NO USAGE LINE IN XD PARAMETER FILE", ""},
      {"displacement kind 7", replaced(inp, "    2    1    1    4 1 0   0.727070", "    7    1    1    4 1 0   0.727070"), mas,
       "DISPLACEMENT KIND 7 NOT READ (1 TO 6)", "d.inp"},
      // Without its coefficient lines the populations come short.
      {"kind 4 without its terms", replaced(inp, "    2    1    1    4 1 0   0.727070", "    4    1    1    4 1 0   0.727070"), mas,
       "CANNOT READ GRAM-CHARLIER COEFFICIENTS OF ATOM O1: 25 VALUES FOR DISPLACEMENT KIND 4", "d.inp"},
      {"garbled cell", inp, replaced(mas, "12.2597", "12.25x7"), "CANNOT READ CELL", "d.mas"},
      {"bad symmetry card", inp, replaced(mas, "1/2-X , -Y,  1/2+Z", "1/2-X , -Q,  1/2+Z"), "CANNOT READ SYMMETRY OPERATOR",
       "d.mas"},
      {"empty file", "", mas, "EMPTY", ""},
      {"MOLLY cut mid-atom", mol_cut, "", "MOLLY FILE ENDS BEFORE THE POPULATIONS OF ATOM 3", "molly.par.d"},
      {"MOLLY garbled coordinate", replaced(mol, "0.727070", "0.72707O"), "", "CANNOT READ COORDINATE (COLUMNS 28-36)",
       "molly.par.d"},
      {"MOLLY garbled population", replaced(mol, "\n6.2500", "\n6.2x00"), "", "cannot read first 10 multipoles of atom no. 1",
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
  // The master file named by a path, absolute or relative: its slashes
  // belong to the name (the first one ended it, and the run said the
  // file was missing).
  std::filesystem::create_directories(d.path() / "master");
  d.write("master/d.mas", mas);
  for (const std::string& where : {d.str() + "master/d.mas", std::string("master/d.mas")}) {
    SCOPED_TRACE(where);
    std::error_code ec;
    std::filesystem::remove(d.path() / "out.par", ec);
    r = run_import(d, "d.inp D out.par " + where);
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_NE(d.slurp("out.par").find("\nATOMS     13"), std::string::npos) << r.console;
  }
}

}  // namespace
}  // namespace zimport::test
