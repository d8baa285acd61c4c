// The connectivity table: the covalent-radius criterion and its one-sided
// cases, the extended atom list, the order of the partners, the disorder-
// free copy, and the whole table against python3-gemmi's NeighborSearch and
// python3-openbabel's bond perception on L-alanine and urea.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "geometry/connectivity.h"
#include "geometry/geom_state.h"
#include "geometry_fixture.h"

namespace zerna {
namespace {

using geomtest::GAtom;
using geomtest::GModel;
using geomtest::partners;
using geomtest::Session;
using VS = std::vector<std::string>;

// Two atoms d A apart along a in a 10 A cubic cell.
GModel pair_model(const std::string& t1, const std::string& t2, double d) {
  GModel m;
  m.atoms = {{"X1", t1, 0.2, 0.2, 0.2}, {"X2", t2, 0.2 + d / 10.0, 0.2, 0.2}};
  return m;
}

TEST(GeometryBonds, RadiusCriterionAndVirtualPartners) {
  struct Case {
    const char* t1;
    const char* t2;
    double d;
    VS first, second;  // ordinary partners of X1 and X2
    int second_q;      // virtual partners of X2
  };
  const Case cases[] = {
      {"C", "C", 1.53, {"X2"}, {"X1"}, 0},  // S = 1.52, delta +0.01
      {"C", "C", 1.80, {"X2"}, {"X1"}, 0},  // delta +0.28
      {"C", "C", 1.85, {}, {}, 0},          // delta +0.33
      {"C", "H", 0.95, {"X2"}, {"X1"}, 0},  // delta -0.12
      {"C", "H", 0.55, {}, {}, 0},          // delta -0.52
      {"Q", "C", 0.20, {"X2"}, {}, 0},      // -0.56 halved for the Q only
      {"Q", "C", 0.70, {"X2"}, {}, 1},      // both see each other; C lists the Q as virtual
      {"Q", "Q", 0.50, {}, {}, 0},          // radius sum 0
      {"V", "O", 1.60, {"X2"}, {"X1"}, 0},  // delta -0.59: a d-block metal's multiple bond
      {"O", "Mo", 1.52, {"X2"}, {"X1"}, 0},  // delta -0.68
      {"V", "O", 1.40, {}, {}, 0},          // delta -0.79
      {"P", "O", 1.13, {}, {}, 0},          // delta -0.60
      {"Cr", "Cl", 1.81, {}, {}, 0},        // delta -0.60
  };
  for (const Case& c : cases) {
    Session s;
    geomtest::load(s, pair_model(c.t1, c.t2, c.d));
    ZernaState& st = s.st();
    EXPECT_EQ(partners(st, 1), c.first) << c.t1 << "-" << c.t2 << " " << c.d;
    EXPECT_EQ(partners(st, 2), c.second) << c.t1 << "-" << c.t2 << " " << c.d;
    EXPECT_EQ(molec(st).nbond_q[1], c.second_q) << c.t1 << "-" << c.t2 << " " << c.d;
    if (std::string(c.t1) == "Q" && !c.first.empty()) {
      EXPECT_EQ(molec(st).nbond_c[0], 1);
    }
  }
  // Elements without a radius (unknown symbols, Bk and beyond) take 0.
  EXPECT_EQ(covalent_radius(-999), 0.0f);
  EXPECT_EQ(covalent_radius(97), 0.0f);
  EXPECT_EQ(covalent_radius(6), 0.76f);
}

// A sodium ion 2.35 A from a water oxygen: the ion keeps its ligand, the
// ligand drops the ion once the list has more than 20 entries.
TEST(GeometryBonds, AlkaliPartnersDroppedInLargeLists) {
  for (int fillers : {18, 19}) {
    GModel m;
    m.cell = "CELL 40.0 40.0 40.0 90.0 90.0 90.0 0.71073";
    m.atoms = {{"NA1", "Na", 0.1, 0.1, 0.1}, {"O1", "O", 0.1 + 2.35 / 40.0, 0.1, 0.1}};
    for (int k = 0; k < fillers; ++k)
      m.atoms.push_back({"C" + std::to_string(k + 1), "C", 0.5 + 0.1 * (k % 5), 0.5 + 0.1 * (k / 5), 0.6});
    Session s;
    geomtest::load(s, m);
    ZernaState& st = s.st();
    EXPECT_EQ(partners(st, 1), VS{"O1"});
    EXPECT_EQ(partners(st, 2), fillers + 2 > 20 ? VS{} : VS{"NA1"}) << fillers + 2 << " entries";
  }
}

// No lattice translation is tried by the search: a bond across the cell
// face exists only through an EQUIV copy; a copy that falls on its own atom
// (special position) adds no entry.
TEST(GeometryBonds, ExtendedListFromEquivCodes) {
  GModel m;
  m.atoms = {{"C1", "C", 0.97, 0.5, 0.5}, {"C2", "C", 0.12, 0.5, 0.5}};
  {
    Session s;
    geomtest::load(s, m);
    EXPECT_EQ(molec(s.st()).natoms_ext, 2);
    EXPECT_EQ(partners(s.st(), 1), VS{});
  }
  m.equiv = "65501";
  {
    Session s;
    geomtest::load(s, m);
    ZernaState& st = s.st();
    ASSERT_EQ(molec(st).natoms_ext, 4);
    EXPECT_EQ(partners(st, 1), VS{"C2@65501"});
    EXPECT_NEAR(dist_nowarn(st, 1, molec(st).bond[0][0]), 1.5, 1e-4);
    EXPECT_EQ(unique_atom(st, 4), 2);
    EXPECT_EQ(ibcent_sym(st, 4), "65501   ");
    EXPECT_EQ(unique_atom(st, 5), 0);
    EXPECT_EQ(ibcent_sym(st, 0), "        ");
    EXPECT_EQ(nbonds_uniq(st, 1), 0);
  }
  GModel axis;
  axis.cards = {" X, Y, Z", " -X, -Y, Z"};
  axis.equiv = "55502";
  axis.atoms = {{"O1", "O", 0.0, 0.0, 0.1}, {"C1", "C", 0.1, 0.02, 0.1}};
  Session s;
  geomtest::load(s, axis);
  ZernaState& st = s.st();
  ASSERT_EQ(molec(st).natoms_ext, 3) << "the copy of O1 on the axis is dropped";
  EXPECT_EQ(unique_atom(st, 3), 2);
  EXPECT_EQ(partners(st, 1), (VS{"C1", "C1@55502"}));
}

// Partner order: heavier first, then the greater environment key, then the
// nearer, then discovery; element counts by symbol.
TEST(GeometryBonds, PartnerOrderEnvironmentAndCounts) {
  GModel m;
  m.atoms = {{"C1", "C", 0.5, 0.5, 0.5},
             {"H1", "H", 0.597, 0.5, 0.5},
             {"O1", "O", 0.5, 0.643, 0.5},
             {"H2", "H", 0.5, 0.5, 0.596},
             {"O2", "O2-", 0.5, 0.357, 0.5}};
  Session s;
  geomtest::load(s, m);
  ZernaState& st = s.st();
  const Connectivity& c = molec(st);
  EXPECT_EQ(partners(st, 1), (VS{"O1", "O2", "H2", "H1"}));
  EXPECT_EQ(c.envatom[0], "08080101");
  EXPECT_EQ((std::vector<int>(c.bondchemz[0].begin(), c.bondchemz[0].begin() + 4)), (std::vector<int>{8, 8, 1, 1}));
  EXPECT_EQ(c.nbond_o[0], 1) << "an oxide typed O2- is bonded but not counted as O";
  EXPECT_EQ(c.nbond_h[0], 2);
  EXPECT_EQ(c.envatom[1], "06");
  EXPECT_EQ(bondsecond(st, 2), 0) << "C1 has four partners";
  EXPECT_NE(s.check().find("Done Subroutine bonds  #bonds= 4"), std::string::npos) << s.check();
}

// Fourteen neighbours inside the criterion: the twelve nearest stay, the
// two farther ones (listed first) go, wherever they come in the search.
TEST(GeometryBonds, TwelvePartnersKept) {
  for (const int far_from : {0, 12}) {
    SCOPED_TRACE(far_from);
    GModel m;
    m.cell = "CELL 20.0 20.0 20.0 90.0 90.0 90.0 0.71073";
    m.atoms = {{"C0", "C", 0.5, 0.5, 0.5}};
    for (int k = 0; k < 14; ++k) {
      const double a = 2 * 3.14159265 * k / 14.0, r = k == far_from || k == far_from + 1 ? 1.25 : 1.05;
      m.atoms.push_back({"H" + std::to_string(k + 1), "H", 0.5 + r * std::cos(a) / 20.0, 0.5 + r * std::sin(a) / 20.0,
                         0.5 + (k % 2 ? 0.3 : -0.3) / 20.0});
    }
    Session s;
    geomtest::load(s, m);
    const Connectivity& c = molec(s.st());
    EXPECT_EQ(c.nbonds[0], 12);
    std::set<int> kept(c.bond[0].begin(), c.bond[0].end()), want;
    for (int e = 2; e <= 15; ++e)
      if (e != far_from + 2 && e != far_from + 3) want.insert(e);
    EXPECT_EQ(kept, want);
  }
}

// A sandwich metal on the inversion centre of P -1 between two rings of n
// carbons (the second ring the EQUIV copy), every carbon at the same
// distance: 2n partners by construction. Up to 12 they are all kept and
// listed by WRIT DIST; beyond, the table keeps 12 and the listing says how
// many were found, so that the bonds missing from WRIT DIST and the CIF are
// not lost unseen.
TEST(GeometryBonds, SandwichMetalPartnersBeyondTheTable) {
  struct Case {
    const char* metal;
    int ring;        // carbons per ring
    double h, r;     // ring height above the metal, ring radius (A)
    int kept;        // partners in the table and rows of WRIT DIST
    bool warned;
  };
  const Case cases[] = {
      {"Fe", 5, 1.65, 1.208, 10, false},  // Fe-C 2.04
      {"Cr", 6, 1.61, 1.40, 12, false},   // Cr-C 2.13
      {"Zr", 8, 1.80, 1.83, 12, true},    // Zr-C 2.57, 16 partners
  };
  for (const Case& t : cases) {
    const std::string m1 = std::string(t.metal) + "1";
    GModel m;
    m.cell = "CELL 12.0 12.0 12.0 90.0 90.0 90.0 0.71073";
    m.centro = true;
    m.equiv = "55551";
    m.atoms = {{m1, t.metal, 0.0, 0.0, 0.0}};
    for (int k = 0; k < t.ring; ++k) {
      const double a = 2 * 3.14159265358979 * k / t.ring;
      m.atoms.push_back({"C" + std::to_string(k + 1), "C", t.r * std::cos(a) / 12.0, t.r * std::sin(a) / 12.0,
                         t.h / 12.0});
    }
    Session s;
    s.dir().write("geo_01.par", geomtest::model_text(m));
    ASSERT_EQ(s.run({"FILE PARA geo_01.par", "WRIT DIST"}), "") << t.metal;
    ZernaState& st = s.st();
    EXPECT_EQ(molec(st).nbonds[0], t.kept) << t.metal;
    const std::string lst = s.listing();
    std::istringstream in(lst);
    int rows = 0;
    for (std::string line; std::getline(in, line);)
      if (line.rfind(m1 + " ", 0) == 0 && line.find(" --  C") != std::string::npos) ++rows;
    EXPECT_EQ(rows, t.kept) << t.metal << "\n" << lst;
    const std::string note = m1 + "  55501 has " + std::to_string(2 * t.ring) + " bond partners: the bond table keeps 12";
    EXPECT_EQ(lst.find(note) != std::string::npos, t.warned) << t.metal << "\n" << lst;
    EXPECT_EQ(lst.find("bond partners: the bond table keeps") != std::string::npos, t.warned) << t.metal;
  }
}

// Alternative disorder sites: never bonded to each other; the ordered
// neighbour lists both in molec and only the first in molec_nodis.
TEST(GeometryBonds, DisorderFreeCopyKeepsFirstSite) {
  GModel m;
  m.atoms = {{"C1", "C", 0.5, 0.5, 0.5},
             {"O1a", "O", 0.643, 0.5, 0.5, 0.6},
             {"O1b", "O", 0.62, 0.58, 0.5, 0.4},  // 0.83 A from O1a
             {"O1c", "O", 0.5, 0.5, 0.643, 0.3},
             {"O2a", "O", 0.357, 0.5, 0.5, 0.6, 2}};
  m.atoms[4].nres = 2;
  Session s;
  geomtest::load(s, m);
  ZernaState& st = s.st();
  const BondsMol& bm = st.bondsmol;
  molec(st);
  EXPECT_EQ(partners(st, 2), VS{"C1"}) << "O1a and O1b are alternative sites";
  EXPECT_EQ(partners(st, 3), VS{"C1"});
  EXPECT_EQ(bm.molec.nbonds[0], 4);
  EXPECT_EQ(bm.molec_nodis.nbonds[0], 2) << "O1b and O1c dropped, O2a of residue 2 kept";
  EXPECT_EQ(bm.molec_nodis.nbond_o[0], 2);
  EXPECT_EQ(bm.molec_nodis.bond[0][2], 0);
  EXPECT_EQ(bm.molec_nodis.nbonds[1], 1) << "a disordered atom keeps its list";
}

// A bond charge between atoms 1 and 2 hides their direct bond in the
// databank's working copy until the walk has passed it.
TEST(GeometryBonds, BondChargeHidesDirectBond) {
  GModel m;
  m.atoms = {{"C1", "C", 0.5, 0.5, 0.5}, {"C2", "C", 0.653, 0.5, 0.5}, {"Q1", "Q", 0.5765, 0.5, 0.5},
             {"H1", "H", 0.5, 0.6, 0.5}};
  Session s;
  geomtest::load(s, m);
  ZernaState& st = s.st();
  BondsMol& bm = st.bondsmol;
  molec(st);
  ASSERT_EQ(bm.molec.nbonds[2], 2);
  connectivity_clone(bm.molec_virt, bm.molec_nodis);
  for (int iat = 1; iat <= 3; ++iat) bonds_modif_virt(st, iat, bm.molec_nodis);
  EXPECT_EQ(bm.molec_virt.nbonds[0], 1) << "C1 keeps H1 only";
  EXPECT_EQ(bm.molec_virt.nbond_c[0], 0);
  EXPECT_EQ(bm.molec_virt.nbonds[1], 0);
  bonds_modif_virt(st, 4, bm.molec_nodis);
  EXPECT_EQ(bm.molec_virt.nbonds[0], 2) << "restored after the Q";
}

// The table is built once per parameter file: commands that move atoms do
// not rebuild it, reading the file again does.
TEST(GeometryBonds, BuiltOncePerParameterFile) {
  Session s;
  geomtest::load(s, pair_model("C", "C", 1.5));
  ZernaState& st = s.st();
  EXPECT_EQ(molec(st).nbonds[0], 1);
  st.params.ATOME[1].XYZ[0] = 0.9f;
  EXPECT_EQ(molec(st).nbonds[0], 1);
  ASSERT_EQ(s.run({"FILE PARA geo_01.par"}), "");
  EXPECT_EQ(st.bondsmol.bonds_built, 0);
  EXPECT_EQ(molec(st).nbonds[0], 1);
}

// L-alanine and urea (EQUIV 56503: the second N of the molecule) against
// gemmi's neighbour search in the same window and openbabel's perception.
TEST(GeometryBonds, RealStructuresAgainstGemmiAndOpenbabel) {
  for (const char* which : {"alanine", "urea"}) {
    Session s;
    const std::string par = std::string(which) == std::string("alanine") ? "l-alanine.par" : "urea.par";
    s.dir().write("m_01.par", testsupport::test_data_text(par));
    ASSERT_EQ(s.run({"FILE PARA m_01.par"}), "");
    ZernaState& st = s.st();
    const Connectivity& c = molec(st);
    std::ostringstream out;
    for (int e = 1; e <= c.natoms_ext; ++e)
      for (int k = 0; k < c.nbonds[static_cast<size_t>(e - 1)]; ++k)
        out << e << " " << c.bond[static_cast<size_t>(e - 1)][static_cast<size_t>(k)] << "\n";
    s.dir().write("ours.txt", out.str());
    int status = 0;
    const std::string r = geomtest::python("geometry_bonds_reference.py",
                                           s.path("m_01.par") + " " + s.path("ours.txt"), status);
    EXPECT_EQ(status, 0) << r;
    EXPECT_NE(r.find("AGREE"), std::string::npos) << which << ":\n" << r;
    if (std::string(which) == "urea") {
      ASSERT_EQ(c.natoms_ext, 8) << "N, H1, H2 copied; C and O lie on the mirror";
      EXPECT_EQ(partners(st, 5), (VS{"O", "N", "N@56503"}));
    }
  }
}

// 20,000 entries: the grid search stays well under a second.
// Speed is measured by bench/geometry.cpp; a wall-clock bound here would fail on a
// loaded machine.
TEST(GeometryBonds, LargeModelGridFindsEveryPair) {
  GModel m;
  m.cell = "CELL 60.0 60.0 60.0 90.0 90.0 90.0 0.71073";
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int k = 0; k < 20000; ++k)
    m.atoms.push_back({"C" + std::to_string(k % 9999 + 1), "C", u(rng), u(rng), u(rng), 1.0, k / 9999 + 1});
  Session s;
  geomtest::load(s, m);
  bonds(s.st());
  // The grid finds every pair the full scan finds: recount a sample by brute force.
  ZernaState& st = s.st();
  const Connectivity& c = molec(st);
  const zgeom::GeomModel gm = geom_model(st);
  for (int i = 1; i <= 200; ++i) {
    int n = 0;
    for (int j = 1; j <= 20000; ++j) {
      if (j == i) continue;
      const float d = zgeom::dist_sym(gm, i, "", j, "");
      if (d >= 0.1f && d - 1.52f <= 0.3f && d - 1.52f >= -0.5f) ++n;
    }
    EXPECT_EQ(c.nbonds[static_cast<size_t>(i - 1)], std::min(n, 12)) << "entry " << i;
  }
}

}  // namespace
}  // namespace zerna
