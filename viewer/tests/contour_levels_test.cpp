// Contour levels and marching squares: the standard and advanced series
// (bounded per sign and by the level table), saddle cells, edges lying on
// the level, a hyperbola's branches and a circle's length.
#include <gtest/gtest.h>

#include <QLineF>

#include <cmath>

#include "contour_fixtures.h"
#include "maps/ContourArea.h"

namespace {

struct Levels {
  QList<float> pos, neg;
  bool zero = false;
};

Levels levelsOf(ContourArea& a) {
  Levels l;
  a.levels(&l.pos, &l.neg, &l.zero);
  return l;
}

TEST(ContourLevels, SeriesPerSign) {
  struct Case {
    const char* what;
    bool advanced;
    float step;
    double min, max;
    QList<float> increments;
    int maxContours, expMax;
    int npos, nneg;
    bool zero;
    float firstPos, lastPos, firstNeg, lastNeg;
  } cases[] = {
      {"standard", false, 0.05f, -0.12, 0.31, {}, 0, 2, 6, 2, true, 0.05f, 0.30f, -0.05f, -0.10f},
      {"minimum above the step", false, 0.05f, 0.12, 0.31, {}, 0, 2, 4, 0, false, 0.12f, 0.27f, 0, 0},
      {"all negative", false, 0.05f, -1.0, -0.2, {}, 0, 2, 0, 16, false, 0, 0, -0.2f, -0.95f},
      {"fifty per sign", false, 0.05f, -10.0, 10.0, {}, 0, 2, 50, 50, true, 0.05f, 2.5f, -0.05f, -2.5f},
      {"advanced start values", true, 0, -0.5, 1.0, {2, 4, 8}, 17, 2, 9, 8, true, 0.002f, 0.8f, -0.002f, -0.4f},
      {"advanced, wide range", true, 0, -1e4, 1e4, {2, 4, 8}, 17, 2, 18, 18, true, 0.002f, 800.0f, -0.002f, -800.0f},
      {"advanced, no increments", true, 0, -1.0, 1.0, {}, 17, 2, 0, 0, true, 0, 0, 0, 0},
      {"advanced, no decades", true, 0, -1.0, 1.0, {2, 4, 8}, 0, 2, 0, 0, true, 0, 0, 0, 0},
      // Many increments and decades: the table holds 52, 50 of them drawn.
      {"advanced, past the table", true, 0, -1e30, 1e30, {1, 2, 3, 4, 5, 6, 7}, 40, 30, 50, 50, true, 0.001f, 0, -0.001f, 0},
  };
  for (const Case& c : cases) {
    ContourArea a;
    a.logContours = c.advanced;
    a.contourStep = c.step;
    a.contourMin = c.min;
    a.contourMax = c.max;
    a.levelMultiplier = 1.0f;
    a.levelBase = 10.0f;
    a.expMin = -3;
    a.expMax = c.expMax;
    a.increments = c.increments;
    a.maxContours = c.maxContours;
    const Levels l = levelsOf(a);
    ASSERT_EQ(l.pos.size(), c.npos) << c.what;
    ASSERT_EQ(l.neg.size(), c.nneg) << c.what;
    EXPECT_EQ(l.zero, c.zero) << c.what;
    if (c.npos > 0) {
      EXPECT_NEAR(l.pos.first(), c.firstPos, 1e-5) << c.what;
    }
    if (c.npos > 0 && c.lastPos != 0) {
      EXPECT_NEAR(l.pos.last(), c.lastPos, 1e-4 * c.lastPos) << c.what;
    }
    if (c.nneg > 0) {
      EXPECT_NEAR(l.neg.first(), c.firstNeg, 1e-5) << c.what;
    }
    if (c.nneg > 0 && c.lastNeg != 0) {
      EXPECT_NEAR(l.neg.last(), c.lastNeg, -1e-4 * c.lastNeg) << c.what;
    }
    for (int i = 1; i < l.pos.size(); ++i) EXPECT_GT(l.pos[i], l.pos[i - 1]) << c.what;
    for (int i = 1; i < l.neg.size(); ++i) EXPECT_LT(l.neg[i], l.neg[i - 1]) << c.what;
  }
}

GRILLE cell(float v0, float v1, float v2, float v3) {
  GRILLE g;
  // 10 x 10 pixels; (vertical, horizontal).
  g.corners[0] = QPointF(0, 0);
  g.corners[1] = QPointF(10, 0);
  g.corners[2] = QPointF(0, 10);
  g.corners[3] = QPointF(10, 10);
  const float v[4] = {v0, v1, v2, v3};
  for (int k = 0; k < 4; ++k) g.values[k] = v[k];
  g.lo = std::min(std::min(v0, v1), std::min(v2, v3));
  g.hi = std::max(std::max(v0, v1), std::max(v2, v3));
  return g;
}

std::vector<QLine> segmentsOf(const GRILLE& g, double level) {
  ContourArea a;
  a.cells = {g};
  return a.contourSegments(1.0f, level);
}

TEST(ContourLevels, MarchingSquaresCells) {
  // Mid-edge points: (c0,c1) (0,5) x,y; (c0,c2) (5,0); (c3,c1) (5,10); (c3,c2) (10,5).
  struct Case {
    const char* what;
    GRILLE g;
    double level;
    std::vector<QLine> lines;
  } cases[] = {
      {"saddle, high diagonal joined", cell(1, -1, -1, 1), 0.0, {QLine(0, 5, 5, 10), QLine(5, 0, 10, 5)}},
      {"saddle, low diagonal joined", cell(-1, 1, 1, -1), 0.0, {QLine(0, 5, 5, 0), QLine(5, 10, 10, 5)}},
      {"all above", cell(2, 3, 4, 5), 1.0, {}},
      {"all below", cell(-2, -3, -4, -5), 1.0, {}},
      {"one corner above", cell(3, 1, 1, 1), 2.0, {QLine(0, 5, 5, 0)}},
      {"zero corner skipped at level 0", cell(0, 1, -1, 1), 0.0, {}},
      // An edge lying on the level has no crossing point of its own; the
      // other edges' crossings still give the segment.
      // A node on the level ends the piece of line there instead of a gap.
      {"node on the level", cell(-1, 0.5f, -1, 1), 0.5, {QLine(0, 10, 10, 7)}},
      {"edge on the level", cell(0.5f, 0.5f, 1.5f, 1.5f), 0.5, {QLine(0, 0, 0, 10)}},
      {"edge on the level, other side crossed", cell(0.5f, 0.5f, -0.5f, 1.5f), 0.5, {QLine(0, 10, 10, 5)}},
  };
  for (const Case& c : cases) {
    const std::vector<QLine> got = segmentsOf(c.g, c.level);
    EXPECT_EQ(got, c.lines) << c.what;
  }
  // No segment of an on-level edge reaches a pixel far outside the cell.
  for (const QLine& l : segmentsOf(cell(0.5f, 0.5f, -0.5f, 1.5f), 0.5))
    for (const QPoint& p : {l.p1(), l.p2()}) EXPECT_TRUE(p.x() >= 0 && p.x() <= 10 && p.y() >= 0 && p.y() <= 10);
}

// Reads f on an n x n grid of the given extent into an area of 400 x 400.
void readField(ContourArea& a, QTemporaryDir& dir, int n, double dim, const std::function<double(double, double)>& f) {
  const QString p = dir.path() + "/f.grd";
  writeText(p, gridText(dim, dim, {}, n, n, f));
  ASSERT_TRUE(a.readGrid(p));
  ASSERT_EQ(a.width(), 400);
  ASSERT_EQ(a.height(), 400);
}

bool properlyCross(const QLineF& a, const QLineF& b) {
  QPointF x;
  if (a.intersects(b, &x) != QLineF::BoundedIntersection) return false;
  auto endpoint = [&](const QLineF& l) { return QLineF(x, l.p1()).length() < 1e-6 || QLineF(x, l.p2()).length() < 1e-6; };
  return !endpoint(a) && !endpoint(b);
}

TEST(ContourLevels, HyperbolaBranchesAndCircleLength) {
  QTemporaryDir dir;
  // x^2 - y^2 about a centre that falls inside a cell: the centre cell is a
  // saddle for the zero level, no node is exactly 0.
  QWidget parent;
  ContourArea h(&parent);
  readField(h, dir, 100, 4.0, [](double X, double Y) {
    const double x = X - 2.0 + 0.013, y = Y - 2.0 - 0.007;
    return x * x - y * y;
  });
  for (double level : {0.5, -0.5, 0.0}) {
    const std::vector<QLine> s = h.contourSegments(10.0f, level);
    ASSERT_GT(s.size(), 100u) << level;
    int sideA = 0, sideB = 0;
    for (const QLine& l : s) {
      // Pixels times 10 of the area: the centre at (2000, 2000) less the shifts.
      const double cx = 2000 - 0.013 * 1000, cy = 2000 + 0.007 * 1000;
      const double u1 = level > 0 ? l.x1() - cx : l.y1() - cy, u2 = level > 0 ? l.x2() - cx : l.y2() - cy;
      if (level != 0.0) {
        // Each segment lies on one branch; both branches are drawn.
        EXPECT_GT(u1 * u2, 0.0) << level;
        (u1 > 0 ? sideA : sideB)++;
      }
    }
    if (level != 0.0) {
      EXPECT_GT(sideA, 50);
      EXPECT_GT(sideB, 50);
    }
    int crossings = 0;
    for (size_t i = 0; i < s.size(); ++i)
      for (size_t j = i + 1; j < s.size(); ++j) crossings += properlyCross(QLineF(s[i]), QLineF(s[j]));
    EXPECT_EQ(crossings, 0) << level;
  }

  // Circles of a paraboloid: r^2 = c gives a closed curve of length 2 pi r.
  ContourArea c(&parent);
  readField(c, dir, 101, 4.0, [](double X, double Y) { return (X - 2) * (X - 2) + (Y - 2) * (Y - 2); });
  for (double R : {0.5, 1.0, 1.7}) {
    double length = 0;
    for (const QLine& l : c.contourSegments(10.0f, R * R)) length += QLineF(l).length();
    // 1000 pixels (area pixels times 10) per A.
    EXPECT_NEAR(length / 1000.0, 2 * M_PI * R, 0.01 * 2 * M_PI * R) << R;
  }
}

}  // namespace
