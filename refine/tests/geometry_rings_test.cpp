// Rings against networkx's minimum cycle basis (rings of 4 to 9 atoms of a
// graph built from the coordinates): benzene with its hydrogens, two rings
// whose entry numbers have the same sum, naphthalene (two rings, no
// envelope), and three- and four-membered rings; the listing of a flat ring
// with its PLANAR suggestion, and none for a ring across an inversion centre.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>

#include "geometry/connectivity.h"
#include "geometry/rings.h"
#include "geometry_fixture.h"

namespace zerna {
namespace {

using geomtest::GAtom;
using geomtest::GModel;
using geomtest::Session;

constexpr double kCell = 30.0;

// Regular n-gon of side 1.40 A in the xy plane around (cx, cy, cz) (A),
// starting at angle a0; hydrogens outside each vertex when asked.
std::vector<std::array<double, 3>> polygon(int n, double cx, double cy, double cz, double a0 = 0.0) {
  const double r = 1.40 / (2.0 * std::sin(M_PI / n));
  std::vector<std::array<double, 3>> v;
  for (int k = 0; k < n; ++k) {
    const double a = a0 + 2.0 * M_PI * k / n;
    v.push_back({cx + r * std::cos(a), cy + r * std::sin(a), cz});
  }
  return v;
}

GAtom atom_at(const std::string& name, const std::string& chem, const std::array<double, 3>& x) {
  return {name, chem, x[0] / kCell, x[1] / kCell, x[2] / kCell};
}

std::set<std::set<std::string>> our_rings(ZernaState& st) {
  std::set<std::set<std::string>> out;
  const Connectivity& c = molec(st);
  for (const RingRow& r : find_rings(st)) {
    std::set<std::string> names;
    for (int e : r)
      if (e) names.insert(st.params.ATOME[static_cast<size_t>(c.equiv[static_cast<size_t>(e - 1)] - 1)].NAME);
    out.insert(names);
  }
  return out;
}

std::set<std::set<std::string>> networkx_rings(Session& s) {
  std::ostringstream py;
  py << "import sys; sys.path.insert(0, '" << geomtest::source_path("refine/tests") << "')\n"
     << "import numpy as np, networkx as nx\nfrom geometry_model import Model\n"
     << "m = Model('" << s.path("geo_01.par") << "')\n"
     << "g = nx.Graph()\n"
     << "heavy = [a for a in m.atoms if a.element != 'H']\n"
     << "for i, a in enumerate(heavy):\n"
     << "    for b in heavy[i + 1:]:\n"
     << "        if np.linalg.norm(m.cart(a.xyz - b.xyz)) < 1.7: g.add_edge(a.name, b.name)\n"
     << "for c in nx.minimum_cycle_basis(g):\n"
     << "    if 4 <= len(c) <= 9: print(' '.join(sorted(c)))\n";
  std::istringstream in(testsupport::run_python(py.str(), s.dir().path()));
  std::set<std::set<std::string>> out;
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::set<std::string> r;
    for (std::string x; w >> x;) r.insert(x);
    if (!r.empty()) out.insert(r);
  }
  return out;
}

GModel cell_model() {
  GModel m;
  m.cell = "CELL 30.0 30.0 30.0 90.0 90.0 90.0 0.71073";
  return m;
}

TEST(GeometryRings, AgainstNetworkxMinimumCycleBasis) {
  std::vector<GModel> models;
  {  // benzene with hydrogens
    GModel m = cell_model();
    const auto c = polygon(6, 15, 15, 15);
    const auto h = polygon(6, 15, 15, 15);
    for (int k = 0; k < 6; ++k) m.atoms.push_back(atom_at("C" + std::to_string(k + 1), "C", c[static_cast<size_t>(k)]));
    for (int k = 0; k < 6; ++k) {
      std::array<double, 3> x = h[static_cast<size_t>(k)];
      for (int d = 0; d < 2; ++d) x[static_cast<size_t>(d)] = 15 + (x[static_cast<size_t>(d)] - 15) * (1.40 + 1.08) / 1.40;
      m.atoms.push_back(atom_at("H" + std::to_string(k + 1), "H", x));
    }
    models.push_back(m);
  }
  {  // a six-ring numbered 1 2 3 8 9 10 and a five-ring numbered 4 5 6 7 11: both sums 33
    GModel m = cell_model();
    const auto six = polygon(6, 8, 8, 8), five = polygon(5, 20, 20, 20);
    const int six_at[6] = {1, 2, 3, 8, 9, 10}, five_at[5] = {4, 5, 6, 7, 11};
    m.atoms.resize(11);
    for (int k = 0; k < 6; ++k)
      m.atoms[static_cast<size_t>(six_at[k] - 1)] = atom_at("C" + std::to_string(six_at[k]), "C", six[static_cast<size_t>(k)]);
    for (int k = 0; k < 5; ++k)
      m.atoms[static_cast<size_t>(five_at[k] - 1)] = atom_at("C" + std::to_string(five_at[k]), "C", five[static_cast<size_t>(k)]);
    models.push_back(m);
  }
  {  // naphthalene: two six-rings sharing an edge
    GModel m = cell_model();
    const double ap = 1.40 * std::cos(M_PI / 6.0);
    auto a = polygon(6, 15, 15, 15);
    auto b = polygon(6, 15 + 2 * ap * std::cos(M_PI / 6), 15 + 2 * ap * std::sin(M_PI / 6), 15);
    std::vector<std::array<double, 3>> all = a;
    for (const auto& x : b) {
      bool dup = false;
      for (const auto& y : a) dup = dup || std::hypot(x[0] - y[0], x[1] - y[1]) < 0.1;
      if (!dup) all.push_back(x);
    }
    for (size_t k = 0; k < all.size(); ++k) m.atoms.push_back(atom_at("C" + std::to_string(k + 1), "C", all[k]));
    models.push_back(m);
  }
  {  // cyclopropane (never listed) and cyclobutane
    GModel m = cell_model();
    const auto three = polygon(3, 8, 8, 8), four = polygon(4, 20, 20, 20);
    for (int k = 0; k < 3; ++k) m.atoms.push_back(atom_at("A" + std::to_string(k + 1), "C", three[static_cast<size_t>(k)]));
    for (int k = 0; k < 4; ++k) m.atoms.push_back(atom_at("B" + std::to_string(k + 1), "C", four[static_cast<size_t>(k)]));
    models.push_back(m);
  }
  const size_t expected[4] = {1, 2, 2, 1};
  for (size_t k = 0; k < models.size(); ++k) {
    Session s;
    geomtest::load(s, models[k]);
    const auto ours = our_rings(s.st());
    EXPECT_EQ(ours, networkx_rings(s)) << "model " << k;
    EXPECT_EQ(ours.size(), expected[k]) << "model " << k;
  }
}

TEST(GeometryRings, FlatRingListingAndRestraint) {
  GModel m = cell_model();
  const auto c = polygon(6, 15, 15, 15);
  for (int k = 0; k < 6; ++k) m.atoms.push_back(atom_at("C" + std::to_string(k + 1), "C", c[static_cast<size_t>(k)]));
  for (int k = 0; k < 6; ++k) {
    std::array<double, 3> x = c[static_cast<size_t>(k)];
    for (int d = 0; d < 2; ++d) x[static_cast<size_t>(d)] = 15 + (x[static_cast<size_t>(d)] - 15) * 2.48 / 1.40;
    m.atoms.push_back(atom_at("H" + std::to_string(k + 1), "H", x));
  }
  Session s;
  geomtest::load(s, m);
  ASSERT_EQ(s.run({"WRIT CYCL", "WRIT CYCL"}), "");
  const std::string lst = s.listing();
  EXPECT_NE(lst.find("cycle number  #   1"), std::string::npos);
  EXPECT_NE(lst.find("number of atoms:     6"), std::string::npos);
  EXPECT_NE(lst.find("planarity index: p =  0.00000"), std::string::npos);
  EXPECT_NE(lst.find(" PLANAR 12 1   C1    H1    C2    H2"), std::string::npos) << lst;
  EXPECT_EQ(testsupport::count_of(lst, "-----> 1 cycle FOUND"), 2) << "the same listing twice";
}

// Half a benzene ring on the inversion centre of P -1: the ring is found
// through the copies, but a PLANAR line would name C1 C2 C3 twice and
// restrain the stored half alone, so none is offered.
TEST(GeometryRings, RingAcrossInversionCentreGetsNoRestraintLine) {
  GModel m;
  m.centro = true;
  m.equiv = "55551";
  const auto c = polygon(6, 0, 0, 0);
  const double cell = 10.0;
  for (int k = 0; k < 3; ++k) {
    const auto& x = c[static_cast<size_t>(k)];
    m.atoms.push_back({"C" + std::to_string(k + 1), "C", x[0] / cell, x[1] / cell, x[2] / cell});
    const double f = 2.48 / 1.40;
    m.atoms.push_back({"H" + std::to_string(k + 1), "H", f * x[0] / cell, f * x[1] / cell, x[2] / cell});
  }
  Session s;
  geomtest::load(s, m);
  ASSERT_EQ(s.run({"WRIT CYCL"}), "");
  const std::string lst = s.listing();
  EXPECT_NE(lst.find("number of atoms:     6"), std::string::npos) << lst;
  EXPECT_NE(lst.find("planarity index: p =  0.00000"), std::string::npos) << lst;
  EXPECT_EQ(lst.find(" PLANAR 12"), std::string::npos) << lst;
  EXPECT_NE(lst.find("ring through symmetry copies: no PLANAR line"), std::string::npos) << lst;
  EXPECT_NE(lst.find("-----> 1 cycle FOUND"), std::string::npos) << lst;
}

}  // namespace
}  // namespace zerna
