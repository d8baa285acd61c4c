// Stereochemical equivalence of a candidate to a reference atom and the
// inversion of a mirror-image frame: the edge cases as one table, a chiral
// centre and its mirror image (accepted and inverted), bond lengths and
// angles off by more than their tolerances (forgiven for hydrogens), a
// candidate with more partners than the reference lists describe.
#include <gtest/gtest.h>

#include "axeslib_fixture.h"
#include "localaxes/chirality.h"
#include "sitesymmetry/site_symmetry.h"

namespace zerna {
namespace {

using namespace axtest;

const V3 kStereoTet[4] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};

// Two chiral centres C(F)(Cl)(Br)(H): the reference at x = 5 and, at
// x = 15, its mirror image (x -> -x about the centre) with one bond or
// angle changed on request.
struct Pair {
  Model m{CellGeom(30, 30, 30, 90, 90, 90)};
  int ref = 0, cand = 0;
  std::vector<float> refdist, refangl;
  explicit Pair(bool mirror = true, double stretch_f = 0.0, double stretch_h = 0.0) {
    const char* el[4] = {"F", "Cl", "Br", "H"};
    const double len[4] = {1.35, 1.77, 1.94, 1.09};
    std::vector<std::array<int, 2>> bonds;
    for (int k = 0; k < 2; ++k) {
      const V3 c{5.0 + 10.0 * k, 10, 10};
      const int centre = m.add("C" + std::to_string(k + 1), "C", c);
      (k == 0 ? ref : cand) = centre;
      for (int p = 0; p < 4; ++p) {
        V3 d = mul(unit(kStereoTet[p]), len[p] + (k == 1 && p == 0 ? stretch_f : 0.0) + (k == 1 && p == 3 ? stretch_h : 0.0));
        if (k == 1 && mirror) d[0] = -d[0];
        bonds.push_back({centre, m.add(std::string(el[p]) + std::to_string(k + 1), el[p], add(c, d))});
      }
    }
    m.bond_pairs(bonds);
    for (AtomRec& a : m.params.ATOME) a.AXTYPE = " ZX";
    set_chirality(m.ctx(), m.params.NATOM);
    AxesContext& cx = m.ctx();
    for (int j = 1; j <= 4; ++j) refdist.push_back(dist_nowarn(cx, ref, bond_partner(m.molec, ref, j)));
    for (int j1 = 1; j1 <= 4; ++j1)
      for (int j2 = j1 + 1; j2 <= 4; ++j2)
        refangl.push_back(angle_nowarn(cx, bond_partner(m.molec, ref, j1), ref, bond_partner(m.molec, ref, j2)));
  }
  AtomRec& at(int i) { return m.params.ATOME[static_cast<size_t>(i - 1)]; }
  // Runs the test for the candidate at `level`; returns its flag.
  bool decide(int level, bool flagged = true, int earlier_ref = 0, int atom = 0) {
    if (atom == 0) atom = cand;
    std::vector<bool> candidate(static_cast<size_t>(m.params.NATOM), false);
    std::vector<std::array<int, 3>> reftable(static_cast<size_t>(m.params.NATOM), {0, 0, 0});
    candidate[static_cast<size_t>(atom - 1)] = flagged;
    reftable[static_cast<size_t>(atom - 1)][2] = earlier_ref;
    stereochem_equivalence(m.ctx(), ref, refdist, refangl, at(ref).CHIRAL, atom, 0.04f, 4.0f, level, candidate,
                           reftable);
    last_ref = reftable[static_cast<size_t>(atom - 1)][static_cast<size_t>(level - 1)];
    return candidate[static_cast<size_t>(atom - 1)];
  }
  int last_ref = 0;
};

TEST(StereoEquivalence, MirrorImageIsAcceptedAndInverted) {
  Pair p;
  ASSERT_FALSE(p.at(p.ref).CHIRAL.empty());
  ASSERT_FALSE(p.at(p.cand).CHIRAL.empty());
  EXPECT_NE(p.at(p.ref).CHIRAL, p.at(p.cand).CHIRAL);  // opposite hands
  EXPECT_TRUE(p.decide(1));
  EXPECT_EQ(p.last_ref, p.ref);
  EXPECT_EQ(p.at(p.cand).AXTYPE, "-ZX");
  // The same hand: accepted, not inverted.
  Pair same(false);
  EXPECT_TRUE(same.decide(2));
  EXPECT_EQ(same.at(same.cand).AXTYPE, " ZX");
}

TEST(StereoEquivalence, EdgeCases) {
  struct Row {
    std::string what, ref_type, cand_type, ref_sign, cand_sign;
    int level;
    bool flagged;
    int earlier;
    bool accepted;
    std::string type_after;
  };
  const Row rows[] = {
      {"not a candidate", " ZX", " ZX", "+", "-", 1, false, 0, false, " ZX"},
      {"already referenced", " ZX", " ZX", "+", "-", 1, true, 7, true, " ZX"},
      {"level 3: no tests", " ZX", " ZX", "+", "-", 3, true, 0, true, " ZX"},
      {"same marker, opposite signs", " ZX", " ZX", "+", "-", 1, true, 0, true, "-ZX"},
      {"bisector, opposite signs", "bXY", "bXY", "-", "+", 2, true, 0, true, "nXY"},
      {"admitted handedness pair", " ZX", "-ZX", "+", "-", 1, true, 0, true, "-ZX"},
      {"admitted bisector pair", "bXY", "nXY", "+", "-", 1, true, 0, true, "nXY"},
      {"one sign blank", " ZX", " ZX", "+", "", 1, true, 0, true, " ZX"},
      {"reverse pair, both signed", "-ZX", " ZX", "+", "-", 1, true, 0, false, " ZX"},
      {"reverse pair, both blank", "-ZX", " ZX", "", "", 1, true, 0, true, "-ZX"},
      {"reverse pair, one blank", "nXY", "bXY", "+", "", 1, true, 0, true, "bXY"},
      {"three-atom frame", "3ZX", "3ZX", "+", "-", 1, true, 0, true, "3ZX"},
  };
  for (const Row& r : rows) {
    Pair p;
    p.at(p.ref).AXTYPE = r.ref_type;
    p.at(p.cand).AXTYPE = r.cand_type;
    p.at(p.ref).CHIRAL = r.ref_sign;
    p.at(p.cand).CHIRAL = r.cand_sign;
    EXPECT_EQ(p.decide(r.level, r.flagged, r.earlier), r.accepted) << r.what;
    EXPECT_EQ(p.at(p.cand).AXTYPE, r.type_after) << r.what;
    EXPECT_EQ(p.last_ref, r.accepted && r.earlier == 0 && r.flagged ? p.ref : 0) << r.what;
  }
  // A hydrogen candidate: accepted at once, never inverted.
  Pair p;
  const int h = bond_partner(p.m.molec, p.cand, 4);
  ASSERT_EQ(p.at(h).CHEM, "H");
  EXPECT_TRUE(p.decide(1, true, 0, h));
  EXPECT_EQ(p.at(h).AXTYPE, " ZX");
}

TEST(StereoEquivalence, GeometryWithinTolerancesAndHydrogens) {
  // Mirror images whose Cl bond is longer... by 0.03 A: accepted; by 0.06 A
  // rejected; the C-H bond off by 0.1 A is forgiven.
  EXPECT_TRUE(Pair(true, 0.03).decide(1));
  EXPECT_FALSE(Pair(true, 0.06).decide(1));
  EXPECT_TRUE(Pair(true, 0.0, 0.10).decide(1));
  // An angle off by 6 degrees between two heavy partners: rejected; between
  // a heavy partner and the hydrogen: forgiven.
  for (const auto& c : std::vector<std::pair<int, bool>>{{1, false}, {4, true}}) {
    Pair p;
    const int moving = bond_partner(p.m.molec, p.cand, c.first);
    const int fixed = bond_partner(p.m.molec, p.cand, c.first == 1 ? 2 : 1);
    const V3 centre = p.m.cart_of(p.cand);
    const V3 u = unit(sub(p.m.cart_of(moving), centre)), w = unit(sub(p.m.cart_of(fixed), centre));
    const V3 n = unit(cross(u, w));
    const V3 away = add(mul(u, std::cos(rad(6))), mul(cross(u, n), std::sin(rad(6))));  // 6 deg away from `fixed`
    p.m.place(moving, add(centre, mul(away, std::sqrt(dot(sub(p.m.cart_of(moving), centre), sub(p.m.cart_of(moving), centre))))));
    EXPECT_EQ(p.decide(1), c.second) << "partner " << c.first;
  }
}

TEST(StereoEquivalence, MorePartnersThanTheReferenceDescribes) {
  Pair p;
  p.refdist.pop_back();  // the reference's lists for three partners only
  p.refangl.resize(3);
  EXPECT_FALSE(p.decide(1));
  EXPECT_EQ(p.at(p.cand).AXTYPE, " ZX");
}

TEST(StereoEquivalence, InterchangeTwiceIsTheIdentity) {
  Pair p;
  for (const char* t : {" ZX", "-XY", "bZX", "nYZ", "3ZX", "3BZ"}) {
    p.at(p.cand).AXTYPE = t;
    interchange_axes(p.m.ctx(), p.cand);
    if (t[0] == '3') {
      EXPECT_EQ(p.at(p.cand).AXTYPE, t);
    } else {
      EXPECT_NE(p.at(p.cand).AXTYPE, t);
    }
    interchange_axes(p.m.ctx(), p.cand);
    EXPECT_EQ(p.at(p.cand).AXTYPE, t);
  }
}

// Turning a frame keeps the density: each multipole whose angular function
// is odd in the reversed axis changes sign. The parities (odd in x, y, z)
// of the 35 functions in parameter order, from their monomials: dipoles x
// y z; quadrupoles 3z2-1, xz, yz, x2-y2, xy; octupoles z(5z2-3), x(5z2-1),
// y(5z2-1), z(x2-y2), xyz, x3-3xy2, 3x2y-y3; then the same pattern in z for
// the hexadecapoles and 32-poles.
TEST(StereoEquivalence, TurnedFrameChangesTheSignOfTheOddMultipoles) {
  struct Parity {
    bool x, y, z;
  };
  const Parity kOdd[35] = {
      {1, 0, 0}, {0, 1, 0}, {0, 0, 1},                                                  // dipoles
      {0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {0, 0, 0}, {1, 1, 0},                            // quadrupoles
      {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0},      // octupoles
      {0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {0, 0, 0}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1},      // hexadecapoles
      {0, 0, 0}, {1, 1, 0},                                                             //
      {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0},      // 32-poles
      {0, 0, 1}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}};
  struct Case {
    const char* type;
    const char* turned;
    char axis;  // the axis the turn reverses
  };
  for (const Case& c : {Case{" ZX", "-ZX", 'y'}, Case{"bZX", "nZX", 'y'}, Case{" XY", "-XY", 'z'},
                        Case{"nYZ", "bYZ", 'x'}}) {
    SCOPED_TRACE(c.type);
    Pair p;
    AtomRec& a = p.at(p.cand);
    a.AXTYPE = c.type;
    a.MLEVEL = 6;
    for (size_t k = 0; k < a.PLM.size(); ++k) a.PLM[k] = 0.1f * static_cast<float>(k + 1);
    const std::array<float, 36> before = a.PLM;
    invert_frame(p.m.ctx(), p.cand);
    EXPECT_EQ(a.AXTYPE, c.turned);
    EXPECT_EQ(a.PLM[0], before[0]);
    for (size_t k = 1; k < 36; ++k) {
      const Parity& o = kOdd[k - 1];
      const bool odd = c.axis == 'x' ? o.x : c.axis == 'y' ? o.y : o.z;
      EXPECT_EQ(a.PLM[k], odd ? -before[k] : before[k]) << k;
    }
  }
}

}  // namespace
}  // namespace zerna
