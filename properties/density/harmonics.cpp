// Real spherical harmonic polynomials, the deformation functions of the
// multipoles and the homogeneous-polynomial algebra of the density code.
#include "properties/density/harmonics.h"

#include <cmath>
#include <stdexcept>

namespace vzerna {

namespace {

// A polynomial written as terms of mixed degree (the tables below).
struct Term {
  // Coefficient of the term; the three integers after it are the exponents of x, y and z.
  double c;
  int a, b, z;
};
using Terms = std::vector<Term>;

// Multiplies every pair of terms and adds their exponents. Like terms are not merged; HomPoly::add
// sums them later, when they fall on the same monomial.
Terms mul(const Terms& p, const Terms& q) {
  Terms r;
  for (const Term& s : p)
    for (const Term& t : q) r.push_back({s.c * t.c, s.a + t.a, s.b + t.b, s.z + t.z});
  return r;
}
Terms scale(Terms p, double f) {
  for (Term& t : p) t.c *= f;
  return p;
}

// The 50 program-order functions as written for unit vectors.
Terms ylm_terms(int j) {
  // The c and s factors are the real and imaginary parts of (x + iy)^m, except that s2 is half and
  // s4 a quarter of the imaginary part. That is why some cases below multiply by 2 or 4 and others
  // do not.
  const Terms x{{1, 1, 0, 0}}, y{{1, 0, 1, 0}}, z{{1, 0, 0, 1}};
  const Terms c2{{1, 2, 0, 0}, {-1, 0, 2, 0}};                     // x^2 - y^2
  const Terms s2{{1, 1, 1, 0}};                                    // xy
  const Terms c3{{1, 3, 0, 0}, {-3, 1, 2, 0}};                     // x^3 - 3xy^2
  const Terms s3{{3, 2, 1, 0}, {-1, 0, 3, 0}};                     // 3x^2y - y^3
  const Terms c4{{1, 4, 0, 0}, {-6, 2, 2, 0}, {1, 0, 4, 0}};      // x^4 - 6x^2y^2 + y^4
  const Terms s4{{1, 3, 1, 0}, {-1, 1, 3, 0}};                     // x^3y - xy^3
  const Terms c5{{1, 5, 0, 0}, {-10, 3, 2, 0}, {5, 1, 4, 0}};
  const Terms s5{{5, 4, 1, 0}, {-10, 2, 3, 0}, {1, 0, 5, 0}};
  const Terms c6{{1, 6, 0, 0}, {-15, 4, 2, 0}, {15, 2, 4, 0}, {-1, 0, 6, 0}};
  const Terms s6{{6, 5, 1, 0}, {-20, 3, 3, 0}, {6, 1, 5, 0}};
  // Takes pairs of coefficient and power of z: {{3, 2}, {-1, 0}} is 3z^2 - 1.
  auto zp = [](std::initializer_list<std::pair<double, int>> t) {  // polynomial in z alone
    Terms r;
    for (const auto& p : t) r.push_back({p.first, 0, 0, p.second});
    return r;
  };
  // The case number is the program-order number j. It has to agree with y[j - 1] in ylm_function,
  // with kFnorm[j - 1] and with the ranges of level_range; a change in one must be made in all.
  switch (j) {
    case 1: return {{1, 0, 0, 0}};
    case 2: return x;
    case 3: return y;
    case 4: return z;
    case 5: return c2;
    case 6: return s2;
    case 7: return mul(x, z);
    case 8: return mul(y, z);
    case 9: return zp({{3, 2}, {-1, 0}});
    case 10: return c3;
    case 11: return s3;
    case 12: return mul(c2, z);
    case 13: return mul(s2, z);
    case 14: return mul(x, zp({{5, 2}, {-1, 0}}));
    case 15: return mul(y, zp({{5, 2}, {-1, 0}}));
    case 16: return zp({{5, 3}, {-3, 1}});
    case 17: return c4;
    case 18: return s4;
    case 19: return mul(c3, z);
    case 20: return mul(s3, z);
    case 21: return mul(c2, zp({{7, 2}, {-1, 0}}));
    case 22: return mul(s2, zp({{7, 2}, {-1, 0}}));
    case 23: return mul(x, zp({{7, 3}, {-3, 1}}));
    case 24: return mul(y, zp({{7, 3}, {-3, 1}}));
    case 25: return zp({{7, 4}, {-6, 2}, {0.6, 0}});
    // A tenth function of order 4, beyond the usual nine. It shifts the numbers of orders 5 and 6
    // up by one, which level_range allows for.
    case 26: return {{1, 4, 0, 0}, {1, 0, 4, 0}, {1, 0, 0, 4}, {-0.6, 0, 0, 0}};
    case 27: return c5;
    case 28: return s5;
    case 29: return mul(c4, z);
    case 30: return scale(mul(s4, z), 4.0);
    case 31: return mul(c3, zp({{9, 2}, {-1, 0}}));
    case 32: return mul(s3, zp({{9, 2}, {-1, 0}}));
    case 33: return mul(c2, zp({{3, 3}, {-1, 1}}));
    case 34: return scale(mul(s2, zp({{3, 3}, {-1, 1}})), 2.0);
    case 35: return mul(x, zp({{21, 4}, {-14, 2}, {1, 0}}));
    case 36: return mul(y, zp({{21, 4}, {-14, 2}, {1, 0}}));
    case 37: return zp({{63, 5}, {-70, 3}, {15, 1}});
    case 38: return c6;
    case 39: return s6;
    case 40: return mul(c5, z);
    case 41: return mul(s5, z);
    case 42: return mul(c4, zp({{11, 2}, {-1, 0}}));
    case 43: return scale(mul(s4, zp({{11, 2}, {-1, 0}})), 4.0);
    case 44: return mul(c3, zp({{11, 3}, {-3, 1}}));
    case 45: return mul(s3, zp({{11, 3}, {-3, 1}}));
    case 46: return mul(c2, zp({{33, 4}, {-18, 2}, {1, 0}}));
    case 47: return scale(mul(s2, zp({{33, 4}, {-18, 2}, {1, 0}})), 2.0);
    case 48: return mul(x, zp({{33, 5}, {-30, 3}, {5, 1}}));
    case 49: return mul(y, zp({{33, 5}, {-30, 3}, {5, 1}}));
    case 50: return zp({{231, 6}, {-315, 4}, {105, 2}, {-5, 0}});
    // ylm_hom relies on this throw to refuse a number outside 1 to 50.
    default: throw std::out_of_range("ylm_terms: function number");
  }
}

// Entry j - 1 belongs to function j. For function 4, z, the integral of |z| over the unit sphere
// is 2 pi, and 0.31831 = 1/pi brings it to 2.
const double kFnorm[50] = {1.0,      0.31831,  0.31831,  0.31831,  0.375,    0.75,     0.75,     0.75,     0.206748,
                           0.424413, 0.424413, 1.0,      2.0,      0.320333, 0.320333, 0.244854, 0.46875,  1.875,
                           1.25,     1.25,     0.330591, 0.661182, 0.474002, 0.474002, 0.347086, 0.797693, 0.5093,
                           0.5093,   1.5,      1.5,      0.34515,  0.34515,  1.6875,   1.6875,   0.32298,  0.32298,
                           0.07674,  0.54687,  0.54687,  1.75,     1.75,     0.36104,  0.36104,  0.65132,  0.65132,
                           0.32611,  0.32611,  0.41721,  0.41721,  0.04171};

// The refinement program's deformation functions of orders 1 to 5, file
// order (m = 0, 1+, 1-, ...): its angular table (4 pi times the function,
// on the components of the scattering vector) multiplied by the phase
// that its structure factor gives order l over the i^l of a Fourier
// transform: +1, -1, -1, +1, +1 for l = 1 .. 5. Orders 1 to 4 below are that
// table divided by 4 pi with the sign applied; order 5 is the table's own
// integer rows with their row factor.
struct Row {
  // Order, and file position within the order counted from 1; deformation_function finds its terms
  // by this pair.
  int l, row;
  double f;  // common factor of the terms
  Terms t;
};

// The list is built on the first call and kept for the rest of the run, so the returned reference
// stays valid. Within a row the exponents must add up to l, because the terms go straight into
// HomPoly::add without being raised to the right degree.
const std::vector<Row>& zerna_rows() {
  const double pi4 = 4.0 * 3.14159265358979323846;
  static const std::vector<Row> rows = [pi4] {
    std::vector<Row> r;
    // Order 1: 4 (x, y, z).
    r.push_back({1, 1, 4.0 / pi4, {{1, 1, 0, 0}}});
    // 4 / (4 pi) is 0.31831, so the three dipole rows are functions 2 to 4 with their density
    // normalisation.
    r.push_back({1, 2, 4.0 / pi4, {{1, 0, 1, 0}}});
    r.push_back({1, 3, 4.0 / pi4, {{1, 0, 0, 1}}});
    // Order 2, sign -1.
    const double m2 = -1.0 / pi4;
    // With the sign and 4 pi applied this is 0.20675 (2z^2 - x^2 - y^2), which on the unit sphere
    // equals 0.20675 (3z^2 - 1), the normalised function 9.
    r.push_back({2, 1, m2, {{2.5981, 2, 0, 0}, {2.5981, 0, 2, 0}, {-5.1961, 0, 0, 2}}});
    r.push_back({2, 2, m2, {{-9.4248, 1, 0, 1}}});
    r.push_back({2, 3, m2, {{-9.4248, 0, 1, 1}}});
    r.push_back({2, 4, m2, {{-4.7124, 2, 0, 0}, {4.7124, 0, 2, 0}}});
    r.push_back({2, 5, m2, {{-9.4248, 1, 1, 0}}});
    // Order 3, sign -1.
    const double m3 = -1.0 / pi4;
    r.push_back({3, 1, m3, {{9.2308, 2, 0, 1}, {9.2308, 0, 2, 1}, {-6.1538, 0, 0, 3}}});
    r.push_back({3, 2, m3, {{4.025424, 3, 0, 0}, {4.025424, 1, 2, 0}, {-16.1017, 1, 0, 2}}});
    r.push_back({3, 3, m3, {{4.025424, 2, 1, 0}, {4.025424, 0, 3, 0}, {-16.1017, 0, 1, 2}}});
    r.push_back({3, 4, m3, {{-12.5664, 2, 0, 1}, {12.5664, 0, 2, 1}}});
    r.push_back({3, 5, m3, {{-25.1327, 1, 1, 1}}});
    r.push_back({3, 6, m3, {{-5.33333, 3, 0, 0}, {16.0, 1, 2, 0}}});
    // This row is the negative of the normalised function 11: 16 / (4 pi) = 1.27324 = 3 x
    // 0.424413, with a minus sign in front of x^2 y. Row 6 has the same sign as function 10, so
    // the rows cannot simply be swapped for the program's own functions.
    r.push_back({3, 7, m3, {{16.0, 2, 1, 0}, {-5.33333, 0, 3, 0}}});
    // Order 4, sign +1.
    const double p4 = 1.0 / pi4;
    r.push_back({4, 1, p4,
                 {{2.616979, 4, 0, 0}, {5.233958, 2, 2, 0}, {-20.93583, 2, 0, 2}, {2.616979, 0, 4, 0},
                  {-20.93583, 0, 2, 2}, {6.978611, 0, 0, 4}}});
    r.push_back({4, 2, p4, {{-23.9153, 3, 0, 1}, {-23.9153, 1, 2, 1}, {31.8871, 1, 0, 3}}});
    r.push_back({4, 3, p4, {{-23.9153, 2, 1, 1}, {-23.9153, 0, 3, 1}, {31.8871, 0, 1, 3}}});
    r.push_back({4, 4, p4, {{-4.154333, 4, 0, 0}, {24.926, 2, 0, 2}, {4.154333, 0, 4, 0}, {-24.926, 0, 2, 2}}});
    r.push_back({4, 5, p4, {{-8.30867, 3, 1, 0}, {-8.30867, 1, 3, 0}, {49.852, 1, 1, 2}}});
    r.push_back({4, 6, p4, {{15.708, 3, 0, 1}, {-47.1239, 1, 2, 1}}});
    // Again a reversed sign: the row is -1.25 (3x^2y - y^3) z, while row 6 is +1.25 (x^3 - 3xy^2)
    // z.
    r.push_back({4, 7, p4, {{-47.1239, 2, 1, 1}, {15.708, 0, 3, 1}}});
    r.push_back({4, 8, p4, {{5.89049, 4, 0, 0}, {-35.3429, 2, 2, 0}, {5.89049, 0, 4, 0}}});
    r.push_back({4, 9, p4, {{23.5619, 3, 1, 0}, {-23.5619, 1, 3, 0}}});
    // Order 5, sign +1: the row factor times integer coefficients.
    r.push_back({5, 1, 0.07674, {{-15, 4, 0, 1}, {-30, 2, 2, 1}, {40, 2, 0, 3}, {-15, 0, 4, 1}, {40, 0, 2, 3}, {-8, 0, 0, 5}}});
    // The rows of order 5 are the negatives of the normalised program functions 37, 35, 36, 33,
    // 34, 31, 32, 29, 30, 27 and 28, in that order. Here, for instance, function 35 made
    // homogeneous is x (8z^4 - 12z^2 (x^2 + y^2) + (x^2 + y^2)^2), and the row has each of its
    // signs turned round.
    r.push_back({5, 2, 0.32298, {{-1, 5, 0, 0}, {-2, 3, 2, 0}, {12, 3, 0, 2}, {-1, 1, 4, 0}, {12, 1, 2, 2}, {-8, 1, 0, 4}}});
    r.push_back({5, 3, 0.32298, {{-1, 4, 1, 0}, {-2, 2, 3, 0}, {12, 2, 1, 2}, {-1, 0, 5, 0}, {12, 0, 3, 2}, {-8, 0, 1, 4}}});
    r.push_back({5, 4, 1.6875, {{1, 4, 0, 1}, {-2, 2, 0, 3}, {-1, 0, 4, 1}, {2, 0, 2, 3}}});
    r.push_back({5, 5, 1.6875, {{2, 3, 1, 1}, {2, 1, 3, 1}, {-4, 1, 1, 3}}});
    r.push_back({5, 6, 0.34515, {{1, 5, 0, 0}, {-2, 3, 2, 0}, {-8, 3, 0, 2}, {-3, 1, 4, 0}, {24, 1, 2, 2}}});
    r.push_back({5, 7, 0.34515, {{3, 4, 1, 0}, {2, 2, 3, 0}, {-24, 2, 1, 2}, {-1, 0, 5, 0}, {8, 0, 3, 2}}});
    r.push_back({5, 8, 1.5, {{-1, 4, 0, 1}, {6, 2, 2, 1}, {-1, 0, 4, 1}}});
    r.push_back({5, 9, 1.5, {{-4, 3, 1, 1}, {4, 1, 3, 1}}});
    r.push_back({5, 10, 0.5093, {{-1, 5, 0, 0}, {10, 3, 2, 0}, {-5, 1, 4, 0}}});
    r.push_back({5, 11, 0.5093, {{-5, 4, 1, 0}, {10, 2, 3, 0}, {-1, 0, 5, 0}}});
    return r;
  }();
  return rows;
}

// Multiplying before dividing keeps each step exact, as r is itself a binomial coefficient after
// every pass: for n = 4, k = 2 it runs 1, 3, 6.
long long binom(int n, int k) {
  long long r = 1;
  for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}

}  // namespace

// Lays down the monomial order that mono_index computes in closed form; the two must change
// together. Degree 2 gives x^2, xy, xz, y^2, yz, z^2. The 28 places are just enough for degree 6.
MonoTable::MonoTable() {
  for (int l = 0; l <= kMaxOrder; ++l) {
    int k = 0;
    for (int a = l; a >= 0; --a)
      for (int b = l - a; b >= 0; --b) exps[static_cast<size_t>(l)][static_cast<size_t>(k++)] = {a, b, l - a - b};
  }
}

// Built on first use, so it is ready even when called during the set-up of other static objects.
const MonoTable& mono_table() {
  static const MonoTable t;
  return t;
}

int mono_index(int a, int b, int c) {
  const int l = a + b + c;
  int idx = 0;
  // Skips the blocks with a higher x exponent; the block of exponent ap holds l - ap + 1
  // monomials. For xz (1, 0, 1) the block of x^2 gives idx = 1, and the return adds (2 - 1) - 0,
  // so the position is 2.
  for (int ap = l; ap > a; --ap) idx += l - ap + 1;
  return idx + (l - a) - b;
}

// mono_index takes the degree from the exponents, not from l. A term of another degree would
// therefore be added, without any error, to the coefficient of an unrelated monomial.
void HomPoly::add(double coef, int a, int b, int c3) { c[static_cast<size_t>(mono_index(a, b, c3))] += coef; }

void HomPoly::add_on_sphere(double coef, int a, int b, int c3) {
  // The missing degree has to be even and not negative, as only powers of x^2 + y^2 + z^2 can fill
  // it. In 3z^2 - 1 with l = 2 the constant has k = 1 and becomes -x^2 - y^2 - z^2, so the whole
  // is 2z^2 - x^2 - y^2.
  const int k = (l - a - b - c3) / 2;
  // (x^2 + y^2 + z^2)^k = sum k!/(i! j! m!) x^2i y^2j z^2m.
  for (int i = 0; i <= k; ++i)
    for (int j = 0; j <= k - i; ++j) {
      const int m = k - i - j;
      // The two binomials multiply to k!/(i! j! m!): for k = 2 and i = j = 1 they give 2 x 1 = 2,
      // the factor of x^2 y^2.
      const double mult = static_cast<double>(binom(k, i) * binom(k - i, j));
      add(coef * mult, a + 2 * i, b + 2 * j, c3 + 2 * m);
    }
}

// u need not be a unit vector; the value grows as the l-th power of its length. A zero component
// does no harm to monomials without it, since pow(0, 0) is 1.
double HomPoly::eval(const Vec3& u) const {
  const auto& ex = mono_table().exps[static_cast<size_t>(l)];
  double s = 0.0;
  for (int k = 0; k < nmono(l); ++k) {
    const auto& e = ex[static_cast<size_t>(k)];
    s += c[static_cast<size_t>(k)] * std::pow(u[0], e[0]) * std::pow(u[1], e[1]) * std::pow(u[2], e[2]);
  }
  return s;
}

// Substitutes row i of M times v for the i-th variable and multiplies out. With p = x^2 and a
// first row (1, 1, 0) the result is x^2 + 2xy + y^2. The degree is unchanged, so M must be linear,
// without a shift.
HomPoly transform(const HomPoly& p, const Mat3& M) {
  // Powers of the three linear forms (M v)_i as homogeneous polynomials.
  std::array<std::array<HomPoly, kMaxOrder + 1>, 3> pw;
  for (int i = 0; i < 3; ++i) {
    pw[static_cast<size_t>(i)][0].l = 0;
    pw[static_cast<size_t>(i)][0].c[0] = 1.0;
    // Each power is the one before it times the linear form: every monomial is spread over x, y
    // and z with the three elements of row i. Power 0 is the constant 1, which serves exponents of
    // zero.
    for (int n = 1; n <= p.l; ++n) {
      const HomPoly& prev = pw[static_cast<size_t>(i)][static_cast<size_t>(n - 1)];
      HomPoly& cur = pw[static_cast<size_t>(i)][static_cast<size_t>(n)];
      cur.l = n;
      const auto& ex = mono_table().exps[static_cast<size_t>(n - 1)];
      for (int k = 0; k < nmono(n - 1); ++k) {
        const double cf = prev.c[static_cast<size_t>(k)];
        if (cf == 0.0) continue;
        const auto& e = ex[static_cast<size_t>(k)];
        cur.add(cf * M[i][0], e[0] + 1, e[1], e[2]);
        cur.add(cf * M[i][1], e[0], e[1] + 1, e[2]);
        cur.add(cf * M[i][2], e[0], e[1], e[2] + 1);
      }
    }
  }
  // The degrees add, and their sum must not exceed kMaxOrder or the coefficients would overrun
  // their array. Below, the exponents of one monomial add up to p.l, which keeps within that.
  auto product = [](const HomPoly& a, const HomPoly& b) {
    HomPoly r;
    r.l = a.l + b.l;
    const auto& ea = mono_table().exps[static_cast<size_t>(a.l)];
    const auto& eb = mono_table().exps[static_cast<size_t>(b.l)];
    for (int i = 0; i < nmono(a.l); ++i) {
      if (a.c[static_cast<size_t>(i)] == 0.0) continue;
      for (int j = 0; j < nmono(b.l); ++j) {
        if (b.c[static_cast<size_t>(j)] == 0.0) continue;
        const auto& x = ea[static_cast<size_t>(i)];
        const auto& y = eb[static_cast<size_t>(j)];
        r.add(a.c[static_cast<size_t>(i)] * b.c[static_cast<size_t>(j)], x[0] + y[0], x[1] + y[1], x[2] + y[2]);
      }
    }
    return r;
  };
  HomPoly q;
  q.l = p.l;
  const auto& ex = mono_table().exps[static_cast<size_t>(p.l)];
  for (int k = 0; k < nmono(p.l); ++k) {
    const double cf = p.c[static_cast<size_t>(k)];
    if (cf == 0.0) continue;
    const auto& e = ex[static_cast<size_t>(k)];
    const HomPoly t = product(product(pw[0][static_cast<size_t>(e[0])], pw[1][static_cast<size_t>(e[1])]),
                              pw[2][static_cast<size_t>(e[2])]);
    // t has degree p.l like q, so both use the same monomial positions and can be added entry by
    // entry.
    for (int m = 0; m < nmono(p.l); ++m) q.c[static_cast<size_t>(m)] += cf * t.c[static_cast<size_t>(m)];
  }
  return q;
}

HomPoly derivative(const HomPoly& p, int i) {
  HomPoly d;
  // A constant keeps degree 0 and zero coefficients rather than taking degree -1, so a derivative
  // can be taken again without a special case.
  d.l = std::max(p.l - 1, 0);
  if (p.l == 0) return d;
  const auto& ex = mono_table().exps[static_cast<size_t>(p.l)];
  for (int k = 0; k < nmono(p.l); ++k) {
    const double cf = p.c[static_cast<size_t>(k)];
    // A copy, because the exponent is lowered below and the shared table must stay intact. For x^2
    // y and i = 0 the factor is 2 and the exponents become (1, 1, 0), which is 2xy.
    auto e = ex[static_cast<size_t>(k)];
    if (cf == 0.0 || e[static_cast<size_t>(i)] == 0) continue;
    const double f = cf * e[static_cast<size_t>(i)];
    e[static_cast<size_t>(i)] -= 1;
    d.add(f, e[0], e[1], e[2]);
  }
  return d;
}

// Writes 50 values, function j at y[j - 1]. u is used as given: the lower-degree terms, such as
// the -1 in 3z^2 - 1, are right only for a unit vector. The formulas repeat ylm_terms by hand,
// factors 2 and 4 included, so both need the same changes.
void ylm_function(const Vec3& u, double* y) {
  const double x = u[0], yy = u[1], z = u[2];
  const double x2 = x * x, y2 = yy * yy, z2 = z * z;
  const double c2 = x2 - y2, s2 = x * yy;
  const double c3 = x * x2 - 3 * x * y2, s3 = 3 * x2 * yy - yy * y2;
  const double c4 = x2 * x2 - 6 * x2 * y2 + y2 * y2, s4 = x2 * x * yy - x * yy * y2;
  const double c5 = x2 * x2 * x - 10 * x2 * x * y2 + 5 * x * y2 * y2;
  const double s5 = 5 * x2 * x2 * yy - 10 * x2 * y2 * yy + y2 * y2 * yy;
  y[0] = 1.0;
  y[1] = x;
  y[2] = yy;
  y[3] = z;
  y[4] = c2;
  y[5] = s2;
  y[6] = x * z;
  y[7] = yy * z;
  y[8] = 3 * z2 - 1;
  y[9] = c3;
  y[10] = s3;
  y[11] = c2 * z;
  y[12] = s2 * z;
  y[13] = x * (5 * z2 - 1);
  y[14] = yy * (5 * z2 - 1);
  y[15] = 5 * z2 * z - 3 * z;
  y[16] = c4;
  y[17] = s4;
  y[18] = c3 * z;
  y[19] = s3 * z;
  y[20] = c2 * (7 * z2 - 1);
  y[21] = s2 * (7 * z2 - 1);
  y[22] = x * (7 * z2 * z - 3 * z);
  y[23] = yy * (7 * z2 * z - 3 * z);
  y[24] = 7 * z2 * z2 - 6 * z2 + 0.6;
  y[25] = x2 * x2 + y2 * y2 + z2 * z2 - 0.6;
  y[26] = c5;
  y[27] = s5;
  y[28] = c4 * z;
  y[29] = 4 * s4 * z;
  y[30] = c3 * (9 * z2 - 1);
  y[31] = s3 * (9 * z2 - 1);
  y[32] = c2 * (3 * z2 * z - z);
  y[33] = 2 * s2 * (3 * z2 * z - z);
  y[34] = x * (21 * z2 * z2 - 14 * z2 + 1);
  y[35] = yy * (21 * z2 * z2 - 14 * z2 + 1);
  y[36] = 63 * z2 * z2 * z - 70 * z2 * z + 15 * z;
  y[37] = x2 * x2 * x2 - 15 * x2 * x2 * y2 + 15 * x2 * y2 * y2 - y2 * y2 * y2;
  y[38] = 6 * x2 * x2 * x * yy - 20 * x2 * x * y2 * yy + 6 * x * y2 * y2 * yy;
  y[39] = c5 * z;
  y[40] = s5 * z;
  y[41] = c4 * (11 * z2 - 1);
  y[42] = 4 * s4 * (11 * z2 - 1);
  y[43] = c3 * (11 * z2 * z - 3 * z);
  y[44] = s3 * (11 * z2 * z - 3 * z);
  y[45] = c2 * (33 * z2 * z2 - 18 * z2 + 1);
  y[46] = 2 * s2 * (33 * z2 * z2 - 18 * z2 + 1);
  y[47] = x * (33 * z2 * z2 * z - 30 * z2 * z + 5 * z);
  y[48] = yy * (33 * z2 * z2 * z - 30 * z2 * z + 5 * z);
  y[49] = 231 * z2 * z2 * z2 - 315 * z2 * z2 + 105 * z2 - 5;
}

// j must lie in 1 to 50; it is not checked.
double fnorm_plm(int j) { return kFnorm[j - 1]; }

void level_range(int k, int& first, int& last) {
  // Level k holds order k - 1. The corrections from level 5 on make room for the extra function
  // 26: level 5 is 17 to 26, level 6 is 27 to 37 and level 7 is 38 to 50.
  first = k * k - 2 * k + 2 + (k > 5 ? 1 : 0);
  last = k * k + (k >= 5 ? 1 : 0);
}

HomPoly ylm_hom(int j) {
  // A number in none of the ranges leaves l at 0, and ylm_terms then throws.
  int l = 0;
  for (int k = 1; k <= 7; ++k) {
    int f = 0, t = 0;
    level_range(k, f, t);
    if (j >= f && j <= t) l = k - 1;
  }
  HomPoly p;
  p.l = l;
  // Terms of lower degree than l are raised to it, so the result equals the function as written
  // only on the unit sphere.
  for (const Term& t : ylm_terms(j)) p.add_on_sphere(t.c, t.a, t.b, t.z);
  return p;
}

HomPoly deformation_function(int l, int row) {
  HomPoly p;
  p.l = l;
  if (l <= 5) {
    // A row number that the order does not have matches nothing and gives the zero polynomial, not
    // an error.
    for (const Row& r : zerna_rows())
      if (r.l == l && r.row == row)
        for (const Term& t : r.t) p.add(r.f * t.c, t.a, t.b, t.z);
    return p;
  }
  // Order 6: file order m = 0, 1+, 1-, ... 6+, 6- onto program functions
  // 50, 48, 49, 46, 47 ... 38, 39, each with its density normalisation.
  const int j = row == 1 ? 50 : 50 - 2 * (row / 2) + (row % 2 == 0 ? 0 : 1);
  // Row 1 gives j = 50, row 2 gives 50 - 2 = 48, row 3 gives 50 - 2 + 1 = 49, and rows 12 and 13
  // give 38 and 39.
  const HomPoly y = ylm_hom(j);
  for (int k = 0; k < nmono(l); ++k) p.c[static_cast<size_t>(k)] = fnorm_plm(j) * y.c[static_cast<size_t>(k)];
  return p;
}

double slater_radial_fn(double c, int n, double zeta, double x) {
  // The floor keeps the power finite at x = 0 when n is negative. For n = 2 the value at the
  // centre is then about 1e-12 c instead of zero.
  const double xp = std::max(x, 0.000001);
  return c * std::pow(xp, n) * std::exp(-zeta * xp);
}

}  // namespace vzerna
