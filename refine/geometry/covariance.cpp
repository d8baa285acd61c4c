// Uncertainties of derived geometry by first-order propagation: the gradient
// of each quantity is formed in Cartesian coordinates, carried to the
// fractional coordinates of the atoms (through the rotation of a symmetry
// code for an image), and contracted with the covariances of the refined
// variables, so that correlations within and between atoms all count.
#include "geometry/covariance.h"

#include <algorithm>
#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/matrix3.h"
#include "geometry/geom_state.h"
#include "model/line_tools.h"
#include "model/symmetry.h"
#include "sitesymmetry/crystal_site.h"
#include "solvers/matrix_storage.h"
#include "state/zerna_state.h"

namespace zerna {

// Axis i goes to axis j (either sense) under an operator whose matrix
// takes the basis vector e_i to +-e_j: lengths i and j are tied, and so
// are the angles opposite the axes two such images exchange.
void cell_parameter_ties(const SymmModule& sm, int tie[6]) {
  for (int k = 0; k < 6; ++k) tie[k] = k;
  auto root = [tie](int k) {
    while (tie[k] != k) k = tie[k];
    return k;
  };
  auto join = [&](int p, int q) {
    const int a = root(p), b = root(q);
    if (a != b) tie[std::max(a, b)] = std::min(a, b);
  };
  const int n = std::min<int>(sm.NSYM, SymmModule::kMaxCards);
  for (int c = 0; c < n; ++c) {
    // ROT_SYM holds the transpose: its row i is R e_i.
    const Mat3f& Rt = sm.ROT_SYM[static_cast<size_t>(c)];
    int image[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
      int nz = 0, at = -1;
      for (int j = 0; j < 3; ++j)
        if (std::fabs(Rt[static_cast<size_t>(i)][static_cast<size_t>(j)]) > 1e-4f) {
          ++nz;
          at = j;
        }
      if (nz == 1 && std::fabs(std::fabs(Rt[static_cast<size_t>(i)][static_cast<size_t>(at)]) - 1.0f) < 1e-4f) image[i] = at;
    }
    for (int i = 0; i < 3; ++i)
      if (image[i] >= 0) join(i, image[i]);
    // The angle opposite axis m lies between the other two.
    for (int m = 0; m < 3; ++m) {
      const int p = (m + 1) % 3, q = (m + 2) % 3;
      if (image[p] >= 0 && image[q] >= 0 && image[p] != image[q]) join(3 + m, 3 + (3 - image[p] - image[q]));
    }
  }
  for (int k = 0; k < 6; ++k) tie[k] = root(k);
}

namespace {

constexpr double kDeg = 57.2957763671875;  // 180/pi, as the listings print it
constexpr float kDegToRad = 0.01745329424738884f;

using D3 = std::array<double, 3>;

struct Orth {
  double m[3][3];  // Cartesian = m x
};

Orth orth(const ZernaState& st) {
  double cell[3], cosines[3], flat[9];
  for (int k = 0; k < 3; ++k) {
    cell[k] = st.cellmodule.ABC[static_cast<size_t>(k)];
    cosines[k] = st.cellmodule.COSABG[static_cast<size_t>(k)];
  }
  zlib::orth_matr(cell, cosines, flat);
  Orth o{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) o.m[i][j] = flat[j * 3 + i];
  return o;
}

D3 to_cart(const Orth& o, const Vec3& x) {
  D3 c{};
  for (int i = 0; i < 3; ++i) c[i] = o.m[i][0] * x[0] + o.m[i][1] * x[1] + o.m[i][2] * x[2];
  return c;
}

// Gradient with respect to Cartesian coordinates -> fractional coordinates.
Vec3 to_frac_grad(const Orth& o, const D3& g) {
  Vec3 f{};
  for (int j = 0; j < 3; ++j) f[j] = static_cast<float>(o.m[0][j] * g[0] + o.m[1][j] * g[1] + o.m[2][j] * g[2]);
  return f;
}

double dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const D3& a) { return std::sqrt(dot(a, a)); }
D3 scaled(const D3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
D3 add(const D3& a, const D3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
D3 sub(const D3& a, const D3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
D3 cross(const D3& a, const D3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

const Mat3 kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

float gof(const ZernaState& st) { return st.stats.gof_shift; }

bool cell_has_errors(const ZernaState& st) {
  float s = 0.0f;
  for (float v : st.cellmodule.CELLSIG) s += v;
  return s > 0.0f;
}

// Derivatives of the direct metric G_ij = a_i a_j cos(phi_ij) in the six cell
// parameters a, b, c (A) and alpha, beta, gamma (radians), with the
// parameters' uncertainties in the same units. Parameters that the
// lattice's symmetry makes equal (a = b of a tetragonal, trigonal or
// hexagonal cell; a = b = c, and alpha = beta = gamma on rhombohedral
// axes) are one measured quantity: their derivatives add before they meet
// its uncertainty, or a bond's s.u. would change with the operator that
// names it.
struct CellErrors {
  double dG[6][3][3] = {};
  double sig[6] = {};
  int tie[6] = {0, 1, 2, 3, 4, 5};  // the first parameter of each one's group
  explicit CellErrors(const ZernaState& st) {
    const CellModule& cm = st.cellmodule;
    double a[3], cs[3][3];
    for (int i = 0; i < 3; ++i) a[i] = cm.ABC[static_cast<size_t>(i)];
    // The angle between axes i and j is the one of the third axis.
    const int other[3][3] = {{-1, 2, 1}, {2, -1, 0}, {1, 0, -1}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) cs[i][j] = i == j ? 1.0 : cm.COSABG[static_cast<size_t>(other[i][j])];
    for (int k = 0; k < 3; ++k) {
      for (int j = 0; j < 3; ++j) {
        dG[k][k][j] += a[j] * cs[k][j];
        dG[k][j][k] += a[j] * cs[k][j];
      }
      sig[k] = cm.CELLSIG[static_cast<size_t>(k)];
    }
    const int pi[3] = {1, 0, 0}, pj[3] = {2, 2, 1};  // alpha, beta, gamma
    for (int m = 0; m < 3; ++m) {
      const double c = cm.COSABG[static_cast<size_t>(m)];
      const double g = -a[pi[m]] * a[pj[m]] * std::sqrt(std::fabs(1.0 - c * c));
      dG[3 + m][pi[m]][pj[m]] = dG[3 + m][pj[m]][pi[m]] = g;
      sig[3 + m] = cm.CELLSIG[static_cast<size_t>(3 + m)] * kDegToRad;
    }
    cell_parameter_ties(st.symmmodule, tie);
    // A group's uncertainty: the largest its members were given (a file
    // may give it for the first one only).
    for (int k = 0; k < 6; ++k) sig[tie[k]] = std::max(sig[tie[k]], sig[k]);
  }
  // The variance that the cell's uncertainties give a quantity whose
  // derivative in parameter k is g(k).
  template <class F>
  double variance(const F& g) const {
    double sum[6] = {};
    for (int k = 0; k < 6; ++k) sum[tie[k]] += g(k);
    double var = 0.0;
    for (int k = 0; k < 6; ++k)
      if (tie[k] == k) var += sum[k] * sum[k] * sig[k] * sig[k];
    return var;
  }
  // u^T (dG/dp_k) w
  double form(int k, const Vec3& u, const Vec3& w) const {
    double s = 0.0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s += static_cast<double>(u[i]) * dG[k][i][j] * w[j];
    return s;
  }
};

// Parameter position of coordinate c (0..2) of an atom, 0 when none.
int coord_position(const ZernaState& st, int atom, int c) {
  const std::vector<int32_t>* t[3] = {&st.indices.x_coord, &st.indices.y_coord, &st.indices.z_coord};
  const auto& v = *t[c];
  return atom >= 1 && static_cast<size_t>(atom) <= v.size() ? v[static_cast<size_t>(atom - 1)] : 0;
}

int variable_of(const ZernaState& st, int atom, int c) {
  const int p = coord_position(st, atom, c);
  const auto& k = st.refinement.KIREF;
  return p >= 1 && static_cast<size_t>(p) <= k.size() ? k[static_cast<size_t>(p - 1)] : 0;
}

// Gradients of the angle between b1 and b2 (vertex at their common origin)
// with respect to b1 and b2. The perpendicular components keep the
// gradient exact near 0 and 180 degrees; false when the angle is exactly
// flat (no direction of change is defined).
bool angle_gradient(const D3& b1, const D3& b2, D3& g1, D3& g2) {
  const double l1 = std::max(norm(b1), 1.0e-10), l2 = std::max(norm(b2), 1.0e-10);
  const D3 u1 = scaled(b1, 1.0 / l1), u2 = scaled(b2, 1.0 / l2);
  const double c = dot(u1, u2);
  const D3 p1 = sub(u2, scaled(u1, c)), p2 = sub(u1, scaled(u2, c));
  const double n1 = norm(p1), n2 = norm(p2);
  if (n1 < 1.0e-12 || n2 < 1.0e-12) return false;
  g1 = scaled(p1, -1.0 / (l1 * n1));
  g2 = scaled(p2, -1.0 / (l2 * n2));
  return true;
}

// An exactly flat angle: the deviation from linearity is the length of
// u1 + u2 (u1 - u2 for a folded one); its worst-direction uncertainty is
// the largest eigenvalue of its covariance, which is zero when symmetry
// keeps the arrangement flat.
double flat_angle_sd(ZernaState& st, const Orth& o, const std::vector<int>& atoms, const std::vector<Mat3>& R,
                     const D3& b1, const D3& b2, bool folded) {
  const double l1 = std::max(norm(b1), 1.0e-10), l2 = std::max(norm(b2), 1.0e-10);
  const D3 u1 = scaled(b1, 1.0 / l1), u2 = scaled(b2, 1.0 / l2);
  // Components of u1 +- u2 along two directions perpendicular to u1.
  D3 e = std::fabs(u1[0]) < 0.9 ? D3{1, 0, 0} : D3{0, 1, 0};
  D3 e1 = cross(u1, e);
  e1 = scaled(e1, 1.0 / norm(e1));
  const D3 e2 = cross(u1, e1);
  const double s = folded ? -1.0 : 1.0;
  double cov[2][2] = {{0, 0}, {0, 0}};
  std::vector<GradPoint> g[2];
  for (int k = 0; k < 2; ++k) {
    const D3& e_k = k == 0 ? e1 : e2;
    // d(e.u1) = e.db1 / l1 (e perpendicular to u1); d(e.u2) = e.(I - u2 u2^T) db2 / l2.
    const D3 gA = scaled(e_k, 1.0 / l1);
    const D3 gC = scaled(sub(e_k, scaled(u2, dot(u2, e_k))), s / l2);
    g[k] = {{atoms[0], R[0], to_frac_grad(o, gA)}, {atoms[2], R[2], to_frac_grad(o, gC)},
            {atoms[1], R[1], to_frac_grad(o, scaled(add(gA, gC), -1.0))}};
  }
  // Covariance of the two components through the sum and difference.
  const double v0 = std::pow(propagate_sd(st, g[0]), 2), v1 = std::pow(propagate_sd(st, g[1]), 2);
  std::vector<GradPoint> both = g[0];
  both.insert(both.end(), g[1].begin(), g[1].end());
  const double vs = std::pow(propagate_sd(st, both), 2);
  cov[0][0] = v0;
  cov[1][1] = v1;
  cov[0][1] = cov[1][0] = 0.5 * (vs - v0 - v1);
  const double tr = cov[0][0] + cov[1][1];
  const double det = cov[0][0] * cov[1][1] - cov[0][1] * cov[1][0];
  const double lmax = 0.5 * tr + std::sqrt(std::max(0.25 * tr * tr - det, 0.0));
  return std::sqrt(std::max(lmax, 0.0));
}

struct AngleResult {
  double sd = 0.0;          // radians, without S
  bool flat = false;
  double sd_d1 = 0.0, sd_d2 = 0.0, sd_ps = 0.0;  // bond lengths and scalar product, for the trace
};

// The angle at atoms[1] between the images (rotations R) of atoms[0] and
// atoms[2]; delta1, delta2 the fractional vectors from the vertex.
AngleResult angle_sd(ZernaState& st, const std::vector<int>& atoms, const std::vector<Mat3>& R, const Vec3& delta1,
                     const Vec3& delta2) {
  const Orth o = orth(st);
  const D3 b1 = to_cart(o, delta1), b2 = to_cart(o, delta2);
  AngleResult r;
  auto pts = [&](const D3& gA, const D3& gC) {
    return std::vector<GradPoint>{{atoms[0], R[0], to_frac_grad(o, gA)},
                                  {atoms[2], R[2], to_frac_grad(o, gC)},
                                  {atoms[1], R[1], to_frac_grad(o, scaled(add(gA, gC), -1.0))}};
  };
  const double l1 = std::max(norm(b1), 1.0e-10), l2 = std::max(norm(b2), 1.0e-10);
  r.sd_d1 = propagate_sd(st, pts(scaled(b1, 1.0 / l1), D3{}));
  r.sd_d2 = propagate_sd(st, pts(D3{}, scaled(b2, 1.0 / l2)));
  r.sd_ps = propagate_sd(st, pts(b2, b1));
  D3 g1{}, g2{};
  if (angle_gradient(b1, b2, g1, g2)) {
    r.sd = propagate_sd(st, pts(g1, g2));
  } else {
    r.flat = true;
    r.sd = flat_angle_sd(st, o, atoms, R, b1, b2, dot(b1, b2) > 0.0);
  }
  return r;
}

// Cell term of an angle: the angle's own derivatives in the six cell
// parameters (uncorrelated but for the ties of the lattice), so that a cell length moving both
// bonds and their scalar product counts once.
float angle_cell_term(const ZernaState& st, const Vec3& delta1, const Vec3& delta2) {
  const CellErrors ce(st);
  const Mat3& G = st.cellmodule.GDIRECT;
  const double L1 = std::max(zgeom::quad_g(G, delta1), 1.0e-10f), L2 = std::max(zgeom::quad_g(G, delta2), 1.0e-10f);
  const double c = zgeom::dot_g(G, delta1, delta2) / std::sqrt(L1 * L2);
  const double sn = std::sqrt(std::max(1.0 - c * c, 1.0e-6));
  const double var = ce.variance([&](int k) {
    const double dp = ce.form(k, delta1, delta2), dq1 = ce.form(k, delta1, delta1), dq2 = ce.form(k, delta2, delta2);
    const double dcos = dp / std::sqrt(L1 * L2) - 0.5 * c * (dq1 / L1 + dq2 / L2);
    return dcos / sn;
  });
  return static_cast<float>(std::sqrt(var) * kDeg);
}

void trace_angle(ZernaState& st, const AngleResult& r, float sig) {
  if (r.flat)
    st.io.to_check(fio::fmt("(A,4F10.6)", {"sig D1 D2  ANG", r.sd_d1, r.sd_d2, sig}));
  else
    st.io.to_check(fio::fmt("(A,4F10.6)", {"sig D1 D2 PS ANG", r.sd_d1, r.sd_d2, r.sd_ps, sig}));
}

Mat3 rotation_of(ZernaState& st, const std::string& code) {
  Mat3 R = kIdentity;
  Vec3 t{};
  int status = 0;
  decodesym(st, code, R, t, status);
  return R;
}

// Outer atoms that are one atom and its image through an inversion centre
// on the vertex: the angle is 180 degrees by symmetry whatever the
// coordinates, and has no s.u.; its propagation leaves only rounding,
// which the listing printed as 0.000 where the CIF wrote none.
bool flat_by_centre(ZernaState& st, int a1, int a2, int a3, const std::string& code1, const std::string& code3) {
  if (a1 != a3) return false;
  Mat3 R1 = kIdentity, R3 = kIdentity;
  Vec3 t1{}, t3{};
  int status = 0;
  if (!zgeom::identity_code(code1)) decodesym(st, code1, R1, t1, status);
  if (!zgeom::identity_code(code3)) decodesym(st, code3, R3, t3, status);
  const auto& xa = st.params.ATOME[static_cast<size_t>(a1 - 1)].XYZ;
  const auto& xo = st.params.ATOME[static_cast<size_t>(a2 - 1)].XYZ;
  for (int i = 0; i < 3; ++i) {
    float p1 = t1[static_cast<size_t>(i)], p3 = t3[static_cast<size_t>(i)];
    for (int j = 0; j < 3; ++j) {
      if (std::fabs(R3[i][j] + R1[i][j]) > 1e-6f) return false;
      p1 += R1[i][j] * xa[static_cast<size_t>(j)];
      p3 += R3[i][j] * xa[static_cast<size_t>(j)];
    }
    if (std::fabs(p1 + p3 - 2.0f * xo[static_cast<size_t>(i)]) > 1e-5f) return false;
  }
  return true;
}

}  // namespace

bool ls_available(const ZernaState& st) { return st.options.METHOD == "LS"; }

void fill_vp_refi(const ZernaState& st, int atom, Vec3& w, std::string& mark) {
  mark = "...";
  for (int c = 0; c < 3; ++c) {
    const bool r = variable_of(st, atom, c) >= 1;
    w[c] = r ? 1.0f : 0.0f;
    mark[static_cast<size_t>(c)] = r ? '+' : '.';
  }
}

int refined_coordinates(const ZernaState& st, int atom) {
  int n = 0;
  const auto& f = st.refinement.KIREF01;
  for (int c = 0; c < 3; ++c) {
    const int p = coord_position(st, atom, c);
    if (p >= 1 && static_cast<size_t>(p) <= f.size()) n += f[static_cast<size_t>(p - 1)] != 0 ? 1 : 0;
  }
  return n;
}

bool pinned_by_site(const ZernaState& st, int atom) {
  if (atom < 1 || atom > st.params.NATOM || static_cast<size_t>(atom) > st.params.ATOME.size()) return false;
  const auto& xyz = st.params.ATOME[static_cast<size_t>(atom - 1)].XYZ;
  const Vec3d x = {xyz[0], xyz[1], xyz[2]};
  const std::vector<SpaceOp> site = site_operators(space_group_ops(st.symmmodule), st.cellmodule.GDIRECT, x);
  if (site.size() <= 1) return false;
  return site_relations(site, x, st.cellmodule.UIJFAC).xyz.size() == 3;
}

bool held_by_points(const ZernaState& st, int atom) {
  const auto& held = st.cons.points_site;
  if (atom < 1 || static_cast<size_t>(atom) > held.size()) return false;
  return (held[static_cast<size_t>(atom - 1)] & 28) == 28;
}

bool propagation_applies(const ZernaState& st, std::initializer_list<int> atoms) {
  int refined = 0;
  for (int a : atoms) {
    const int n = refined_coordinates(st, a);
    if (n == 0 && !pinned_by_site(st, a) && !held_by_points(st, a)) return false;
    refined += n;
  }
  return refined > 0;
}

double propagate_variables(const ZernaState& st, const std::vector<std::pair<int, double>>& coefficients) {
  // Coefficient of each refined variable once (a variable may carry several
  // parameters, the same atom may enter through several images).
  std::vector<std::pair<int, double>> coef;
  auto add = [&coef](int v, double g) {
    auto it = std::find_if(coef.begin(), coef.end(), [v](const auto& e) { return e.first == v; });
    if (it == coef.end()) coef.emplace_back(v, g);
    else it->second += g;
  };
  // The links of the last cycle's distance folds: an atom held at its
  // distance keeps in its variables its shift relative to the carrier, and
  // its shift across the bond is written through the other two (its own
  // variable there is pinned, its inverse element no variance).
  const CycleRecords& cy = st.cycle;
  auto link = [](const std::vector<int32_t>& l, int v) {
    return static_cast<size_t>(v) <= l.size() ? l[static_cast<size_t>(v - 1)] : 0;
  };
  auto ratio = [](const std::vector<float>& r, int v) {
    return static_cast<size_t>(v) <= r.size() ? static_cast<double>(r[static_cast<size_t>(v - 1)]) : 0.0;
  };
  for (const auto& [v0, g0] : coefficients) {
    if (v0 < 1) continue;
    // A coordinate that a site relation folded onto another (y = x on an
    // axis) has no variance of its own: its shift is the kept one's times
    // the relation's ratio.
    int v = v0;
    double g = g0;
    for (int hops = 0; hops < 3; ++hops) {
      const int kept = link(cy.NFILT_PTS, v);
      if (kept <= 0 || kept == v) break;
      g *= ratio(cy.RFILT_PTS, v);
      v = kept;
    }
    if (const int c = link(cy.NRIDE_ATOM_DIST, v); c > 0) add(c, g);
    const int k1 = link(cy.NRIDEVAR, v);
    if (k1 <= 0) {
      add(v, g);
      continue;
    }
    add(k1, g * ratio(cy.RRIDEVAR, v));
    if (const int k2 = link(cy.NRIDEVAR2, v); k2 > 0) add(k2, g * ratio(cy.RRIDEVAR2, v));
  }
  const auto& cgam = st.normal_matrix.CGAM;
  double var = 0.0;
  for (size_t i = 0; i < coef.size(); ++i)
    for (size_t j = i; j < coef.size(); ++j) {
      const int64_t k = ngetpos(st, coef[i].first, coef[j].first);
      if (k < 1 || static_cast<size_t>(k) > cgam.size()) continue;
      var += (i == j ? 1.0 : 2.0) * coef[i].second * coef[j].second * cgam[static_cast<size_t>(k - 1)];
    }
  return std::sqrt(std::max(var, 0.0));
}

double propagate_positions(ZernaState& st, const std::vector<std::pair<int, double>>& coefficients) {
  std::vector<std::pair<int, double>> coef;
  const auto& kiref = st.refinement.KIREF;
  for (const auto& [p, g] : coefficients) {
    if (p < 1 || static_cast<size_t>(p) > kiref.size()) continue;
    const int v = kiref[static_cast<size_t>(p - 1)];
    if (v >= 1) coef.emplace_back(v, g);
  }
  return propagate_variables(st, coef);
}

double propagate_sd(ZernaState& st, const std::vector<GradPoint>& points) {
  std::vector<std::pair<int, double>> coef;
  for (const GradPoint& p : points) {
    if (p.atom < 1 || p.atom > st.params.NATOM) continue;
    for (int c = 0; c < 3; ++c) {
      // d q / d x_c = sum_i R_ic d q / d x'_i (image x' = R x + t).
      const double g = static_cast<double>(p.R[0][c]) * p.g[0] + static_cast<double>(p.R[1][c]) * p.g[1] +
                       static_cast<double>(p.R[2][c]) * p.g[2];
      coef.emplace_back(coord_position(st, p.atom, c), g);
    }
  }
  return propagate_positions(st, coef);
}

float goodness_of_fit(const ZernaState& st) { return gof(st); }

float get_dist_sig_zerr(const ZernaState& st, const Vec3& delta, float d) {
  const CellErrors ce(st);
  const double dd = std::max(d, 0.01f);
  // d(d)/dp = delta^T (dG/dp) delta / 2d
  const double var = ce.variance([&](int k) { return ce.form(k, delta, delta) / (2.0 * dd); });
  return static_cast<float>(std::sqrt(var));
}

float get_scalprod_sig_zerr(const ZernaState& st, const Vec3& u, const Vec3& w) {
  const CellErrors ce(st);
  const double var = ce.variance([&](int k) { return ce.form(k, u, w); });
  return static_cast<float>(std::sqrt(var));
}

namespace {

void distance_sd(ZernaState& st, int a1, int a2, const Mat3& R2, const Vec3& delta, float d, float& sig) {
  const Orth o = orth(st);
  const D3 b = to_cart(o, delta);
  const D3 u = scaled(b, 1.0 / std::max(norm(b), 1.0e-10));
  const std::vector<GradPoint> pts = {{a1, kIdentity, to_frac_grad(o, scaled(u, -1.0))}, {a2, R2, to_frac_grad(o, u)}};
  sig = static_cast<float>(propagate_sd(st, pts)) * gof(st);
  // Cell errors, uncorrelated with the coordinates: added in quadrature.
  if (cell_has_errors(st)) {
    const float z = get_dist_sig_zerr(st, delta, d);
    sig = std::sqrt(sig * sig + z * z);
  }
}

}  // namespace

void dist_sig(ZernaState& st, int a1, int a2, float& d, float& sig) {
  sig = 0.0f;
  d = dist(st, a1, a2);
  if (!ls_available(st)) return;
  if (!propagation_applies(st, {a1, a2})) return;
  // The difference that dist measures (whole cells removed toward zero).
  Vec3 delta{};
  for (int k = 0; k < 3; ++k) {
    const float v = st.params.ATOME[static_cast<size_t>(a2 - 1)].XYZ[static_cast<size_t>(k)] -
                    st.params.ATOME[static_cast<size_t>(a1 - 1)].XYZ[static_cast<size_t>(k)];
    delta[k] = v - std::trunc(v);
  }
  distance_sd(st, a1, a2, kIdentity, delta, d, sig);
}

void dist_sig_sym(ZernaState& st, int a1, int a2, const std::string& code, float& d, float& sig) {
  sig = 0.0f;
  Vec3 delta{};
  distsym(st, a1, a2, code, delta, d);
  if (!ls_available(st)) return;
  if (!propagation_applies(st, {a1, a2})) return;
  distance_sd(st, a1, a2, rotation_of(st, code), delta, d, sig);
}

void get_sig_angl(ZernaState& st, int a1, int a2, int a3, const std::string& code_in, float& ang, float& sig) {
  const std::string code = ptext::clean_left(code_in);
  const auto& x = [&](int a) { return st.params.ATOME[static_cast<size_t>(a - 1)].XYZ; };
  Vec3 delta1{}, delta2{};
  for (int k = 0; k < 3; ++k) {
    delta1[k] = x(a1)[static_cast<size_t>(k)] - x(a2)[static_cast<size_t>(k)];
    delta2[k] = x(a3)[static_cast<size_t>(k)] - x(a2)[static_cast<size_t>(k)];
  }
  Mat3 R = kIdentity;
  if (zgeom::identity_code(code)) {
    ang = angle(st, a1, a2, a3);
  } else {
    R = rotation_of(st, code);
    Vec3 r1{};
    anglsym(st, a1, a2, a3, code, r1, delta2, ang);
  }
  sig = 0.0f;
  if (!ls_available(st)) return;
  if (!propagation_applies(st, {a1, a2, a3})) return;
  const AngleResult r = angle_sd(st, {a1, a2, a3}, {kIdentity, kIdentity, R}, delta1, delta2);
  sig = static_cast<float>(r.sd * kDeg) * gof(st);
  if (flat_by_centre(st, a1, a2, a3, "", code)) sig = 0.0f;
  trace_angle(st, r, sig);
  // Within 30 degrees of flat the usual cell term diverges; it is left out.
  if (std::fabs(ang) < 30.0f || std::fabs(ang - 180.0f) < 30.0f) return;
  if (cell_has_errors(st) && !(sig == 0.0f && (ang == 0.0f || ang == 180.0f))) {
    const float za = angle_cell_term(st, delta1, delta2);
    sig = std::sqrt(za * za + sig * sig);
  }
}

void get_sig_angl_2sym(ZernaState& st, int a1, int a2, int a3, const std::string& code1_in,
                       const std::string& code3_in, float& ang, float& sig) {
  const std::string code1 = ptext::clean_left(code1_in), code3 = ptext::clean_left(code3_in);
  const Mat3 R1 = rotation_of(st, code1), R3 = rotation_of(st, code3);
  Vec3 delta1{}, delta2{};
  angl_2sym(st, a1, a2, a3, code1, code3, delta1, delta2, ang);
  sig = 0.0f;
  if (!ls_available(st)) return;
  // The same tests as with one code: an angle and its image through a
  // symmetry of the molecule are one angle, with one s.u.
  if (!propagation_applies(st, {a1, a2, a3})) return;
  const AngleResult r = angle_sd(st, {a1, a2, a3}, {R1, kIdentity, R3}, delta1, delta2);
  sig = static_cast<float>(r.sd * kDeg) * gof(st);
  if (flat_by_centre(st, a1, a2, a3, code1, code3)) sig = 0.0f;
  trace_angle(st, r, sig);
  if (std::fabs(ang) < 30.0f || std::fabs(ang - 180.0f) < 30.0f) return;
  if (cell_has_errors(st) && !(sig == 0.0f && (ang == 0.0f || ang == 180.0f))) {
    const float za = angle_cell_term(st, delta1, delta2);
    sig = std::sqrt(za * za + sig * sig);
  }
}

void get_sig_dihe(ZernaState& st, int a1, int a2, int a3, int a4, float tau, float& sig) {
  const auto x = [&](int a) { return st.params.ATOME[static_cast<size_t>(a - 1)].XYZ; };
  get_sig_dihe_images(st, {a1, a2, a3, a4}, {kIdentity, kIdentity, kIdentity, kIdentity},
                      {x(a1), x(a2), x(a3), x(a4)}, tau, sig);
}

void get_sig_dihe_images(ZernaState& st, const std::array<int, 4>& atoms, const std::array<Mat3, 4>& R,
                         const std::array<Vec3, 4>& xyz, float, float& sig) {
  st.io.to_check(fio::free_line({"Starting Subroutine GET_SIG_DIHE "}));
  sig = 0.0f;
  const Orth o = orth(st);
  const int a1 = atoms[0], a2 = atoms[1], a3 = atoms[2], a4 = atoms[3];
  const auto X = [&](size_t k) { return to_cart(o, xyz[k]); };
  // Gradient of the torsion (Blondel and Karplus, J. Comput. Chem. 17,
  // 1132 (1996)). No cell term, as for the torsions of the usual programs:
  // a torsion depends on the cell angles only weakly.
  const D3 b1 = sub(X(1), X(0)), b2 = sub(X(2), X(1)), b3 = sub(X(3), X(2));
  const D3 n1 = cross(b1, b2), n2 = cross(b2, b3);
  const double l2 = std::max(norm(b2), 1.0e-10);
  const double n1s = std::max(dot(n1, n1), 1.0e-12), n2s = std::max(dot(n2, n2), 1.0e-12);
  const D3 g1 = scaled(n1, -l2 / n1s);
  const D3 g4 = scaled(n2, l2 / n2s);
  const double f12 = dot(b1, b2) / (l2 * l2), f32 = dot(b3, b2) / (l2 * l2);
  const D3 g2 = add(scaled(g1, -f12 - 1.0), scaled(g4, f32));
  const D3 g3 = scaled(add(add(g1, g2), g4), -1.0);  // the gradients sum to zero
  const std::vector<GradPoint> pts = {{a1, R[0], to_frac_grad(o, g1)},
                                      {a2, R[1], to_frac_grad(o, g2)},
                                      {a3, R[2], to_frac_grad(o, g3)},
                                      {a4, R[3], to_frac_grad(o, g4)}};
  sig = static_cast<float>(propagate_sd(st, pts) * kDeg) * gof(st);
  st.io.to_check(fio::free_line({"Done  Subroutine GET_SIG_DIHE "}));
}

}  // namespace zerna
