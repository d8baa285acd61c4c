// The potential set-up of a contributing list and the potential at a point:
// per atom the spherical parts the type keeps (nucleus, core, valence at
// kappa r, neutral valence) read from the species tables, per copy the
// multipole polynomials of the density turned into the calculation frame,
// each level times its tabulated radial potential at kappa' r.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "Lib/fortran_io.h"
#include "properties/core/angles.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/density/density.h"
#include "properties/density/density_model.h"
#include "properties/density/harmonics.h"
#include "properties/density/multipoles.h"
#include "properties/grids/grid_records.h"
#include "properties/model/cell.h"
#include "properties/model/library.h"
#include "properties/potential/potential.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

constexpr double kTaperWidth = 0.5;
constexpr double kInner = 1.0e-6;

inline double piam_at(const QuadTable& t, double x) { return t.at_root(x); }

inline double rval_at(const QuadTable& t, double x) {
  if (x > constantes::pot_limit) return 0.0;
  return t.at_root(x);
}

// Beyond this argument (A) of the radial tables no atom has density left:
// a level's radial potential is its exterior multipole c / x^(l+1). The
// level tables read 0 beyond 35 A, and the spherical ones end there, so no
// term reads them farther: a copy that counts at any distance, or an atom
// whose kappa stretches the argument past them within its window (a
// hydrogen's 1.2 at 29 A).
constexpr double kExterior = 34.0;

inline double piam_whole(const QuadTable& t, double x) {
  if (x <= kExterior) return piam_at(t, x);
  return piam_at(t, kExterior) * (kExterior / x);
}

inline double rval_whole(const QuadTable& t, double x, int l) {
  if (x <= kExterior) return rval_at(t, x);
  const double f = kExterior / x;
  double p = f;
  for (int i = 0; i < l; ++i) p *= f;
  return rval_at(t, kExterior) * p;
}

// The term of one copy at distance r, direction d / r, without weight.
inline double copy_term(const PotentialModel& pm, const CopyPotential& c, const Vec3& d, double r) {
  const AtomPotential& a = pm.atoms[static_cast<size_t>(c.atom)];
  if (pm.parts.coulomb) return a.q / r;
  const std::vector<QuadTable>& piam = *pm.piam;
  double v = a.z / r;
  if (a.sph >= 0) {
    const QuadTable& t = pm.sph_tables[static_cast<size_t>(a.sph)];
    v += piam_whole(t, r);
  }
  if (a.valk >= 0) {
    const QuadTable& t = piam[static_cast<size_t>(a.valk)];
    v += a.fvalk * piam_whole(t, a.kappa * r);
  }
  if (!a.levels.empty()) {
    const double ir = 1.0 / r;
    const Vec3 u{d[0] * ir, d[1] * ir, d[2] * ir};
    std::array<std::array<double, 28>, 7> mono;
    monomials(u, pm.lmax, mono);
    const double* P = pm.pool.data() + c.poly;
    const std::vector<QuadTable>& rval = *pm.rval;
    const double root_r = std::sqrt(r);
    for (const AtomPotential::Level& lv : a.levels) {
      const int n = nmono(lv.l);
      const double* m = mono[static_cast<size_t>(lv.l)].data();
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += P[k] * m[k];
      const QuadTable& t = rval[static_cast<size_t>(lv.table)];
      const double x = lv.kp * r;
      v += s * (x <= kExterior ? t.at_u(lv.root_kp * root_r) : rval_whole(t, x, lv.l));
      P += n;
    }
  }
  return v;
}

// Charge and dipole of a copy as the far part of its terms: what the
// exterior forms beyond the tables tend to, so that the sphere's surface
// term is that of the very sum.
void exterior_moments(const PotentialModel& pm, const CopyPotential& c, double& q, Vec3& d) {
  const AtomPotential& a = pm.atoms[static_cast<size_t>(c.atom)];
  d = Vec3{};
  if (pm.parts.coulomb) {
    q = a.q;
    return;
  }
  q = a.z;
  if (a.sph >= 0) q += piam_at(pm.sph_tables[static_cast<size_t>(a.sph)], kExterior) * kExterior;
  if (a.valk >= 0) q += a.fvalk * piam_at((*pm.piam)[static_cast<size_t>(a.valk)], kExterior) * kExterior / a.kappa;
  const double* P = pm.pool.data() + c.poly;
  for (const AtomPotential::Level& lv : a.levels) {
    const double t = rval_at((*pm.rval)[static_cast<size_t>(lv.table)], kExterior) * kExterior / lv.kp;
    if (lv.l == 0) q += P[0] * t;
    if (lv.l == 1)
      for (size_t k = 0; k < 3; ++k) d[k] = P[k] * t * kExterior / lv.kp;
    P += nmono(lv.l);
  }
}

// Copies of one atom that the operators of its site put on one another
// stand apart by the rounding of its stored coordinates (0.333333 for 1/3:
// 3e-6 A in a 3 A cell), more than the inner limit: a point on the nucleus
// would meet one copy there and the others as charges 3e-6 A away. Copies of
// an atom within kSameSite of the first of them in list order share that
// one's site. Cells of kSameSite hash the sites met so far, so a copy looks
// in the 27 cells about its own.
void share_sites(std::vector<CopyPotential>& copies) {
  struct Key {
    long long a, i, j, k;
    bool operator==(const Key& o) const { return a == o.a && i == o.i && j == o.j && k == o.k; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      size_t h = static_cast<size_t>(k.a);
      for (const long long v : {k.i, k.j, k.k}) h = h * 1000003u ^ static_cast<size_t>(v);
      return h;
    }
  };
  auto cell = [](double x) { return static_cast<long long>(std::floor(x / kSameSite)); };
  std::unordered_map<Key, std::vector<size_t>, KeyHash> sites;
  sites.reserve(copies.size());
  std::vector<double> spread2(copies.size(), 0.0);
  std::vector<size_t> first(copies.size());
  for (size_t q = 0; q < copies.size(); ++q) {
    CopyPotential& c = copies[q];
    const Key key{c.atom, cell(c.pos[0]), cell(c.pos[1]), cell(c.pos[2])};
    size_t found = q;
    for (int n = 0; n < 27 && found == q; ++n) {
      const auto it = sites.find(Key{key.a, key.i + n % 3 - 1, key.j + n / 3 % 3 - 1, key.k + n / 9 - 1});
      if (it == sites.end()) continue;
      for (const size_t r : it->second)
        if (same_site(copies[r].pos, c.pos)) {
          found = r;
          break;
        }
    }
    first[q] = found;
    c.site = copies[found].pos;
    if (found == q) {
      sites[key].push_back(q);
      continue;
    }
    double d2 = 0.0;
    for (size_t j = 0; j < 3; ++j) d2 += (c.pos[j] - c.site[j]) * (c.pos[j] - c.site[j]);
    spread2[found] = std::max(spread2[found], d2);
  }
  for (size_t q = 0; q < copies.size(); ++q) {
    const double r = kInner + std::sqrt(spread2[first[q]]);
    copies[q].on_site2 = r * r;
  }
}

// Whether x is on the nucleus of a copy at squared distance r2 from it.
inline bool on_nucleus(const CopyPotential& c, const Vec3& x, double r2) {
  // The site lies within kSameSite of the copy, and its radius is at most
  // kSameSite plus the inner limit: farther off the point is on neither.
  constexpr double kNear = 2.0 * kSameSite + kInner;
  if (r2 < kInner * kInner) return true;
  if (r2 > kNear * kNear) return false;
  const double d0 = x[0] - c.site[0], d1 = x[1] - c.site[1], d2 = x[2] - c.site[2];
  return d0 * d0 + d1 * d1 + d2 * d2 < c.on_site2;
}

double dist3(const Vec3& a, const Vec3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

struct SymOp {
  Mat3 rot;
  Vec3 t;  // translation modulo the cell
};

Vec3 modulo_cell(const Vec3& t) {
  Vec3 r{};
  for (size_t j = 0; j < 3; ++j) {
    r[j] = t[j] - std::floor(t[j]);
    if (r[j] > 1.0 - 1e-6) r[j] = 0.0;
  }
  return r;
}

// The operator of `ops` with this rotation and translation modulo the
// cell, added when new.
size_t operator_of(std::vector<SymOp>& ops, const Mat3& rot, const Vec3& trans) {
  const Vec3 t = modulo_cell(trans);
  for (size_t o = 0; o < ops.size(); ++o) {
    bool same = true;
    for (size_t i = 0; i < 3 && same; ++i) {
      const double dt = std::fabs(ops[o].t[i] - t[i]);
      same = std::min(dt, 1.0 - dt) < 1e-6;
      for (size_t j = 0; j < 3 && same; ++j) same = std::fabs(ops[o].rot[i][j] - rot[i][j]) < 1e-6;
    }
    if (same) return o;
  }
  ops.push_back({rot, t});
  return ops.size() - 1;
}

// erf(al r) / r as a function of y: gradient A y, Hessian A I + B y y^T,
// third derivatives B (d_ij y_k + d_ik y_j + d_jk y_i) + D y_i y_j y_k; by
// series in s = al^2 r^2 near the origin, where the closed forms cancel.
void erf_over_r_derivatives(double al, const Vec3& y, double& A, double& B, double& D) {
  const double r2 = y[0] * y[0] + y[1] * y[1] + y[2] * y[2];
  const double s = al * al * r2;
  const double c = 2.0 / std::sqrt(constantes::pi);
  if (s < 1.0) {
    // G(s) = sum (-s)^m / (m! (2m+1)); g1, g2, g3 are its first three
    // derivatives, signs alternating from minus.
    double g1 = 0.0, g2 = 0.0, g3 = 0.0, f = 1.0;  // f = (-s)^j / j!
    for (int j = 0; j < 30; ++j) {
      g1 += f / (2 * j + 3);
      g2 += f / (2 * j + 5);
      g3 += f / (2 * j + 7);
      f *= -s / (j + 1);
    }
    const double a3 = c * al * al * al, a5 = a3 * al * al;
    A = -2.0 * a3 * g1;
    B = 4.0 * a5 * g2;
    D = -8.0 * a5 * al * al * g3;
    return;
  }
  const double r = std::sqrt(r2), e = std::erf(al * r), e1 = c * al * std::exp(-s);
  const double e2 = -2.0 * al * al * r * e1, e3 = -2.0 * al * al * (e1 + r * e2);
  const double d1 = e1 / r - e / r2, d2 = e2 / r - 2.0 * e1 / r2 + 2.0 * e / (r2 * r);
  const double d3 = e3 / r - 3.0 * e2 / r2 + 6.0 * e1 / (r2 * r) - 6.0 * e / (r2 * r2);
  A = d1 / r;
  B = (d2 - A) / r2;
  D = ((d3 - (d2 - A) / r) / r2 - 2.0 * (d2 - A) / (r2 * r)) / r;
}

// The sum of 1 / |C - c| over the copies of an operator at `at` (frame)
// less its tin-foil lattice sum: its first, second and third derivatives
// at C (T[k][i][j] along i, j, k).
void sphere_excess_derivatives(const std::vector<Vec3>& at, const Vec3& C, const Mat3& F, double V, double radius,
                               Vec3& g, Mat3& H, std::array<Mat3, 3>& T) {
  // erfc(al r) is nothing at the nearest copy outside the sphere.
  const double al = 5.0 / radius;
  g = Vec3{};
  H = Mat3{};
  T = std::array<Mat3, 3>{};
  auto add = [&](const Vec3& y) {
    double A = 0.0, B = 0.0, D = 0.0;
    erf_over_r_derivatives(al, y, A, B, D);
    for (size_t i = 0; i < 3; ++i) {
      g[i] += A * y[i];
      for (size_t j = 0; j < 3; ++j) {
        H[i][j] += B * y[i] * y[j] + (i == j ? A : 0.0);
        for (size_t k = 0; k < 3; ++k)
          T[k][i][j] += D * y[i] * y[j] * y[k] + B * ((i == j ? y[k] : 0.0) + (i == k ? y[j] : 0.0) + (j == k ? y[i] : 0.0));
      }
    }
  };
  for (const Vec3& c : at) add({C[0] - c[0], C[1] - c[1], C[2] - c[2]});
  // Reciprocal part, k = 2 pi F^-T m: less the derivatives of
  // (4 pi / V) sum e^(-k^2 / 4 al^2) / k^2 cos k.y.
  const double det = det3(F);
  Mat3 K{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) {
      const size_t i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      K[i][j] = constantes::tpi * (F[i1][j1] * F[i2][j2] - F[i1][j2] * F[i2][j1]) / det;
    }
  const double kmax = 12.0 * al;
  std::array<int, 3> mx{};
  for (size_t j = 0; j < 3; ++j) {
    const double len = std::sqrt(F[0][j] * F[0][j] + F[1][j] * F[1][j] + F[2][j] * F[2][j]);
    mx[j] = static_cast<int>(std::ceil(kmax * len / constantes::tpi)) + 1;
  }
  const Vec3 y{C[0] - at.front()[0], C[1] - at.front()[1], C[2] - at.front()[2]};
  for (int m0 = -mx[0]; m0 <= mx[0]; ++m0)
    for (int m1 = -mx[1]; m1 <= mx[1]; ++m1)
      for (int m2 = -mx[2]; m2 <= mx[2]; ++m2) {
        if (m0 == 0 && m1 == 0 && m2 == 0) continue;
        Vec3 k{};
        for (size_t i = 0; i < 3; ++i) k[i] = K[i][0] * m0 + K[i][1] * m1 + K[i][2] * m2;
        const double k2 = k[0] * k[0] + k[1] * k[1] + k[2] * k[2];
        if (k2 > kmax * kmax) continue;
        const double w = constantes::fpi / V * std::exp(-k2 / (4.0 * al * al)) / k2;
        const double ky = k[0] * y[0] + k[1] * y[1] + k[2] * y[2];
        const double sn = w * std::sin(ky), cs = w * std::cos(ky);
        for (size_t i = 0; i < 3; ++i) {
          g[i] += k[i] * sn;
          for (size_t j = 0; j < 3; ++j) {
            H[i][j] += k[i] * k[j] * cs;
            for (size_t l = 0; l < 3; ++l) T[l][i][j] -= k[i] * k[j] * k[l] * sn;
          }
        }
      }
}

// A sphere of whole neutral copies is the periodic (tin-foil) sum plus what
// its surface adds: far off, a copy is its dipole p and second moment S
// about the centre the sphere judges it by, and their sums over the
// sphere's copies differ from their lattice sums. For a smooth ball that is
// -(2 pi / 3V) tr S + (4 pi / 3V) p . (x - C); a sphere of lattice points
// is no smooth ball (1e-3 e/A in a polar crystal at 30 A), so the
// difference is taken exactly, by Ewald's split, at the sphere's centre C
// with its gradient and (of the dipoles) its curvature: a potential of far
// sources, that holds over the grid. Each operator of the group (cell
// shifts aside) counts once, so the layout of the asymmetric unit and the
// setting of the cell drop out.
void sphere_surface_terms(VZernaState& st, PotentialModel& pm) {
  const Molecule& mol = st.params.dens_molecul;
  const ContribList& list = st.atom_contrib.contrib_elec;
  const Mat3& F = st.potential.frame;
  // Copies of the model in list order, with the entry each comes from.
  std::vector<size_t> entry;
  entry.reserve(pm.copies.size());
  for (size_t e = 0; e < list.size(); ++e)
    if (list[e].id_nato >= 1 && list[e].id_nato <= mol.natm) entry.push_back(e);
  if (entry.empty() || entry.size() != pm.copies.size()) return;
  const double V = std::fabs(det3(mol.fract2orth));
  if (!(V > 0.0)) return;
  int nops = 0;
  for (const size_t e : entry) nops = std::max(nops, list[e].id_nsym);
  const size_t ncopy = static_cast<size_t>(nops) + 1;
  std::vector<Vec3> centre(ncopy, Vec3{});
  std::vector<int> count(ncopy, 0);
  for (size_t i = 0; i < entry.size(); ++i) {
    const size_t k = static_cast<size_t>(std::max(list[entry[i]].id_nsym, 0));
    for (size_t j = 0; j < 3; ++j) centre[k][j] += pm.copies[i].pos[j];
    ++count[k];
  }
  for (size_t k = 0; k < ncopy; ++k)
    if (count[k] > 0)
      for (double& x : centre[k]) x /= count[k];
  // The operator of each copy, by its first entry; the first copy met
  // stands for its operator.
  constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<SymOp> ops;
  std::vector<size_t> op_of(ncopy, kNone), first(ncopy, kNone);
  std::vector<size_t> stand;  // per operator, the copy that stands for it
  std::vector<char> has_zero;
  std::vector<Vec3> zero_at;
  for (const size_t e : entry) {
    const AtomContrib& a = list[e];
    const size_t k = static_cast<size_t>(std::max(a.id_nsym, 0));
    if (first[k] != kNone) continue;
    first[k] = e;
    const size_t o = operator_of(ops, a.id_rot, a.id_trans);
    op_of[k] = o;
    if (o == stand.size()) {
      stand.push_back(k);
      has_zero.push_back(0);
      zero_at.emplace_back();
    }
    // Where the copy of this operator without a cell shift lies (XTAL
    // leaves it out).
    Vec3 n{};
    const Vec3 t = modulo_cell(a.id_trans);
    for (size_t j = 0; j < 3; ++j) n[j] = std::round(a.id_trans[j] - t[j]);
    if (n[0] == 0.0 && n[1] == 0.0 && n[2] == 0.0) has_zero[o] = 1;
    const Vec3 dn = mat_vec(F, n);
    for (size_t j = 0; j < 3; ++j) zero_at[o][j] = centre[k][j] - dn[j];
  }
  // S and the dipole p of each operator from the copy that stands for it.
  std::vector<Mat3> S(ops.size(), Mat3{});
  std::vector<Vec3> P(ops.size(), Vec3{});
  double net = 0.0;  // of the copy that stands for the first operator
  for (size_t i = 0; i < entry.size(); ++i) {
    const size_t k = static_cast<size_t>(std::max(list[entry[i]].id_nsym, 0));
    const size_t o = op_of[k];
    if (o == kNone || stand[o] != k) continue;
    double q = 0.0;
    Vec3 d{};
    exterior_moments(pm, pm.copies[i], q, d);
    if (o == 0) net += q;
    const Vec3& x = pm.copies[i].pos;
    const Vec3 r{x[0] - centre[k][0], x[1] - centre[k][1], x[2] - centre[k][2]};
    for (size_t j = 0; j < 3; ++j) {
      P[o][j] += q * r[j] + d[j];
      for (size_t l = 0; l < 3; ++l) S[o][j][l] += q * r[j] * r[l] + d[j] * r[l] + d[l] * r[j];
    }
  }
  // The sphere's centre in the frame, by the first entry's own placing.
  const AtomContrib& a = list[entry[0]];
  const Vec3 f = mat_vec(a.id_rot, mol.atom[static_cast<size_t>(a.id_nato - 1)].xyz);
  Vec3 df{};
  for (size_t j = 0; j < 3; ++j) df[j] = st.potential.sphere_centre[j] - f[j] - a.id_trans[j];
  const Vec3 off = mat_vec(F, df);
  Vec3 C{};
  for (size_t j = 0; j < 3; ++j) C[j] = pm.copies[0].pos[j] + off[j];
  double shift = 0.0;
  Vec3 field{};
  Mat3 curv{};
  std::vector<Vec3> at;
  for (size_t o = 0; o < ops.size(); ++o) {
    at.clear();
    double far = 0.0;
    for (size_t k = 1; k < ncopy; ++k)
      if (count[k] > 0 && op_of[k] == o) {
        at.push_back(centre[k]);
        far = std::max(far, dist3(centre[k], C));
      }
    // A copy left out by XTAL still belongs to the sphere it lies in.
    if (!has_zero[o] && dist3(zero_at[o], C) < far) at.push_back(zero_at[o]);
    if (!(far > 0.0)) continue;
    // The copy's potential far off: -p . grad (1 / y) + S : grad grad (1 / y) / 2;
    // the trace of S gives the surface term -(2 pi / 3V) sum q |r - c|^2.
    Vec3 g{};
    Mat3 H{};
    std::array<Mat3, 3> T{};
    sphere_excess_derivatives(at, C, F, V, far, g, H, T);
    const Vec3& p = P[o];
    const Mat3& Q = S[o];
    for (size_t i = 0; i < 3; ++i) {
      shift -= -p[i] * g[i];
      for (size_t j = 0; j < 3; ++j) {
        shift -= 0.5 * Q[i][j] * H[i][j];
        field[j] -= -p[i] * H[i][j];
        for (size_t k = 0; k < 3; ++k) {
          field[k] -= 0.5 * Q[i][j] * T[k][i][j];
          curv[j][k] -= -0.5 * p[i] * T[k][i][j];
        }
      }
    }
  }
  pm.sphere_shift = shift;
  pm.sphere_field = field;
  pm.sphere_curv = curv;
  pm.sphere_centre = C;
  // The parts of a density (its nuclei alone, its valence alone, ...) carry
  // charge by their nature; the whole density and its deformations carry
  // what the model gives them.
  static const std::string_view kWhole[] = {"TOT", "SPH", "NEU", "DEF", "DPS", "DFS", "DFV", "COU",
                                            "MUL", "DIP", "QUA", "OCT", "HEX", "32P", "64P"};
  const std::string t = vt::trim(pm.type);
  if (std::find(std::begin(kWhole), std::end(kWhole), t) != std::end(kWhole)) warn_charged_copies(st, net, pm.parts.coulomb);
}
}  // namespace

// Populations of five decimals leave far less than this in a neutral copy,
// and so do the radial tables' tails.
constexpr double kChargedCopy = 5e-4;  // e

void warn_charged_copies(VZernaState& st, double q, bool point_charges) {
  if (!(std::fabs(q) > kChargedCopy)) return;
  const std::string lines[] = {
      point_charges ? fio::fmt("(A,F12.4,A)", {" WARNING : the point charges of the potential atoms sum to", q, " e per copy"})
                    : fio::fmt("(A,F12.4,A)", {" WARNING : each copy of the potential atoms carries", q, " e"}),
      " WARNING : a crystal of charged copies has no potential nor lattice energy: their sum over the sphere grows"
      " with it, and what follows is meaningless",
      point_charges ? " WARNING : store neutral point charges in Pval"
                    : " WARNING : a neutral model (the charges of its atoms summing to 0) has them"};
  for (const std::string& l : lines) {
    lst(st, l);
    con(st, l);
  }
}

PotTypeParts pot_type_parts(const std::string& pottype) {
  const std::string t = vt::trim(pottype);
  PotTypeParts p;
  auto levels = [&](int a, int b) {
    p.lmin = a;
    p.lmax = b;
  };
  if (t == "TOT") {
    p.nuc = p.core = p.pval = 1.0;
    levels(0, 6);
  } else if (t == "DEF") {
    p.pval = 1.0;
    p.nval = -1.0;
    levels(0, 6);
  } else if (t == "DPS" || t == "DFS") {
    p.pval = 1.0;
    p.nval = -1.0;
    levels(0, t == "DPS" ? 1 : 0);
  } else if (t == "DFV") {
    p.pval = 1.0;
    p.nval = -1.0;
  } else if (t == "VAL") {
    p.pval = 1.0;
    levels(0, 6);
  } else if (t == "SPH") {
    p.nuc = p.core = p.pval = 1.0;
    levels(0, 0);
  } else if (t == "NEU") {
    p.nuc = p.core = p.nval = 1.0;
  } else if (t == "NVA") {
    p.nval = 1.0;
  } else if (t == "NCV") {
    p.core = p.nval = 1.0;
  } else if (t == "NUC") {
    p.nuc = 1.0;
  } else if (t == "COR") {
    p.core = 1.0;
  } else if (t == "C+N") {
    p.nuc = p.core = 1.0;
  } else if (t == "MUL") {
    levels(1, 6);
  } else if (t == "COU") {
    p.coulomb = true;
  } else if (t == "P00" || t == "DIP" || t == "QUA" || t == "OCT" || t == "HEX" || t == "32P" || t == "64P") {
    const int l = t == "P00" ? 0 : t == "DIP" ? 1 : t == "QUA" ? 2 : t == "OCT" ? 3 : t == "HEX" ? 4 : t == "32P" ? 5 : 6;
    levels(l, l);
  } else {
    p.unit = true;  // UNI, CRY and any other word
  }
  return p;
}

void build_potential_model(VZernaState& st, const std::string& type, PotentialModel& pm, bool taper) {
  const Molecule& mol = st.params.dens_molecul;
  const auto& chem = st.atomtypemodule.chemicallist;
  const int nchem = static_cast<int>(chem.size());
  PotentialModule& mod = st.potential;
  pm = PotentialModel();
  pm.type = vt::trim(type);
  pm.parts = pot_type_parts(type);
  pm.piam = &mod.piam_q;
  pm.rval = &mod.rval_q;
  pm.taper = taper;
  pm.whole_copies = mod.whole_copies;
  const PotTypeParts& tp = pm.parts;
  pm.atoms.assign(static_cast<size_t>(mol.natm), AtomPotential{});
  for (int ia = 0; ia < mol.natm; ++ia) {
    const AtomType& a = mol.atom[static_cast<size_t>(ia)];
    AtomPotential& ap = pm.atoms[static_cast<size_t>(ia)];
    const double w = occupancy_weight(a);
    ap.q = w * a.pa[0];
    const int s = a.nsf - 1;
    if (tp.unit || tp.coulomb || s < 0 || s >= nchem) continue;
    int v = valence_species(mol, ia + 1) - 1;
    if (v < 0 || v >= nchem) v = s;
    const ChemicalType& cs = chem[static_cast<size_t>(s)];
    const bool kset = a.nfk >= 1 && a.nfk <= static_cast<int>(mol.kappa.size());
    const double kappa = kset ? mol.kappa[static_cast<size_t>(a.nfk - 1)].kap1 : 1.0;
    std::array<double, 7> kp{1, 1, 1, 1, 1, 1, 1};
    if (kset) kp = mol.kappa[static_cast<size_t>(a.nfk - 1)].kap2;
    ap.z = tp.nuc * w * get_z_atomic_2(st, a.nsf, chem);
    if (tp.core != 0.0) {
      ap.core = 2 * s;
      ap.fcore = tp.core * w;
    }
    if (a.core_only) {  // such an atom is its core alone
      if (ap.core >= 0) {
        QuadTable t = mod.piam_q[static_cast<size_t>(ap.core)];
        for (double& c : t.c) c *= ap.fcore;
        ap.sph = static_cast<int>(pm.sph_tables.size());
        pm.sph_tables.push_back(std::move(t));
      }
      continue;
    }
    if (tp.pval != 0.0 && kset && mol.kappa[static_cast<size_t>(a.nfk - 1)].ell)
      errorw(st, ia + 1, "THE POTENTIAL OF AN ELLIPTICAL KAPPA SET IS NOT COMPUTED: ATOM " + fullatom(st, ia + 1),
             "its valence shell has no spherical potential table",
             "give the atom a spherical kappa set for the potential");
    if (tp.pval != 0.0) {
      ap.valk = 2 * v + 1;
      ap.kappa = kappa;
      ap.fvalk = tp.pval * w * kappa * a.pa[0];
    }
    if (tp.nval != 0.0) {
      ap.valn = 2 * s + 1;
      ap.fvaln = tp.nval * w * cs.nval;
    }
    if (ap.core >= 0 || ap.valn >= 0) {
      const QuadTable& ref = mod.piam_q[static_cast<size_t>(ap.core >= 0 ? ap.core : ap.valn)];
      QuadTable t = ref;
      for (size_t k = 0; k < t.c.size(); ++k)
        t.c[k] = (ap.core >= 0 ? ap.fcore * mod.piam_q[static_cast<size_t>(ap.core)].c[k] : 0.0) +
                 (ap.valn >= 0 ? ap.fvaln * mod.piam_q[static_cast<size_t>(ap.valn)].c[k] : 0.0);
      ap.sph = static_cast<int>(pm.sph_tables.size());
      pm.sph_tables.push_back(std::move(t));
    }
    // Levels: P00 always, higher orders up to the atom's own level.
    for (int l = std::max(tp.lmin, 0); l <= tp.lmax && l <= kMaxOrder; ++l) {
      if (l >= 1 && l + 1 > a.npol) continue;
      HomPoly poly;
      poly.l = l;
      bool any = false;
      if (l == 0) {
        any = a.pa[1] != 0.0;
        poly.c[0] = a.pa[1] * 0.07957747154594767;  // P00 / (4 pi)
      } else {
        for (int row = 1; row <= 2 * l + 1; ++row) {
          const double pop = a.pa[static_cast<size_t>(l * l + row)];
          if (pop == 0.0) continue;
          any = true;
          const HomPoly d = deformation_function(l, row);
          for (int m = 0; m < nmono(l); ++m) poly.c[static_cast<size_t>(m)] += pop * d.c[static_cast<size_t>(m)];
        }
      }
      if (!any) continue;
      const double kl = kp[static_cast<size_t>(l)];
      for (double& c : poly.c) c *= constantes::fpi * kl * w;
      ap.levels.push_back({l, kl, std::sqrt(kl), 7 * v + l});
      ap.local.push_back(poly.c);
      pm.lmax = std::max(pm.lmax, l);
    }
  }
  const Mat3 G = get_direct_tensor(mol.cell_abc, mol.cell_abg);
  Mat3 Pinv{};
  inverse_matrice3_3(st, mod.frame, Pinv);
  const auto& dloc = st.densitymodule.dloc;
  for (const AtomContrib& e : st.atom_contrib.contrib_elec) {
    const int ia = e.id_nato - 1;
    if (ia < 0 || ia >= mol.natm) continue;
    CopyPotential c;
    c.pos = e.atomuv;
    c.atom = ia;
    c.poly = pm.pool.size();
    const AtomPotential& ap = pm.atoms[static_cast<size_t>(ia)];
    if (!ap.levels.empty()) {
      const Mat3 M = copy_frame_matrix(st, e, dloc[static_cast<size_t>(ia)], G, Pinv);
      for (size_t q = 0; q < ap.levels.size(); ++q) {
        HomPoly loc;
        loc.l = ap.levels[q].l;
        loc.c = ap.local[q];
        const HomPoly S = loc.l == 0 ? loc : transform(loc, M);
        for (int m = 0; m < nmono(S.l); ++m) pm.pool.push_back(S.c[static_cast<size_t>(m)]);
      }
    }
    pm.copies.push_back(c);
  }
  share_sites(pm.copies);
  if (pm.whole_copies && !pm.parts.unit) sphere_surface_terms(st, pm);
}

void potentials_setup(VZernaState& st, const ContribList& contrib, int nat, bool whole_copies) {
  chk(st, "start electrostatic potential preparation: ");
  Molecule& mol = st.params.dens_molecul;
  chempops(st);
  eleradial(st);
  eleiampot(st);
  DensityModule& dm = st.densitymodule;
  create_multipoles(st, dm.plmoe, mol.natm);
  plm_rotation(st, dm.plmoe, mol);
  AtomContribModule& ac = st.atom_contrib;
  if (&contrib != &ac.contrib_elec) ac.contrib_elec = contrib;
  ac.natelec = nat;
  write_multipol(dm.plmoe, mol, stream_of(st, Stream::check));
  plm_normalised(dm.plmoe, mol, "ELEC");
  const Mat3& V = st.planmodule.vecpl;
  chk(st, fio::fmt("(/A/)", {" TRANSFORM ATOM (XYZ) TO V-AXES, A-UNITS"}));
  for (int r = 0; r < 3; ++r) chk(st, fio::fmt("(3(E15.6))", {V[r][0], V[r][1], V[r][2]}));
  PotentialModule& pm = st.potential;
  // The list was placed by the grid frame of the current set-up.
  pm.frame = std::fabs(det3(V)) > 1e-12 ? V : mol.fract2orth;
  pm.whole_copies = whole_copies;
  build_potential_model(st, st.calcul_option.pottype, pm.model, true);
  // The one-entry terms belong to the list just set up.
  pm.atom_model = PotentialModel();
  pm.ready = true;
  chk(st, "done electrostatic potential preparation");
}

double sphere_correction(const PotentialModel& pm, const Vec3& x, Vec3* grad) {
  const Vec3& C = pm.sphere_centre;
  const Vec3& E = pm.sphere_field;
  const Mat3& Q = pm.sphere_curv;
  const Vec3 u{x[0] - C[0], x[1] - C[1], x[2] - C[2]};
  double quad = 0.0;
  for (size_t i = 0; i < 3; ++i) {
    const double Qu = Q[i][0] * u[0] + Q[i][1] * u[1] + Q[i][2] * u[2];
    quad += u[i] * Qu;
    if (grad) (*grad)[i] = E[i] + Qu + Q[0][i] * u[0] + Q[1][i] * u[1] + Q[2][i] * u[2];
  }
  return pm.sphere_shift + E[0] * u[0] + E[1] * u[1] + E[2] * u[2] + quad;
}

double sphere_correction_energy(const PotentialModel& pm, const Vec3& pos, double q, const Vec3& mu,
                                const std::array<double, 9>& theta) {
  if (!pm.whole_copies || pm.parts.unit) return 0.0;
  Vec3 g{};
  const double v = sphere_correction(pm, pos, &g);
  // The potential is quadratic: its Hessian is curv + curv^T everywhere,
  // and the traceless quadrupole meets it as theta : H / 3.
  const Mat3& Q = pm.sphere_curv;
  double t = 0.0;
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) t += theta[i * 3 + j] * (Q[i][j] + Q[j][i]);
  return q * v + mu[0] * g[0] + mu[1] * g[1] + mu[2] * g[2] + t / 3.0;
}

double eval_potential(const PotentialModel& pm, const Vec3& x) {
  if (pm.parts.unit) return 1.0;
  const double lim = constantes::pot_limit, lim2 = lim * lim, start = lim - kTaperWidth;
  double sum = 0.0;
  if (pm.whole_copies) {
    for (const CopyPotential& c : pm.copies) {
      const Vec3 d{x[0] - c.pos[0], x[1] - c.pos[1], x[2] - c.pos[2]};
      const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      if (on_nucleus(c, x, r2)) continue;
      sum += copy_term(pm, c, d, std::sqrt(r2));
    }
    return sum + sphere_correction(pm, x);
  }
  for (const CopyPotential& c : pm.copies) {
    const Vec3 d{x[0] - c.pos[0], x[1] - c.pos[1], x[2] - c.pos[2]};
    const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (r2 > lim2 || on_nucleus(c, x, r2)) continue;
    const double r = std::sqrt(r2);
    double w = 1.0;
    if (pm.taper && r > start) w = (std::cos(constantes::tpi * (r - start)) + 1.0) * 0.5;
    sum += w * copy_term(pm, c, d, r);
  }
  return sum;
}

double potentials(VZernaState& st, const Vec3& xyz) {
  PotentialModule& pm = st.potential;
  // Called per integration point, from several threads once the model is
  // built: compare the trimmed type without a copy.
  std::string_view t(st.calcul_option.pottype);
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (std::string_view(pm.model.type) != t) build_potential_model(st, st.calcul_option.pottype, pm.model, true);
  return eval_potential(pm.model, xyz);
}

PointField potential_field(VZernaState& st) {
  PointField f;
  f.value = [&st](const Vec3& r) { return potentials(st, r); };
  f.code = "POT";
  return f;
}

namespace {

// The one-entry evaluator for a type, rebuilt when the type or the list changes.
PotentialModel& atom_model_for(VZernaState& st, const std::string& type) {
  PotentialModel& one = st.potential.atom_model;
  // Called per quadrature point: compare the trimmed type without a copy.
  std::string_view t(type);
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (std::string_view(one.type) != t || one.piam != &st.potential.piam_q ||
      one.copies.size() != st.atom_contrib.contrib_elec.size())
    build_potential_model(st, std::string(t), one, false);
  return one;
}

}  // namespace

double atom_nucleus(VZernaState& st, int ic, const std::string& type, Vec3& pos) {
  const PotentialModel& one = atom_model_for(st, type);
  if (one.parts.unit || one.parts.coulomb || ic < 1 || static_cast<size_t>(ic) > one.copies.size()) return 0.0;
  const CopyPotential& c = one.copies[static_cast<size_t>(ic - 1)];
  pos = c.pos;
  return one.atoms[static_cast<size_t>(c.atom)].z;
}

double atom_potential(VZernaState& st, const Vec3& xyz, int ic, const std::string& type) {
  const PotentialModel& one = atom_model_for(st, type);
  if (one.parts.unit) return 1.0;
  if (ic < 1 || static_cast<size_t>(ic) > one.copies.size()) return 0.0;
  const CopyPotential& c = one.copies[static_cast<size_t>(ic - 1)];
  const Vec3 d{xyz[0] - c.pos[0], xyz[1] - c.pos[1], xyz[2] - c.pos[2]};
  const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (r < kInner) return 0.0;
  return copy_term(one, c, d, r);
}

double potentialspheric(VZernaState& st, double r, int s, double kappa, double p, double occ, const std::string& type) {
  const auto& q = st.potential.piam_q;
  const std::string t = vt::trim(type);
  const QuadTable& core = q[static_cast<size_t>(2 * (s - 1))];
  const QuadTable& val = q[static_cast<size_t>(2 * (s - 1) + 1)];
  const double z = get_z_atomic_2(st, s, st.atomtypemodule.chemicallist);
  double v;
  if (t == "NUC")
    v = z / r;
  else if (t == "COR")
    v = piam_at(core, r);
  else if (t == "C+N")
    v = z / r + piam_at(core, r);
  else if (t == "VAL" || t == "NVA")
    v = kappa * p * piam_at(val, kappa * r);
  else if (t == "NCV")
    v = piam_at(core, r) + kappa * p * piam_at(val, kappa * r);
  else
    v = z / r + piam_at(core, r) + kappa * p * piam_at(val, kappa * r);
  return v * occ;
}

}  // namespace vzerna
