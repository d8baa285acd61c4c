// Grid frames, statistics and progress lines: the cell matrix and the plane
// frame against closed forms, the per-operator matrices, the trapezoidal
// sum against its definition, the extremes of a plane and the progress
// lines the viewer reads.
#include <cmath>

#include "grid_fixture.h"
#include "properties/core/angles.h"

namespace vzerna::vztest {
namespace {

// A cubic P 1 cell with 10 on each axis: going from fractional to plane coordinates is a rotation
// times 10, so the expected matrices below can be checked by eye.
const std::string kCubic = "CELL 10 10 10 90 90 90 0.7\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1 1\nATOMS 1\n" +
                           atom_block(1, "C1", 1, "0.1 0.2 0.3", "C", "ZX 1 1 MON K1");

// The tolerance is absolute and applies element by element; a failure prints the zero-based row
// and column.
void expect_mat(const Mat3& a, const Mat3& b, double tol = 1e-12) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a[i][j], b[i][j], tol) << i << "," << j;
}

TEST(GridFrames, CellMatrixWithUnitAxes) {
  Session s;
  load_model(s, kCubic);
  orthogmat(s.st());
  // The columns are axis directions of unit length, so the cell edge of 10 does not appear here,
  // unlike in vecpl further down.
  expect_mat(s.st().xpmodule.matxp, Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
  EXPECT_NE(s.check().find(" MATPAS \n  1.00000  0.00000  0.00000\n  0.00000  1.00000  0.00000\n"), std::string::npos);

  Session m;
  load_model(m, monoclinic_model());
  orthogmat(m.st());
  const Mat3& M = m.st().xpmodule.matxp;
  // The third column is the direction of c in the a-c plane: with beta = 100 degrees it is (cos,
  // 0, sin), about (-0.1736, 0, 0.9848). The b axis stays along the second Cartesian axis.
  EXPECT_NEAR(M[0][2], std::cos(100.0 * constantes::deg2rad), 1e-12);
  EXPECT_NEAR(M[2][2], std::sin(100.0 * constantes::deg2rad), 1e-12);
  EXPECT_DOUBLE_EQ(M[0][1], 0.0);
  EXPECT_DOUBLE_EQ(M[1][1], 1.0);
}

TEST(GridFrames, PlaneFrameByKind) {
  const double r = 1.0 / std::sqrt(2.0);
  struct Case {
    const char* kind;
    Mat3 rows;
  };
  // Each row is one axis of the plane frame in Cartesian components, the normal last. With V1
  // along x and V2 along y, "bXY" starts at their bisector (r, r, 0), while "ZX " and "YZ "
  // permute the "XY " rows cyclically, which keeps the frame right-handed. The kind is three
  // characters, padded with a blank.
  const Case cases[] = {{"XY ", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
                        {"bXY", {{{r, r, 0}, {-r, r, 0}, {0, 0, 1}}}},
                        {"ZX ", {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}}},
                        {"YZ ", {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}}}};
  for (const Case& c : cases) {
    Session s;
    load_model(s, kCubic);
    PlanModule& pm = s.st().planmodule;
    pm.tvx = {0, 0, 0};
    pm.ux1 = {Vec3{1, 0, 0}, Vec3{0, 1, 0}};
    s.st().calcul_option.xipm = c.kind;
    planvec(s.st());
    expect_mat(pm.vecplrot, c.rows);
    if (std::string(c.kind) == "XY ") {
      // vecpl also carries the cell edges, so one cell along x is 10 in the plane; vox and voz go
      // the other way, and a unit step in the plane is 1/10 of the cell.
      expect_mat(pm.vecpl, Mat3{{{10, 0, 0}, {0, 10, 0}, {0, 0, 10}}});
      EXPECT_NEAR(pm.vox[0], 0.1, 1e-12);
      EXPECT_NEAR(pm.voz[2], 0.1, 1e-12);
    }
    // vx inverts vecpl.
    expect_mat(mat_mul(pm.vecpl, pm.vx), Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 1e-12);
  }
}

TEST(GridFrames, DegeneratePlanesAreFatal) {
  struct Case {
    Vec3 p1, p2;
    const char* kind;
    const char* message;
  };
  // In turn: the first point coincides with the origin, the two vectors are parallel, and they are
  // opposite so that their bisector vanishes. The last pair is collinear too, but "bXY" must
  // report the missing bisector rather than the zero product.
  const Case cases[] = {{{0, 0, 0}, {0, 1, 0}, "XY ", "ERROR IN PLANE DEFINITION: VECTOR V1 = 0"},
                        {{1, 0, 0}, {2, 0, 0}, "XY ", "zero vectorial product: V1 X V2 = 0"},
                        {{1, 0, 0}, {-1, 0, 0}, "bXY", "ERROR IN PLANE DEFINITION: VECTOR V1m= 0"}};
  for (const Case& c : cases) {
    Session s;
    load_model(s, kCubic);
    s.st().planmodule.tvx = {0, 0, 0};
    s.st().planmodule.ux1 = {c.p1, c.p2};
    s.st().calcul_option.xipm = c.kind;
    EXPECT_NE(s.fatal([&] { planvec(s.st()); }).find(c.message), std::string::npos) << c.message;
  }
}

TEST(GridFrames, OperatorMatricesAndGridSteps) {
  Session s;
  load_model(s, monoclinic_model());
  VZernaState& st = s.st();
  st.planmodule.tvx = {0, 0, 0};
  st.planmodule.ux1 = {Vec3{1, 0, 0}, Vec3{0, 1, 0}};
  st.calcul_option.xipm = "XY ";
  planvec(st);
  keep_codes(s, "55501 55502");
  transformatrix(st, st.symmmodule.keep.rot, st.symmmodule.keep.trans, 2);
  ASSERT_EQ(st.atoplan.svmat.size(), 2u);
  expect_mat(st.atoplan.svmat[0], st.planmodule.vecpl);
  // Read right to left: vx takes plane coordinates back to fractional ones, then mxo is applied.
  expect_mat(st.atoplan.vsmat[0], mat_mul(st.cellmodule.mxo, st.planmodule.vx));
  // The copy by the twofold screw axis lies where svmat and tvmat put it.
  const Vec3 x = st.params.dens_molecul.atom[0].xyz;
  // The operation -x, y + 1/2, -z written out by hand; svmat must hold its rotation and tvmat its
  // shift, both already in the plane frame.
  const Vec3 f{-x[0], x[1] + 0.5, -x[2]};
  const Vec3 want = mat_vec(st.planmodule.vecpl, f);
  const Vec3 got = mat_vec(st.atoplan.svmat[1], x);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i] + st.atoplan.tvmat[1][i], want[i], 1e-12);
  // A second call with fewer operators must shrink the list, not leave the entry of the earlier
  // call behind.
  transformatrix(st, st.symmmodule.keep.rot, st.symmmodule.keep.trans, 1);
  EXPECT_EQ(st.atoplan.vsmat.size(), 1u);

  st.calcul_option.grdmode = "PL";
  st.gridmodule.uuvvww = {-4, -2, 0, 1, 3, 0};
  st.gridmodule.dpuv = 0.05;
  double x0 = 0, y0 = 0;
  matricedimopt(st, x0, y0);
  // The starts expected are half the lower limits in uuvvww: -4 / 2 = -2 and -2 / 2 = -1.
  EXPECT_DOUBLE_EQ(x0, -2.0);
  EXPECT_DOUBLE_EQ(y0, -1.0);
  EXPECT_DOUBLE_EQ(st.gridmodule.duz, 0.05);
}

TEST(GridStatistics, TrapezoidalSums) {
  struct Case {
    int ni, nj, nk;
    double summ;
  };
  // End points weigh one half, so a direction of n ones adds up to n - 1, and a direction with a
  // single point counts as 1: 3 x 3 x 3 gives 2 * 2 * 2 = 8, and 5 x 4 x 1 gives 4 * 3 = 12.
  for (const Case& c : {Case{3, 3, 3, 8.0}, Case{2, 2, 1, 1.0}, Case{5, 4, 1, 12.0}}) {
    Session s;
    const std::vector<double> v(static_cast<size_t>(c.ni * c.nj * c.nk), 1.0);
    std::ostringstream out;
    const long long n = c.ni * c.nj * c.nk;
    const GridStats g = statistic_3(s.st(), v, c.ni, c.nj, c.nk, n, out);
    EXPECT_DOUBLE_EQ(g.summ, c.summ);
    // The weighted sum is divided by the full number of points, so a constant grid does not have
    // its own value as mean: 8 / 27 = 0.296 for the first case, and rmsd is then 0.704. The rms is
    // not weighted in this way and stays 1.
    EXPECT_DOUBLE_EQ(g.mean, c.summ / static_cast<double>(n));
    EXPECT_DOUBLE_EQ(g.rms, 1.0);
    EXPECT_NEAR(g.rmsd, std::fabs(1.0 - g.mean), 1e-15);
    EXPECT_NE(out.str().find(" statistic on the values : \n    min =  1.000000E+00    max =  1.000000E+00\n"),
              std::string::npos);
  }
  Session s;
  std::ostringstream out;
  // The count passed decides, not the vector: with zero points nothing is divided or printed,
  // though one value is there.
  const GridStats g = statistic_3(s.st(), {1.0}, 1, 1, 1, 0, out);
  EXPECT_EQ(g.summ, 0.0);
  EXPECT_TRUE(out.str().empty());
}

TEST(GridStatistics, ExtremesOfAPlane) {
  Session s;
  VZernaState& st = s.st();
  st.calcul_option.grdmode = "PL";
  st.gridmodule.uuvvww = {-4, -2, 0, 1, 3, 0};
  const int nx = 101, ny = 101;
  std::vector<double> p(static_cast<size_t>(nx * ny), 0.0);
  p[0] = 5.0;                                     // point (1, 1)
  // x runs fastest, so the one-based point (i, j) is at i - 1 + nx * (j - 1); (3, 5) is element
  // 406.
  p[static_cast<size_t>(2 + nx * 4)] = -3.0;      // point (3, 5)
  p[static_cast<size_t>(7 + nx * 9)] = 5.0;       // a later equal maximum
  findmaxmin(st, nx, ny, p.data(), 1, 0.05, 0.05);
  EXPECT_DOUBLE_EQ(st.gridmodule.grmax, 5.0);
  // The first of equal maxima is kept; the later one would give x = -2 + 7 * 0.05 = -1.65.
  EXPECT_DOUBLE_EQ(st.gridmodule.xdmax, -2.0);
  EXPECT_DOUBLE_EQ(st.gridmodule.ydmax, -1.0);
  // Two steps from the start in x and four in y: -2 + 2 * 0.05 and -1 + 4 * 0.05.
  EXPECT_NEAR(st.gridmodule.xdmin, -1.9, 1e-12);
  EXPECT_NEAR(st.gridmodule.ydmin, -0.8, 1e-12);
  EXPECT_NE(s.listing().find("MIN at     3/ 101         5/ 101     MAX at     1/ 101         1/ 101"),
            std::string::npos);
}

TEST(GridProgress, PlaneLines) {
  Session s;
  VZernaState& st = s.st();
  st.gridmodule.nnz = 25;
  st.gridmodule.duz = 0.5;
  st.gridmodule.uuvvww[2] = -1.0;
  // Plane k lies at uuvvww[2] + (k - 1) * duz, so plane 10 is at -1 + 9 * 0.5 = 3.5. Of the 25
  // calls only the first two, the multiples of ten and the last print a line.
  for (int k = 1; k <= 25; ++k) loopnnz(st, k);
  EXPECT_EQ(s.console(),
            " computing plane      1/    25     Z =    -1.0000\n"
            " computing plane      2/    25     Z =    -0.5000\n"
            " computing plane     10/    25     Z =     3.5000\n"
            " computing plane     20/    25     Z =     8.5000\n"
            " computing plane     25/    25     Z =    11.0000\n");
  Session t;
  t.st().gridmodule.nnz = 1;
  // A grid of one plane prints its line without a Z value.
  loopnnz(t.st(), 1);
  EXPECT_EQ(t.console(), " computing plane      1/     1\n");
}

}  // namespace
}  // namespace vzerna::vztest
