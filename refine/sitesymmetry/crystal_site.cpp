// The crystallographic site of an atom from the operators of its space
// group: every relation follows from the averages of the site operators,
// which project onto what the site leaves free.
#include "sitesymmetry/crystal_site.h"

#include <algorithm>
#include <cmath>

#include "Lib/matrix3.h"

namespace zerna {

namespace {

// Turns symmetry cards into a list of distinct operators, picks those that leave one position in
// place, and derives from their averages which coordinates and tensor components stay free. The
// list made by space_group_ops goes to site_operators, whose result is the site list that the
// relation, averaging, frame and point-group functions take. Held tensors pass through beta_matrix
// and beta_vector around the R beta R' products, while the positivity functions go through the
// Cartesian frame to reach principal values. The averages are projections only if the site list is
// a complete group with no operator weighted twice.
constexpr double kZero = 1e-9;

// Undoes single-precision rounding: 0.33333334 becomes 8/24, while 0.3333 lies 3.3e-5 away,
// outside the 1e-5 window, and is returned as it came.
double snap24(double v) {
  const double r = std::round(v * 24.0) / 24.0;
  return std::fabs(r - v) < 1e-5 ? r : v;
}

bool same_op(const SpaceOp& a, const SpaceOp& b) {
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j)
      if (std::fabs(a.R[i][j] - b.R[i][j]) > 1e-6) return false;
    // Translations that differ by whole cells count as equal: 0 and 1 give d = -1, which is 0 away
    // from its nearest integer.
    const double d = a.t[i] - b.t[i];
    if (std::fabs(d - std::round(d)) > 1e-6) return false;
  }
  return true;
}

// The plain ratios a relation word can carry.
bool plain_ratio(double& r) {
  for (double p : {1.0, -1.0, 2.0, 0.5}) {
    // The tolerance is relative: 0.4996 is off by 0.0004 against a limit of 0.0005, so r is
    // overwritten with 0.5. A ratio of -2 or -0.5 matches nothing and r stays.
    if (std::fabs(r - p) <= 1e-3 * std::fabs(p)) {
      r = p;
      return true;
    }
  }
  return false;
}

// Relations from the rows of a row-reduced basis of the free subspace:
// every column that is no pivot depends on the pivot columns.
template <size_t N>
std::vector<SiteRelation> relations_of(const std::vector<std::array<double, N>>& m, const std::vector<size_t>& piv) {
  std::vector<SiteRelation> out;
  for (size_t j = 0; j < N; ++j) {
    if (std::find(piv.begin(), piv.end(), j) != piv.end()) continue;
    SiteRelation r;
    r.dep = static_cast<int>(j);
    int terms = 0;
    // A pivot column holds 1 in its own row and 0 elsewhere, so m[i][j] is the weight of pivot i
    // in column j. The single row {1, 0.5, 0} with pivot 0 makes parameter 1 half of parameter 0,
    // and leaves parameter 2 without a term.
    for (size_t i = 0; i < piv.size(); ++i) {
      if (std::fabs(m[i][j]) < kZero) continue;
      if (++terms == 1) {
        r.kept = static_cast<int>(piv[i]);
        r.ratio = m[i][j];
      }
    }
    // No term also counts as plain: kept stays -1 and the parameter is fixed. With two or more
    // terms only the first pivot is recorded.
    r.plain = terms <= 1;
    out.push_back(r);
  }
  return out;
}

// Tensor slots: (row, column) of U11 U22 U33 U12 U13 U23.
constexpr int kSlot[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};

// The held tensor as a symmetric matrix: the cross factors hold the 2 of
// the cross terms.
Mat3d beta_matrix(const std::array<double, 6>& b) {
  Mat3d m{};
  for (size_t a = 0; a < 6; ++a) {
    const int i = kSlot[a][0], j = kSlot[a][1];
    const double v = a < 3 ? b[a] : 0.5 * b[a];
    m[static_cast<size_t>(i)][static_cast<size_t>(j)] = m[static_cast<size_t>(j)][static_cast<size_t>(i)] = v;
  }
  return m;
}

// Reverses beta_matrix, so the doubling must match the halving there: a matrix entry of 0.3 off
// the diagonal is held as 0.6.
std::array<double, 6> beta_vector(const Mat3d& m) {
  std::array<double, 6> b{};
  for (size_t a = 0; a < 6; ++a) {
    const double v = m[static_cast<size_t>(kSlot[a][0])][static_cast<size_t>(kSlot[a][1])];
    b[a] = a < 3 ? v : 2.0 * v;
  }
  return b;
}

Mat3d mul(const Mat3d& a, const Mat3d& b) {
  Mat3d c{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j)
      for (size_t k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}

Mat3d transpose(const Mat3d& a) {
  Mat3d t{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) t[i][j] = a[j][i];
  return t;
}

// Divides the transposed cofactors by the determinant, which is expanded along the first row from
// the first column of c. A singular matrix gives all zeros instead of a division by zero.
Mat3d inverse(const Mat3d& a) {
  Mat3d c{};
  c[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  c[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
  c[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
  c[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  c[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
  c[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
  c[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  c[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
  c[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  const double det = a[0][0] * c[0][0] + a[0][1] * c[1][0] + a[0][2] * c[2][0];
  for (auto& row : c)
    for (double& v : row) v = det != 0.0 ? v / det : 0.0;
  return c;
}

}  // namespace

std::vector<SpaceOp> space_group_ops(const SymmModule& s) {
  std::vector<SpaceOp> ops;
  // A lattice count of 0 still gives one pass, over the first entry of LATT; without it no
  // operator would be made.
  const int nlat = std::max(s.NLAT, 1);
  const int ncent = s.CENTRO == 1 ? 2 : 1;
  for (int c = 0; c < nlat && c < static_cast<int>(s.LATT.size()); ++c)
    for (int n = 0; n < s.NSYM && n < SymmModule::kMaxCards; ++n)
      for (int pass = 0; pass < ncent; ++pass) {
        // The second pass follows the card with the inversion, so R and t both change sign; the
        // centring vector is added with its own sign in both passes.
        const double sign = pass == 0 ? 1.0 : -1.0;
        SpaceOp op;
        for (size_t i = 0; i < 3; ++i) {
          // The card matrix is stored with its indices swapped relative to R[row][column].
          for (size_t j = 0; j < 3; ++j) op.R[i][j] = sign * s.ROT_SYM[static_cast<size_t>(n)][j][i];
          double t = sign * snap24(s.TRAN_SYM[static_cast<size_t>(n)][i]) + snap24(s.LATT[static_cast<size_t>(c)][i]);
          // Brings t into one cell: -1/3 becomes 2/3. The 1e-9 sends a sum a hair below 1 to about
          // 0 instead of leaving it near 1.
          op.t[i] = t - std::floor(t + 1e-9);
        }
        // Cards may already contain an operator that the inversion or a centring produces again. A
        // repeat would weight the site averages unevenly and upset the counts in site_point_group.
        if (std::none_of(ops.begin(), ops.end(), [&](const SpaceOp& o) { return same_op(o, op); })) ops.push_back(op);
      }
  return ops;
}

std::vector<SpaceOp> site_operators(const std::vector<SpaceOp>& ops, const Mat3f& g, const Vec3d& x, double tol_A) {
  std::vector<SpaceOp> site;
  for (const SpaceOp& op : ops) {
    Vec3d d{}, n{};
    for (size_t i = 0; i < 3; ++i) {
      double v = op.t[i] - x[i];
      for (size_t j = 0; j < 3; ++j) v += op.R[i][j] * x[j];
      // For R = -1, t = 0 and x = 0.5, v is -1, so n is -1 and d is 0. Subtracting n from t below
      // gives 1, and -0.5 + 1 lands on 0.5 again.
      n[i] = std::round(v);
      d[i] = v - n[i];
    }
    double q = 0.0;
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j) q += d[i] * static_cast<double>(g[i][j]) * d[j];
    // q is a squared length in the metric g, hence the squared tolerance. The negated form also
    // drops an operator whose q is NaN.
    if (!(q < tol_A * tol_A)) continue;
    SpaceOp s = op;
    for (size_t i = 0; i < 3; ++i) s.t[i] -= n[i];
    bool identity = true;
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j) identity = identity && std::fabs(s.R[i][j] - (i == j ? 1.0 : 0.0)) < 1e-9;
    if (identity)
      site.insert(site.begin(), s);
    else
      site.push_back(s);
  }
  return site;
}

SiteRelations site_relations(const std::vector<SpaceOp>& site, const Vec3d& x, const std::array<float, 6>& uijfac) {
  SiteRelations out;
  out.x = x;
  // The identity alone leaves every parameter free, so x is returned as given with no relations.
  if (site.size() <= 1) return out;
  const double n = static_cast<double>(site.size());

  // Coordinates: the centre of the atom's images under the site operators
  // lies on the site, and the mean rotation projects onto its directions.
  Mat3d P{};
  Vec3d c{};
  for (const SpaceOp& op : site)
    for (size_t i = 0; i < 3; ++i) {
      // c becomes the mean of R x + t. This needs the cell shifts already taken out by
      // site_operators, or images from different cells would be averaged.
      c[i] += op.t[i] / n;
      for (size_t j = 0; j < 3; ++j) {
        P[i][j] += op.R[i][j] / n;
        c[i] += op.R[i][j] * x[j] / n;
      }
    }
  out.x = c;
  std::vector<std::array<double, 3>> m3;
  // The columns of P span the free directions and are laid down as rows for the reduction. A
  // mirror exchanging x and y gives (0.5, 0.5, 0) twice and (0, 0, 1), reduced to (1, 1, 0) and
  // (0, 0, 1): y follows x, and z is free.
  for (size_t j = 0; j < 3; ++j) m3.push_back({P[0][j], P[1][j], P[2][j]});
  const std::vector<size_t> piv3 = reduced_row_echelon(m3, kZero);
  out.xyz = relations_of(m3, piv3);
  for (SiteRelation& r : out.xyz) {
    const size_t d = static_cast<size_t>(r.dep);
    if (r.kept < 0) {
      r.offset = snap24(c[d]);
    } else {
      // The ratio is rounded before the offset is computed from it: x = 0.2 and y = 0.7 with ratio
      // 1 give an offset of 0.5.
      r.plain = r.plain && plain_ratio(r.ratio);
      r.offset = snap24(c[d] - r.ratio * c[static_cast<size_t>(r.kept)]);
    }
  }

  // Tensor: the mean of R beta R' over the site projects onto the tensors
  // the site allows (held components, exact for the integer operators).
  std::array<std::array<double, 6>, 6> Q{};
  for (const SpaceOp& op : site)
    for (size_t a = 0; a < 6; ++a) {
      // Column a of Q is the averaged image of a tensor whose component a alone is 1.
      std::array<double, 6> e{};
      e[a] = 1.0;
      const std::array<double, 6> t = beta_vector(mul(mul(op.R, beta_matrix(e)), transpose(op.R)));
      for (size_t b = 0; b < 6; ++b) Q[b][a] += t[b] / n;
    }
  std::vector<std::array<double, 6>> m6;
  for (size_t j = 0; j < 6; ++j) m6.push_back({Q[0][j], Q[1][j], Q[2][j], Q[3][j], Q[4][j], Q[5][j]});
  const std::vector<size_t> piv6 = reduced_row_echelon(m6, kZero);
  out.uij = relations_of(m6, piv6);
  for (SiteRelation& r : out.uij) {
    // A component without a free term is zero; tensors feel no translation, so the offset stays 0.
    if (r.kept < 0) continue;
    // held = Uij x Fij: a ratio of held values times F_kept / F_dep is the
    // ratio of the Uij.
    const double fk = uijfac[static_cast<size_t>(r.kept)], fd = uijfac[static_cast<size_t>(r.dep)];
    // If F12 is twice F11, a held ratio of 1 becomes 0.5, that is U12 = U11 / 2. The plain test
    // must come after this scaling, since it judges the Uij ratio.
    if (fk > 0.0 && fd > 0.0) r.ratio *= fk / fd;
    r.plain = r.plain && plain_ratio(r.ratio);
  }
  return out;
}

std::array<double, 6> site_average_beta(const std::vector<SpaceOp>& site, const std::array<double, 6>& beta) {
  if (site.empty()) return beta;
  const Mat3d b = beta_matrix(beta);
  Mat3d sum{};
  for (const SpaceOp& op : site) {
    const Mat3d t = mul(mul(op.R, b), transpose(op.R));
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j) sum[i][j] += t[i][j] / static_cast<double>(site.size());
  }
  return beta_vector(sum);
}

bool tensor_off_site(const std::vector<SpaceOp>& site, const std::array<double, 6>& beta,
                     const std::array<float, 6>& uijfac, double tol_U) {
  if (site.size() <= 1) return false;
  // The shift of each held component is divided by its factor to compare it in A^2; components
  // with a zero factor are skipped.
  const std::array<double, 6> avg = site_average_beta(site, beta);
  for (size_t k = 0; k < 6; ++k)
    if (uijfac[k] != 0.0f && std::fabs(avg[k] - beta[k]) / uijfac[k] > tol_U) return true;
  return false;
}

Mat3d orth_of(const CellModule& c) {
  double cell[3], cosines[3], m[9];
  for (size_t k = 0; k < 3; ++k) {
    cell[k] = c.ABC[k];
    cosines[k] = c.COSABG[k];
  }
  zlib::orth_matr(cell, cosines, m);
  // The nine values are read column by column: m[3] goes to row 0, column 1.
  Mat3d o{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) o[i][j] = m[j * 3 + i];
  return o;
}

namespace {

// Principal values (ascending) and axes of the held tensor in the Cartesian
// frame, from M N U N' M' (N the reciprocal lengths).
bool cartesian_principal(const CellModule& c, const std::array<float, 6>& held, std::array<double, 3>& w, zlib::Sym3& v) {
  const Mat3d M = orth_of(c);
  Mat3d U{};
  for (size_t a = 0; a < 6; ++a) {
    const size_t i = static_cast<size_t>(kSlot[a][0]), j = static_cast<size_t>(kSlot[a][1]);
    const double f = c.UIJFAC[a];
    // Dividing by the factor gives Uij, and the two reciprocal lengths apply N on both sides, so
    // only M is left to apply.
    U[i][j] = U[j][i] = f != 0.0 ? held[a] / f * c.RCPABC[i] * c.RCPABC[j] : 0.0;
  }
  const Mat3d Uc = mul(mul(M, U), transpose(M));
  zlib::Sym3 a{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) a[i][j] = Uc[i][j];
  return zlib::sym_eigen3(a, w, v);
}

}  // namespace

bool tensor_positive_definite(const CellModule& c, const std::array<float, 6>& held) {
  std::array<double, 3> w{};
  zlib::Sym3 v{};
  return !cartesian_principal(c, held, w, v) || w[0] > 0.0;
}

bool positive_site_tensor(const std::vector<SpaceOp>& site, const CellModule& c, std::array<float, 6>& held) {
  std::array<double, 3> w{};
  zlib::Sym3 v{};
  // A smallest value of 0.0001 also returns here unchanged: kLeastPrincipalU is applied only once
  // some value is zero or negative.
  if (!cartesian_principal(c, held, w, v) || w[0] > 0.0) return false;
  const Mat3d M = orth_of(c);
  // Rebuilds the tensor from its axes, the columns of v: values (-0.002, 0.01, 0.02) go back in as
  // (0.0005, 0.01, 0.02).
  Mat3d P{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j)
      for (size_t k = 0; k < 3; ++k) P[i][j] += v[i][k] * std::max(w[k], kLeastPrincipalU) * v[j][k];
  // Retraces cartesian_principal backwards: the inverse of M on both sides, then out with the
  // reciprocal lengths and in with the factors.
  const Mat3d Mi = inverse(M);
  const Mat3d F = mul(mul(Mi, P), transpose(Mi));
  std::array<double, 6> b{};
  for (size_t k = 0; k < 6; ++k) {
    const size_t i = static_cast<size_t>(kSlot[k][0]), j = static_cast<size_t>(kSlot[k][1]);
    b[k] = F[i][j] / (c.RCPABC[i] * c.RCPABC[j]) * c.UIJFAC[k];
  }
  b = site_average_beta(site, b);
  for (size_t k = 0; k < 6; ++k) held[k] = static_cast<float>(b[k]);
  return true;
}

std::vector<Mat3d> site_rotations_in_frame(const std::vector<SpaceOp>& site, const Mat3d& orth, const Mat3d& frame) {
  const Mat3d oi = inverse(orth);
  std::vector<Mat3d> out;
  // M R M^-1 is the operator in Cartesian axes. The transpose stands in for the inverse of frame,
  // which holds only while its rows are orthonormal.
  for (const SpaceOp& op : site) out.push_back(mul(mul(frame, mul(mul(orth, op.R), oi)), transpose(frame)));
  return out;
}

std::string site_point_group(const std::vector<SpaceOp>& site) {
  // Operators of each kind, by determinant and trace (both the same in any
  // basis): 2 3 4 6, then -1 m -3 -4 -6.
  std::array<int, 9> n{};
  for (const SpaceOp& op : site) {
    const Mat3d& r = op.R;
    const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                       r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                       r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    const int tr = static_cast<int>(std::lround(r[0][0] + r[1][1] + r[2][2]));
    if (det > 0.0) {
      // A rotation has trace 1 + 2 cos(angle), so 2, 3, 4 and 6 give -1, 0, 1 and 2. The identity,
      // with trace 3, is not counted.
      const int k = tr == -1 ? 0 : tr == 0 ? 1 : tr == 1 ? 2 : tr == 2 ? 3 : -1;
      if (k >= 0) ++n[static_cast<size_t>(k)];
    } else {
      // An improper operator is a rotation times the inversion, which negates the trace: a mirror
      // is an inverted twofold rotation, so -1 becomes 1.
      const int k = tr == -3 ? 4 : tr == 1 ? 5 : tr == 0 ? 6 : tr == -1 ? 7 : tr == -2 ? 8 : -1;
      if (k >= 0) ++n[static_cast<size_t>(k)];
    }
  }
  // Counts leave out the identity: mm2 has one twofold rotation and two mirrors. All nine must
  // agree, so an incomplete site list may match another group or none.
  static const std::pair<const char*, std::array<int, 9>> groups[] = {
      {"1", {0, 0, 0, 0, 0, 0, 0, 0, 0}},      {"-1", {0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"2", {1, 0, 0, 0, 0, 0, 0, 0, 0}},      {"m", {0, 0, 0, 0, 0, 1, 0, 0, 0}},
      {"2/m", {1, 0, 0, 0, 1, 1, 0, 0, 0}},    {"222", {3, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"mm2", {1, 0, 0, 0, 0, 2, 0, 0, 0}},    {"mmm", {3, 0, 0, 0, 1, 3, 0, 0, 0}},
      {"4", {1, 0, 2, 0, 0, 0, 0, 0, 0}},      {"-4", {1, 0, 0, 0, 0, 0, 0, 2, 0}},
      {"4/m", {1, 0, 2, 0, 1, 1, 0, 2, 0}},    {"422", {5, 0, 2, 0, 0, 0, 0, 0, 0}},
      {"4mm", {1, 0, 2, 0, 0, 4, 0, 0, 0}},    {"-42m", {3, 0, 0, 0, 0, 2, 0, 2, 0}},
      {"4/mmm", {5, 0, 2, 0, 1, 5, 0, 2, 0}},  {"3", {0, 2, 0, 0, 0, 0, 0, 0, 0}},
      {"-3", {0, 2, 0, 0, 1, 0, 2, 0, 0}},     {"32", {3, 2, 0, 0, 0, 0, 0, 0, 0}},
      {"3m", {0, 2, 0, 0, 0, 3, 0, 0, 0}},     {"-3m", {3, 2, 0, 0, 1, 3, 2, 0, 0}},
      {"6", {1, 2, 0, 2, 0, 0, 0, 0, 0}},      {"-6", {0, 2, 0, 0, 0, 1, 0, 0, 2}},
      {"6/m", {1, 2, 0, 2, 1, 1, 2, 0, 2}},    {"622", {7, 2, 0, 2, 0, 0, 0, 0, 0}},
      {"6mm", {1, 2, 0, 2, 0, 6, 0, 0, 0}},    {"-6m2", {3, 2, 0, 0, 0, 4, 0, 0, 2}},
      {"6/mmm", {7, 2, 0, 2, 1, 7, 2, 0, 2}},  {"23", {3, 8, 0, 0, 0, 0, 0, 0, 0}},
      {"m-3", {3, 8, 0, 0, 1, 3, 8, 0, 0}},    {"432", {9, 8, 6, 0, 0, 0, 0, 0, 0}},
      {"-43m", {3, 8, 0, 0, 0, 6, 0, 6, 0}},   {"m-3m", {9, 8, 6, 0, 1, 9, 8, 6, 0}},
  };
  for (const auto& g : groups)
    if (g.second == n) return g.first;
  return "";
}

}  // namespace zerna
