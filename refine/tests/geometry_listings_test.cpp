// The geometry listings as a user drives them: WRIT DIST (all bonds, bonds
// of a bond charge, bonds to an EQUIV copy, chosen pairs with SYM), WRIT
// ANGL (disorder parts, symmetry columns, chosen triples), WRIT DIHE (start
// atom, residue columns, CIF rows), and the hints printed without a
// full-matrix refinement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "Lib/fortran_io.h"
#include "geometry/geom_listings.h"
#include "geometry_fixture.h"

namespace zerna {
namespace {

using geomtest::GAtom;
using geomtest::GModel;
using geomtest::Session;

// An ethanol-like chain C1-C2-O1-H1 with a bond charge between C1 and C2,
// a second residue, and an EQUIV copy of C3 bonded to C1 across the cell.
GModel chain() {
  GModel m;
  m.equiv = "45501";
  m.atoms = {{"C1", "C", 0.05, 0.50, 0.50}, {"C2", "C", 0.20, 0.50, 0.50}, {"O1", "O", 0.25, 0.63, 0.50},
             {"H1", "H", 0.34, 0.63, 0.52}, {"Q1", "Q", 0.125, 0.50, 0.50}, {"C3", "C", 0.90, 0.50, 0.52}};
  m.atoms[5].nres = 2;
  return m;
}

TEST(GeometryListings, DistancesWithoutFullMatrix) {
  Session s;
  geomtest::load(s, chain());
  ASSERT_EQ(s.run({"WRIT DIST"}), "");
  const std::string lst = s.listing();
  EXPECT_NE(lst.find(" UNCERTAINTIES NOT AVAILABLE"), std::string::npos);
  EXPECT_NE(lst.find("To obtain sigmas, refine  with normal matrix inversion: use \"LS\" method instead of \"CG\""),
            std::string::npos);
  // Each bond once, from its lower atom; the bond charge lists its bonds to
  // lower-numbered atoms too; the copy of C3 carries its code.
  EXPECT_EQ(testsupport::count_of(lst, "C1    MOL    1  --  C2    MOL    1"), 1);
  EXPECT_EQ(testsupport::count_of(lst, "C2    MOL    1  --  C1"), 0);
  EXPECT_EQ(testsupport::count_of(lst, "Q1    MOL    1  --  C1    MOL    1"), 1);
  EXPECT_EQ(testsupport::count_of(lst, "Q1    MOL    1  --  C2    MOL    1"), 1);
  EXPECT_TRUE(std::regex_search(lst, std::regex(R"(C1    MOL    1  --  C3    MOL    2  45501      1\.5\d+ {11}   \.\.\. \.\.\.)")))
      << lst;
}

TEST(GeometryListings, ChosenPairsAndTriples) {
  Session s;
  geomtest::load(s, chain());
  ASSERT_EQ(s.run({"WRIT DIST C1 1 O1 1", "SHOW DIST C1 1 C3 2 SYM 45501", "WRIT DIST C1 1 C3 2 SYM 55501",
                   "WRIT ANGL C1 1 C2 1 O1 1", "WRIT ANGL C2 1 C1 1 C3 2 SYM 45501"}),
            "");
  const std::string lst = s.listing();
  EXPECT_TRUE(std::regex_search(lst, std::regex(R"(SHOW DIST  +1 MOL C1 +& +1 MOL O1 +2\.\d{5})")));
  EXPECT_TRUE(std::regex_search(lst, std::regex(R"(SHOW DIST  +1 MOL C1 +& +2 MOL C3 +1\.5\d{4})"))) << lst;
  EXPECT_EQ(testsupport::count_of(lst, "2nd atom SYM   45501"), 1) << "55501 prints no operator line";
  EXPECT_NE(lst.find("X-1 ; Y ; Z"), std::string::npos);
  EXPECT_TRUE(std::regex_search(lst, std::regex(R"(ANGLE C1   MOL   1 / C2   MOL   1 \\ O1   MOL   1\nANGLE +1\d\d\.\d{3}\+/- 0\.00)")))
      << lst;
  EXPECT_NE(lst.find("3rd ATOM  SYM:    45501"), std::string::npos);
  ASSERT_EQ(s.run({"WRIT DIST C1 1 C1 1"}), "");
  EXPECT_NE(s.listing().find("two atoms are identical"), std::string::npos);
}

// Two outer atoms in different disorder parts form no angle; a blank part
// passes with either.
TEST(GeometryListings, AnglesSkipOtherDisorderParts) {
  GModel m;
  m.atoms = {{"C1", "C", 0.5, 0.5, 0.5}, {"O1a", "O", 0.643, 0.5, 0.5, 0.5}, {"O1b", "O", 0.5, 0.643, 0.5, 0.5},
             {"H1", "H", 0.5, 0.5, 0.597}};
  m.atoms[2].name = "O2b";
  Session s;
  geomtest::load(s, m);
  ASSERT_EQ(s.run({"WRIT ANGL"}), "");
  const std::string lst = s.listing();
  EXPECT_EQ(testsupport::count_of(lst, "/ C1   MOL   1 \\"), 2) << lst;
  EXPECT_EQ(lst.find("O1a  MOL   1 / C1   MOL   1 \\ O2b"), std::string::npos);
}

TEST(GeometryListings, TorsionsFromAnAtomAndTheirCifRows) {
  Session s;
  geomtest::load(s, chain());
  ASSERT_EQ(s.run({"WRIT DIHE", "WRIT DIHE ATOM C1", "WRIT DIHE ATO X9"}), "");
  const std::string lst = s.listing();
  // C1-C2-O1-H1 (one residue: no residue columns for B, C, D) and its
  // reverse is never listed (D > A).
  EXPECT_TRUE(std::regex_search(lst, std::regex(R"(  MOL    1 C1    ,       C2    ,       O1    ,       H1 +-?\d+\.\d{3} )"))) << lst;
  EXPECT_NE(lst.find("printing dihedral angles starting from atom(s) named: C1"), std::string::npos);
  EXPECT_NE(lst.find("ATOM NOT FOUND: X9"), std::string::npos);
  // The CIF rows: four labels, the site-symmetry dots, the value, "?".
  ZernaState& st = s.st();
  std::ostringstream cif;
  CifRowContext ctx;
  ctx.os = &cif;
  for (int a = 1; a <= st.params.NATOM; ++a) ctx.labels.push_back(st.params.ATOME[static_cast<size_t>(a - 1)].NAME);
  ctx.sig_cif_nn12 = [](float v, float, int, int& nn2) {
    const std::string t = fio::fmt_f(v, 9, 2);
    nn2 = static_cast<int>(t.size());
    return t;
  };
  write_dihe(st, "  ", 88, &ctx);
  // Residue numbers differ (1 and 2): label fields of 2 + 5 characters.
  EXPECT_TRUE(std::regex_search(cif.str(), std::regex(R"(^C1      C2      O1      H1      \. \. \. \. -?\d+\.\d\d \?\n)")))
      << cif.str();
}

// A methyl cyanide C1-C2-N3 with H11..H13 on C1 (H11 at azimuth 0, the
// others at 120 and 240 about C1-C2) in a 10 A cubic cell, the C1-C2-N3
// angle bent by `bend` degrees towards H11.
GModel methyl_cyanide(double bend) {
  GModel m;
  const double pi = std::acos(-1.0), t = 70.5 * pi / 180, b = bend * pi / 180;
  const double c1[3] = {0.30, 0.50, 0.50}, c2[3] = {0.446, 0.50, 0.50};
  m.atoms = {{"C1", "C", c1[0], c1[1], c1[2]},
             {"C2", "C", c2[0], c2[1], c2[2]},
             {"N3", "N", c2[0] + 0.116 * std::cos(b), c2[1] + 0.116 * std::sin(b), c2[2]}};
  for (int k = 0; k < 3; ++k) {
    const double a = 2 * pi * k / 3;
    m.atoms.push_back({"H1" + std::to_string(k + 1), "H", c1[0] - 0.109 * std::cos(t), c1[1] + 0.109 * std::sin(t) * std::cos(a),
                       c1[2] + 0.109 * std::sin(t) * std::sin(a)});
  }
  return m;
}

// A torsion about a linear angle has no value: WRIT DIHE lists no row for
// it and the CIF has no torsion loop; bent by 10 degrees, the three
// torsions N3-C2-C1-H are there, 0 and +-120 degrees in both.
TEST(GeometryListings, TorsionsAboutALinearAngleAreLeftOut) {
  const std::string data = ZERNA_DATA_DIR;
  for (const double bend : {0.0, 0.4, 10.0}) {
    cmdtest::TempDir d;
    d.write("geo_01.par", geomtest::model_text(methyl_cyanide(bend)));
    d.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE ANOM " + data +
                           "/asf_Kissel.dat\nFILE PARA geo_01.par\nWRIT DIHE\nWRIT CIF\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d, "run.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    std::string cif;
    for (const auto& e : std::filesystem::directory_iterator(d.path()))
      if (e.path().extension() == ".CIF") cif = d.slurp(e.path().filename().string());
    ASSERT_FALSE(cif.empty()) << r.console;
    std::vector<double> listed, in_cif;
    const std::regex row(R"(MOL +1 N3 +, +C2 +, +C1 +, +H1\d +(-?\d+\.\d+))"), cifrow(R"(\nN3 +C2 +C1 +H1\d +\. \. \. \. (-?[0-9.]+))");
    for (auto it = std::sregex_iterator(lst.begin(), lst.end(), row); it != std::sregex_iterator(); ++it)
      listed.push_back(std::fabs(std::stod((*it)[1])));
    for (auto it = std::sregex_iterator(cif.begin(), cif.end(), cifrow); it != std::sregex_iterator(); ++it)
      in_cif.push_back(std::fabs(std::stod((*it)[1])));
    if (bend < 1.0) {
      EXPECT_TRUE(listed.empty()) << "bend " << bend << "\n" << lst;
      EXPECT_TRUE(in_cif.empty()) << "bend " << bend;
      EXPECT_NE(cif.find("# no torsion angles"), std::string::npos) << "bend " << bend;
      continue;
    }
    for (const auto* v : {&listed, &in_cif}) {
      ASSERT_EQ(v->size(), 3u) << "bend " << bend << "\n" << lst;
      std::vector<double> s = *v;
      std::sort(s.begin(), s.end());
      EXPECT_NEAR(s[0], 0.0, 0.05);
      EXPECT_NEAR(s[1], 120.0, 0.1);
      EXPECT_NEAR(s[2], 120.0, 0.1);
    }
  }
}

// A peroxo-like O1-O2 on a metal site that Mg1 and Fe1 share (0.5 each):
// the chain Mg1-O1-O2-Fe1 closes on the site itself, as Mg1-O1-O2-Mg1
// would, and gives no torsion; with Fe1 on a site of its own beyond O2 the
// same chain is a torsion and is listed.
TEST(GeometryListings, NoTorsionBetweenAtomsSharingASite) {
  struct Case {
    double fe[3];
    bool listed;
  };
  const Case cases[] = {{{0.30, 0.30, 0.30}, false}, {{0.68, 0.12, 0.30}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listed ? "Fe1 apart" : "Fe1 on the site of Mg1");
    GModel m;
    m.atoms = {{"Mg1", "Mg", 0.30, 0.30, 0.30, 0.5},
               {"Fe1", "Fe", c.fe[0], c.fe[1], c.fe[2], 0.5},
               {"O1", "O", 0.49, 0.3725, 0.30},
               {"O2", "O", 0.49, 0.2275, 0.30}};
    Session s;
    geomtest::load(s, m);
    ASSERT_EQ(s.run({"WRIT DIHE"}), "");
    const std::string lst = s.listing();
    const bool row = std::regex_search(lst, std::regex(R"(Mg1 +, +O1 +, +O2 +, +Fe1 +-?\d+\.\d{3} )"));
    EXPECT_EQ(row, c.listed) << lst;
    EXPECT_EQ(std::regex_search(lst, std::regex(R"(Fe1 +, +O\d +, +O\d +, +Mg1 )")), false) << lst;
  }
}

// Residue 1234 and names of five characters: the chiral-volume rows and
// the CONURA line of the constraints log keep a blank between name and
// residue (the residue's four digits ran into the name). A tetrahedral
// centre gives |V| / (d1 d2 d3) = 4 / (3 sqrt 3) for every triple.
TEST(GeometryListings, FiveCharacterNamesKeptApartFromFourDigitResidues) {
  const double s3 = std::sqrt(3.0);
  const double dirs[4][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
  const struct {
    const char* name;
    const char* chem;
    double d;  // from the centre, Angstrom
  } atoms[] = {{"CA123", "C", 0.0}, {"NB123", "N", 1.47}, {"CB123", "C", 1.53}, {"OG123", "O", 1.43}, {"HA123", "H", 1.09}};
  std::string par =
      "! labels\nCELL 10.0 10.0 10.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\nKAPPA 1\n"
      " 1.00 1.00\nATOMS 5\n";
  for (int i = 0; i < 5; ++i) {
    par += "ATOM " + std::to_string(i + 1) + " " + atoms[i].name + " MOL 1234";
    for (int k = 0; k < 3; ++k)
      par += fio::fmt_f(0.5 + (i == 0 ? 0.0 : atoms[i].d * dirs[i - 1][k] / s3 / 10.0), 10, 6);
    par += std::string(" 1.0 1 ") + atoms[i].chem + "\n";
    par += i == 0 ? "ZX NB123 CB123 MON K1\n" : i == 1 ? "ZX CA123 CB123 MON K1\n" : "ZX CA123 NB123 MON K1\n";
    par += i == 0 || i == 4 ? "UANI 0.020 0.020 0.020 0.001 0.001 0.001\n" : "UISO 0.02\n";
    par += i == 4 ? "1.0 0.0\n" : "4.0 0.0\n";
  }
  par += "STOP\n";
  const std::string data = ZERNA_DATA_DIR;
  cmdtest::TempDir d;
  d.write("lab_01.par", par);
  d.write("cons.txt", "CONURA CA123 1234 HA123 1234 1.2\n");
  d.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data +
                         "/WAVEF\nFILE PARA lab_01.par\nFILE CONS cons.txt\nWRIT CHIV\nEXIT\n");
  const testsupport::RunResult r = testsupport::run_zerna(d, "run.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const struct {
    const char* file;
    const char* row;  // one line as written
    int count;
    bool ratio;  // the row ends with |V| / (d1 d2 d3)
  } cases[] = {
      {"zerna.out", R"(MOL +CA123 1234 +\w{5} 1234 +\w{5} 1234 +\w{5} 1234 +-?\d+\.\d+ +\d+\.\d+ +(\d\.\d+))", 4, true},
      {"CONSTRAIN.log", R"(Uij\(HA123 1234\) +set to +1\.20 \* Uij\(CA123\))", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = d.slurp(c.file);
    const std::regex row(c.row);
    int n = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator(); ++it, ++n) {
      if (c.ratio) {
        EXPECT_NEAR(std::stod((*it)[1]), 4.0 / (3.0 * s3), 1.5e-3);
      }
    }
    EXPECT_EQ(n, c.count) << text;
    for (const auto& a : atoms) EXPECT_EQ(text.find(std::string(a.name) + "1234"), std::string::npos) << a.name;
  }
}


// Values of the rows of the DIST, ANGL, DIHE and RIGB listings, keyed by
// kind and atom names ("D O1 C3", "A C1 N1 H2", "T O1 C3 C1 N1", "R O1 C3");
// a symmetry code of a distance partner joins its name after "@".
std::map<std::string, double> geometry_rows(const std::string& text) {
  auto number = [](const std::string& t, double& v) {
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    return t.find('.') != std::string::npos && end == t.c_str() + t.size();
  };
  std::map<std::string, double> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ws(line);
    std::vector<std::string> w;
    for (std::string t; ws >> t;) w.push_back(t);
    double v = 0.0;
    if (w.size() >= 8 && w[3] == "--") {
      if (number(w[7], v)) out["D " + w[0] + " " + w[4]] = v;
      else if (w.size() >= 9 && number(w[8], v)) out["D " + w[0] + " " + w[4] + "@" + w[7]] = v;
    } else if (w.size() >= 13 && w[3] == "/" && w[7] == "\\" && number(w[12], v)) {
      out["A " + w[0] + " " + w[4] + " " + w[8]] = v;
    } else if (w.size() >= 10 && w[3] == "," && w[5] == "," && w[7] == "," && number(w[9], v)) {
      // Codes of the four atoms follow the marks on a row through an image.
      std::string at;
      for (size_t k = w.size() >= 15 ? w.size() - 4 : w.size(); k < w.size(); ++k) at += "@" + w[k];
      out["T " + w[2] + " " + w[4] + " " + w[6] + " " + w[8] + at] = v;
    } else if (w.size() >= 10 && w[3] == "&" && number(w[9], v)) {
      out["R " + w[2] + " " + w[6]] = v;
    }
  }
  return out;
}

// ROTA leaves the model in orthogonal coordinates with the unit cube as
// cell. The geometry listed after it in the same run is the crystal's, as
// gemmi gives it from the file read, the same as before the rotation and
// as a fresh program lists from the file ROTA wrote (the old cell's metric
// applied to the new coordinates made the urea C=O 5.9 A). Monoclinic and
// hexagonal cells exercise the off-diagonal metric.
TEST(GeometryListings, AfterRotaTheGeometryIsTheCrystals) {
  const struct {
    const char* model;
    const char* rota;
  } cases[] = {
      {"l-alanine.par", "ROTA 2 40"},
      {"imidazolium_c2.par", "ROTA 3 90"},
      {"model_rt_gene.par", "ROTA 1 -25"},
  };
  const std::string data = ZERNA_DATA_DIR;
  const std::string head = "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE ANOM " + data +
                           "/asf_Kissel.dat\n";
  const std::string listings = "WRIT DIST\nWRIT ANGL\nWRIT DIHE\nWRIT RIGB\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.rota);
    cmdtest::TempDir d;
    d.write("m_01.par", testsupport::test_data_text(c.model));
    d.write("run.inp", head + "FILE PARA m_01.par\n" + listings + c.rota + "\n" + listings + "EXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d, "run.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    const size_t at = lst.find("Applying : ROTA");
    ASSERT_NE(at, std::string::npos);
    const auto before = geometry_rows(lst.substr(0, at)), after = geometry_rows(lst.substr(at));
    ASSERT_TRUE(d.exists("m_02.par")) << r.console;
    d.write("fresh.inp", head + "FILE PARA m_02.par\n" + listings + "EXIT\n");
    const testsupport::RunResult f = testsupport::run_zerna(d, "fresh.inp");
    ASSERT_EQ(f.status, 0) << f.console;
    const auto fresh = geometry_rows(d.slurp("zerna.out"));

    // Tolerances: the file holds coordinates to 6 decimals; A, degrees, A^2.
    auto tol = [](const std::string& key) { return key[0] == 'D' ? 1e-4 : key[0] == 'R' ? 2e-5 : 0.02; };
    auto apart = [](const std::string& key, double a, double b) {
      const double e = std::fabs(a - b);
      return key[0] == 'T' ? std::min(e, 360.0 - e) : e;
    };
    // Rows of the molecule itself; images through the crystal's symmetry
    // have no meaning in the orthogonal frame.
    std::string rows;
    size_t own = 0;
    for (const auto& [key, v] : before) {
      if (key.find('@') != std::string::npos) continue;
      if (key[0] == 'R') {
        // A rigid-bond row names no image: keep those of bonds within the molecule.
        const size_t gap = key.find(' ', 2);
        const std::string a = key.substr(2, gap - 2), b = key.substr(gap + 1);
        if (!before.count("D " + a + " " + b) && !before.count("D " + b + " " + a)) continue;
      }
      ++own;
      SCOPED_TRACE(key);
      ASSERT_TRUE(after.count(key)) << lst.substr(at);
      EXPECT_LE(apart(key, after.at(key), v), tol(key));
      if (key[0] != 'R') rows += key + "\n";
    }
    EXPECT_GT(std::count_if(after.begin(), after.end(), [](const auto& e) { return e.first[0] == 'D'; }), 0);
    EXPECT_EQ(after.size(), fresh.size());
    for (const auto& [key, v] : after) {
      SCOPED_TRACE(key);
      ASSERT_TRUE(fresh.count(key));
      EXPECT_LE(apart(key, fresh.at(key), v), tol(key));
    }
    d.write("rows.txt", rows);
    int status = 0;
    const std::string ref = geomtest::python("geometry_rotated_reference.py", d.str() + "m_01.par " + d.str() + "rows.txt", status);
    ASSERT_EQ(status, 0) << ref;
    std::istringstream in(ref), names(rows);
    std::string key;
    size_t n = 0;
    for (double v; std::getline(names, key) && in >> v; ++n) {
      SCOPED_TRACE(key);
      EXPECT_LE(apart(key, after.at(key), v), tol(key));
    }
    EXPECT_EQ(n, static_cast<size_t>(std::count(rows.begin(), rows.end(), '\n')));
    EXPECT_GT(own, 0u);
  }
}

// Urea lies on a mirror of P-421m: every torsion is 0 or 180 degrees by the
// site symmetry, whatever the refinement does. After a full-matrix
// refinement both are written alike, as the exact value without s.u., in the
// CIF ("0." and "180.", not float noise such as 0.00000418(6)) and in the
// WRIT DIHE listing (no sigma).
TEST(GeometryListings, TorsionsFixedBySymmetryHaveNoSu) {
  const std::string data = ZERNA_DATA_DIR;
  cmdtest::TempDir d;
  d.write("u_01.par", testsupport::test_data_text("urea.par"));
  d.write("urea.hkl", testsupport::slurp_file(std::string(ZERNA_SOURCE_DATA) + "/diffraction/urea/urea.hkl"));
  d.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE ANOM " + data +
                         "/asf_Kissel.dat\nFILE PARA u_01.par\nHKLI I FORMAT (3I4,2F8.2)\nFILE DATA urea.hkl\n"
                         "FILE CONS CONSTRAIN.txt\nPREP CONS FIXY\nSELE SCA XYZ UIJ\nREFI LS 3\nWRIT DIHE\nWRIT CIF\nEXIT\n");
  const testsupport::RunResult r = testsupport::run_zerna(d, "run.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_TRUE(d.exists("u_02.CIF")) << r.console;
  const std::string cif = d.slurp("u_02.CIF"), lst = d.slurp("zerna.out");
  const std::map<std::string, std::string> want = {{"H1", "0."}, {"H2", "180."}};
  const std::regex cifrow(R"(\nO +C +N +(H\d) +\. \. \. \. (\S+) \?)");
  std::map<std::string, std::string> got;
  for (auto it = std::sregex_iterator(cif.begin(), cif.end(), cifrow); it != std::sregex_iterator(); ++it)
    got[(*it)[1]] = (*it)[2];
  EXPECT_EQ(got, want) << cif;
  // Listing rows: the value, then a blank sigma field before the marks.
  const std::regex row(R"(URE +1 O +, +C +, +N +, +(H\d) +(-?\d+\.\d{3})(.{9}))");
  int rows = 0;
  for (auto it = std::sregex_iterator(lst.begin(), lst.end(), row); it != std::sregex_iterator(); ++it, ++rows) {
    EXPECT_EQ(std::fabs(std::stod((*it)[2])), (*it)[1] == "H1" ? 0.0 : 180.0) << (*it)[0];
    EXPECT_EQ((*it)[3].str(), std::string(9, ' ')) << (*it)[0];
  }
  EXPECT_EQ(rows, 2) << lst;
}

}  // namespace
}  // namespace zerna
