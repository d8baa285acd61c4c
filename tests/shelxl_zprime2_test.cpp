// A finished SHELXL refinement brought to the suite: 4-ethylbenzoic acid
// with two molecules in the asymmetric unit of P 21/c (tests/data/
// shelxl-zprime2), riding hydrogens (AFIX 43, 23, 137, 147) and the methyl
// of molecule B disordered over two sites by free variable 2 (21 / -21),
// its CH2 carbon C8B ordered between them. Its .res and the same model as a
// CIF give one parameter file; the HKLF 4 reflections (three times the
// absolute intensities) are read with their scale and sigmas; the riding
// rules of the CH2 beside the disorder are those of a CH2 in each part;
// the disordered group refines as one occupancy also without hydrogen
// atoms (NOH); CONS ANGL leaves each CH2 hydrogen on its own site.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_tools.h"

namespace zprime2 {

namespace fs = std::filesystem;
using zerna::testsupport::capture;
using zerna::testsupport::count_of;
using zerna::testsupport::slurp_file;
using zerna::testsupport::TempDir;

std::string data(const std::string& name) {
  return slurp_file(fs::path(ZERNA_SOURCE_DIR) / "tests/data/shelxl-zprime2" / name);
}

using zerna::testsupport::build_dir;
std::string import_exe() { return build_dir() + "/import/Import2Zerna"; }

using zerna::testsupport::run_in;

struct Site {
  double x[3] = {0, 0, 0};
  double occ = 0;
};

// The ATOM lines of a parameter file, by name, and the names in order.
std::map<std::string, Site> sites(const std::string& par, std::vector<std::string>* order = nullptr) {
  std::map<std::string, Site> m;
  std::istringstream in(par);
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::string k, num, name, res, nres;
    if (!(w >> k) || k != "ATOM" || !(w >> num >> name >> res >> nres)) continue;
    Site s;
    w >> s.x[0] >> s.x[1] >> s.x[2] >> s.occ;
    m[name] = s;
    if (order) order->push_back(name);
  }
  return m;
}

// Distance in A between two fractional positions of the monoclinic cell.
double distance(const Site& a, const Site& b) {
  const double ca = 8.2, cb = 11.5, cc = 21.0, beta = 96.0 * M_PI / 180.0;
  const double d[3] = {a.x[0] - b.x[0], a.x[1] - b.x[1], a.x[2] - b.x[2]};
  const double X = ca * d[0] + cc * std::cos(beta) * d[2], Y = cb * d[1], Z = cc * std::sin(beta) * d[2];
  return std::sqrt(X * X + Y * Y + Z * Z);
}

// The parameter file without its comment lines and its scale (a CIF holds
// no scale factor).
std::string model_part(const std::string& par) {
  std::istringstream in(par);
  std::string out;
  for (std::string l; std::getline(in, l);)
    if (l.rfind("!", 0) != 0 && l.rfind("SCALE", 0) != 0) out += l + "\n";
  return out;
}

// The value of the last agreement line (>>>) in column k (0: R1(F), 4: gof).
double agreement(const std::string& listing, int k) {
  const size_t at = listing.rfind("\n>>> ");
  if (at == std::string::npos) return -1.0;
  std::istringstream in(listing.substr(at + 4));
  double v = -1.0;
  for (int i = 0; i <= k; ++i) in >> v;
  return v;
}

double scale_of(const std::string& par) {
  const size_t at = par.find("\nSCALE");
  if (at == std::string::npos) return -1.0;
  std::istringstream in(par.substr(at + 6));
  int n = 0;
  double s = -1.0;
  in >> n >> s;
  return s;
}

const char* const kPart1[] = {"H8BAa", "H8BBa", "C9Ba", "H9BAa", "H9BBa", "H9BCa"};
const char* const kPart2[] = {"H8BCb", "H8BDb", "C9Cb", "H9CAb", "H9CBb", "H9CCb"};

TEST(ShelxlZprime2, ResAndCifGiveOneModelWithEveryLabel) {
  TempDir d;
  d.write("ebz.res", data("ebz.res"));
  d.write("ebz.cif", data("ebz.cif"));
  std::string c1, c2;
  ASSERT_TRUE(run_in(d, import_exe(), "ebz.res S res_00.par", c1)) << c1;
  ASSERT_TRUE(run_in(d, import_exe(), "ebz.cif C cif_00.par", c2)) << c2;
  EXPECT_EQ(c1.find("WARNING"), std::string::npos) << c1;
  EXPECT_EQ(c2.find("WARNING"), std::string::npos) << c2;
  const std::string res = d.slurp("res_00.par"), cif = d.slurp("cif_00.par");
  // The CIF's riding Uiso were computed from the .res with numpy (1.2 or
  // 1.5 Ueq of the carrier): the same file means the .res's riding
  // displacements, occupancies and cell errors were read right.
  EXPECT_EQ(model_part(res), model_part(cif));
  EXPECT_NEAR(scale_of(res), 0.85, 1e-6);  // FVAR's first value
  std::vector<std::string> names;
  const auto at = sites(res, &names);
  ASSERT_EQ(names.size(), 48u);
  EXPECT_EQ(names.front(), "C1A");
  EXPECT_EQ(names[21], "C1B");
  EXPECT_EQ(names.back(), "H9CCb");
  for (const char* n : kPart1) EXPECT_NEAR(at.at(n).occ, 0.55, 1e-4) << n;
  for (const char* n : kPart2) EXPECT_NEAR(at.at(n).occ, 0.45, 1e-4) << n;
}

// The reflections were simulated from ebz_true.par and written as HKLF 4
// at three times their intensities: the true model fits them at the noise
// level with the scale sqrt(3) times its FVAR 0.85.
TEST(ShelxlZprime2, HklfFourScaleAndSigmasRead) {
  TempDir d;
  d.write("true.par", data("ebz_true.par"));
  d.write("ebz.hkl", data("ebz.hkl"));
  d.write("zerna.inp", "FILE PARA true.par\nHKLI I\nFILE DATA ebz.hkl\nSELE SCA\nREFI LS 3\nWRIT RFAC\nEXIT\n");
  std::string console;
  ASSERT_TRUE(run_in(d, ZERNA_EXE, "zerna.inp", console)) << console;
  EXPECT_NEAR(agreement(d.slurp("zerna.out"), 4), 1.0, 0.05);
  EXPECT_NEAR(scale_of(d.slurp("true01.par")), 0.85 * std::sqrt(3.0), 0.002);
}

// C8B carries H8BA, H8BB (part 1) and H8BC, H8BD (part 2): a CH2 in each
// part, not a carbon with four hydrogens (which took 1.5 Ueq, no neutron
// distance, no angle rule, and lost one hydrogen past its sixth partner).
TEST(ShelxlZprime2, RidingRulesOfTheMethyleneBesideTheDisorder) {
  TempDir d;
  d.write("ebz.res", data("ebz.res"));
  std::string console;
  ASSERT_TRUE(run_in(d, import_exe(), "ebz.res S ebz_00.par", console)) << console;
  d.write("zerna.inp", "FILE PARA ebz_00.par\nFILE CONS CONSTRAIN\nPREP CONS URAT\nPREP CONS DIST\nPREP CONS ANGL\nEXIT\n");
  ASSERT_TRUE(run_in(d, ZERNA_EXE, "zerna.inp", console)) << console;
  const std::string cons = d.slurp("CONSTRAIN");
  const char* const lines[] = {
      "CONURA   C8B      1     H8BAa    1     1.2",     "CONURA   C8B      1     H8BBa    1     1.2",
      "CONURA   C8B      1     H8BCb    1     1.2",     "CONURA   C8B      1     H8BDb    1     1.2",
      "CONURA   C8A      1     H8AA     1     1.2",     "CONURA   C9Cb     1     H9CAb    1     1.5",
      "CONDIS   C8B      1     H8BAa    1       1.092", "CONDIS   C8B      1     H8BDb    1       1.092",
      "CONDIS   C8A      1     H8AB     1       1.092", "CONANG AXYHH 1 C8B C5B C9Ba H8B",
      "CONANG AXYHH 1 C8B C5B C9Cb H8B",               "CONANG AXYHH 1 C8A C5A C9A H8A",
  };
  for (const char* l : lines) EXPECT_NE(cons.find(l), std::string::npos) << l << "\n" << cons;
  // One riding rule and one distance per hydrogen (25), none unknown.
  EXPECT_EQ(count_of(cons, "\nCONURA"), 25) << cons;
  EXPECT_EQ(count_of(cons, "\nCONDIS"), 25) << cons;
  EXPECT_EQ(cons.find("1.?"), std::string::npos) << cons;
}

// PREP CONS OCC ties the group to its first atom, H8BAa; a selection
// without hydrogen atoms still refines the group's one occupancy (it stayed
// at the file's 0.55, the true value being 0.65), every atom of the group
// following it.
TEST(ShelxlZprime2, DisorderedGroupRefinesAsOneOccupancyUnderNoh) {
  TempDir d;
  d.write("ebz.res", data("ebz.res"));
  d.write("ebz.hkl", data("ebz.hkl"));
  std::string console;
  ASSERT_TRUE(run_in(d, import_exe(), "ebz.res S ebz_00.par", console)) << console;
  d.write("zerna.inp",
          "FILE PARA ebz_00.par\nHKLI I\nFILE DATA ebz.hkl\nFILE CONS CONSTRAIN\nPREP CONS URAT\nPREP CONS OCC\n"
          "CONS OCC\nSELE SCA\nREFI LS 3\nSELE SCA XYZ UIJ OCC NOH\nCONS URAT\nREFI LS 10 CONV 0.01\nWRIT RFAC\nEXIT\n");
  ASSERT_TRUE(run_in(d, ZERNA_EXE, "zerna.inp", console)) << console;
  const auto at = sites(d.slurp("ebz_01.par"));
  const double q = at.at("C9Ba").occ;
  EXPECT_NEAR(q, 0.65, 0.01);
  for (const char* n : kPart1) EXPECT_NEAR(at.at(n).occ, q, 1e-4) << n;
  for (const char* n : kPart2) EXPECT_NEAR(at.at(n).occ, 1.0 - q, 1e-4) << n;
  EXPECT_LT(agreement(d.slurp("zerna.out"), 4), 1.1);
}

// CONS ANGL puts the first hydrogen of an AXYHH line on the side of
// (X - A) x (Y - A): PREP CONS ANGL names first the one that stands there,
// so that no name moves to its twin's site (on the spherical model H8AA
// went 1.6 A to where H8AB stood, H8BC to H8BD's site).
TEST(ShelxlZprime2, AngleRuleKeepsEachMethyleneHydrogenOnItsSite) {
  TempDir d;
  d.write("ebz.res", data("ebz.res"));
  d.write("ebz.hkl", data("ebz.hkl"));
  std::string console;
  ASSERT_TRUE(run_in(d, import_exe(), "ebz.res S ebz_00.par", console)) << console;
  // The spherical model first (ebz_01.par), then the angle rules on it.
  d.write("sph.inp", "FILE PARA ebz_00.par\nHKLI I\nFILE DATA ebz.hkl\nSELE SCA XYZ UIJ NOH\nREFI LS 4\nEXIT\n");
  ASSERT_TRUE(run_in(d, ZERNA_EXE, "sph.inp", console)) << console;
  d.write("ang.inp",
          "FILE PARA ebz_01.par\nHKLI I\nFILE DATA ebz.hkl\nFILE CONS CONSTRAIN\nPREP CONS ANGL\nCONS ANGL\n"
          "SELE SCA\nREFI LS 1\nEXIT\n");
  ASSERT_TRUE(run_in(d, ZERNA_EXE, "ang.inp", console)) << console;
  const auto before = sites(d.slurp("ebz_01.par")), after = sites(d.slurp("ebz_02.par"));
  for (const char* n : {"H8AA", "H8AB", "H8BAa", "H8BBa", "H8BCb", "H8BDb"})
    EXPECT_LT(distance(before.at(n), after.at(n)), 0.2) << n;
  // Every AXYHH line names its hydrogens in the order of their sides.
  std::istringstream in(d.slurp("CONSTRAIN"));
  int lines = 0;
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::string key, code, a, x, y, h1, h2;
    int nres = 0;
    if (!(w >> key >> code) || key != "CONANG" || code != "AXYHH" || !(w >> nres >> a >> x >> y >> h1 >> h2)) continue;
    ++lines;
    const Site &A = before.at(a), &X = before.at(x), &Y = before.at(y), &H = before.at(h1);
    double u[3], v[3], t[3];
    for (int k = 0; k < 3; ++k) u[k] = X.x[k] - A.x[k], v[k] = Y.x[k] - A.x[k], t[k] = H.x[k] - A.x[k];
    const double triple = (u[1] * v[2] - u[2] * v[1]) * t[0] + (u[2] * v[0] - u[0] * v[2]) * t[1] + (u[0] * v[1] - u[1] * v[0]) * t[2];
    EXPECT_GT(triple, 0.0) << l;
  }
  EXPECT_EQ(lines, 3);
}

}  // namespace zprime2
