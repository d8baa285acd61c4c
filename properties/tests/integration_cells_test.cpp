// Cell cubature rules against the exact means of monomials over a box: the
// 9-point rule to degree 3, the 27-point rule to degree 5 (their factors
// are single-precision numbers), the focused order-5 estimate to degree 5
// and the order-7 estimate to degree 7, each missing some monomial of the
// next degree. Also the composite grid rules of order 5 and 7 on the cell
// around one grid point.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "properties/integration/cell_rules.h"
#include "properties/integration/integration.h"
#include "vz_test_support.h"

namespace vzerna {
namespace {

const CellPoint kC{0.1, -0.2, 0.15}, kH{0.5, 0.4, 0.6};

double mean1d(int a, double c, double h) {
  return (std::pow(c + h, a + 1) - std::pow(c - h, a + 1)) / ((a + 1) * 2.0 * h);
}

struct Mono {
  int a, b, c;
  double operator()(const CellPoint& p) const { return std::pow(p[0], a) * std::pow(p[1], b) * std::pow(p[2], c); }
  double exact() const { return mean1d(a, kC[0], kH[0]) * mean1d(b, kC[1], kH[1]) * mean1d(c, kC[2], kH[2]); }
};

double corner_mean(const Mono& f) {
  double s = 0.0;
  for (int i = -1; i <= 1; i += 2)
    for (int j = -1; j <= 1; j += 2)
      for (int k = -1; k <= 1; k += 2) s += f({kC[0] + i * kH[0], kC[1] + j * kH[1], kC[2] + k * kH[2]});
  return s / 8.0;
}

// Largest relative error over the monomials of total degree `deg`.
template <class Rule>
double worst(int deg, Rule rule) {
  double w = 0.0;
  for (int a = 0; a <= deg; ++a)
    for (int b = 0; a + b <= deg; ++b) {
      const Mono m{a, b, deg - a - b};
      const double e = m.exact();
      w = std::max(w, std::fabs(rule(m) - e) / std::max(std::fabs(e), 1e-3));
    }
  return w;
}

TEST(CellRules, EachRuleIsExactToItsDegree) {
  const auto v9 = rule9_vertices(kH);
  const Rule27 r27 = rule27(kH);
  auto nine = [&](const Mono& f) {
    double s = f(kC);
    for (const CellPoint& o : v9) s += f({kC[0] + o[0], kC[1] + o[1], kC[2] + o[2]});
    return s / 9.0;
  };
  auto twenty_seven = [&](const Mono& f) { return rule27_mean(f, kC, r27); };
  auto order5 = [&](const Mono& f) { return order5_cell(f, kC, kH, f(kC), corner_mean(f)); };
  auto order7 = [&](const Mono& f) { return order7_cell(f, kC, kH, f(kC), corner_mean(f)); };
  struct Case {
    const char* name;
    std::function<double(const Mono&)> rule;
    int degree;
    double tol;
  };
  const Case cases[] = {{"9 points", nine, 3, 1e-6},
                        {"27 points", twenty_seven, 5, 1e-6},
                        {"order 5", order5, 5, 1e-13},
                        {"order 7", order7, 7, 1e-13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int d = 0; d <= c.degree; ++d) EXPECT_LT(worst(d, c.rule), c.tol) << "degree " << d;
    EXPECT_GT(worst(c.degree + 1, c.rule), 1e-4);
  }
  // A constant is its own mean.
  EXPECT_DOUBLE_EQ(order7(Mono{0, 0, 0}), 1.0);
}

TEST(GridRules, OrderFiveAndSevenOnTheCellAroundAPoint) {
  // One grid point at the origin with unequal steps: its rule stands for
  // the box of half steps around it. A monomial even in every coordinate
  // has the same value at the one corner and the one face point the rules
  // read as at their mirror images, so the rules must give its mean there.
  vztest::Session s;
  GridFrame g;
  g.nnx = g.nny = g.nnz = 1;
  g.du = 0.3;
  g.dv = 0.5;
  g.dw = 0.4;
  g.dV = g.du * g.dv * g.dw;
  g.M = Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  const double h[3] = {0.15, 0.25, 0.2};
  // Worst relative error over the even monomials of total degree d.
  auto worst = [&](int d, bool seven) {
    double w = 0.0;
    for (int a = 0; a <= d; a += 2)
      for (int b = 0; a + b <= d; b += 2) {
        const int c = d - a - b;
        const PointFn f = [=](const Vec3& p) { return std::pow(p[0], a) * std::pow(p[1], b) * std::pow(p[2], c); };
        const double mean = std::pow(h[0], a) / (a + 1) * std::pow(h[1], b) / (b + 1) * std::pow(h[2], c) / (c + 1);
        const double got = (seven ? intorder7(s.st(), g, f) : intorder5(s.st(), g, f)) / g.dV;
        w = std::max(w, std::fabs(got - mean) / mean);
      }
    return w;
  };
  for (int d = 0; d <= 4; d += 2) EXPECT_LT(worst(d, false), 1e-13) << "order 5, degree " << d;
  EXPECT_GT(worst(6, false), 1e-3);
  // The diagonal points of order 7 sit at a single-precision sqrt(2/5).
  for (int d = 0; d <= 6; d += 2) EXPECT_LT(worst(d, true), 1e-6) << "order 7, degree " << d;
  EXPECT_GT(worst(8, true), 1e-3);
}

}  // namespace
}  // namespace vzerna
