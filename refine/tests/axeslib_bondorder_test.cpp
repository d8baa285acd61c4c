// Bond orders from bond lengths: the shortening cases as one table, the
// limits of the three orders, virtual atoms on one or two bonds (and a ring
// of virtual atoms, which must not send the estimate round for ever), and
// the radius and electronegativity tables against python3-openbabel's
// element data with every difference named.
#include <gtest/gtest.h>

#include "Lib/elements.h"
#include "axeslib_fixture.h"
#include "localaxes/bond_order.h"

namespace zerna {
namespace {

using namespace axtest;

// Two atoms `d` A apart along x in a cubic cell.
std::string order_at(const std::string& a, const std::string& b, double d) {
  Model m(CellGeom(20, 20, 20, 90, 90, 90));
  const int i = m.add("A1", a, {5, 5, 5}), j = m.add("B1", b, {5 + d, 5, 5});
  m.bond_pairs({{i, j}});
  return get_bondorder(m.ctx(), i, j);
}

TEST(BondOrder, ShorteningTable) {
  struct Row {
    const char* a;
    const char* b;
    double d;
    const char* order;
  };
  // C-C: S = 1.52; C-O: S = 0.76 + 0.66 - 0.08 * 1.00 = 1.34; C-N: S = 1.4244;
  // Xx-C: S = 0.76 - 0.08 * 2.50 = 0.56.
  const Row rows[] = {{"C", "C", 1.54, "1  "}, {"C", "C", 1.40, "1.5"}, {"C", "C", 1.33, "2  "},
                      {"C", "O", 1.21, "1.5"}, {"O", "C", 1.14, "2  "}, {"C", "O", 1.43, "1  "},
                      {"C", "N", 1.28, "1.5"}, {"C", "N", 1.22, "2  "},
                      // Radius 0 beyond curium: such bonds come out single unless very short.
                      {"Bk", "C", 1.0, "1  "},
                      // No atomic number: radius and electronegativity 0.
                      {"Xx", "C", 0.45, "1.5"}, {"Xx", "C", 1.0, "1  "}};
  for (const Row& r : rows) EXPECT_EQ(order_at(r.a, r.b, r.d), r.order) << r.a << "-" << r.b << " at " << r.d;
}

TEST(BondOrder, LimitsOfTheOrders) {
  EXPECT_EQ(bond_order_text(0.0838f), "1  ");
  EXPECT_EQ(bond_order_text(std::nextafter(0.0838f, 1.0f)), "1.5");
  EXPECT_EQ(bond_order_text(std::nextafter(0.184f, 0.0f)), "1.5");
  EXPECT_EQ(bond_order_text(0.184f), "2  ");
  EXPECT_EQ(bond_order_text(-0.5f), "1  ");
  EXPECT_EQ(bond_order_text(std::nanf("")), "1  ");
  // The same limits through the distances: 1.52 - 0.0838 and 1.52 - 0.184.
  EXPECT_EQ(order_at("C", "C", 1.52 - 0.0838 + 1e-4), "1  ");
  EXPECT_EQ(order_at("C", "C", 1.52 - 0.0838 - 1e-4), "1.5");
  EXPECT_EQ(order_at("C", "C", 1.52 - 0.184 + 1e-4), "1.5");
  EXPECT_EQ(order_at("C", "C", 1.52 - 0.184 - 1e-4), "2  ");
}

TEST(BondOrder, VirtualAtoms) {
  Model m(CellGeom(20, 20, 20, 90, 90, 90));
  // A bond charge midway between two aromatic carbons, slightly off the bond.
  const int c1 = m.add("C1", "C", {5, 5, 5}), c2 = m.add("C2", "C", {6.40, 5, 5});
  const int q = m.add("Q1", "Q", {5.70, 5.3, 5});
  // A lone pair on one oxygen.
  const int o = m.add("O1", "O", {9, 9, 9}), lp = m.add("LP1", "Lp", {9.4, 9.2, 9});
  // Three virtual atoms bonded in a ring, each with two virtual partners.
  const int v1 = m.add("Q2", "Q", {14, 14, 14}), v2 = m.add("Q3", "Q", {14.5, 14, 14}),
            v3 = m.add("Q4", "Q", {14.2, 14.5, 14});
  m.bond_pairs({{c1, c2}, {q, c1}, {q, c2}, {lp, o}, {v1, v2}, {v2, v3}, {v3, v1}});
  AxesContext& cx = m.ctx();
  EXPECT_EQ(get_bondorder(cx, q, c1), "1.5");  // the order of C1-C2, whatever the Q distances
  EXPECT_EQ(get_bondorder(cx, q, c2), "1.5");
  EXPECT_EQ(get_bondorder(cx, lp, o), "1  ");
  EXPECT_EQ(get_bondorder(cx, v1, v2), "1  ");  // one level followed, then single
  EXPECT_EQ(get_bondorder(cx, c1, c2), "1.5");
}

TEST(BondOrder, TablesAgainstOpenBabel) {
  const std::string py = R"(from openbabel import openbabel as ob
for z in range(1, 104):
    print(z, ob.GetSymbol(z), '%.2f' % ob.GetCovalentRad(z), '%.2f' % ob.GetAllredRochowElectroNeg(z))
)";
  testsupport::TempDir dir("zerna_ob_");
  std::istringstream in(testsupport::run_python(py, dir.path()));
  // Differences, each with its reason: the radii of Mn, Fe and Co are the
  // means of their low- and high-spin values (low-spin in openbabel), and
  // openbabel fills radii it does not know (Bk to Lr, 0 here) with 1.6 and
  // electronegativities it does not know (noble gases, lanthanides from
  // Ce, actinides) with 0.
  std::vector<std::string> radius_diff, eneg_diff;
  int z = 0, count = 0;
  std::string sym;
  double r = 0, e = 0;
  while (in >> z >> sym >> r >> e) {
    ++count;
    if (std::fabs(r - zlib::mendelmodule.coval_radii[static_cast<size_t>(z)]) > 0.005) radius_diff.push_back(sym);
    if (std::fabs(e - zlib::mendelmodule.allred_rochow_eneg[static_cast<size_t>(z)]) > 0.005) eneg_diff.push_back(sym);
  }
  EXPECT_EQ(count, 103);
  EXPECT_EQ(radius_diff, (std::vector<std::string>{"Mn", "Fe", "Co", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr"}));
  EXPECT_EQ(eneg_diff, (std::vector<std::string>{"He", "Ne", "Ar", "Kr", "Xe", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd",
                                                 "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Fr", "Ra", "Ac", "Th", "Pa",
                                                 "U", "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No"}));
}

}  // namespace
}  // namespace zerna
