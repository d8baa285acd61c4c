// Hydrogen bonds of L-alanine and urea against an independent search over
// gemmi's operators: every N-H...O and C-H...O bond with the default
// limits, each once in the listing and in the CIF rows (urea's oxygen sits
// on a site that four operators map onto itself); the limits of WRIT HBON
// with a distance; the SYM and explicit forms.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "Lib/fortran_io.h"
#include "geometry/hbonds.h"
#include "geometry_fixture.h"

namespace zerna {
namespace {

using geomtest::Session;

struct Bond {
  std::string d, h, a;
  double dha = 0, dda = 0, ang = 0;
};

std::vector<Bond> reference(Session& s, const std::string& par, const std::string& dda = "") {
  int status = 0;
  const std::string out = geomtest::python("geometry_hbonds_reference.py", s.path(par) + " " + dda, status);
  EXPECT_EQ(status, 0) << out;
  std::vector<Bond> r;
  std::istringstream in(out);
  Bond b;
  while (in >> b.d >> b.h >> b.a >> b.dha >> b.dda >> b.ang) r.push_back(b);
  return r;
}

// Bonds of the listing: donor, hydrogen, acceptor and the H...A distance.
std::multimap<std::string, double> listed(const std::string& lst) {
  std::multimap<std::string, double> out;
  const std::regex head(R"(SHOW HBON  (\S+) +\d+  (\S+) +\d+  (\S+) +\d+)");
  const std::regex dist(R"(HA= *([0-9.]+))");
  std::istringstream in(lst);
  std::string line, key;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, head)) key = m[1].str() + "-" + m[2].str() + "-" + m[3].str();
    else if (!key.empty() && std::regex_search(line, m, dist)) {
      out.emplace(key, std::stod(m[1]));
      key.clear();
    }
  }
  return out;
}

void load_model(Session& s, const std::string& par) {
  s.dir().write("m_01.par", testsupport::test_data_text(par));
  ASSERT_EQ(s.run({"FILE PARA m_01.par"}), "");
}

TEST(GeometryHbonds, LAlanineAndUreaOnceEachInListingAndCif) {
  struct Case {
    const char* par;
    int n_oxygen;  // N-H...O and C-H...O bonds
  };
  // L-alanine: the three N-H...O bonds of its ammonium group, the long
  // second contact of H3 (H...O 2.55 A, 131 degrees) and C1-H4...O1.
  for (const Case& c : {Case{"l-alanine.par", 5}, Case{"urea.par", 2}}) {
    Session s;
    load_model(s, c.par);
    const std::vector<Bond> ref = reference(s, "m_01.par");
    ASSERT_EQ(static_cast<int>(ref.size()), c.n_oxygen) << c.par;
    ASSERT_EQ(s.run({"WRIT HBON"}), "");
    const auto lst = listed(s.listing());
    for (const Bond& b : ref) {
      const std::string key = b.d + "-" + b.h + "-" + b.a;
      ASSERT_EQ(lst.count(key), 1u) << c.par << " " << key;
      EXPECT_NEAR(lst.find(key)->second, b.dha, 6e-4) << key;
      if (key == "C1-H4-O1") {
        EXPECT_NEAR(b.dha, 2.46, 0.01);
      }
    }
    // The CIF rows, with a plain formatter standing in for the CIF writer's.
    ZernaState& st = s.st();
    std::ostringstream cif;
    CifRowContext ctx;
    ctx.os = &cif;
    for (int a = 1; a <= st.params.NATOM; ++a) ctx.labels.push_back(st.params.ATOME[static_cast<size_t>(a - 1)].NAME);
    ctx.sig_cif_nn12 = [](float v, float, int, int& nn2) {
      const std::string t = fio::fmt_f(v, 9, 3);
      nn2 = static_cast<int>(t.size());
      return t;
    };
    ctx.sym_for_cif = [](const std::string& code) { return code; };
    writehbon(st, 88, "  ", &ctx);
    std::map<std::string, int> rows;
    std::istringstream in(cif.str());
    for (std::string l; std::getline(in, l);) {
      std::istringstream w(l);
      std::string d, h, a;
      w >> d >> h >> a;
      ++rows[d + "-" + h + "-" + a];
    }
    for (const Bond& b : ref) EXPECT_EQ(rows[b.d + "-" + b.h + "-" + b.a], b.ang >= 100.0 ? 1 : 0) << c.par << " " << b.d << b.h << b.a;
  }
}

// WRIT HBON 3.2: D...A 3.2, H...A 2.3 A; the urea bonds (H...O near 2.0 A)
// stay, the long C-H...O of L-alanine goes.
TEST(GeometryHbonds, DistanceLimitOnTheCommand) {
  Session s;
  load_model(s, "l-alanine.par");
  const std::vector<Bond> ref = reference(s, "m_01.par", "3.2");
  ASSERT_EQ(s.run({"WRIT HBON 3.2"}), "");
  const std::string lst = s.listing();
  EXPECT_NE(lst.find(" Distance A-H <  2.3000"), std::string::npos);
  EXPECT_NE(lst.find(" Distance A-D <  3.2000"), std::string::npos);
  const auto got = listed(lst);
  for (const Bond& b : ref) EXPECT_EQ(got.count(b.d + "-" + b.h + "-" + b.a), 1u) << b.d << b.h << b.a;
  EXPECT_EQ(got.count("C1-H4-O1"), 0u);
}

// One code only, and the explicit form naming donor, hydrogen and acceptor.
TEST(GeometryHbonds, SymAndExplicitForms) {
  Session s;
  load_model(s, "l-alanine.par");
  ASSERT_EQ(s.run({"WRIT HBON SYM 55401", "WRIT HBON DON C1"}), "");
  std::string lst = s.listing();
  EXPECT_NE(lst.find("WRIT HBOND    SYM 55401"), std::string::npos);
  EXPECT_NE(lst.find("Keep only H-Bonds with Donors: C1"), std::string::npos);
  const auto got = listed(lst);
  EXPECT_EQ(got.count("N1-H3-O2"), 0u) << "the SYM form prints reports, not SHOW HBON lines";
  EXPECT_EQ(got.count("C1-H4-O1"), 1u);
  EXPECT_EQ(got.count("N1-H1-O1") + got.count("N1-H2-O2"), 0u) << "only bonds donated by C1";
  ASSERT_EQ(s.run({"WRIT HBON N1 1 H3 1 O2 1 SYM 55401"}), "");
  lst = s.listing();
  EXPECT_NE(lst.find("3rd ATOM  SYM: 55401"), std::string::npos);
  ASSERT_EQ(s.run({"WRIT HBON N1 1 H9 1 O2 1"}), "");
  EXPECT_NE(s.listing().find("Hydrogen atom not found"), std::string::npos);
}

}  // namespace
}  // namespace zerna
