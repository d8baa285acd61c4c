// Values, gradients and curvatures of a map anywhere in its grid.
#include <QDebug>

#include <algorithm>
#include <cmath>

#include "maps/map3d.h"

// Derivatives with respect to the grid indices become orthogonal ones
// through this matrix: d/dx = J * d/d(index), with J = orth2fract^T *
// diag(isample). On an orthogonal cell it is diag(1 / step).
arma::fmat33 map3d::gridToOrthJacobian() const {
  // Column a, not row a, takes the factor, because a column belongs to one grid axis and a row to
  // one orthogonal direction. In an orthogonal cell with an edge of 10 and an isample of 100 the
  // entry is 0.1 * 100 = 10, the inverse of a step of 0.1.
  arma::fmat33 J = map_orth2fract.t();
  for (int a = 0; a < 3; ++a) J.col(a) *= float(isample(a));
  return J;
}

// Stores three floats per grid point, interleaved in the order of the values, so gradientVectorAt
// finds point n at 3 * n. A second call refills the same vector. An incomplete map leaves it
// empty, and gradientVectorAt then answers zeros.
void map3d::ComputeGradients() {
  if (!gradients) gradients = new std::vector<float>();
  gradients->clear();
  if (!complete()) return;
  const std::size_t n = values.size();
  qDebug() << " reserving " << double(n) * 3 << " float";
  gradients->resize(3 * n);
  qDebug() << " doing gradients ";
  const arma::fmat33 J = gridToOrthJacobian();
  const int nx = nxyz[0], ny = nxyz[1], nz = nxyz[2];
  const std::size_t sx = 1, sy = std::size_t(nx), sz = std::size_t(sectionSize);
  // Central differences, clamped one point in from the faces; an axis of
  // two points has the one difference it holds, an axis of one point none.
  auto stencil = [](int i, int N, int& lo, int& hi, float& w) {
    // With N = 10, index 0 moves to centre 1 and reads points 0 and 2, and index 9 moves to centre
    // 8 and reads 7 and 9. A face point thus takes the difference of its inner neighbour, and no
    // read leaves the grid. The weight 0.5 divides by the two steps between lo and hi.
    if (N >= 3) {
      const int c = std::min(std::max(i, 1), N - 2);
      lo = c - 1;
      hi = c + 1;
      w = 0.5f;
    } else if (N == 2) {
      lo = 0;
      hi = 1;
      w = 1.f;
    } else {
      lo = hi = 0;
      w = 0.f;
    }
  };
  const float* v = values.data();
  float* g = gradients->data();
  const float J00 = J(0, 0), J01 = J(0, 1), J02 = J(0, 2), J10 = J(1, 0), J11 = J(1, 1), J12 = J(1, 2),
              J20 = J(2, 0), J21 = J(2, 1), J22 = J(2, 2);
  for (int k = 0; k < nz; ++k) {
    int k0, k1;
    float wk;
    stencil(k, nz, k0, k1, wk);
    for (int j = 0; j < ny; ++j) {
      int j0, j1;
      float wj;
      stencil(j, ny, j0, j1, wj);
      const std::size_t row = std::size_t(j) * sy + std::size_t(k) * sz;
      const float* r = v + row;
      const float* rj0 = v + std::size_t(j0) * sy + std::size_t(k) * sz;
      const float* rj1 = v + std::size_t(j1) * sy + std::size_t(k) * sz;
      const float* rk0 = v + std::size_t(j) * sy + std::size_t(k0) * sz;
      const float* rk1 = v + std::size_t(j) * sy + std::size_t(k1) * sz;
      float* out = g + 3 * row;
      for (int i = 0; i < nx; ++i) {
        int i0, i1;
        float wi;
        stencil(i, nx, i0, i1, wi);
        const float di = (r[i1 * sx] - r[i0 * sx]) * wi;
        const float dj = (rj1[i] - rj0[i]) * wj;
        const float dk = (rk1[i] - rk0[i]) * wk;
        // di, dj and dk are changes per grid step. In an oblique cell one orthogonal component can
        // depend on all three, hence the full matrix and not three scale factors.
        out[3 * i] = J00 * di + J01 * dj + J02 * dk;
        out[3 * i + 1] = J10 * di + J11 * dj + J12 * dk;
        out[3 * i + 2] = J20 * di + J21 * dj + J22 * dk;
      }
    }
  }
  qDebug() << " gradients done ";
}

arma::fvec3 map3d::gradientVectorAt(int index) const {
  const std::size_t n = 3 * std::size_t(index);
  // The sign test is needed beside the size test: n is unsigned, so index -1 wraps and n + 3 comes
  // out as 0, which the size test alone would let through.
  if (!gradients || index < 0 || n + 3 > gradients->size()) return arma::fvec3(arma::fill::zeros);
  return {(*gradients)[n], (*gradients)[n + 1], (*gradients)[n + 2]};
}

// ---- Interpolation ----------------------------------------------------------

double map3d::get_LagrangePolynome(const double* x, double t, int i) {
  if (i < 0 || i > 3) {
    qCritical() << " invalid asked level in get_LagrangePolynome";
    return 0;
  }
  // The product is 1 at node i and 0 at the other three, so weighting four samples with it gives
  // the cubic through them. The nodes must differ, or den is 0. Nodes 0, 1, 2, 3 with t = 1.5 and
  // i = 1 give 1.125 / 2 = 0.5625.
  double num = 1, den = 1;
  for (int j = 0; j < 4; ++j)
    if (j != i) {
      num *= t - x[j];
      den *= x[i] - x[j];
    }
  return num / den;
}

// Product rule on the three factors of the numerator: each term leaves one factor out, and the
// denominator does not depend on t. Nodes 0, 1, 2, 3 with t = 1.5 and i = 1 give -2.25 / 2 =
// -1.125.
double map3d::get_LagrangePolynome_derivative(const double* x, double t, int i) {
  if (i < 0 || i > 3) {
    qCritical() << " invalid level asked in get_LagrangePolynome_derivative";
    return 0;
  }
  double den = 1, sum = 0;
  int o[3], n = 0;
  for (int j = 0; j < 4; ++j)
    if (j != i) {
      den *= x[i] - x[j];
      o[n++] = j;
    }
  sum = (t - x[o[0]]) * (t - x[o[1]]) + (t - x[o[0]]) * (t - x[o[2]]) + (t - x[o[1]]) * (t - x[o[2]]);
  return sum / den;
}

// Differentiating the product of three factors twice leaves twice the sum of the factors. Nodes 0,
// 1, 2, 3 with t = 1.5 and i = 1 give 2 * -0.5 / 2 = -0.5.
double map3d::get_LagrangePolynome_derivative2(const double* x, double t, int i) {
  if (i < 0 || i > 3) {
    qCritical() << " invalid level asked in get_LagrangePolynome_derivative2";
    return 0;
  }
  double den = 1, sum = 0;
  for (int j = 0; j < 4; ++j)
    if (j != i) {
      den *= x[i] - x[j];
      sum += t - x[j];
    }
  return 2 * sum / den;
}

// Makes no volume check: beyond a face the cell stays the last one while t falls below 0 or
// exceeds 1, so the value is extrapolated along that cell. Callers that want 0 outside must test
// is_inMapVolume first.
double map3d::interpol_trilineaire(arma::fvec3 p) const {
  if (!complete()) return 0;
  const arma::fvec3 g = orth2grid(p);
  int lo[3], hi[3];
  double t[3];
  for (int a = 0; a < 3; ++a) {
    const int m = maxIndex[a];
    int x0 = int(std::floor(g(a)));
    // A point exactly on the upper face, g = m, would start a cell with no far side; the clamp
    // gives x0 = m - 1 and t = 1, which reads the last point.
    x0 = std::min(std::max(x0, 0), std::max(0, m - 1));
    lo[a] = x0;
    hi[a] = std::min(x0 + 1, m);
    // An axis with a single point has lo equal to hi; t = 0 puts all the weight on one side, so
    // that point is counted once.
    t[a] = hi[a] == lo[a] ? 0.0 : double(g(a)) - x0;
  }
  double c = 0;
  for (int dz = 0; dz < 2; ++dz)
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) {
        const double w = (dx ? t[0] : 1 - t[0]) * (dy ? t[1] : 1 - t[1]) * (dz ? t[2] : 1 - t[2]);
        if (w == 0) continue;
        c += w * valueAt(dx ? hi[0] : lo[0], dy ? hi[1] : lo[1], dz ? hi[2] : lo[2]);
      }
  return c;
}

double map3d::interpol_triCubic(arma::fvec3 p) const {
  if (!complete()) return 0;
  const arma::fvec3 g = orth2grid(p);
  double nodes[3][4], w[3][4];
  int f[3];
  for (int a = 0; a < 3; ++a) {
    f[a] = int(std::floor(g(a)));
    // The stencil runs from f - 1 to f + 2 on each axis. With maxIndex 9 only f from 1 to 7
    // passes; nearer to a face the result is 0, even inside the map.
    if (f[a] - 1 < 0 || f[a] + 2 > maxIndex[a]) return 0;
    for (int i = 0; i < 4; ++i) nodes[a][i] = f[a] - 1 + i;
    for (int i = 0; i < 4; ++i) w[a][i] = get_LagrangePolynome(nodes[a], g(a), i);
  }
  double sum = 0;
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i)
        sum += double(valueAt(f[0] - 1 + i, f[1] - 1 + j, f[2] - 1 + k)) * w[0][i] * w[1][j] * w[2][k];
  return sum;
}

double map3d::get_gridval_nearest_nocheck(arma::fvec3 p) const {
  if (!complete()) return 0;
  const arma::fvec3 g = orth2grid(p);
  int i = int(g(0)), j = int(g(1)), k = int(g(2));
  checkValues(i, j, k);
  return valueAt(i, j, k);
}

double map3d::get_gridval_trilineaire(arma::fvec3 p) const {
  return is_inMapVolume(p) ? interpol_trilineaire(p) : 0.0;
}

double map3d::get_gridval_nearest(arma::fvec3 p) const {
  return is_inMapVolume(p) ? get_gridval_nearest_nocheck(p) : 0.0;
}

// Modes are 0 trilinear, 1 tricubic and 2 a single grid point. The numbers mean something else in
// getGradientVector and getHessianMatrix, so a mode cannot be handed from one to another.
double map3d::getGridValue(arma::fvec3 p, int mode, bool check) const {
  if (mode < 0 || mode > 2) return 0;
  if (check && !is_inMapVolume(p)) return 0;
  if (mode == 0) return interpol_trilineaire(p);
  if (mode == 1) return interpol_triCubic(p);
  return get_gridval_nearest_nocheck(p);
}

// ---- Derivatives ------------------------------------------------------------

namespace {
// The 64-point stencil of a pure tricubic derivative: the weights and
// their first and second derivatives on each axis; false when the stencil
// leaves the grid.
struct Stencil {
  // f is the lower corner of the cell that holds the point. D1 and D2 are derivatives per grid
  // index, so results built from them still need gridToOrthJacobian.
  int f[3];
  double L[3][4], D1[3][4], D2[3][4];
};
}  // namespace

// On false the arrays are only partly filled and must not be read.
static bool tricubicStencil(const map3d& m, arma::fvec3 p, Stencil& s) {
  const arma::fvec3 g = m.orth2grid(p);
  for (int a = 0; a < 3; ++a) {
    s.f[a] = int(std::floor(g(a)));
    if (s.f[a] - 1 < 0 || s.f[a] + 2 > m.maxIndex[a]) return false;
    double nodes[4];
    for (int i = 0; i < 4; ++i) nodes[i] = s.f[a] - 1 + i;
    for (int i = 0; i < 4; ++i) {
      s.L[a][i] = map3d::get_LagrangePolynome(nodes, g(a), i);
      s.D1[a][i] = map3d::get_LagrangePolynome_derivative(nodes, g(a), i);
      s.D2[a][i] = map3d::get_LagrangePolynome_derivative2(nodes, g(a), i);
    }
  }
  return true;
}

arma::fvec3 map3d::getGradientVector(arma::fvec3 p, int mode, bool check) const {
  arma::fvec3 g(arma::fill::zeros);
  if (mode < 0 || mode > 2 || !complete()) return g;
  if (check && !is_inMapVolume(p)) return g;
  if (mode == 2) {
    Stencil s;
    if (!tricubicStencil(*this, p, s)) return g;
    double d[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          const double v = valueAt(s.f[0] - 1 + i, s.f[1] - 1 + j, s.f[2] - 1 + k);
          d[0] += v * s.D1[0][i] * s.L[1][j] * s.L[2][k];
          d[1] += v * s.L[0][i] * s.D1[1][j] * s.L[2][k];
          d[2] += v * s.L[0][i] * s.L[1][j] * s.D1[2][k];
        }
    return gridToOrthJacobian() * arma::fvec3{float(d[0]), float(d[1]), float(d[2])};
  }
  // Modes 0 and 1 step along the orthogonal axes themselves, so these differences need no
  // Jacobian, unlike the analytic tricubic derivative of mode 2.
  for (int c = 0; c < 3; ++c) {
    const float h = derivStep(c);
    arma::fvec3 e(arma::fill::zeros);
    e(c) = h;
    const double plus = mode == 0 ? interpol_trilineaire(p + e) : interpol_triCubic(p + e);
    const double minus = mode == 0 ? interpol_trilineaire(p - e) : interpol_triCubic(p - e);
    g(c) = float((plus - minus) / (2.0 * h));
  }
  return g;
}

arma::fmat33 map3d::hessianMatrixAt(int i, int j, int k) const {
  arma::fmat33 H(arma::fill::zeros);
  if (!complete()) return H;
  // Each axis needs three points; a thinner one has no curvature.
  int c[3] = {i, j, k};
  bool ok[3];
  for (int a = 0; a < 3; ++a) {
    // An index on a face moves one point inwards: with five points, 0 becomes 1 and 4 becomes 3. A
    // thin axis is pinned to 0, and the tests below skip each term that would step along it.
    ok[a] = nxyz[a] >= 3;
    c[a] = ok[a] ? std::min(std::max(c[a], 1), maxIndex[a] - 1) : 0;
  }
  auto v = [&](int di, int dj, int dk) { return double(valueAt(c[0] + di, c[1] + dj, c[2] + dk)); };
  const double v0 = v(0, 0, 0);
  arma::mat33 G(arma::fill::zeros);
  if (ok[0]) G(0, 0) = v(1, 0, 0) + v(-1, 0, 0) - 2 * v0;
  if (ok[1]) G(1, 1) = v(0, 1, 0) + v(0, -1, 0) - 2 * v0;
  if (ok[2]) G(2, 2) = v(0, 0, 1) + v(0, 0, -1) - 2 * v0;
  // Each of the two differences spans two grid steps, so the mixed term is divided by 2 * 2, the
  // factor 0.25.
  if (ok[0] && ok[1]) G(0, 1) = G(1, 0) = (v(1, 1, 0) + v(-1, -1, 0) - v(1, -1, 0) - v(-1, 1, 0)) * 0.25;
  if (ok[0] && ok[2]) G(0, 2) = G(2, 0) = (v(1, 0, 1) + v(-1, 0, -1) - v(1, 0, -1) - v(-1, 0, 1)) * 0.25;
  if (ok[1] && ok[2]) G(1, 2) = G(2, 1) = (v(0, 1, 1) + v(0, -1, -1) - v(0, 1, -1) - v(0, -1, 1)) * 0.25;
  const arma::mat33 J = arma::conv_to<arma::mat>::from(gridToOrthJacobian());
  const arma::mat33 Jt = J.t();  // formed first: armadillo's product with J.t() warns falsely at -O3
  // The grid is a linear map of space, so J is constant and J * G * Jt is the whole
  // transformation, with no term from the gradient.
  return arma::conv_to<arma::fmat>::from(J * G * Jt);
}

arma::fmat33 map3d::hessianMatrixAt(int index) const {
  int i, j, k;
  decompose(index, i, j, k);
  return hessianMatrixAt(i, j, k);
}

arma::fmat33 map3d::getHessianMatrix(arma::fvec3 p, int mode, bool check) const {
  arma::fmat33 H(arma::fill::zeros);
  if (mode < 0 || mode > 1 || !complete()) return H;
  if (check && !is_inMapVolume(p)) return H;
  if (mode == 0) {
    const float h = 0.02f;
    // An axis of -1 means no shift, which lets the same helper serve the diagonal terms (one
    // shifted axis) and the mixed ones (two).
    auto f = [&](int a, int sa, int b, int sb) {
      arma::fvec3 q = p;
      if (a >= 0) q(a) += sa * h;
      if (b >= 0) q(b) += sb * h;
      return interpol_trilineaire(q);
    };
    const double f0 = interpol_trilineaire(p);
    for (int a = 0; a < 3; ++a) {
      // The divisor 0.0004 is h * h for h = 0.02; the two must change together.
      H(a, a) = float((f(a, 1, -1, 0) + f(a, -1, -1, 0) - 2 * f0) / 0.0004);
      for (int b = a + 1; b < 3; ++b)
        H(a, b) = H(b, a) = float((f(a, 1, b, 1) + f(a, -1, b, -1) - f(a, 1, b, -1) - f(a, -1, b, 1)) * 0.25 / 0.0004);
    }
    return H;
  }
  Stencil s;
  if (!tricubicStencil(*this, p, s)) return H;
  arma::mat33 G(arma::fill::zeros);
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        const double v = valueAt(s.f[0] - 1 + i, s.f[1] - 1 + j, s.f[2] - 1 + k);
        G(0, 0) += v * s.D2[0][i] * s.L[1][j] * s.L[2][k];
        G(1, 1) += v * s.L[0][i] * s.D2[1][j] * s.L[2][k];
        G(2, 2) += v * s.L[0][i] * s.L[1][j] * s.D2[2][k];
        G(0, 1) += v * s.D1[0][i] * s.D1[1][j] * s.L[2][k];
        G(0, 2) += v * s.D1[0][i] * s.L[1][j] * s.D1[2][k];
        G(1, 2) += v * s.L[0][i] * s.D1[1][j] * s.D1[2][k];
      }
  // The loop fills the upper triangle only; the mirror has to be complete before the product with
  // J reads the whole matrix.
  G(1, 0) = G(0, 1);
  G(2, 0) = G(0, 2);
  G(2, 1) = G(1, 2);
  const arma::mat33 J = arma::conv_to<arma::mat>::from(gridToOrthJacobian());
  const arma::mat33 Jt = J.t();  // formed first: armadillo's product with J.t() warns falsely at -O3
  return arma::conv_to<arma::fmat>::from(J * G * Jt);
}
