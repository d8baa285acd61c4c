// Distances, angles and torsions: the whole-cell reduction of dist, images
// by ORTEP codes, entry-numbered forms, dummy atoms, degenerate geometry and
// the torsion sign convention; the same values from numpy on an oblique cell.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "geometry/connectivity.h"
#include "geometry/geom_state.h"
#include "geometry_fixture.h"

namespace zerna {
namespace {

using geomtest::GAtom;
using geomtest::GModel;
using geomtest::Session;

// The expected values below imply a 10 A cubic edge, so 0.1 in a coordinate is 1 A. C1, C4 and C5
// stand in line along b at 1 A steps, while C2 and C3 lie 0.9 and 1.2 cells from C1 along a.
GModel cubic_model() {
  GModel m;
  m.atoms = {{"C1", "C", 0.05, 0.5, 0.5}, {"C2", "C", 0.95, 0.5, 0.5}, {"C3", "C", 1.25, 0.5, 0.5},
             {"C4", "C", 0.05, 0.6, 0.5}, {"C5", "C", 0.05, 0.7, 0.5}};
  return m;
}

TEST(GeometryPrimitives, DistancesAndCodes) {
  Session s;
  geomtest::load(s, cubic_model());
  ZernaState& st = s.st();
  // Only whole cells are dropped from a difference, so this is not the shortest image: C2 is 9 A
  // away here, though its copy one cell back lies 1 A from C1.
  EXPECT_NEAR(dist(st, 1, 2), 9.0f, 1e-5) << "a difference of 0.9 is kept";
  EXPECT_NEAR(dist(st, 1, 3), 2.0f, 1e-5) << "1.2 becomes 0.2";
  // The sign of an atom number does not change the distance.
  EXPECT_FLOAT_EQ(dist(st, -1, 2), dist(st, 1, 2));
  EXPECT_NEAR(dist_sym(st, 1, "55501", 2, "55501"), 9.0f, 1e-5);
  // Code 45501 shifts C2 by -1 along a, from 0.95 to -0.05, which is 0.1 cell or 1 A from C1.
  EXPECT_NEAR(dist_sym(st, 1, "55501", 2, "45501"), 1.0f, 1e-5);
  EXPECT_EQ(dist_sym(st, 4, "55501", 4, "55501   "), 0.0f);
  EXPECT_NEAR(dist_sym(st, 4, "55501", 4, "65501"), 10.0f, 1e-5);
  // The preset values show that an atom number out of range leaves both outputs untouched.
  Vec3 v{7, 7, 7};
  float d = -1;
  distsym(st, 1, 99, "55501", v, d);
  EXPECT_EQ(v, (Vec3{7, 7, 7}));
  EXPECT_EQ(d, -1.0f);
  distsym(st, 1, 2, "45501", v, d);
  EXPECT_NEAR(d, 1.0f, 1e-5);
  // The vector is fractional and runs from the first atom to the image of the second: -0.05 - 0.05
  // = -0.1.
  EXPECT_NEAR(v[0], -0.1f, 1e-6);
  // The count is read just before the call, so the difference of one belongs to atom number 0
  // alone.
  const int warnings = st.warnmodule.listing;
  EXPECT_EQ(dist(st, 0, 5), 0.0f);
  EXPECT_EQ(st.warnmodule.listing, warnings + 1);
  EXPECT_NE(s.listing().find("DIST0A"), std::string::npos);
}

TEST(GeometryPrimitives, AnglesAndEntries) {
  Session s;
  geomtest::load(s, cubic_model());
  ZernaState& st = s.st();
  // The middle argument is the apex; with an arm of zero length the angle is exactly 0.
  EXPECT_EQ(angle(st, 4, 4, 5), 0.0f);
  EXPECT_NEAR(angle(st, 1, 4, 5), 180.0f, 1e-3) << "collinear";
  EXPECT_NEAR(angle(st, 5, 1, 3), 90.0f, 1e-3);
  Vec3 r1{}, r2{};
  float a = 0;
  anglsym(st, 4, 1, 2, "45501", r1, r2, a);
  EXPECT_NEAR(a, 90.0f, 1e-3) << "C2 moved next to C1";
  angl_2sym(st, 2, 1, 2, "45501", "45501", r1, r2, a);
  EXPECT_EQ(a, 0.0f) << "the same image on both sides";
  // Unlike angle with coincident atoms, which gives 0, ang_vec gives 90 when there is no direction
  // to compare.
  EXPECT_NEAR(ang_vec(st, Vec3{}, Vec3{}), 90.0f, 1e-4) << "two null vectors";
  EXPECT_NEAR(angle_sym(st, 2, "45501", 1, "", 4, "55501"), 90.0f, 1e-3);
  // Trailing blanks in a code do not make it a different image.
  EXPECT_EQ(angle_sym(st, 2, "45501", 1, "", 2, "45501  "), 0.0f);
  // Entry-numbered forms go through the extended list.
  EXPECT_FLOAT_EQ(dist_nowarn(st, 1, 4), dist(st, 1, 4));
  EXPECT_EQ(dist_nowarn(st, 1, 1), 0.0f);
  EXPECT_EQ(dist_nowarn(st, 1, 99), 0.0f);
  EXPECT_NEAR(angle_nowarn(st, 1, 4, 5), 180.0f, 1e-3);
}

TEST(GeometryPrimitives, TorsionConvention) {
  const Mat3 G{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  // With the unit metric the coordinates are Cartesian. The arms point along x and y about a
  // central bond along z, which gives +90; turning the last arm to -y flips the sign.
  EXPECT_NEAR(zgeom::get_dihe_xyz(G, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}), 90.0f, 1e-4);
  EXPECT_NEAR(zgeom::get_dihe_xyz(G, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, -1, 1}), -90.0f, 1e-4);
  EXPECT_EQ(zgeom::get_dihe_xyz(G, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}), 0.0f) << "cis";
  EXPECT_EQ(zgeom::get_dihe_xyz(G, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {-1, 0, 1}), 180.0f) << "trans";
  EXPECT_EQ(zgeom::crosuv({1, 0, 0}, {0, 1, 0}), (Vec3{0, 0, 1}));
}

// A dummy atom is measured at its own position (the atom table's dummy
// record), in every form that accepts dummies.
TEST(GeometryPrimitives, DummyAtomsUseTheirPosition) {
  Session s;
  GModel m = cubic_model();
  std::string text = geomtest::model_text(m);
  // A replaced length of zero inserts the dummy record ahead of the atoms. After the five atoms
  // the dummy is number 6, and it sits 0.3 cell, or 3 A, above C1 along c.
  text.replace(text.find("ATOMS"), 0, "DUMMY 1\n 0.05 0.5 0.8\n");
  s.dir().write("geo_01.par", text);
  ASSERT_EQ(s.run({"FILE PARA geo_01.par"}), "");
  ZernaState& st = s.st();
  ASSERT_EQ(st.params.NDUM, 1);
  EXPECT_NEAR(dist(st, 1, 6), 3.0f, 1e-5);
  EXPECT_NEAR(dist_sym(st, 1, "", 6, "55501"), 3.0f, 1e-5);
  EXPECT_NEAR(angle_sym(st, 4, "", 1, "", 6, ""), 90.0f, 1e-3);
}

// Oblique cell: distances, angles and torsions equal numpy's on Cartesian
// coordinates from gemmi's orthogonalisation.
TEST(GeometryPrimitives, TriclinicCellAgainstNumpy) {
  GModel m;
  m.cell = "CELL 7.1 8.3 9.7 72.5 101.3 115.8 0.71073";
  // No coordinate difference reaches a whole cell, so dist reduces nothing and numpy's plain
  // differences are comparable.
  m.atoms = {{"A1", "C", 0.11, 0.23, 0.31}, {"A2", "C", 0.27, 0.19, 0.42}, {"A3", "C", 0.33, 0.34, 0.51},
             {"A4", "C", 0.52, 0.31, 0.47}};
  Session s;
  geomtest::load(s, m);
  ZernaState& st = s.st();
  std::ostringstream py;
  // The script reads the parameter file of the session, so the model must be loaded first. Its
  // x[0] is atom 1 here, and the arctan2 form keeps the sign of the torsion.
  py << "import sys; sys.path.insert(0, '" << geomtest::source_path("refine/tests") << "')\n"
     << "import numpy as np\nfrom geometry_model import Model, angle\n"
     << "m = Model('" << s.path("geo_01.par") << "')\n"
     << "x = [m.cart(a.xyz) for a in m.atoms]\n"
     << "b1, b2, b3 = x[1]-x[0], x[2]-x[1], x[3]-x[2]\n"
     << "n1, n2 = np.cross(b1, b2), np.cross(b2, b3)\n"
     << "t = np.degrees(np.arctan2(np.dot(np.cross(n1, n2), b2/np.linalg.norm(b2)), np.dot(n1, n2)))\n"
     << "print(np.linalg.norm(x[0]-x[1]), np.linalg.norm(x[0]-x[3]), angle(x[0]-x[1], x[2]-x[1]), t)\n";
  std::istringstream r(testsupport::run_python(py.str(), s.dir().path()));
  double d12 = 0, d14 = 0, a123 = 0, t1234 = 0;
  ASSERT_TRUE(r >> d12 >> d14 >> a123 >> t1234) << r.str();
  EXPECT_NEAR(dist(st, 1, 2), d12, 2e-5);
  EXPECT_NEAR(dist(st, 1, 4), d14, 2e-5);
  EXPECT_NEAR(angle(st, 1, 2, 3), a123, 2e-3);
  EXPECT_NEAR(get_dihe(st, 1, 2, 3, 4), t1234, 2e-3);
}

}  // namespace
}  // namespace zerna
