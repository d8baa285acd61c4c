// Local-axes selection for one atom, for every number of partners from 0
// to 7, on ideal molecules in a triclinic cell under seeded rotations: the
// axes type, site-symmetry label and axis atoms the member tables give
// (nitrile N "cy  ", =CH2 " XY" "mymz", CH3X "3m  " " ZX", octahedron
// "Oh  " ...), the angle windows of the second axis atom at and past their
// limits, the fallback's 165 degrees (inclusive for four and five partners,
// exclusive for six), and the comparison with the axes an atom carries.
#include <gtest/gtest.h>

#include "axeslib_fixture.h"
#include "localaxes/identification.h"
#include "localaxes/local_axes.h"

namespace zerna {
namespace {

using namespace axtest;

struct Atom {
  std::string name, chem;
  V3 at;  // Cartesian, A
};

// A molecule placed in the triclinic cell under a rotation, with the given
// bonds (1-based atom numbers).
struct Mol {
  Model m;
  Mol(const std::vector<Atom>& atoms, const std::vector<std::array<int, 2>>& bonds, const M3& rot) {
    const V3 o = m.geom.cart({0.41, 0.37, 0.52});
    for (const Atom& a : atoms) m.add(a.name, a.chem, add(o, rotate(rot, a.at)));
    m.bond_pairs(bonds);
  }
};

struct Proposal {
  int a1 = 0, a2 = 0, a3 = 0;
  std::string type, label;
};

Proposal propose(Model& m, int atom) {
  Proposal p;
  local_axes_calc(m.ctx(), atom, p.a1, p.a2, p.a3, p.type, p.label, kAxesTolDist, kAxesTolAngle, kAxesTolVol);
  return p;
}

V3 dir(double theta, double phi) {
  return {std::sin(rad(theta)) * std::cos(rad(phi)), std::sin(rad(theta)) * std::sin(rad(phi)), std::cos(rad(theta))};
}

TEST(Identification, NeighbourSignatures) {
  M3 id{V3{1, 0, 0}, V3{0, 1, 0}, V3{0, 0, 1}};
  Mol a({{"X", "C", {0, 0, 0}}, {"H1", "H", {1, 0, 0}}, {"C2", "C", {0, 1.5, 0}}, {"H2", "H", {0, 0, 1}},
         {"H3", "H", {-1, 0, 0}}, {"N1", "N", {0, -1.4, 0}}, {"N2", "N", {0, 0, -1.4}}, {"O1", "O", {1, 1, 1}},
         {"O2", "O", {-1, -1, 1}}, {"Z", "C", {5, 5, 5}}},
        {{1, 2}, {1, 3}, {1, 4}, {1, 5}}, id);
  EXPECT_EQ(idbonds(a.m.ctx(), 1), "31          ");
  EXPECT_EQ(idbonds(a.m.ctx(), 10), "0           ");
  Mol b({{"X", "W", {0, 0, 0}}, {"C1", "C", {2, 0, 0}}, {"C2", "C", {-2, 0, 0}}, {"N1", "N", {0, 2, 0}},
         {"N2", "N", {0, -2, 0}}, {"O1", "O", {0, 0, 2}}, {"O2", "O", {0, 0, -2}}},
        {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}}, id);
  EXPECT_EQ(idbonds(b.m.ctx(), 1), "222         ");
}

TEST(Identification, OneToThreePartners) {
  std::mt19937 g(404);
  for (int trial = 0; trial < 2; ++trial) {
    const M3 r = random_rotation(g);
    {  // acetonitrile N, straight and bent
      for (const auto& c : std::vector<std::pair<double, const char*>>{{179.0, "cy  "}, {174.0, "1   "}}) {
        const double t = rad(180.0 - c.first);
        Mol mol({{"N1", "N", {0, 0, 0}}, {"C1", "C", {1.15, 0, 0}}, {"C2", "C", {1.15 + 1.46 * std::cos(t), 1.46 * std::sin(t), 0}},
                 {"H1", "H", {3.0, 1.0, 0.2}}},
                {{1, 2}, {2, 3}, {3, 4}}, r);
        const Proposal p = propose(mol.m, 1);
        EXPECT_EQ(p.type, " ZX");
        EXPECT_EQ(p.label, std::string(c.second) + "    ");
        EXPECT_EQ(p.a1, 2);
      }
    }
    {  // fluorine on a methyl carbon, on an aromatic carbon, and iodine
      Mol mol({{"F1", "F", {0, 0, 0}}, {"C1", "C", {1.38, 0, 0}}, {"H1", "H", {1.75, 1.0, 0}}, {"H2", "H", {1.75, -0.5, 0.87}},
               {"H3", "H", {1.75, -0.5, -0.87}}},
              {{1, 2}, {2, 3}, {2, 4}, {2, 5}}, r);
      const Proposal p = propose(mol.m, 1);
      EXPECT_EQ(p.type, " ZX");
      EXPECT_EQ(p.label, "3z      ");
      EXPECT_EQ(p.a2, 3);  // the first partner of C1 inside the terminal window
      mol.m.params.ATOME[0].CHEM = "I";
      EXPECT_EQ(propose(mol.m, 1).label, "1       ");
      Mol ar({{"F1", "F", {0, 0, 0}}, {"C1", "C", {1.35, 0, 0}}, {"C2", "C", {2.05, 1.21, 0}}, {"C3", "C", {2.05, -1.21, 0}}},
             {{1, 2}, {2, 3}, {2, 4}}, r);
      EXPECT_EQ(propose(ar.m, 1).label, "mxmy    ");
    }
    {  // carbonyl oxygen of a ketone and of an amide
      for (const auto& c : std::vector<std::pair<const char*, const char*>>{{"C", "mymz"}, {"N", "mz  "}}) {
        Mol mol({{"O1", "O", {0, 0, 0}}, {"C1", "C", {1.22, 0, 0}}, {"C2", "C", {1.95, 1.25, 0}}, {"X3", c.first, {1.95, -1.25, 0}}},
                {{1, 2}, {2, 3}, {2, 4}}, r);
        const Proposal p = propose(mol.m, 1);
        EXPECT_EQ(p.type, " XY");
        EXPECT_EQ(p.label, std::string(c.second) + "    ");
      }
    }
    {  // water, a linear O=C=O with a contact, an alkyne carbon
      Mol w({{"O1", "O", {0, 0, 0}}, {"H1", "H", {0.96, 0, 0}}, {"H2", "H", {-0.24, 0.93, 0}}}, {{1, 2}, {1, 3}}, r);
      Proposal p = propose(w.m, 1);
      EXPECT_EQ(p.type, "bXY");
      EXPECT_EQ(p.label, "mymz    ");
      Mol co2({{"C1", "C", {0, 0, 0}}, {"O1", "O", {1.16, 0, 0}}, {"O2", "O", {-1.16, 0, 0}}, {"N9", "N", {0.3, 3.1, 0}},
               {"H9", "H", {0.1, 2.5, 0.2}}},
              {{1, 2}, {1, 3}}, r);
      p = propose(co2.m, 1);
      EXPECT_EQ(p.type, " ZX");
      EXPECT_EQ(p.label, "mmm     ");
      EXPECT_EQ(p.a1, 2);
      EXPECT_EQ(p.a2, 4);  // the nearest heavy contact off the line, hydrogens skipped
      Mol yne({{"C1", "C", {0, 0, 0}}, {"H1", "H", {-1.06, 0, 0}}, {"C2", "C", {1.2, 0, 0}}, {"C3", "C", {2.66, 0, 0}},
               {"O9", "O", {0.4, 3.0, 0}}},
              {{1, 2}, {1, 3}, {3, 4}}, r);
      p = propose(yne.m, 1);
      EXPECT_EQ(p.type, " ZX");
      EXPECT_EQ(p.label, "cy      ");
      // Collinear partners: the second axis atom comes from the partners of
      // the second one (C3 is collinear too), then of the first (none), then
      // from the contacts: O9.
      EXPECT_EQ(p.a2, 5);
    }
    {  // three partners: aromatic CH, =CH2, planar BF3, pyramidal NH3
      Mol ch({{"C1", "C", {0, 0, 0}}, {"C2", "C", {1.39, 0, 0}}, {"C3", "C", {-0.695, 1.204, 0}}, {"H1", "H", {-0.54, -0.935, 0}}},
             {{1, 2}, {1, 3}, {1, 4}}, r);
      Proposal p = propose(ch.m, 1);
      EXPECT_EQ(p.type, "bXY");
      EXPECT_EQ(p.label, "mymz    ");
      Mol eth({{"C1", "C", {0, 0, 0}}, {"H1", "H", {-0.54, 0.935, 0}}, {"H2", "H", {-0.54, -0.935, 0}}, {"C2", "C", {1.33, 0, 0}}},
              {{1, 2}, {1, 3}, {1, 4}}, r);
      p = propose(eth.m, 1);
      EXPECT_EQ(p.type, " XY");
      EXPECT_EQ(p.label, "mymz    ");
      EXPECT_EQ(p.a1, 4);  // the carbon first, then a hydrogen
      Mol bf({{"B1", "B", {0, 0, 0}}, {"F1", "F", mul(dir(90, 0), 1.31)}, {"F2", "F", mul(dir(90, 120), 1.31)},
              {"F3", "F", mul(dir(90, 240), 1.31)}},
             {{1, 2}, {1, 3}, {1, 4}}, r);
      p = propose(bf.m, 1);
      EXPECT_EQ(p.type, " XY");
      EXPECT_EQ(p.label, "3mmz    ");
      EXPECT_EQ(p.a3, 0);
      Mol nh({{"N1", "N", {0, 0, 0}}, {"H1", "H", mul(dir(112, 0), 1.01)}, {"H2", "H", mul(dir(112, 120), 1.01)},
              {"H3", "H", mul(dir(112, 240), 1.01)}},
             {{1, 2}, {1, 3}, {1, 4}}, r);
      p = propose(nh.m, 1);
      EXPECT_EQ(p.type, "3ZX");
      EXPECT_EQ(p.label, "3m      ");
      EXPECT_EQ(p.a3, 4);  // the third axis atom of a three-atom type
    }
    {  // pyramidal NH2 on a carbon (C-N-H 114, H-N-H 104.6 degrees): the one
       // mirror holds C and bisects H-N-H, so the mirror of the label must
       // swap the two hydrogens and keep the carbon
      const std::vector<Atom> at = {{"N1", "N", {0, 0, 0}},
                                    {"H1", "H", mul(dir(66, 30), 1.01)},
                                    {"H2", "H", mul(dir(66, 150), 1.01)},
                                    {"C1", "C", {0, 0, -1.42}}};
      Mol nh2(at, {{1, 2}, {1, 3}, {1, 4}}, r);
      const Proposal p = propose(nh2.m, 1);
      EXPECT_EQ(p.type, "bZX");
      EXPECT_EQ(p.label, "mx      ");
      ASSERT_TRUE(p.a1 >= 2 && p.a1 <= 4 && p.a2 >= 2 && p.a2 <= 4) << p.a1 << " " << p.a2;
      // The frame of a bisector type: x along u2 - u1; the mirror x -> -x
      // must bring every partner onto a partner of its own element.
      const V3 u1 = unit(at[static_cast<size_t>(p.a1 - 1)].at), u2 = unit(at[static_cast<size_t>(p.a2 - 1)].at);
      const V3 x = unit(sub(u2, u1));
      for (size_t k = 1; k < at.size(); ++k) {
        const V3 img = sub(at[k].at, mul(x, 2.0 * dot(at[k].at, x)));
        bool onto = false;
        for (size_t j = 1; j < at.size(); ++j) {
          const V3 d = sub(img, at[j].at);
          if (at[j].chem == at[k].chem && dot(d, d) < 1e-8) onto = true;
        }
        EXPECT_TRUE(onto) << at[k].name << " has no image of its element under the mirror of the label";
      }
    }
  }
}

// Where the members' own tests see too little: an atom in line with its
// two partners takes the symmetry of what lies beyond them, in its frame
// (Z along the line, X toward an atom beyond), where the partners' own
// label would free what that symmetry forbids; a T-shape with a trans pair
// has no bisector and takes X along its stem; a terminal F on a mirror
// that bisects two partners of its partner takes the frame on those two.
TEST(Identification, SymmetryBeyondThePartnersAndFramesWithoutABisector) {
  const double s59 = std::sin(rad(59)), c59 = std::cos(rad(59));
  const V3 cl = {2.2 * std::sin(rad(109.5)), 0, 2.2 * std::cos(rad(109.5))};
  auto turned = [](const V3& v, double phi, double zsign) {
    return V3{v[0] * std::cos(rad(phi)), v[0] * std::sin(rad(phi)), zsign * (1.76 - v[2])};
  };
  auto fe2ocl6 = [&](double bottom) {
    std::vector<Atom> a = {{"O1", "O", {0, 0, 0}}, {"Fe1", "Fe", {0, 0, 1.76}}, {"Fe2", "Fe", {0, 0, -1.76}}};
    for (int k = 0; k < 3; ++k) a.push_back({"Cl" + std::to_string(k + 1), "Cl", turned(cl, 120.0 * k, 1)});
    for (int k = 0; k < 3; ++k) a.push_back({"Cl" + std::to_string(k + 4), "Cl", turned(cl, 120.0 * k + bottom, -1)});
    return a;
  };
  const std::vector<std::array<int, 2>> fe2ocl6_bonds = {{1, 2}, {1, 3}, {2, 4}, {2, 5}, {2, 6}, {3, 7}, {3, 8}, {3, 9}};
  auto formyl = [](double bottom_x) {
    return std::vector<Atom>{{"Hg1", "Hg", {0, 0, 0}},     {"C1", "C", {0, 0, 2.06}},         {"C2", "C", {0, 0, -2.06}},
                             {"O1", "O", {1.039, 0, 2.66}}, {"O2", "O", {bottom_x, 0, -2.66}}};
  };
  const double dl = rad(3.45), te = rad(50.8);
  struct Case {
    const char* name;
    std::vector<Atom> atoms;
    std::vector<std::array<int, 2>> bonds;
    int atom;
    const char* type;
    const char* label;
    int a1;  // the first axis atom, 0: not checked
  } cases[] = {
      {"allene",
       {{"C1", "C", {0, 0, 0}},
        {"C2", "C", {0, 0, 1.31}},
        {"C3", "C", {0, 0, -1.31}},
        {"H1", "H", {1.08 * s59, 0, 1.31 + 1.08 * c59}},
        {"H2", "H", {-1.08 * s59, 0, 1.31 + 1.08 * c59}},
        {"H3", "H", {0, 1.08 * s59, -1.31 - 1.08 * c59}},
        {"H4", "H", {0, -1.08 * s59, -1.31 - 1.08 * c59}}},
       {{1, 2}, {1, 3}, {2, 4}, {2, 5}, {3, 6}, {3, 7}},
       1, " ZX", "-42m", 0},
      {"staggered Fe-O-Fe", fe2ocl6(60), fe2ocl6_bonds, 1, " ZX", "3min", 0},
      {"eclipsed Fe-O-Fe", fe2ocl6(0), fe2ocl6_bonds, 1, " ZX", "3mmz", 0},
      // A stricter label of the partners' own stands: mmm forbids all that
      // C2h and C2v forbid, the cylinder all that C3v forbids.
      {"trans-planar ends", formyl(-1.039), {{1, 2}, {1, 3}, {2, 4}, {3, 5}}, 1, " ZX", "mmm ", 0},
      {"cis-planar ends", formyl(1.039), {{1, 2}, {1, 3}, {2, 4}, {3, 5}}, 1, " ZX", "mmm ", 0},
      {"alkyne carbon beyond a methyl",
       {{"C1", "C", {0, 0, 0}},
        {"C2", "C", {0, 0, -1.46}},
        {"C3", "C", {0, 0, 1.2}},
        {"H1", "H", {0, 0, 2.26}},
        {"H2", "H", {1.0275, 0, -1.8238}},
        {"H3", "H", {-0.51375, 0.88984, -1.8238}},
        {"H4", "H", {-0.51375, -0.88984, -1.8238}}},
       {{1, 2}, {1, 3}, {3, 4}, {2, 5}, {2, 6}, {2, 7}},
       1, " ZX", "cy  ", 0},
      {"T-shape, equal trans pair",
       {{"I1", "I", {0, 0, 0}}, {"F1", "F", {0, 2.0, 0}}, {"F2", "F", {0, -2.0, 0}}, {"Cl1", "Cl", {2.4, 0, 0}}},
       {{1, 2}, {1, 3}, {1, 4}},
       1, " XY", "mymz", 4},
      {"T-shape, unequal trans pair",
       {{"I1", "I", {0, 0, 0}}, {"F1", "F", {0, 1.95, 0}}, {"F2", "F", {0, -2.1, 0}}, {"Cl1", "Cl", {2.4, 0, 0}}},
       {{1, 2}, {1, 3}, {1, 4}},
       1, " XY", "mz  ", 4},
      {"T-shape of three elements",
       {{"I1", "I", {0, 0, 0}}, {"Cl1", "Cl", {0, 2.3, 0}}, {"Br1", "Br", {0, -2.5, 0}}, {"F1", "F", {2.0, 0, 0}}},
       {{1, 2}, {1, 3}, {1, 4}},
       1, " XY", "mz  ", 4},
      {"axial F of SF4",
       {{"S1", "S", {0, 0, 0}},
        {"F1", "F", {-1.646 * std::sin(dl), 0, 1.646 * std::cos(dl)}},
        {"F2", "F", {-1.646 * std::sin(dl), 0, -1.646 * std::cos(dl)}},
        {"F3", "F", {-1.545 * std::cos(te), 1.545 * std::sin(te), 0}},
        {"F4", "F", {-1.545 * std::cos(te), -1.545 * std::sin(te), 0}}},
       {{1, 2}, {1, 3}, {1, 4}, {1, 5}},
       2, "3ZB", "my  ", 1},
  };
  std::mt19937 g(909);
  for (int trial = 0; trial < 2; ++trial) {
    const M3 r = random_rotation(g);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Mol mol(c.atoms, c.bonds, r);
      const Proposal p = propose(mol.m, c.atom);
      EXPECT_EQ(p.type, c.type);
      EXPECT_EQ(p.label, std::string(c.label) + "    ");
      if (c.a1 != 0) {
        EXPECT_EQ(p.a1, c.a1);
      }
      // Two axis atoms that make a frame, and a third for the three-atom type.
      EXPECT_NE(p.a2, 0);
      const float t = angle_nowarn(mol.m.ctx(), p.a1, c.atom, p.a2);
      EXPECT_TRUE(t >= kAxisLow && t <= kAxisHigh) << t;
      EXPECT_EQ(p.a3 != 0, std::string(c.type) == "3ZB") << p.a3;
    }
  }
}

TEST(Identification, FourToSevenPartners) {
  std::mt19937 g(808);
  const V3 tet[4] = {unit({1, 1, 1}), unit({1, -1, -1}), unit({-1, 1, -1}), unit({-1, -1, 1})};
  for (int trial = 0; trial < 2; ++trial) {
    const M3 r = random_rotation(g);
    {  // CH3Cl: "3m  " " ZX", the heavy partner first
      Mol mol({{"C1", "C", {0, 0, 0}}, {"H1", "H", mul(tet[1], 1.09)}, {"H2", "H", mul(tet[2], 1.09)},
               {"Cl1", "Cl", mul(tet[0], 1.78)}, {"H3", "H", mul(tet[3], 1.09)}},
              {{1, 2}, {1, 3}, {1, 4}, {1, 5}}, r);
      const Proposal p = propose(mol.m, 1);
      EXPECT_EQ(p.type, " ZX");
      EXPECT_EQ(p.label, "3m      ");
      EXPECT_EQ(p.a1, 4);
    }
    {  // CCl4 and CHFClBr
      Mol mol({{"C1", "C", {0, 0, 0}}, {"X1", "Cl", mul(tet[0], 1.77)}, {"X2", "Cl", mul(tet[1], 1.77)},
               {"X3", "Cl", mul(tet[2], 1.77)}, {"X4", "Cl", mul(tet[3], 1.77)}},
              {{1, 2}, {1, 3}, {1, 4}, {1, 5}}, r);
      Proposal p = propose(mol.m, 1);
      EXPECT_EQ(p.type, "bZX");
      EXPECT_EQ(p.label, "-43m    ");
      mol.m.params.ATOME[1].CHEM = "F";
      mol.m.params.ATOME[2].CHEM = "Br";
      mol.m.params.ATOME[3].CHEM = "H";
      mol.m.bond_pairs({{1, 2}, {1, 3}, {1, 4}, {1, 5}});
      p = propose(mol.m, 1);
      EXPECT_EQ(p.type, "bZX");
      EXPECT_EQ(p.label, "1       ");
      EXPECT_EQ(p.a1, mol.m.molec.bond[0][0]);  // the first two partners in table order
      EXPECT_EQ(p.a2, mol.m.molec.bond[0][1]);
    }
    {  // trigonal bipyramid and octahedron
      Mol tbp({{"P1", "P", {0, 0, 0}}, {"F1", "F", mul(dir(90, 0), 1.55)}, {"F2", "F", mul(dir(90, 120), 1.55)},
               {"F3", "F", mul(dir(90, 240), 1.55)}, {"F4", "F", {0, 0, 1.6}}, {"F5", "F", {0, 0, -1.6}}},
              {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}}, r);
      Proposal p = propose(tbp.m, 1);
      EXPECT_EQ(p.label, "3mmz    ");
      EXPECT_EQ(p.type, " ZX");
      Mol oct({{"S1", "S", {0, 0, 0}}, {"F1", "F", {1.56, 0, 0}}, {"F2", "F", {-1.56, 0, 0}}, {"F3", "F", {0, 1.56, 0}},
               {"F4", "F", {0, -1.56, 0}}, {"F5", "F", {0, 0, 1.56}}, {"F6", "F", {0, 0, -1.56}}},
              {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}}, r);
      p = propose(oct.m, 1);
      EXPECT_EQ(p.type, " ZX");
      EXPECT_EQ(p.label, "Oh      ");
    }
    {  // five partners of five elements: no member answers
      Mol mol({{"W1", "W", {0, 0, 0}}, {"F1", "F", mul(dir(90, 0), 1.9)}, {"Cl1", "Cl", mul(dir(90, 120), 2.3)},
               {"Br1", "Br", mul(dir(90, 240), 2.5)}, {"O1", "O", {0, 0, 1.7}}, {"N1", "N", {0, 0, -2.0}}},
              {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}}, r);
      const Proposal p = propose(mol.m, 1);
      EXPECT_EQ(p.type, "bZX");
      EXPECT_EQ(p.label, "1       ");
      EXPECT_EQ(p.a1, mol.m.molec.bond[0][0]);
      EXPECT_EQ(p.a2, mol.m.molec.bond[0][1]);
    }
  }
}

TEST(Identification, MoreThanSixPartnersAndWater) {
  std::vector<Atom> atoms = {{"X1", "La", {0, 0, 0}}};
  std::vector<std::array<int, 2>> bonds;
  for (int k = 0; k < 7; ++k) {
    atoms.push_back({"O" + std::to_string(k + 1), "O", mul(dir(k < 3 ? 60 : 120, 51.4 * k), 2.5)});
    bonds.push_back({1, k + 2});
  }
  Mol mol(atoms, bonds, M3{V3{1, 0, 0}, V3{0, 1, 0}, V3{0, 0, 1}});
  Proposal p = propose(mol.m, 1);
  EXPECT_EQ(p.type, "bZX");
  EXPECT_EQ(p.label, "1       ");
  EXPECT_EQ(p.a1, mol.m.molec.bond[0][0]);
  EXPECT_EQ(mol.m.sink.warnings(), 1);
  EXPECT_NE(mol.m.listing.str().find("   1 MOL X1    atom has "), std::string::npos) << mol.m.listing.str();
  EXPECT_NE(mol.m.listing.str().find(" 7 bonds : axes & symmetry are not optimized "), std::string::npos);
  EXPECT_NE(mol.m.check.str().find(" atom number & #bonds 1 7"), std::string::npos) << mol.m.check.str();
  mol.m.params.ATOME[0].RESNAM = "HOH";
  propose(mol.m, 1);
  EXPECT_EQ(mol.m.sink.warnings(), 1);
}

TEST(Identification, IsolatedAtomTakesItsContacts) {
  const M3 id{V3{1, 0, 0}, V3{0, 1, 0}, V3{0, 0, 1}};
  // O1 alone: H at 2.5 A (skipped), C1 at 3.0 A, C2 at 3.2 A nearly in line
  // with C1 (170 degrees), N1 at 3.5 A across.
  Mol mol({{"O1", "O", {0, 0, 0}}, {"H1", "H", {0, 2.5, 0}}, {"C1", "C", {3.0, 0, 0}},
           {"C2", "C", {-3.2 * std::cos(rad(10)), 3.2 * std::sin(rad(10)), 0}}, {"N1", "N", {0, 0, 3.5}}},
          {}, id);
  const Proposal p = propose(mol.m, 1);
  EXPECT_EQ(p.type, "bZX");
  EXPECT_EQ(p.label, "1       ");
  EXPECT_EQ(p.a1, 3);
  EXPECT_EQ(p.a2, 5);
  EXPECT_EQ(atom_contact(mol.m.ctx(), 1, 10), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(atom_contact(mol.m.ctx(), 1, 2), (std::vector<int>{2, 3}));
}

TEST(Identification, WindowsAtAndPastTheirLimits) {
  // Isolated O1 with C1 along x; C2 turned about O1 in the xy plane until
  // the angle C1-O1-C2 is exactly 165 (accepted), then one step past.
  for (const float limit : {165.0f, 15.0f}) {
    const M3 id{V3{1, 0, 0}, V3{0, 1, 0}, V3{0, 0, 1}};
    Mol mol({{"O1", "O", {0, 0, 0}}, {"C1", "C", {3.0, 0, 0}}, {"C2", "C", {0, 3.3, 0}}, {"N1", "N", {0, 0, 3.6}}}, {}, id);
    const V3 o = mol.m.cart_of(1);
    ASSERT_TRUE(mol.m.angle_exactly(3, 1, 2, o, {1, 0, 0}, {0, 1, 0}, 3.3, limit));
    EXPECT_EQ(propose(mol.m, 1).a2, 3) << limit;
    float& y = mol.m.params.ATOME[2].XYZ[1];
    // One float step further out of the window: towards the x axis, that
    // is towards 180 or 0 degrees.
    const float inside = angle_nowarn(mol.m.ctx(), 2, 1, 3);
    for (int k = 0; k < 50 && angle_nowarn(mol.m.ctx(), 2, 1, 3) == inside; ++k) y = std::nextafter(y, -1.0f);
    EXPECT_TRUE(limit > 90 ? angle_nowarn(mol.m.ctx(), 2, 1, 3) > limit : angle_nowarn(mol.m.ctx(), 2, 1, 3) < limit);
    EXPECT_EQ(propose(mol.m, 1).a2, 4) << limit;
  }
  // The terminal window: a hydrogen on C1, whose partner C2 makes exactly 5
  // degrees with C1 at the hydrogen (taken), then a step less (the contact
  // search follows).
  const M3 id{V3{1, 0, 0}, V3{0, 1, 0}, V3{0, 0, 1}};
  Mol mol({{"H1", "H", {0, 0, 0}}, {"C1", "C", {1.09, 0, 0}}, {"C2", "C", {2.5, 0.1, 0}}, {"N1", "N", {0, 0, 3.0}}},
          {{1, 2}, {2, 3}}, id);
  const V3 h = mol.m.cart_of(1);
  ASSERT_TRUE(mol.m.angle_exactly(3, 1, 2, h, {1, 0, 0}, {0, 1, 0}, 2.5, 5.0f));
  EXPECT_EQ(propose(mol.m, 1).a2, 3);
  float& y = mol.m.params.ATOME[2].XYZ[1];
  const float inside = angle_nowarn(mol.m.ctx(), 2, 1, 3);
  for (int k = 0; k < 50 && angle_nowarn(mol.m.ctx(), 2, 1, 3) == inside; ++k) y = std::nextafter(y, -1.0f);
  ASSERT_LT(angle_nowarn(mol.m.ctx(), 2, 1, 3), 5.0f);
  EXPECT_EQ(propose(mol.m, 1).a2, 4);  // past the terminal window: the contact N1
  // A virtual atom takes any other partner of its bonded atom.
  mol.m.params.ATOME[0].CHEM = "Q";
  EXPECT_EQ(propose(mol.m, 1).a2, 3);
  mol.m.params.ATOME[0].CHEM = "H";
  // The upper limit, 175 degrees: taken; a step beyond: not.
  ASSERT_TRUE(mol.m.angle_exactly(3, 1, 2, h, {1, 0, 0}, {0, 1, 0}, 2.5, 175.0f));
  EXPECT_EQ(propose(mol.m, 1).a2, 3);
  const float at175 = angle_nowarn(mol.m.ctx(), 2, 1, 3);
  for (int k = 0; k < 50 && angle_nowarn(mol.m.ctx(), 2, 1, 3) == at175; ++k) y = std::nextafter(y, -1.0f);
  ASSERT_GT(angle_nowarn(mol.m.ctx(), 2, 1, 3), 175.0f);
  EXPECT_EQ(propose(mol.m, 1).a2, 4);
}

// Partners of a centre without symmetry: `first` and `second` set up so
// that the angle between them is exactly 165 degrees, a third partner
// at 100 degrees from the first.
TEST(Identification, FallbackLimitFourAndSixPartners) {
  const M3 id{V3{1, 0, 0}, V3{0, 1, 0}, V3{0, 0, 1}};
  // Four partners of four elements ("1111"), no mirror: fallback; at exactly
  // 165 degrees the order stays.
  Mol four({{"C1", "C", {0, 0, 0}}, {"Br1", "Br", {1.94, 0, 0}}, {"Cl1", "Cl", {-1.7, 0.4, 0.1}},
            {"F1", "F", mul(unit({-0.2, 0.9, 0.4}), 1.35)}, {"H1", "H", mul(unit({0.1, -0.5, 0.86}), 1.09)}},
           {{1, 2}, {1, 3}, {1, 4}, {1, 5}}, id);
  const V3 c = four.m.cart_of(1);
  ASSERT_TRUE(four.m.angle_exactly(3, 1, 2, c, {1, 0, 0}, unit({0, 0.97, 0.24}), 1.77, 165.0f));
  Proposal p = propose(four.m, 1);
  EXPECT_EQ(p.label, "1       ");
  EXPECT_EQ(p.a1, 2);
  EXPECT_EQ(p.a2, 3);  // 165 qualifies
  // Six partners, signature "21111" (only "m5" is asked), no symmetry: at
  // exactly 165 degrees the second partner does not qualify.
  Mol six({{"W1", "W", {0, 0, 0}}, {"I1", "I", {2.7, 0, 0}}, {"I2", "I", mul(unit({-2.6, 0.6, 0.2}), 2.8)},
           {"Br1", "Br", mul(unit({0.1, 1, 0.3}), 2.5)}, {"Cl1", "Cl", mul(unit({0.2, -0.4, 1}), 2.3)},
           {"F1", "F", mul(unit({-0.3, -1, -0.2}), 1.9)}, {"O1", "O", mul(unit({0.3, 0.1, -1}), 1.7)}},
          {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}}, id);
  const V3 w = six.m.cart_of(1);
  ASSERT_TRUE(six.m.angle_exactly(3, 1, 2, w, {1, 0, 0}, unit({0, 0.95, 0.31}), 2.8, 165.0f));
  ASSERT_EQ(idbonds(six.m.ctx(), 1).substr(0, 5), "21111");
  p = propose(six.m, 1);
  EXPECT_EQ(p.label, "1       ");
  EXPECT_EQ(p.a1, 2);
  EXPECT_EQ(p.a2, six.m.molec.bond[0][2]);  // order(2) and order(3) exchanged
}

// ---- comparison with the axes an atom carries

struct Carried {
  Model m{CellGeom(20, 20, 20, 90, 90, 90)};
  // O1 with two oxygens at the given distances, H1 and C2 around C1.
  Carried(double d1 = 1.25, double d2 = 1.25) {
    m.add("C1", "C", {5, 5, 5});
    m.add("O1", "O", {5 + d1, 5, 5});
    m.add("O2", "O", {5 - d2 * 0.5, 5 + d2 * 0.866, 5});
    m.add("H1", "H", {5 - 0.5, 5 - 0.9, 5});
    m.add("H3", "H", {5 - 0.5, 5 - 0.4, 5.9});
    m.add("C2", "C", {5, 5, 6.5});
    m.bond_pairs({{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}});
  }
  AtomRec& atom() { return m.params.ATOME[0]; }
  int compare(int a1, int a2, int a3, const std::string& type) {
    int same = -1;
    local_axes_compare(m.ctx(), 1, a1, a2, a3, type, same, 0.04f);
    return same;
  }
};

TEST(AxesComparison, ToleratedDifferences) {
  Carried c;
  c.atom().MLEVEL = 4;
  c.atom().AXTYPE = " ZX";
  c.atom().AXAT = {4, 6, 0};
  EXPECT_EQ(c.compare(5, 6, 0, " ZX"), 1);  // one hydrogen for another
  c.atom().AXTYPE = "bZX";
  c.atom().AXAT = {2, 3, 0};
  EXPECT_EQ(c.compare(3, 2, 0, "bZX"), 1);  // alike pair in the other order, equal distances
  for (const char* cur : {"mZX", "nZX"}) {
    c.atom().AXTYPE = cur;
    EXPECT_EQ(c.compare(2, 3, 0, "bZX"), 1) << cur;
  }
  c.atom().AXTYPE = "bZX";
  EXPECT_EQ(c.compare(2, 3, 0, "mZX"), 0);
  c.atom().AXTYPE = "-ZX";
  EXPECT_EQ(c.compare(2, 3, 0, " ZX"), 1);
  c.atom().AXTYPE = "3BZ";
  c.atom().AXAT = {2, 3, 4};
  EXPECT_EQ(c.compare(2, 3, 4, "3bZ"), 1);  // one type, compared without case
  // Below quadrupoles the second axis atom does not matter.
  c.atom().AXTYPE = " ZX";
  c.atom().AXAT = {2, 6, 0};
  c.atom().MLEVEL = 2;
  EXPECT_EQ(c.compare(2, 4, 0, " ZX"), 1);
  c.atom().MLEVEL = 3;
  EXPECT_EQ(c.compare(2, 4, 0, " ZX"), 0);
}

TEST(AxesComparison, ReportsAndSilences) {
  Carried c(1.25, 1.30);  // the two oxygens 0.05 A apart
  c.atom().MLEVEL = 4;
  c.atom().AXTYPE = "bZX";
  c.atom().AXAT = {2, 3, 0};
  EXPECT_EQ(c.compare(3, 2, 0, "bZX"), 0);
  EXPECT_EQ(c.m.sink.warnings(), 1);
  const std::string out = c.m.listing.str();
  EXPECT_NE(out.find("#### WARNING !!!!!!! Local Axes for atom:   1 MOL C1  are not standard/optimal"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Input molecular file:  bZX O1               O2                       Calculated:  bZX  O2 O1"),
            std::string::npos)
      << out;
  // The same axis atom at another code is another atom (when no tolerance
  // applies: O1 and H1 are no alike pair).
  c.atom().AXTYPE = " ZX";
  c.atom().AXAT = {2, 4, 0};
  c.atom().AXSYM = {"56501", "", ""};
  EXPECT_EQ(c.compare(2, 4, 0, " ZX"), 0);
  c.atom().AXSYM = {"55501", "", ""};
  EXPECT_EQ(c.compare(2, 4, 0, " ZX"), 1);
  c.atom().AXTYPE = "bZX";
  c.atom().AXAT = {2, 3, 0};
  // A virtual atom, or one below dipoles, is never reported.
  c.atom().MLEVEL = 1;
  EXPECT_EQ(c.compare(3, 2, 0, "bZX"), 0);
  c.atom().MLEVEL = 4;
  c.atom().CHEM = "Q";
  EXPECT_EQ(c.compare(3, 2, 0, "bZX"), 0);
  EXPECT_EQ(c.m.sink.warnings(), 2);
}

TEST(AxesComparison, SevenPartnersAreNeverEquivalent) {
  std::vector<Atom> atoms = {{"X1", "La", {0, 0, 0}}};
  std::vector<std::array<int, 2>> bonds;
  for (int k = 0; k < 7; ++k) {
    atoms.push_back({"O" + std::to_string(k + 1), "O", mul(dir(k < 3 ? 60 : 120, 51.4 * k), 2.5)});
    bonds.push_back({1, k + 2});
  }
  Mol mol(atoms, bonds, M3{V3{1, 0, 0}, V3{0, 1, 0}, V3{0, 0, 1}});
  AtomRec& a = mol.m.params.ATOME[0];
  a.AXTYPE = "bZX";
  a.AXAT = {2, 3, 0};
  int same = -1;
  local_axes_compare(mol.m.ctx(), 1, 2, 3, 0, "bZX", same, 0.04f);
  EXPECT_EQ(same, 0);
  EXPECT_EQ(mol.m.sink.warnings(), 0);
}

}  // namespace
}  // namespace zerna
