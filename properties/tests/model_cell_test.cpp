// The unit cell against python3-gemmi (metric tensors, volume, reciprocal
// cell, orthogonalisation), the forms of the CELL line, and the exact-angle
// and small-matrix routines.
#include <cmath>
#include <sstream>

#include "properties/core/angles.h"
#include "properties/model/cell.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

// Edges, then angles in degrees, in the order gemmi.UnitCell takes its arguments; the braces in
// kCells and the Python tuples both rely on it.
struct Cell {
  double a, b, c, al, be, ga;
};

// Right angles, one oblique angle, three different ones and three equal ones, so that a swapped
// angle or a lost cosine term shows in at least one row.
const Cell kCells[] = {{10, 10, 10, 90, 90, 90},     {10, 12, 15, 90, 90, 90},  {8, 9, 10, 90, 105, 90},
                       {7.1, 8.3, 9.5, 71, 82, 95},  {10, 10, 10, 60, 60, 60},  {5.9279, 12.2597, 5.7939, 90, 90, 90},
                       {12.5, 8.25, 14.75, 90, 112.5, 90}};

TEST(Cell, MetricTensorsVolumeAndReciprocalCellAgainstGemmi) {
  TempDir dir;
  std::ostringstream py;
  py << "import gemmi\nfor p in [";
  // The stream prints six significant digits, which holds every value of kCells exactly (12.2597
  // has six). A longer value would be rounded here, and gemmi would then describe a slightly
  // different cell from the one tested.
  for (const Cell& c : kCells) py << "(" << c.a << "," << c.b << "," << c.c << "," << c.al << "," << c.be << "," << c.ga << "),";
  py << "]:\n"
        "  u=gemmi.UnitCell(*p); g=u.metric_tensor(); h=u.reciprocal_metric_tensor(); r=u.reciprocal()\n"
        "  m=u.orth.mat.tolist()\n"
        "  v=[u.volume,g.u11,g.u22,g.u33,g.u12,g.u13,g.u23,h.u11,h.u22,h.u33,h.u12,h.u13,h.u23,\n"
        "     r.a,r.b,r.c,r.alpha,r.beta,r.gamma]+[x for row in m for x in row]\n"
        "  print(' '.join(repr(x) for x in v))\n";
  // One Python run serves all cells and prints one line for each, so the loop below must walk
  // kCells in the same order.
  std::istringstream out(run_python(py.str(), dir.path()));
  Session s;
  for (const Cell& c : kCells) {
    // The 28 numbers are the volume at 0, the direct tensor from 1, the reciprocal tensor from 7,
    // the reciprocal edges from 13 and angles from 16, and the 3 x 3 matrix from 19.
    std::vector<double> ref(28);
    for (double& x : ref) out >> x;
    // A Python error or a short line leaves the stream failed; stopping here avoids comparing
    // against zeros.
    ASSERT_TRUE(out) << "python output";
    const Vec3 abc{c.a, c.b, c.c}, abg{c.al, c.be, c.ga};
    EXPECT_NEAR(get_cell_volume(s.st(), abc, abg), ref[0], 1e-9 * ref[0]);
    const Mat3 G = get_direct_tensor(abc, abg), H = get_recip_tensor(s.st(), abc, abg);
    // Diagonal first, then 12, 13, 23: the order in which the script prints gemmi's elements.
    const double g[6] = {G[0][0], G[1][1], G[2][2], G[0][1], G[0][2], G[1][2]};
    const double h[6] = {H[0][0], H[1][1], H[2][2], H[0][1], H[0][2], H[1][2]};
    for (int k = 0; k < 6; ++k) {
      EXPECT_NEAR(g[k], ref[1 + k], 1e-9 * (1 + std::fabs(ref[1 + k])));
      // Reciprocal elements are of the order of 0.01, so the absolute part of the tolerance is far
      // smaller than for the direct tensor; it still serves the elements that are zero at right
      // angles.
      EXPECT_NEAR(h[k], ref[7 + k], 1e-12 + 1e-9 * std::fabs(ref[7 + k]));
    }
    Vec3 ra{}, rg{};
    get_reciprocal_cell(s.st(), abc, abg, ra, rg);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(ra[k], ref[13 + k], 1e-12);
      EXPECT_NEAR(rg[k], ref[16 + k], 1e-9);
    }
    // The model's orthogonalisation: x along a, b in the xy plane.
    Molecule m;
    set_cell_parameters(s.st(), m, abc, abg);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.fract2orth[i][j], ref[19 + 3 * i + j], 1e-9) << i << j;
  }
  // A value by hand, independent of gemmi: 1000 * sqrt(1 - 3 * 0.25 + 2 * 0.125) = 1000 *
  // sqrt(0.5) = 707.1068.
  EXPECT_NEAR(get_cell_volume(s.st(), {10, 10, 10}, {60, 60, 60}), 707.1068, 5e-5);
}

TEST(Cell, FormsOfTheCellLine) {
  Session s;
  // A reference into the session's state: readcell fills this molecule and crystal, given only the
  // state, derives cellmodule from it, so the two calls must keep this order.
  Molecule& m = s.st().params.dens_molecul;
  // Degrees, cosines and a reciprocal cell give the same cell; right angles
  // stay exact.
  for (const char* line : {"CELL 10.0 12.0 15.0 90.0 90.0 90.0 0.71073", "CELL 10.0 12.0 15.0 0.0 0.0 0.0 0.71073",
                           "CELL 0.1 0.0833333333333333 0.0666666666666667 90 90 90 0.71073"}) {
    readcell(s.st(), line, m, {"m.par", 2, line});
    crystal(s.st());
    const CellModule& c = s.st().cellmodule;
    EXPECT_NEAR(m.cell_abc[1], 12.0, 1e-9) << line;
    // Compared exactly, because cos(90 * pi / 180) in doubles is about 6e-17 and not zero.
    EXPECT_EQ(c.cosabg[0], 0.0) << line;
    EXPECT_EQ(c.rcpcosabg[2], 0.0) << line;
    EXPECT_EQ(c.rcpabg[1], 90.0) << line;
    EXPECT_NEAR(c.rcpabc[0], 0.1, 1e-12);
    EXPECT_EQ(c.mxo[0][1], 0.0);
    EXPECT_NEAR(c.mxo[1][1], 12.0, 1e-9);
    EXPECT_EQ(c.mxo[2][1], 0.0);
    // A quarter of the squared reciprocal edge: 0.25 * 0.1 * 0.1 = 0.0025.
    EXPECT_NEAR(c.prcp[0], 0.25 * 0.01, 1e-15);
    EXPECT_DOUBLE_EQ(m.lambda, 0.71073);
  }
  // Monoclinic: the map orthogonalisation has c in the xz plane.
  readcell(s.st(), "CELL 8 9 10 90 105 90 0.5", m, {});
  crystal(s.st());
  const Mat3& x = s.st().cellmodule.mxo;
  EXPECT_NEAR(x[0][2], 10 * std::cos(105 * M_PI / 180), 1e-12);
  EXPECT_NEAR(x[2][2], 10 * std::sin(105 * M_PI / 180), 1e-12);
  EXPECT_NEAR(x[1][1], 9.0, 1e-12);
  // A triclinic reciprocal cell gives back its direct cell.
  Vec3 ra{}, rg{};
  get_reciprocal_cell(s.st(), {7.1, 8.3, 9.5}, {71, 82, 95}, ra, rg);
  std::ostringstream l;
  // With the default six digits the round trip would miss the 1e-9 tolerance below.
  l.precision(17);
  l << "CELL " << ra[0] << " " << ra[1] << " " << ra[2] << " " << rg[0] << " " << rg[1] << " " << rg[2] << " 0.7";
  readcell(s.st(), l.str(), m, {});
  EXPECT_NEAR(m.cell_abc[0], 7.1, 1e-9);
  EXPECT_NEAR(m.cell_abg[2], 95.0, 1e-9);

  // A refused line and a piece of its message. Three angles of 120 are refused together because 1
  // - 3/4 - 1/4 = 0: the cell is flat and has no volume.
  struct Bad {
    const char* line;
    const char* text;
  };
  // Values no cell has are refused as the refinement program refuses them,
  // naming the file and the line.
  for (const Bad& b : {Bad{"CELL 10 10 10 90 90 90", "Cannot read unit cell      11"},
                       Bad{"CELL 10 10 10 0.5 0.2 1.2 0.7", "      7"},
                       Bad{"CELL 10 NaN 10 90 90 90 0.7", "IMPOSSIBLE VALUE NaN OF CELL EDGE b"},
                       Bad{"CELL 10 10 -10 90 90 90 0.7", "IMPOSSIBLE VALUE -10.0 OF CELL EDGE c"},
                       Bad{"CELL 10 10 10 90 90 Inf 0.7", "IMPOSSIBLE VALUE Infinity OF CELL ANGLE gamma"},
                       Bad{"CELL 10 10 10 120 120 120 0.7", "IMPOSSIBLE CELL ANGLES"},
                       Bad{"CELL 10 10 10 90 90 90 0", "IMPOSSIBLE VALUE 0.0 OF WAVELENGTH"}}) {
    Session e;
    const std::string msg =
        e.fatal([&] { readcell(e.st(), b.line, e.st().params.dens_molecul, {"m.par", 2, b.line}); });
    // The file and line are looked for only in the IMPOSSIBLE messages; the other two cases are
    // checked by their text alone.
    if (std::string(b.text).find("IMPOSSIBLE") != std::string::npos) {
      EXPECT_NE(msg.find("file: m.par   line 2"), std::string::npos) << msg;
    }
    EXPECT_NE(msg.find(b.text), std::string::npos) << b.line << msg;
  }
}

TEST(Angles, ExactDegreesArcTangentAndInverse) {
  EXPECT_EQ(cos_deg(90), 0.0);
  EXPECT_EQ(cos_deg(60), 0.5);
  EXPECT_EQ(sin_deg(150), 0.5);
  // Exact zero is expected at 90 but not at -90 or 270, where the rounding residue of the cosine
  // stays.
  EXPECT_NE(cos_deg(-90), 0.0);
  EXPECT_NE(cos_deg(270), 0.0);
  // Compared to the last bit: 0.5 itself gives a fixed value just below 60, while the next double
  // above it goes through acos times the degrees in a radian.
  EXPECT_EQ(arccos(0.5), 59.99999999999999);
  EXPECT_EQ(arccos(std::nextafter(0.5, 1.0)), std::acos(std::nextafter(0.5, 1.0)) * 57.29577951308232);
  EXPECT_EQ(arccos(-0.8660254037844386), 150.0);
  Session s;
  const double pi = std::acos(-1.0);
  // The arguments come as sine, then cosine, and the angle runs from 0 up to 2 pi, unlike
  // std::atan2: (-1, 0) gives 3 pi / 2, not -pi / 2.
  EXPECT_EQ(atgt(s.st(), 0, -1, 1), pi);
  EXPECT_EQ(atgt(s.st(), -1, 0, 1), 4.71238898038469);
  EXPECT_NEAR(atgt(s.st(), -1, 1, 1), 7 * pi / 4, 1e-15);
  EXPECT_NEAR(atgt(s.st(), 1, -1, 1), 3 * pi / 4, 1e-15);
  EXPECT_NEAR(atgt(s.st(), -1, -1, 1), 5 * pi / 4, 1e-15);
  EXPECT_NE(s.fatal([&] { atgt(s.st(), 0, 0, 1); }).find("cannot calculate Arctan(0/0)"), std::string::npos);
  // Two equal rows make the determinant exactly zero, which is fatal.
  Mat3 a{{{1, 2, 3}, {1, 2, 3}, {0, 1, 4}}}, ai{};
  Session t;
  EXPECT_NE(t.fatal([&] { inverse_matrice3_3(t.st(), a, ai); }).find("DETERMINANT"), std::string::npos);
  // Now the determinant is about -1e-12: tiny, yet the matrix must still be inverted.
  a[1][2] = 3.0 + 1e-12;
  double det = 0;
  inverse_matrice3_3(t.st(), a, ai, &det);
  EXPECT_NE(det, 0.0);
  Mat3 b{{{2, 1, 0}, {1, 3, 1}, {0, 1, 4}}};
  inverse_matrice3_3(t.st(), b, ai, &det);
  // 2 * (3 * 4 - 1 * 1) - 1 * (1 * 4 - 0) = 22 - 4 = 18.
  EXPECT_DOUBLE_EQ(det, 18.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double p = 0;
      for (int k = 0; k < 3; ++k) p += b[i][k] * ai[k][j];
      EXPECT_NEAR(p, i == j ? 1.0 : 0.0, 1e-15);
    }
}

}  // namespace
}  // namespace vzerna::vztest
