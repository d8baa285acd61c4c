// The kernel of the model density: the sum at a point of the copies
// within reach of it, with their first and second derivatives. The copies
// come from the bin of the point, by atom; the copies of one atom within
// reach go four at a time in vector lanes (distances, the spherical
// table, the exponentials of the levels, the direction turned into the
// atom's frame, its monomials and the atom's polynomials), the others one
// by one. Which copies a point sums, and in which order, depends on the
// point alone, so that the sums are the same on every thread. Every Slater
// basis function costs one exponential per copy and point.
#include <algorithm>
#include <cmath>

#include "Lib/simd_choice.h"
#include "properties/density/density_layout.h"
#include "properties/density/density_model.h"
#include "properties/density/exp_array.h"
#include "properties/density/harmonics.h"
#include "properties/density/vec4.h"
#include "properties/grids/grid_records.h"

namespace vzerna {

namespace {

using namespace density_layout;

// Within this distance of a copy's nucleus the point is on it: the
// direction is none and the radial functions are taken at this distance,
// the same for the copy the model stores and for its images, whose offset
// rounding leaves a few 1e-16 A long.
constexpr double kOnNucleus = 0.000001;

// What one evaluation takes of a copy's atom within its reach: the
// spherical part from its table (or its terms with the exponentials
// ex[0 .. nx)) and every level, monomials up to degree lmax.
struct Take {
  int nt = 0, nx = 0, lmax = 0;
  unsigned lev = 0;
  bool tab = false;
};

inline Take take_all(const AtomDensity& A, bool table = true) {
  Take t;
  t.tab = table && !A.tab.empty();
  if (!t.tab) {
    t.nt = static_cast<int>(A.et.size());
    t.nx = A.nsx;
  }
  for (size_t q = 0; q < A.levels.size(); ++q) {
    t.lev |= 1u << q;
    t.lmax = std::max(t.lmax, A.levels[q].l);
  }
  return t;
}

// Exponential arguments of one take: the spherical ones, then (when a
// level is taken) every level exponent.
inline int arg_count(const AtomDensity& A, const Take& t) {
  return t.nx + (t.lev ? static_cast<int>(A.ex.size()) - A.nsx : 0);
}
inline void arguments(const AtomDensity& A, const Take& t, double dd, double* x) {
  for (int i = 0; i < t.nx; ++i) x[i] = -A.ex[static_cast<size_t>(i)] * dd;
  if (t.lev) {
    const int nl = static_cast<int>(A.ex.size()) - A.nsx;
    for (int i = 0; i < nl; ++i) x[t.nx + i] = -A.ex[static_cast<size_t>(A.nsx + i)] * dd;
  }
}

// Adds sum c d^p exp(-(a_i + a_j) d) of n terms and, with Deriv, its first
// and second derivatives in d (E: the exponentials, dp: the powers of d).
template <bool Deriv>
ZERNA_ALWAYS_INLINE void sum_terms(const SphericalTerms::Term* T, int n, const double* ex, const double* E,
                                   const double* dp, double inv, double& f, double& f1, double& f2) {
  for (int t = 0; t < n; ++t) {
    const SphericalTerms::Term& x = T[t];
    const double y = x.c * dp[x.p] * E[x.i] * E[x.j];
    f += y;
    if (Deriv) {
      const double q = x.p * inv - (ex[x.i] + ex[x.j]);
      f1 += y * q;
      f2 += y * (q * q - x.p * inv * inv);
    }
  }
}

// The valence shell of a copy of an elliptical set's atom at offset v:
// f(|B v|) with the gradient B^T f' n and the Hessian
// B^T (f'' n n^T + (f' / |B v|)(I - n n^T)) B, n = B v / |B v|.
template <bool Deriv>
inline void add_elliptical(const DensityModel& dm, const AtomDensity& A, const CopyDensity& c, const Vec3& v,
                           double& g, Vec3& gr, std::array<double, 6>& H) {
  const Mat3& B = dm.ell_frames[static_cast<size_t>(c.ell)];
  const Vec3 y{B[0][0] * v[0] + B[0][1] * v[1] + B[0][2] * v[2], B[1][0] * v[0] + B[1][1] * v[1] + B[1][2] * v[2],
               B[2][0] * v[0] + B[2][1] * v[1] + B[2][2] * v[2]};
  const double e = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
  const double ee = std::max(e, kOnNucleus), inv = 1.0 / ee;
  const SphericalTerms& S = A.ell;
  double E[kMaxExpo], dp[32];
  for (size_t i = 0; i < S.expo.size(); ++i) E[i] = std::exp(-S.expo[i] * ee);
  dp[0] = 1.0;
  for (int k = 1; k <= S.pmax && k < 32; ++k) dp[k] = dp[k - 1] * ee;
  double f = 0.0, f1 = 0.0, f2 = 0.0;
  sum_terms<Deriv>(S.terms.data(), static_cast<int>(S.terms.size()), S.expo.data(), E, dp, inv, f, f1, f2);
  g += f;
  if (!Deriv) return;
  const Vec3 n = e >= kOnNucleus ? Vec3{y[0] / e, y[1] / e, y[2] / e} : Vec3{0.0, 0.0, 0.0};
  for (int k = 0; k < 3; ++k) gr[k] += f1 * (B[0][k] * n[0] + B[1][k] * n[1] + B[2][k] * n[2]);
  const double a = f2, b = f1 * inv;
  double Hy[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) Hy[i][j] = (a - b) * n[i] * n[j] + (i == j ? b : 0.0);
  static const int ii[6] = {0, 1, 2, 0, 0, 1}, jj[6] = {0, 1, 2, 1, 2, 2};
  for (int k = 0; k < 6; ++k) {
    double h = 0.0;
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q) h += B[p][ii[k]] * Hy[p][q] * B[q][jj[k]];
    H[static_cast<size_t>(k)] += h;
  }
}

// Adds the contribution of one copy, at offset v (squared length d2, below
// the cut-off) from it, given the exponentials E of its take, `weight` times.
template <bool Deriv>
ZERNA_ALWAYS_INLINE void add_copy_with(const DensityModel& dm, const CopyDensity& c, const Vec3& v, double d2, const Take& tk,
                          const double* E, double weight, DensityDerivs& out) {
  const double d = std::sqrt(d2);
  const double dd = std::max(d, kOnNucleus);
  const AtomDensity& A = dm.atoms[static_cast<size_t>(c.atom)];
  Vec3 u{0.0, 0.0, 0.0};
  if (d >= kOnNucleus && (Deriv || tk.lev)) {
    const double id = 1.0 / d;
    u = {v[0] * id, v[1] * id, v[2] * id};
  }

  // Spherical part f(d) and its derivatives.
  const double inv = 1.0 / dd;
  double f = 0.0, f1 = 0.0, f2 = 0.0;
  if (tk.tab) {
    double t = 0.0, sc = 0.0;
    const double* c = A.tab.data() + static_cast<size_t>(tab_piece(d, t, sc)) * 6;
    f = c[0] + t * (c[1] + t * (c[2] + t * (c[3] + t * (c[4] + t * c[5]))));
    if (Deriv) {
      f1 = (c[1] + t * (2 * c[2] + t * (3 * c[3] + t * (4 * c[4] + t * 5 * c[5])))) * sc;
      f2 = (2 * c[2] + t * (6 * c[3] + t * (12 * c[4] + t * 20 * c[5]))) * sc * sc;
    }
  } else if (tk.nt > 0) {
    double dp[32];
    dp[0] = 1.0;
    for (int k = 1; k <= A.sph.pmax && k < 32; ++k) dp[k] = dp[k - 1] * dd;
    sum_terms<Deriv>(A.et.data(), tk.nt, A.ex.data(), E, dp, inv, f, f1, f2);
  }
  double g = f;
  Vec3 gr{f1 * u[0], f1 * u[1], f1 * u[2]};
  std::array<double, 6> H{};
  if (Deriv) {
    const double a = f2, b = f1 * inv;  // f'' u u^T + (f'/d)(I - u u^T)
    H = {b + (a - b) * u[0] * u[0], b + (a - b) * u[1] * u[1], b + (a - b) * u[2] * u[2],
         (a - b) * u[0] * u[1],     (a - b) * u[0] * u[2],     (a - b) * u[1] * u[2]};
  }

  // Multipole levels.
  if (tk.lev) {
    std::array<std::array<double, 28>, kMaxOrder + 1> mono;
    monomials(u, tk.lmax, mono);
    const double* P = dm.pool.data() + c.poly;
    const double* EL = E + tk.nx - A.nsx;
    for (size_t iv = 0; iv < A.levels.size(); ++iv) {
      const LevelRadial& lv = A.levels[iv];
      const int l = lv.l;
      const int n0 = nmono(l), n1 = nmono(l - 1), n2 = nmono(l - 2);
      if (!(tk.lev & (1u << iv))) {
        P += n0 + 3 * n1 + (l >= 2 ? 6 * n2 : 0);
        continue;
      }
      double R = lv.c * EL[A.level_x[iv]];
      for (int k = 0; k < lv.n; ++k) R *= dd;
      const double S = dotn(P, mono[static_cast<size_t>(l)].data(), n0);
      g += R * S;
      if (Deriv) {
        const double q = lv.n * inv - lv.a;
        const double R1 = R * q, R2 = R * (q * q - lv.n * inv * inv);
        const double* m1 = mono[static_cast<size_t>(l - 1)].data();
        const Vec3 gS{dotn(P + n0, m1, n1), dotn(P + n0 + n1, m1, n1), dotn(P + n0 + 2 * n1, m1, n1)};
        std::array<double, 6> hS{};
        if (l >= 2) {
          const double* m2 = mono[static_cast<size_t>(l - 2)].data();
          const double* h = P + n0 + 3 * n1;
          for (int k = 0; k < 6; ++k) hS[static_cast<size_t>(k)] = dotn(h + k * n2, m2, n2);
        }
        const double Rd = R * inv, Rd2 = R * inv * inv;
        for (int k = 0; k < 3; ++k) gr[k] += R1 * S * u[k] + Rd * (gS[k] - l * S * u[k]);
        const double cuu = (R2 - 2.0 * l * R1 * inv + l * (l + 1.0) * Rd2) * S;
        const double cI = (R1 * inv - l * Rd2) * S;
        const double cx = R1 * inv - l * Rd2;
        static const int ii[6] = {0, 1, 2, 0, 0, 1}, jj[6] = {0, 1, 2, 1, 2, 2};
        for (int k = 0; k < 6; ++k) {
          const int i = ii[k], j = jj[k];
          const double uu = u[i] * u[j];
          const double id = i == j ? 1.0 : 0.0;
          H[static_cast<size_t>(k)] += cuu * uu + cI * (id - uu) + cx * (u[i] * gS[j] + gS[i] * u[j]) + Rd2 * hS[static_cast<size_t>(k)];
        }
      }
      P += n0 + 3 * n1 + (l >= 2 ? 6 * n2 : 0);
    }
  }

  if (c.ell >= 0) add_elliptical<Deriv>(dm, A, c, v, g, gr, H);

  // Taper from 7.5 to 8 A.
  if (d > kTaper) {
    const double x = (d - kTaper) * kTwoPi;
    const double w = (std::cos(x) + 1.0) * 0.5;
    if (Deriv) {
      const double w1 = -0.5 * kTwoPi * std::sin(x), w2 = -0.5 * kTwoPi * kTwoPi * std::cos(x);
      static const int ii[6] = {0, 1, 2, 0, 0, 1}, jj[6] = {0, 1, 2, 1, 2, 2};
      for (int k = 0; k < 6; ++k) {
        const int i = ii[k], j = jj[k];
        const double uu = u[i] * u[j], id = i == j ? 1.0 : 0.0;
        H[static_cast<size_t>(k)] = w * H[static_cast<size_t>(k)] + w2 * g * uu + w1 * inv * g * (id - uu) +
                                    w1 * (u[i] * gr[j] + gr[i] * u[j]);
      }
      for (int k = 0; k < 3; ++k) gr[k] = w * gr[k] + w1 * g * u[k];
    }
    g *= w;
  }
  out.rho += weight * g;
  if (Deriv) {
    for (int k = 0; k < 3; ++k) out.grad[k] += weight * gr[k];
    for (int k = 0; k < 6; ++k) out.hess[static_cast<size_t>(k)] += weight * H[static_cast<size_t>(k)];
  }
}

// Adds the whole of one copy at r (no radius but the cut-off), its
// exponentials taken here.
template <bool Deriv>
inline void add_copy(const DensityModel& dm, const CopyDensity& c, const Vec3& r, DensityDerivs& out) {
  const Vec3 v{r[0] - c.pos[0], r[1] - c.pos[1], r[2] - c.pos[2]};
  const double d2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (d2 >= kCut * kCut) return;
  const AtomDensity& A = dm.atoms[static_cast<size_t>(c.atom)];
  const Take tk = take_all(A, false);
  double E[kMaxExpo + kMaxOrder];
  arguments(A, tk, std::max(std::sqrt(d2), kOnNucleus), E);
  exp_in_place(E, arg_count(A, tk));
  add_copy_with<Deriv>(dm, c, v, d2, tk, E, 1.0, out);
}

// The copies within reach of a point go in batches: their offsets and
// the arguments of all their exponentials first, then the exponentials in
// one call (vector lanes stay full), then the copies in their order.
struct CopyBatch {
  static constexpr int kCopies = 128, kArgs = 4096;
  int copy[kCopies];
  int first[kCopies];
  double weight[kCopies];
  double d2[kCopies];
  Vec3 v[kCopies];
  Take take[kCopies];
  double E[kArgs];
  int n = 0, used = 0;
};

template <bool Deriv>
ZERNA_ALWAYS_INLINE void flush(const DensityModel& dm, CopyBatch& b, DensityDerivs& out) {
  exp_in_place(b.E, b.used);
  for (int q = 0; q < b.n; ++q)
    add_copy_with<Deriv>(dm, dm.copies[static_cast<size_t>(b.copy[q])], b.v[q], b.d2[q], b.take[q], b.E + b.first[q],
                         b.weight[q], out);
  b.n = 0;
  b.used = 0;
}

// Takes one copy at offset v (squared length d2) into the batch.
template <bool Deriv>
ZERNA_ALWAYS_INLINE void batch_copy_at(const DensityModel& dm, int q, const Vec3& v, double d2, CopyBatch& b, DensityDerivs& out) {
  const CopyDensity& c = dm.copies[static_cast<size_t>(q)];
  const AtomDensity& A = dm.atoms[static_cast<size_t>(c.atom)];
  if (d2 >= A.cut2 || c.weight == 0.0) return;
  const Take tk = take_all(A);
  if (tk.nt == 0 && tk.lev == 0 && !tk.tab && A.ell.terms.empty()) return;
  const int ne = arg_count(A, tk);
  if (b.n == CopyBatch::kCopies || b.used + ne > CopyBatch::kArgs) flush<Deriv>(dm, b, out);
  b.copy[b.n] = q;
  b.first[b.n] = b.used;
  b.weight[b.n] = c.weight;
  b.d2[b.n] = d2;
  b.v[b.n] = v;
  b.take[b.n] = tk;
  ++b.n;
  if (ne > 0) arguments(A, tk, std::max(std::sqrt(d2), kOnNucleus), b.E + b.used);
  b.used += ne;
}

template <bool Deriv>
inline void batch_copy(const DensityModel& dm, int q, const Vec3& r, CopyBatch& b, DensityDerivs& out) {
  const CopyDensity& c = dm.copies[static_cast<size_t>(q)];
  const Vec3 v{r[0] - c.pos[0], r[1] - c.pos[1], r[2] - c.pos[2]};
  const double d2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  batch_copy_at<Deriv>(dm, q, v, d2, b, out);
}


// ---- copies of one atom side by side ----------------------------------------

// The copies of one atom within reach of the point: offsets, squared
// distances and copy numbers, filled to whole quads with the last copy.
struct Run {
  static constexpr int kMax = 64;
  double vx[kMax + 4], vy[kMax + 4], vz[kMax + 4], d2[kMax + 4];
  int copy[kMax + 4];
};

// Fewer copies of an atom than this go one by one.
constexpr int kLaneMin = 2;

// The lanes' sums: density, gradient, Hessian (xx yy zz xy xz yz).
typedef double v2 __attribute__((vector_size(16)));

struct LaneSums {
  v4 rho, grad[3], hess[6];
};

ZERNA_ALWAYS_INLINE void load4(const double* p, v4& v) { __builtin_memcpy(&v, p, sizeof v); }

ZERNA_ALWAYS_INLINE double lane_sum(const v4& v) { return (v[0] + v[1]) + (v[2] + v[3]); }

// The spherical table at the four distances d, with the first two
// derivatives, as the one-copy path takes it.
template <bool Deriv>
ZERNA_ALWAYS_INLINE void table4(const double* tab, const v4& d, v4& f, v4& f1, v4& f2) {
  double tj[4], sj[4];
  const double* c[4];
  for (int j = 0; j < 4; ++j) c[j] = tab + static_cast<size_t>(tab_piece(d[j], tj[j], sj[j])) * 6;
  const v4 t = {tj[0], tj[1], tj[2], tj[3]}, sc = {sj[0], sj[1], sj[2], sj[3]};
  const v4 c0 = {c[0][0], c[1][0], c[2][0], c[3][0]}, c1 = {c[0][1], c[1][1], c[2][1], c[3][1]},
           c2 = {c[0][2], c[1][2], c[2][2], c[3][2]}, c3 = {c[0][3], c[1][3], c[2][3], c[3][3]},
           c4 = {c[0][4], c[1][4], c[2][4], c[3][4]}, c5 = {c[0][5], c[1][5], c[2][5], c[3][5]};
  f = c0 + t * (c1 + t * (c2 + t * (c3 + t * (c4 + t * c5))));
  if (Deriv) {
    f1 = (c1 + t * (2 * c2 + t * (3 * c3 + t * (4 * c4 + t * 5 * c5)))) * sc;
    f2 = (2 * c2 + t * (6 * c3 + t * (12 * c4 + t * 20 * c5))) * sc * sc;
  }
}

// Monomials of (x, y, z) of degrees 0 .. lmax, ordered as `monomials`.
ZERNA_ALWAYS_INLINE void monomials4(const v4& x, const v4& y, const v4& z, int lmax, v4 (*m)[28]) {
  m[0][0] = v4{} + 1.0;
  for (int l = 1; l <= lmax; ++l) {
    const v4* p = m[l - 1];
    v4* o = m[l];
    const int n1 = nmono(l - 1);
    for (int k = 0; k < n1; ++k) o[k] = x * p[k];
    for (int j = 0; j < l; ++j) o[n1 + j] = y * p[n1 - l + j];
    o[n1 + l] = z * p[n1 - 1];
  }
}

// sum_k c[k] m[k] over the n monomials of one degree, in two chains.
template <int N>
ZERNA_ALWAYS_INLINE void dot4n(const double* c, const v4* m, v4& s) {
  v4 s0 = c[0] * m[0], s1 = v4{};
  for (int k = 1; k + 1 < N; k += 2) {
    s1 += c[k] * m[k];
    s0 += c[k + 1] * m[k + 1];
  }
  if (N % 2 == 0) s1 += c[N - 1] * m[N - 1];
  s = s0 + s1;
}
ZERNA_ALWAYS_INLINE void dot4(const double* c, const v4* m, int n, v4& s) {
  switch (n) {
    case 1: s = c[0] * m[0]; break;
    case 3: dot4n<3>(c, m, s); break;
    case 6: dot4n<6>(c, m, s); break;
    case 10: dot4n<10>(c, m, s); break;
    case 15: dot4n<15>(c, m, s); break;
    case 21: dot4n<21>(c, m, s); break;
    default: dot4n<28>(c, m, s); break;
  }
}

// Adds four copies j0 .. j0 + 3 of the run (the first `live` of them
// real) of atom A to the lanes' sums. The levels' polynomials are the
// atom's own at w = F u, F each copy's frame; their gradient and Hessian
// in u are F^T grad and F^T H F of those at w, summed over the levels in
// the atom's frame and turned once.
template <bool Deriv>
ZERNA_ALWAYS_INLINE void quad(const DensityModel& dm, const AtomDensity& A, const Run& run, int j0, int live,
                              LaneSums& acc) {
  const v4 zero{}, one = v4{} + 1.0;
  v4 vx, vy, vz, d2;
  load4(run.vx + j0, vx);
  load4(run.vy + j0, vy);
  load4(run.vz + j0, vz);
  load4(run.d2 + j0, d2);
  const v4 d = {std::sqrt(d2[0]), std::sqrt(d2[1]), std::sqrt(d2[2]), std::sqrt(d2[3])};
  const v4 tiny = v4{} + kOnNucleus;
  const v4 dd = d < tiny ? tiny : d;
  const v4 inv = 1.0 / dd;
  v4 f = zero, f1 = zero, f2 = zero;
  if (!A.tab.empty()) table4<Deriv>(A.tab.data(), d, f, f1, f2);
  v4 g = f;
  v4 ux = zero, uy = zero, uz = zero;
  const bool lev = !A.levels.empty();
  if (Deriv || lev) {
    const v4i away = d >= tiny;
    const v4 id = one / (away ? d : one);
    ux = away ? vx * id : zero;
    uy = away ? vy * id : zero;
    uz = away ? vz * id : zero;
  }
  const v4 u[3] = {ux, uy, uz};
  v4 gr[3] = {zero, zero, zero}, H[6] = {zero, zero, zero, zero, zero, zero};
  if (Deriv) {
    const v4 a = f2, b = f1 * inv;  // f'' u u^T + (f'/d)(I - u u^T)
    H[0] = b + (a - b) * ux * ux;
    H[1] = b + (a - b) * uy * uy;
    H[2] = b + (a - b) * uz * uz;
    H[3] = (a - b) * ux * uy;
    H[4] = (a - b) * ux * uz;
    H[5] = (a - b) * uy * uz;
    for (int k = 0; k < 3; ++k) gr[k] = f1 * u[k];
  }
  static const int ii[6] = {0, 1, 2, 0, 0, 1}, jj[6] = {0, 1, 2, 1, 2, 2};

  if (lev) {
    const double* M[4];
    for (int j = 0; j < 4; ++j) M[j] = dm.frames[dm.copies[static_cast<size_t>(run.copy[j0 + j])].frame][0].data();
    v4 F[9];
    for (int k = 0; k < 9; ++k) {
      const v2 lo = {M[0][k], M[1][k]}, hi = {M[2][k], M[3][k]};
      F[k] = __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
    }
    const v4 wx = F[0] * ux + F[1] * uy + F[2] * uz, wy = F[3] * ux + F[4] * uy + F[5] * uz,
             wz = F[6] * ux + F[7] * uy + F[8] * uz;
    int lmax = 0;
    for (const LevelRadial& lv : A.levels) lmax = std::max(lmax, lv.l);
    v4 mono[kMaxOrder + 1][28];
    monomials4(wx, wy, wz, lmax, mono);
    // One exponential per level exponent; arguments outside the vector's
    // range go to the library.
    v4 E[kMaxOrder + 1];
    const int ne = std::min(static_cast<int>(A.ex.size()) - A.nsx, kMaxOrder + 1);
    for (int i = 0; i < ne; ++i) {
      const v4 x = -A.ex[static_cast<size_t>(A.nsx + i)] * dd;
      exp4(x, E[i]);
      for (int j = 0; j < 4; ++j)
        if (!(x[j] >= kExpLo && x[j] <= kExpHi)) E[i][j] = std::exp(x[j]);
    }
    const double* P = A.lpool.data();
    // Over the levels: the factor of u in the gradient, R/d grad S, and the
    // Hessian's factors of u u^T, of I - u u^T, of the symmetrised
    // u (grad S)^T, and R/d^2 of Hess S; the polynomial terms at w.
    v4 Au = zero, Cuu = zero, CI = zero, GL[3] = {zero, zero, zero}, XL[3] = {zero, zero, zero},
       HL[6] = {zero, zero, zero, zero, zero, zero};
    for (size_t iv = 0; iv < A.levels.size(); ++iv) {
      const LevelRadial& lv = A.levels[iv];
      const int l = lv.l;
      const int n0 = nmono(l), n1 = nmono(l - 1), n2 = nmono(l - 2);
      v4 R = lv.c * E[A.level_x[iv] - A.nsx];
      for (int k = 0; k < lv.n; ++k) R *= dd;
      v4 S;
      dot4(P, mono[l], n0, S);
      g += R * S;
      if (Deriv) {
        const v4 q = lv.n * inv - lv.a;
        const v4 R1 = R * q, R2 = R * (q * q - lv.n * inv * inv);
        const v4* m1 = mono[l - 1];
        v4 gx, gy, gz;
        dot4(P + n0, m1, n1, gx);
        dot4(P + n0 + n1, m1, n1, gy);
        dot4(P + n0 + 2 * n1, m1, n1, gz);
        const v4 Rd = R * inv, Rd2 = R * inv * inv;
        Au += R1 * S - Rd * (l * S);
        GL[0] += Rd * gx;
        GL[1] += Rd * gy;
        GL[2] += Rd * gz;
        Cuu += (R2 - 2.0 * l * R1 * inv + l * (l + 1.0) * Rd2) * S;
        const v4 cx = R1 * inv - l * Rd2;
        CI += cx * S;
        XL[0] += cx * gx;
        XL[1] += cx * gy;
        XL[2] += cx * gz;
        if (l >= 2) {
          const v4* m2 = mono[l - 2];
          const double* h = P + n0 + 3 * n1;
          for (int k = 0; k < 6; ++k) {
            v4 hk;
            dot4(h + k * n2, m2, n2, hk);
            HL[k] += Rd2 * hk;
          }
        }
      }
      P += n0 + 3 * n1 + (l >= 2 ? 6 * n2 : 0);
    }
    if (Deriv) {
      // F^T of the vectors, F^T Hs F of the Hessian terms.
      const v4 gS[3] = {F[0] * GL[0] + F[3] * GL[1] + F[6] * GL[2], F[1] * GL[0] + F[4] * GL[1] + F[7] * GL[2],
                        F[2] * GL[0] + F[5] * GL[1] + F[8] * GL[2]};
      const v4 y[3] = {F[0] * XL[0] + F[3] * XL[1] + F[6] * XL[2], F[1] * XL[0] + F[4] * XL[1] + F[7] * XL[2],
                       F[2] * XL[0] + F[5] * XL[1] + F[8] * XL[2]};
      const v4 Hs[3][3] = {{HL[0], HL[3], HL[4]}, {HL[3], HL[1], HL[5]}, {HL[4], HL[5], HL[2]}};
      v4 T[3][3];
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) T[r][c] = Hs[r][0] * F[c] + Hs[r][1] * F[3 + c] + Hs[r][2] * F[6 + c];
      for (int k = 0; k < 3; ++k) gr[k] += Au * u[k] + gS[k];
      for (int k = 0; k < 6; ++k) {
        const int i = ii[k], j = jj[k];
        const v4 uu = u[i] * u[j];
        const v4 hS = F[i] * T[0][j] + F[3 + i] * T[1][j] + F[6 + i] * T[2][j];
        H[k] += Cuu * uu + CI * ((i == j ? one : zero) - uu) + (u[i] * y[j] + y[i] * u[j]) + hS;
      }
    }
  }

  // Taper from 7.5 to 8 A.
  bool taper = false;
  for (int j = 0; j < 4; ++j) taper = taper || d[j] > kTaper;
  if (taper) {
    v4 w = one, w1 = zero, w2 = zero;
    for (int j = 0; j < 4; ++j)
      if (d[j] > kTaper) {
        const double x = (d[j] - kTaper) * kTwoPi;
        w[j] = (std::cos(x) + 1.0) * 0.5;
        w1[j] = -0.5 * kTwoPi * std::sin(x);
        w2[j] = -0.5 * kTwoPi * kTwoPi * std::cos(x);
      }
    if (Deriv) {
      for (int k = 0; k < 6; ++k) {
        const int i = ii[k], j = jj[k];
        const v4 uu = u[i] * u[j];
        H[k] = w * H[k] + w2 * g * uu + w1 * inv * g * ((i == j ? one : zero) - uu) + w1 * (u[i] * gr[j] + gr[i] * u[j]);
      }
      for (int k = 0; k < 3; ++k) gr[k] = w * gr[k] + w1 * g * u[k];
    }
    g *= w;
  }
  const v4i on = v4i{0, 1, 2, 3} < live;
  v4 wt;
  for (int j = 0; j < 4; ++j) wt[j] = dm.copies[static_cast<size_t>(run.copy[j0 + j])].weight;
  acc.rho += on ? wt * g : zero;
  if (Deriv) {
    for (int k = 0; k < 3; ++k) acc.grad[k] += on ? wt * gr[k] : zero;
    for (int k = 0; k < 6; ++k) acc.hess[k] += on ? wt * H[k] : zero;
  }
}

// Adds the m copies of the run, all of atom A.
template <bool Deriv>
ZERNA_ALWAYS_INLINE void add_run(const DensityModel& dm, const AtomDensity& A, Run& run, int m, LaneSums& acc,
                                 CopyBatch& b, DensityDerivs& out) {
  if (!A.lanes || m < kLaneMin) {
    for (int j = 0; j < m; ++j) batch_copy_at<Deriv>(dm, run.copy[j], {run.vx[j], run.vy[j], run.vz[j]}, run.d2[j], b, out);
    return;
  }
  for (int j = m; j % 4 != 0; ++j) {
    run.vx[j] = run.vx[m - 1];
    run.vy[j] = run.vy[m - 1];
    run.vz[j] = run.vz[m - 1];
    run.d2[j] = run.d2[m - 1];
    run.copy[j] = run.copy[m - 1];
  }
  for (int j0 = 0; j0 < m; j0 += 4) quad<Deriv>(dm, A, run, j0, m - j0, acc);
}

// The sum over the copies of the bin of r within reach of it; `shift` is
// the cell the crystal's point was brought from (XTAL leaves out the
// reference molecule's own copies there).
template <bool Deriv>
ZERNA_ALWAYS_INLINE void sum_binned(const DensityModel& dm, const Vec3& r, const std::array<int, 3>& shift,
                                    DensityDerivs& out) {
  const long bin = bin_of(dm, r);
  if (bin < 0) return;
  CopyBatch b;
  Run run;
  LaneSums acc;
  acc.rho = v4{};
  for (v4& x : acc.grad) x = v4{};
  for (v4& x : acc.hess) x = v4{};
  const size_t ib = static_cast<size_t>(bin);
  const int* items = dm.bin_items.data();
  const double* X = dm.ix.data();
  const double* Y = dm.iy.data();
  const double* Z = dm.iz.data();
  const bool exclude = dm.exclude;
  int k = dm.bin_start[ib];
  for (int j = dm.run_start[ib]; j < dm.run_start[ib + 1]; ++j) {
    const int end = dm.run_end[static_cast<size_t>(j)];
    const AtomDensity& A = dm.atoms[static_cast<size_t>(dm.run_atom[static_cast<size_t>(j)])];
    if (A.tab.empty() && A.et.empty() && A.levels.empty() && A.ell.terms.empty()) {
      k = end;
      continue;
    }
    const double cut2 = A.cut2;
    int m = 0;
    for (; k < end; ++k) {
      const double dx = r[0] - X[k], dy = r[1] - Y[k], dz = r[2] - Z[k];
      const double d2 = dx * dx + dy * dy + dz * dz;
      const int q = items[k];
      run.vx[m] = dx;
      run.vy[m] = dy;
      run.vz[m] = dz;
      run.d2[m] = d2;
      run.copy[m] = q;
      // Without branches on the distance: copies in and out of reach mix.
      int in = static_cast<int>(d2 < cut2);
      if (exclude) {
        const CopyDensity& c = dm.copies[static_cast<size_t>(q)];
        in &= static_cast<int>(!(c.ref && c.home[0] + shift[0] == 0 && c.home[1] + shift[1] == 0 && c.home[2] + shift[2] == 0));
      }
      m += in;
      if (m == Run::kMax) {
        add_run<Deriv>(dm, A, run, m, acc, b, out);
        m = 0;
      }
    }
    if (m > 0) add_run<Deriv>(dm, A, run, m, acc, b, out);
  }
  flush<Deriv>(dm, b, out);
  out.rho += lane_sum(acc.rho);
  if (Deriv) {
    for (int i = 0; i < 3; ++i) out.grad[static_cast<size_t>(i)] += lane_sum(acc.grad[i]);
    for (int i = 0; i < 6; ++i) out.hess[static_cast<size_t>(i)] += lane_sum(acc.hess[i]);
  }
}

void sum_value_base(const DensityModel& dm, const Vec3& r, const std::array<int, 3>& s, DensityDerivs& out) {
  sum_binned<false>(dm, r, s, out);
}
void sum_derivs_base(const DensityModel& dm, const Vec3& r, const std::array<int, 3>& s, DensityDerivs& out) {
  sum_binned<true>(dm, r, s, out);
}
ZERNA_TARGET_AVX2 void sum_value_avx2(const DensityModel& dm, const Vec3& r, const std::array<int, 3>& s,
                                      DensityDerivs& out) {
  sum_binned<false>(dm, r, s, out);
}
ZERNA_TARGET_AVX2 void sum_derivs_avx2(const DensityModel& dm, const Vec3& r, const std::array<int, 3>& s,
                                       DensityDerivs& out) {
  sum_binned<true>(dm, r, s, out);
}

// Every copy of a model too small to bin, in list order.
template <bool Deriv>
void sum_all(const DensityModel& dm, const Vec3& r, DensityDerivs& out) {
  CopyBatch b;
  for (size_t q = 0; q < dm.copies.size(); ++q) batch_copy<Deriv>(dm, static_cast<int>(q), r, b, out);
  flush<Deriv>(dm, b, out);
}

}  // namespace

long bin_of(const DensityModel& dm, const Vec3& r) {
  if (!dm.binned) return -1;
  size_t b = 0, stride = 1;
  for (int k = 0; k < 3; ++k) {
    const double x = (r[k] - dm.bin0[k]) / dm.bin;
    const int n = dm.nbin[static_cast<size_t>(k)];
    if (!(x >= 0.0 && x < n)) return -1;
    b += static_cast<size_t>(std::min(static_cast<int>(x), n - 1)) * stride;
    stride *= static_cast<size_t>(n);
  }
  return static_cast<long>(b);
}

BinCopies bin_copies(const DensityModel& dm, const Vec3& r) {
  BinCopies out;
  const long b = bin_of(dm, r);
  if (b < 0) return out;
  out.copy = dm.bin_items.data() + dm.bin_start[static_cast<size_t>(b)];
  out.n = dm.bin_start[static_cast<size_t>(b) + 1] - dm.bin_start[static_cast<size_t>(b)];
  return out;
}

void eval_density(const DensityModel& dm, const Vec3& r, int order, DensityDerivs& out) {
  out = DensityDerivs();
  if (dm.parts.unit) {
    out.rho = 1.0;
    return;
  }
  if (dm.parts.zero) return;
  // The crystal's density is that of the point brought into the cell.
  Vec3 x = r;
  std::array<int, 3> m{};
  if (dm.periodic) {
    const Vec3 f = mat_vec(dm.Pinv, r);
    for (int k = 0; k < 3; ++k) m[static_cast<size_t>(k)] = static_cast<int>(std::floor(f[k] + dm.t0[k]));
    const Vec3 t = mat_vec(dm.P, {static_cast<double>(m[0]), static_cast<double>(m[1]), static_cast<double>(m[2])});
    x = {r[0] - t[0], r[1] - t[1], r[2] - t[2]};
  }
  if (!dm.binned) {
    if (order > 0)
      sum_all<true>(dm, x, out);
    else
      sum_all<false>(dm, x, out);
    return;
  }
  // Asked once: the points are many.
  static const bool avx2 = zlib::simd_avx2();
  if (order > 0)
    (avx2 ? sum_derivs_avx2 : sum_derivs_base)(dm, x, m, out);
  else
    (avx2 ? sum_value_avx2 : sum_value_base)(dm, x, m, out);
}

double eval_density_value(const DensityModel& dm, const Vec3& r) {
  DensityDerivs d;
  eval_density(dm, r, 0, d);
  return d.rho;
}

double eval_copy_density(const DensityModel& dm, size_t k, const Vec3& r) {
  if (dm.parts.unit) return 1.0;
  if (dm.parts.zero || k >= dm.copies.size()) return 0.0;
  DensityDerivs d;
  add_copy<false>(dm, dm.copies[k], r, d);
  return d.rho;
}

}  // namespace vzerna
