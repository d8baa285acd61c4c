// The fast total density of basin tracing: the spherical atoms come from a
// 161-point radial table (0 to 8 A) by four-point interpolation, P00 and
// the multipoles from the analytic model; each atom counts within the reach
// of the model density (where its radial functions fall below 1e-10 of
// their peak, at most 8 A). Gradient paths call it millions of times.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Lib/elements.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/density/density.h"
#include "properties/density/exp_array.h"
#include "properties/density/harmonics.h"
#include "properties/integration/basins.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

double topo_interpol(double rmax, double h, const double* y, double r) {
  // x is the 1-based fractional place of r; from rmax/h on the last four
  // entries are used, so that no entry past the table's end is read.
  const double x = r / h + 1.0;
  const int last = static_cast<int>(std::lround(rmax / h + 1.0));
  int first;
  if (x < 2.0)
    first = 1;
  else if (x >= rmax / h)
    first = last - 3;
  else
    first = static_cast<int>(std::floor(x)) - 1;
  const double t = (r - (first - 1) * h) / h;  // 0..3 across the four points
  const double* p = y + (first - 1);
  const double a = t, b = t - 1.0, c = t - 2.0, d = t - 3.0;
  return -p[0] * b * c * d / 6.0 + p[1] * a * c * d / 2.0 - p[2] * a * b * d / 2.0 + p[3] * a * b * c / 6.0;
}

double topo_sph(const VZernaState& st, int i, double r) {
  const FastDensity& fd = st.integration.fast;
  const size_t k = static_cast<size_t>(i - 1);
  if (i < 1 || k >= fd.spherical.copies.size()) return 0.0;
  const Vec3& c = fd.spherical.copies[k].pos;
  return eval_copy_density(fd.spherical, k, Vec3{c[0] + r, c[1], c[2]});
}

void topo_preinterp(VZernaState& st) {
  AtomContribModule& ac = st.atom_contrib;
  const Molecule& m = st.params.dens_molecul;
  const size_t n = static_cast<size_t>(ac.natdens);
  // The table must be there already, natdens rows of 161.
  if (ac.rfunc.size() < n * 161 || ac.contrib_dens.size() < n) return;
  for (size_t i = 0; i < n; ++i) {
    const int a = ac.contrib_dens[i].id_nato;
    if (a < 1 || a > m.natm) continue;
    const double kappa = get_kap1_atom(m, a);
    for (int j = 1; j <= 161; ++j) {
      const double r = (j - 1) * AtomContribModule::step;
      const double v = topo_sph(st, static_cast<int>(i + 1), r);
      ac.rfunc[i * 161 + static_cast<size_t>(j - 1)] = v;
      con_free(st, {"topo_preinterp", static_cast<int>(i + 1), ac.natdens, j, 161, kappa * r, v});
    }
  }
}

static void fast_layout(FastDensity& fd);

void fast_density_setup(VZernaState& st) {
  FastDensity& fd = st.integration.fast;
  const AtomContribModule& ac = st.atom_contrib;
  const Molecule& m = st.params.dens_molecul;
  const std::string saved = st.calcul_option.denstype;
  // The frame of the integration grid, or the cell's Cartesian frame when
  // no grid is set up.
  const Mat3& V = st.planmodule.vecpl;
  const double det = V[0][0] * (V[1][1] * V[2][2] - V[1][2] * V[2][1]) - V[0][1] * (V[1][0] * V[2][2] - V[1][2] * V[2][0]) +
                     V[0][2] * (V[1][0] * V[2][1] - V[1][1] * V[2][0]);
  const Mat3& P = std::fabs(det) > 1e-12 ? V : m.fract2orth;
  st.calcul_option.denstype = "DEFM";
  build_density_model(st, ac.contrib_dens, P, fd.deformation);
  st.calcul_option.denstype = "SPHC";
  build_density_model(st, ac.contrib_dens, P, fd.spherical);
  st.calcul_option.denstype = saved;
  fd.spherical.binned = false;
  const auto& chem = st.atomtypemodule.chemicallist;
  fd.hydrogen.assign(ac.contrib_dens.size(), 0);
  for (size_t e = 0; e < ac.contrib_dens.size(); ++e) {
    const int s = ac.contrib_dens[e].id_nchem;
    const int a = ac.contrib_dens[e].id_nato;
    fd.hydrogen[e] = a >= 1 && a <= m.natm && s >= 1 && static_cast<size_t>(s) <= chem.size() &&
                     zlib::is_hydrogen_isotope(chem[static_cast<size_t>(s - 1)].name);
  }
  // The table rows follow the copies; both follow the list when every
  // entry is a model atom.
  fd.ready = fd.deformation.copies.size() == ac.contrib_dens.size() &&
             ac.rfunc.size() == ac.contrib_dens.size() * 161;
  // The valence shell of an elliptical kappa set's atom is not spherical:
  // no table holds it, and such a model takes every entry's spherical
  // density from the model itself.
  fd.exact = false;
  for (const CopyDensity& c : fd.spherical.copies) fd.exact = fd.exact || c.ell >= 0;
  if (fd.ready && !fd.exact) fast_layout(fd);
  if (fd.exact) fd.entries.clear();
}

namespace {

constexpr double kCut = AtomContribModule::lim_dist;
constexpr double kStep = AtomContribModule::step;
constexpr int kMaxPow = 64;  // highest power of d in a radial function
// Exponents of an entry's directly evaluated spherical terms; more go to
// the general evaluator.
constexpr int kMaxSphExpo = 1024;
// Bin edge of the evaluation layout: half the cut-off keeps both the rows
// of bins and the copies tested beyond the cut-off few.
constexpr double kFastBin = 4.0;
// Squared distance (A^2) within which the spherical density is evaluated
// from its terms, not from the 0.05 A table: the cubic through the table's
// first entries cannot follow the inner shells of the heavier atoms (it is
// negative 0.1 A from a Ni nucleus), and the basin rules then lost most of
// such a core.
constexpr double kTableNear2 = 0.4 * 0.4;

// The spherical density of copy q at distance d from its own terms, and
// its slope in d.
inline double near_spherical(const FastDensity& fd, size_t q, double d) {
  // The core and valence model holds no multipole levels: f is all of it.
  double f = 0.0, R[kMaxOrder + 1];
  copy_radial(fd.spherical, q, d, f, R);
  return f;
}

inline double near_spherical_slope(const FastDensity& fd, size_t q, double d, double& slope) {
  const double h = 1e-6;
  const double lo = std::max(d - h, 0.0), hi = d + h;
  slope = (near_spherical(fd, q, hi) - near_spherical(fd, q, lo)) / (hi - lo);
  return near_spherical(fd, q, d);
}

// Four-point Lagrange cubic in a 161-entry row; the first and the last
// four entries serve the first and the last interval.
// First of the four entries for r, and r in entry steps from it.
inline int row_first(double r, double& t) {
  const double x = r * (1.0 / kStep);
  int first = static_cast<int>(x) - 1;
  if (x < 1.0) first = 0;
  if (x + 1.0 >= kCut / kStep) first = 157;
  t = x - first;
  return first;
}

inline double row_cubic(const double* y, double r) {
  double t;
  const double* p = y + row_first(r, t);
  const double a = t, b = t - 1.0, c = t - 2.0, d = t - 3.0;
  return (-p[0] * b * c * d + p[3] * a * b * c) * (1.0 / 6.0) + (p[1] * c - p[2] * b) * a * d * 0.5;
}

// The same cubic and its slope in r.
inline double row_cubic_slope(const double* y, double r, double& slope) {
  double t;
  const double* p = y + row_first(r, t);
  const double a = t, b = t - 1.0, c = t - 2.0, d = t - 3.0;
  const double ab = a * b, ac = a * c, ad = a * d, bc = b * c, bd = b * d, cd = c * d;
  slope = ((-p[0] * (bc + bd + cd) + p[3] * (ab + ac + bc)) * (1.0 / 6.0) + (p[1] * (ac + ad + cd) - p[2] * (ab + ad + bd)) * 0.5) *
          (1.0 / kStep);
  return (-p[0] * b * c * d + p[3] * a * b * c) * (1.0 / 6.0) + (p[1] * c - p[2] * b) * a * d * 0.5;
}

// The spherical density falls to 0 over the last half angstrom.
inline double taper(double d) {
  return d > kCut - 0.5 ? (std::cos((d - (kCut - 0.5)) * 2.0 * M_PI) + 1.0) * 0.5 : 1.0;
}

constexpr int level_offset(int l) { return l * (l + 1) * (l + 2) / 6; }
// Levels 0 .. l - 1 of the gradient pool: each level's polynomial, then
// its x, y and z derivatives.
constexpr int grad_offset(int l) { return level_offset(l) + 3 * level_offset(l - 1); }

}  // namespace

static void fast_layout(FastDensity& fd) {
  const DensityModel& dm = fd.deformation;
  const size_t n = dm.copies.size();
  const size_t na = dm.atoms.size();
  bool ok = true;
  // Hydrogens are whole atoms: every copy of a model atom is one or none.
  std::vector<char> hyd(na, 0), seen_atom(na, 0);
  for (size_t q = 0; q < n; ++q) {
    const size_t a = static_cast<size_t>(dm.copies[q].atom);
    if (a >= na || fd.spherical.copies.size() != n || static_cast<size_t>(fd.spherical.copies[q].atom) != a ||
        (seen_atom[a] && hyd[a] != fd.hydrogen[q])) {
      ok = false;
      break;
    }
    seen_atom[a] = 1;
    hyd[a] = fd.hydrogen[q];
  }
  fd.mult.assign(na, {});
  fd.sph.assign(na, {});
  fd.sph_b.clear();
  fd.sph_c.clear();
  for (size_t a = 0; a < na && ok; ++a) {
    // Multipole radial functions on levels 0 .. lmax; P00 (a spherical
    // term of the model) joins them as level 0 when it is one Slater
    // function, so that it shares their exponential.
    FastDensity::Multipoles& M = fd.mult[a];
    const SphericalTerms& D = dm.atoms[a].sph;
    bool seen[kMaxOrder + 1] = {};
    for (const LevelRadial& lv : dm.atoms[a].levels) {
      if (lv.l < 1 || lv.l > kMaxOrder || seen[lv.l] || lv.n < 0 || lv.n > kMaxPow) {
        ok = false;
        break;
      }
      seen[lv.l] = true;
      M.lmax = std::max(M.lmax, lv.l);
      M.a[lv.l] = lv.a;
      M.c[lv.l] = lv.c;
      M.n[lv.l] = lv.n;
    }
    const bool p00 = D.terms.size() == 1;
    if (p00) {
      const auto& t = D.terms[0];
      seen[0] = true;
      M.lmax = std::max(M.lmax, 0);
      M.a[0] = D.expo[static_cast<size_t>(t.i)] + D.expo[static_cast<size_t>(t.j)];
      M.c[0] = t.c;
      M.n[0] = t.p;
    }
    // Absent levels take the exponent of the level before (or the first
    // one) so that they cost no exponential.
    double prev = 0.0;
    for (int l = 0; l <= M.lmax; ++l)
      if (seen[l]) {
        prev = M.a[l];
        break;
      }
    for (int l = 0; l <= M.lmax; ++l) {
      if (seen[l]) prev = M.a[l];
      else M.a[l] = prev;
    }
    // Spherical terms evaluated directly, grouped by exponent: a
    // hydrogen's density, which fades to 0 at the cut-off, then P00 of
    // several functions, which does not.
    const SphericalTerms* parts[2] = {hyd[a] ? &fd.spherical.atoms[a].sph : nullptr,
                                      !p00 && !D.terms.empty() ? &D : nullptr};
    int np = 1;
    for (const SphericalTerms* S : parts)
      if (S) np = std::max(np, S->pmax + 1);
    if (np > kMaxPow + 1) ok = false;
    FastDensity::Spherical& H = fd.sph[a];
    H.first = static_cast<int>(fd.sph_b.size());
    H.np = np;
    for (int g = 0; g < 2 && ok; ++g) {
      if (!parts[g]) continue;
      const SphericalTerms& S = *parts[g];
      std::vector<double> b, c;
      for (const auto& t : S.terms) {
        if (t.p < 0 || t.p >= np) {
          ok = false;
          break;
        }
        const double e = S.expo[static_cast<size_t>(t.i)] + S.expo[static_cast<size_t>(t.j)];
        size_t k = 0;
        while (k < b.size() && b[k] != e) ++k;
        if (k == b.size()) {
          b.push_back(e);
          c.resize(c.size() + static_cast<size_t>(np), 0.0);
        }
        c[k * static_cast<size_t>(np) + static_cast<size_t>(t.p)] += t.c;
      }
      (g == 0 ? H.faded : H.kept) = static_cast<int>(b.size());
      if (H.faded + H.kept > kMaxSphExpo) ok = false;
      fd.sph_b.insert(fd.sph_b.end(), b.begin(), b.end());
      fd.sph_c.insert(fd.sph_c.end(), c.begin(), c.end());
    }
  }
  // Bins over the bounding box of the entries.
  Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  size_t kept = 0;
  for (const CopyDensity& c : dm.copies) kept += c.weight != 0.0;
  for (const CopyDensity& c : dm.copies)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], c.pos[k]);
      hi[k] = std::max(hi[k], c.pos[k]);
    }
  fd.bin0 = lo;
  fd.bin = kFastBin;
  size_t nb = 1;
  for (int k = 0; k < 3; ++k) {
    fd.nbin[static_cast<size_t>(k)] = n == 0 ? 1 : static_cast<int>((hi[k] - lo[k]) / fd.bin) + 1;
    nb *= static_cast<size_t>(fd.nbin[static_cast<size_t>(k)]);
  }
  if (!ok || nb > 50000000 || n * 161 > static_cast<size_t>(std::numeric_limits<int>::max())) {
    // Unusual species: the general evaluator serves them.
    fd.entries.clear();
    return;
  }
  auto bin_of = [&](const Vec3& p) {
    size_t b = 0;
    for (int k = 2; k >= 0; --k) {
      const int i = std::min(fd.nbin[static_cast<size_t>(k)] - 1, static_cast<int>((p[k] - fd.bin0[k]) / fd.bin));
      b = b * static_cast<size_t>(fd.nbin[static_cast<size_t>(k)]) + static_cast<size_t>(std::max(0, i));
    }
    return b;
  };
  fd.bin_start.assign(nb + 1, 0);
  for (const CopyDensity& c : dm.copies)
    if (c.weight != 0.0) ++fd.bin_start[bin_of(c.pos) + 1];
  for (size_t b = 0; b < nb; ++b) fd.bin_start[b + 1] += fd.bin_start[b];
  std::vector<int> fill(fd.bin_start.begin(), fd.bin_start.end() - 1);
  fd.x.assign(kept, 0.0);
  fd.y.assign(kept, 0.0);
  fd.z.assign(kept, 0.0);
  fd.cut2.assign(kept, 0.0);
  fd.weight.assign(kept, 0.0);
  fd.reach = dm.reach;
  fd.entries.assign(kept, {});
  fd.slot.assign(kept, 0);
  fd.poly.clear();
  fd.gpoly.clear();
  for (size_t q = 0; q < n; ++q) {
    const CopyDensity& c = dm.copies[q];
    if (c.weight == 0.0) continue;
    const size_t at = static_cast<size_t>(fill[bin_of(c.pos)]++);
    fd.weight[at] = c.weight;
    fd.x[at] = c.pos[0];
    fd.y[at] = c.pos[1];
    fd.z[at] = c.pos[2];
    fd.cut2[at] = dm.atoms[static_cast<size_t>(c.atom)].cut2;
    FastDensity::Entry& e = fd.entries[at];
    e.atom = c.atom;
    e.row = fd.hydrogen[q] ? -1 : static_cast<int>(q * 161);
    const FastDensity::Multipoles& M = fd.mult[static_cast<size_t>(c.atom)];
    fd.slot[at] = static_cast<unsigned char>((fd.sph[static_cast<size_t>(c.atom)].faded + fd.sph[static_cast<size_t>(c.atom)].kept > 0 ? 1 : 0) |
                                             (fd.hydrogen[q] ? 0 : 2) | (M.lmax + 1) << 2);
    if (M.lmax < 0) continue;
    // Values of each level's polynomial, levels 0 .. lmax in place; the
    // pool also holds derivatives.
    e.poly = static_cast<int>(fd.poly.size());
    fd.poly.resize(fd.poly.size() + static_cast<size_t>(level_offset(M.lmax + 1)), 0.0);
    e.gpoly = static_cast<int>(fd.gpoly.size());
    fd.gpoly.resize(fd.gpoly.size() + static_cast<size_t>(grad_offset(M.lmax + 1)), 0.0);
    if (dm.atoms[static_cast<size_t>(c.atom)].sph.terms.size() == 1) {
      fd.poly[static_cast<size_t>(e.poly)] = 1.0;
      fd.gpoly[static_cast<size_t>(e.gpoly)] = 1.0;
    }
    const double* P = dm.pool.data() + c.poly;
    for (const LevelRadial& lv : dm.atoms[static_cast<size_t>(c.atom)].levels) {
      const int l = lv.l, n0 = nmono(l), n1 = nmono(l - 1), n2 = nmono(l - 2);
      std::copy(P, P + n0, fd.poly.begin() + e.poly + level_offset(l));
      std::copy(P, P + n0 + 3 * n1, fd.gpoly.begin() + e.gpoly + grad_offset(l));
      P += n0 + 3 * n1 + (l >= 2 ? 6 * n2 : 0);
    }
  }
}

namespace {

inline double fast_copy(const VZernaState& st, const FastDensity& fd, size_t q, const Vec3& xyz) {
  const CopyDensity& c = fd.deformation.copies[q];
  const double dx = xyz[0] - c.pos[0], dy = xyz[1] - c.pos[1], dz = xyz[2] - c.pos[2];
  const double d2 = dx * dx + dy * dy + dz * dz;
  if (d2 >= fd.deformation.atoms[static_cast<size_t>(c.atom)].cut2) return 0.0;
  double v;
  if (fd.hydrogen[q] || fd.exact)
    v = eval_copy_density(fd.spherical, q, xyz);
  else if (d2 < kTableNear2)
    v = near_spherical(fd, q, std::sqrt(d2));
  else
    v = topo_interpol(kCut, kStep, st.atom_contrib.rfunc.data() + q * 161, std::sqrt(d2));
  if (!fd.deformation.atoms[static_cast<size_t>(c.atom)].levels.empty() ||
      !fd.deformation.atoms[static_cast<size_t>(c.atom)].sph.terms.empty())
    v += eval_copy_density(fd.deformation, q, xyz);
  return v;
}

// The general path, for models the evaluation layout does not take.
double fastrho_general(const VZernaState& st, const FastDensity& fd, const Vec3& xyz) {
  const DensityModel& dm = fd.deformation;
  double sum = 0.0;
  if (!dm.binned) {
    for (size_t q = 0; q < dm.copies.size(); ++q)
      if (dm.copies[q].weight != 0.0) sum += dm.copies[q].weight * fast_copy(st, fd, q, xyz);
    return sum;
  }
  const BinCopies bc = bin_copies(dm, xyz);
  for (int i = 0; i < bc.n; ++i) {
    const size_t q = static_cast<size_t>(bc.copy[i]);
    sum += dm.copies[q].weight * fast_copy(st, fd, q, xyz);
  }
  return sum;
}

// Squared distance from t to the interval [a, a + w].
inline double gap2(double t, double a, double w) {
  const double g = t < a ? a - t : (t > a + w ? t - a - w : 0.0);
  return g * g;
}

// The entries within the cut-off of one point are gathered, up to kBuf at a
// time, and summed by kind: the spherical part from the table or from the
// atom's own terms, the multipole part by highest level, so that each loop
// runs over entries of one kind.
constexpr int kBuf = 256;

double tabulated_terms(const double* rfunc, const FastDensity& fd, const int* idx, const double* d2, int n) {
  double d[kBuf];
  for (int t = 0; t < n; ++t) d[t] = std::sqrt(d2[t]);
  double s = 0.0;
  for (int t = 0; t < n; ++t) {
    const size_t i = static_cast<size_t>(idx[t]);
    s += fd.weight[i] * row_cubic(rfunc + fd.entries[i].row, d[t]);
  }
  return s;
}

// Calls each(t, E) for the entries t < n in turn, E the exponentials of
// the entry's spherical exponents at its distance; they are taken for
// many entries at once.
template <class Each>
inline void with_exponentials(const FastDensity& fd, const int* idx, const double* d2, int n, Each&& each) {
  double X[kMaxSphExpo];
  int t = 0;
  while (t < n) {
    int used = 0, t1 = t;
    for (; t1 < n; ++t1) {
      const FastDensity::Spherical& H = fd.sph[static_cast<size_t>(fd.entries[static_cast<size_t>(idx[t1])].atom)];
      const int k = H.faded + H.kept;
      if (used + k > kMaxSphExpo) break;
      const double* b = fd.sph_b.data() + H.first;
      const double dd = std::max(std::sqrt(d2[t1]), 0.000001);
      for (int j = 0; j < k; ++j) X[used + j] = -b[j] * dd;
      used += k;
    }
    exp_in_place(X, used);
    const double* E = X;
    for (; t < t1; ++t) {
      each(t, E);
      const FastDensity::Spherical& H = fd.sph[static_cast<size_t>(fd.entries[static_cast<size_t>(idx[t])].atom)];
      E += H.faded + H.kept;
    }
  }
}

// exp(-a_0 d) of each entry's first level, for all entries at once.
inline void first_level_exponentials(const FastDensity& fd, const int* idx, const double* d2, int n, double* E) {
  for (int t = 0; t < n; ++t)
    E[t] = -fd.mult[static_cast<size_t>(fd.entries[static_cast<size_t>(idx[t])].atom)].a[0] * std::max(std::sqrt(d2[t]), 0.000001);
  exp_in_place(E, n);
}

// The taper and its slope at d, from one sine and cosine.
inline void taper_both(double d, double& w, double& slope) {
  w = 1.0;
  slope = 0.0;
  if (d > kCut - 0.5) {
    double sn, cs;
    ::sincos((d - (kCut - 0.5)) * 2.0 * M_PI, &sn, &cs);
    w = (cs + 1.0) * 0.5;
    slope = -M_PI * sn;
  }
}

double analytic_terms(const FastDensity& fd, const int* idx, const double* d2, int n) {
  double s = 0.0;
  with_exponentials(fd, idx, d2, n, [&](int t, const double* E) {
    const double d = std::sqrt(d2[t]), dd = std::max(d, 0.000001);
    const FastDensity::Spherical& H = fd.sph[static_cast<size_t>(fd.entries[static_cast<size_t>(idx[t])].atom)];
    const double* c = fd.sph_c.data() + static_cast<size_t>(H.first) * static_cast<size_t>(H.np);
    double f[2] = {0.0, 0.0};
    for (int k = 0; k < H.faded + H.kept; ++k, c += H.np) {
      double p = c[H.np - 1];
      for (int j = H.np - 2; j >= 0; --j) p = p * dd + c[j];
      f[k >= H.faded] += p * E[k];
    }
    s += fd.weight[static_cast<size_t>(idx[t])] * (f[0] * taper(d) + f[1]);
  });
  return s;
}

// Powers x^a of the direction, and y^b z^c for b + c <= L.
template <int L>
inline void direction_powers(double ux, double uy, double uz, double (&px)[L + 1], double (&yz)[L + 1][L + 1]) {
  px[0] = 1.0;
  for (int k = 1; k <= L; ++k) px[k] = px[k - 1] * ux;
  yz[0][0] = 1.0;
  for (int b = 1; b <= L; ++b) yz[b][0] = yz[b - 1][0] * uy;
  for (int b = 0; b <= L; ++b)
    for (int c = 1; b + c <= L; ++c) yz[b][c] = yz[b][c - 1] * uz;
}

// Multipole part of entries whose highest level is L: per level l the
// radial function times the level's polynomial in the direction.
template <int L>
double multipole_terms(const FastDensity& fd, const Vec3& xyz, const int* idx, const double* d2, int n) {
  double s = 0.0;
  double E0[kBuf];
  first_level_exponentials(fd, idx, d2, n, E0);
  for (int t = 0; t < n; ++t) {
    const size_t i = static_cast<size_t>(idx[t]);
    const FastDensity::Entry& e = fd.entries[i];
    const FastDensity::Multipoles& M = fd.mult[static_cast<size_t>(e.atom)];
    const double vx = xyz[0] - fd.x[i], vy = xyz[1] - fd.y[i], vz = xyz[2] - fd.z[i];
    const double d = std::sqrt(d2[t]);
    // Direction: zero at the nucleus, where only P00 remains.
    const double inv = d > 1e-7 ? 1.0 / d : 0.0;
    const double ux = vx * inv, uy = vy * inv, uz = vz * inv;
    double px[L + 1], yz[L + 1][L + 1];
    direction_powers<L>(ux, uy, uz, px, yz);
    const double* P = fd.poly.data() + e.poly;
    const double dd = std::max(d, 0.000001);
    double E = E0[t];
    double sum = 0.0;
    for (int l = 0; l <= L; ++l) {
      // Short chains of sums: one per power of x.
      double S = 0.0;
      for (int a = l; a >= 0; --a) {
        double r = 0.0;
        for (int b = l - a; b >= 0; --b) r += *P++ * yz[b][l - a - b];
        S += r * px[a];
      }
      // Levels of one exponent share the exponential.
      if (l > 0 && M.a[l] != M.a[l - 1]) E = std::exp(-M.a[l] * dd);
      double R = M.c[l] * E;
      for (int k = 0; k < M.n[l]; ++k) R *= dd;
      sum += R * S;
    }
    s += fd.weight[i] * sum;
  }
  return s;
}

// Splits the gathered entries e (sorted index, squared distances d2) by
// kind and hands each group, as indices and squared distances, to `k`:
// k.table(...) for the tabulated spherical parts, k.direct(...) for those
// evaluated from their terms, then k.template levels<L>(...) once per
// highest multipole level L present, in increasing order.
template <class Kinds>
void by_kind(const FastDensity& fd, const int* e, const double* d2, int n, Kinds& k) {
  const unsigned char* slot = fd.slot.data();
  int ie[2][kBuf];
  double id2[2][kBuf];
  int ns[2] = {0, 0};
  unsigned levels = 0;
  for (int t = 0; t < n; ++t) {
    const int s = slot[e[t]];
    ie[0][ns[0]] = e[t];
    id2[0][ns[0]] = d2[t];
    ie[1][ns[1]] = e[t];
    id2[1][ns[1]] = d2[t];
    ns[0] += s >> 1 & 1;
    ns[1] += s & 1;
    levels |= 1u << (s >> 2);
  }
  k.table(ie[0], id2[0], ns[0]);
  k.direct(ie[1], id2[1], ns[1]);
  // One pass per highest level present (1 + level; 0: no multipoles).
  for (unsigned h = 1; h <= kMaxOrder + 1; ++h) {
    if (!(levels >> h & 1u)) continue;
    int m = 0;
    for (int t = 0; t < n; ++t) {
      ie[0][m] = e[t];
      id2[0][m] = d2[t];
      m += static_cast<unsigned>(slot[e[t]] >> 2) == h;
    }
    switch (h) {
      case 1: k.template levels<0>(ie[0], id2[0], m); break;
      case 2: k.template levels<1>(ie[0], id2[0], m); break;
      case 3: k.template levels<2>(ie[0], id2[0], m); break;
      case 4: k.template levels<3>(ie[0], id2[0], m); break;
      case 5: k.template levels<4>(ie[0], id2[0], m); break;
      case 6: k.template levels<5>(ie[0], id2[0], m); break;
      default: k.template levels<6>(ie[0], id2[0], m); break;
    }
  }
}

// Sum over the gathered entries.
struct SumKinds {
  const VZernaState& st;
  const FastDensity& fd;
  const Vec3& xyz;
  double sum = 0.0;
  void table(const int* i, const double* q, int m) {
    // Near a nucleus the spherical density from its own terms: the table's
    // cubic cannot follow a heavy atom's inner shells there.
    int far[kBuf];
    double far2[kBuf];
    int nf = 0;
    double inner = 0.0;
    for (int t = 0; t < m; ++t) {
      if (q[t] < kTableNear2) {
        const size_t e = static_cast<size_t>(i[t]);
        inner += fd.weight[e] * near_spherical(fd, static_cast<size_t>(fd.entries[e].row / 161), std::sqrt(q[t]));
      } else {
        far[nf] = i[t];
        far2[nf++] = q[t];
      }
    }
    sum = tabulated_terms(st.atom_contrib.rfunc.data(), fd, far, far2, nf) + inner;
  }
  void direct(const int* i, const double* q, int m) { sum += analytic_terms(fd, i, q, m); }
  template <int L>
  void levels(const int* i, const double* q, int m) {
    sum += multipole_terms<L>(fd, xyz, i, q, m);
  }
};

double near_sum(const VZernaState& st, const FastDensity& fd, const Vec3& xyz, const int* e, const double* d2, int n) {
  SumKinds k{st, fd, xyz};
  by_kind(fd, e, d2, n, k);
  return k.sum;
}

// Value and gradient of each kind of term: a spherical term f(d) adds
// f'(d) u, a multipole level R(d) S(u) adds R' S u + R (grad S - l S u) / d
// (S homogeneous of degree l, so u . grad S = l S). At a nucleus u is 0:
// only a dipole whose radial function starts with d keeps a slope there.
struct ValueGrad {
  double v = 0.0, gx = 0.0, gy = 0.0, gz = 0.0;
};

void tabulated_grad(const double* rfunc, const FastDensity& fd, const Vec3& xyz, const int* idx, const double* d2, int n,
                    ValueGrad& out) {
  for (int t = 0; t < n; ++t) {
    const size_t i = static_cast<size_t>(idx[t]);
    const double d = std::sqrt(d2[t]);
    double slope, v;
    if (d2[t] < kTableNear2)
      v = near_spherical_slope(fd, static_cast<size_t>(fd.entries[i].row / 161), d, slope);
    else
      v = row_cubic_slope(rfunc + fd.entries[i].row, d, slope);
    out.v += fd.weight[i] * v;
    const double w = d > 1e-7 ? fd.weight[i] * slope / d : 0.0;
    out.gx += w * (xyz[0] - fd.x[i]);
    out.gy += w * (xyz[1] - fd.y[i]);
    out.gz += w * (xyz[2] - fd.z[i]);
  }
}

void analytic_grad(const FastDensity& fd, const Vec3& xyz, const int* idx, const double* d2, int n, ValueGrad& out) {
  with_exponentials(fd, idx, d2, n, [&](int t, const double* E) {
    const size_t i = static_cast<size_t>(idx[t]);
    const double d = std::sqrt(d2[t]), dd = std::max(d, 0.000001);
    const FastDensity::Spherical& H = fd.sph[static_cast<size_t>(fd.entries[i].atom)];
    const double* b = fd.sph_b.data() + H.first;
    const double* c = fd.sph_c.data() + static_cast<size_t>(H.first) * static_cast<size_t>(H.np);
    double f[2] = {0.0, 0.0}, f1[2] = {0.0, 0.0};
    for (int k = 0; k < H.faded + H.kept; ++k, c += H.np) {
      double p = c[H.np - 1], dp = 0.0;
      for (int j = H.np - 2; j >= 0; --j) {
        dp = dp * dd + p;
        p = p * dd + c[j];
      }
      f[k >= H.faded] += p * E[k];
      f1[k >= H.faded] += (dp - b[k] * p) * E[k];
    }
    double w, ws;
    taper_both(d, w, ws);
    out.v += fd.weight[i] * (f[0] * w + f[1]);
    const double slope = f1[0] * w + f[0] * ws + f1[1];
    const double s = d > 1e-7 ? fd.weight[i] * slope / d : 0.0;
    out.gx += s * (xyz[0] - fd.x[i]);
    out.gy += s * (xyz[1] - fd.y[i]);
    out.gz += s * (xyz[2] - fd.z[i]);
  });
}

template <int L>
void multipole_grad(const FastDensity& fd, const Vec3& xyz, const int* idx, const double* d2, int n, ValueGrad& out) {
  double E0[kBuf];
  first_level_exponentials(fd, idx, d2, n, E0);
  for (int t = 0; t < n; ++t) {
    const size_t i = static_cast<size_t>(idx[t]);
    const FastDensity::Entry& e = fd.entries[i];
    const FastDensity::Multipoles& M = fd.mult[static_cast<size_t>(e.atom)];
    const double vx = xyz[0] - fd.x[i], vy = xyz[1] - fd.y[i], vz = xyz[2] - fd.z[i];
    const double d = std::sqrt(d2[t]);
    const double inv = d > 1e-7 ? 1.0 / d : 0.0;
    const double ux = vx * inv, uy = vy * inv, uz = vz * inv;
    double px[L + 1], yz[L + 1][L + 1];
    direction_powers<L>(ux, uy, uz, px, yz);
    const double* P = fd.gpoly.data() + e.gpoly;
    // A homogeneous polynomial of degree m at u, its coefficients from P on.
    auto hom = [&](int m) {
      double S = 0.0;
      for (int a = m; a >= 0; --a) {
        double r = 0.0;
        for (int b = m - a; b >= 0; --b) r += *P++ * yz[b][m - a - b];
        S += r * px[a];
      }
      return S;
    };
    const double dd = std::max(d, 0.000001), rd = 1.0 / dd;
    double E = E0[t];
    // A: factor of u; B: the polynomials' own gradients.
    double v = 0.0, A = 0.0, Bx = 0.0, By = 0.0, Bz = 0.0;
    for (int l = 0; l <= L; ++l) {
      const double S = hom(l);
      double Gx = 0.0, Gy = 0.0, Gz = 0.0;
      if (l > 0) {
        Gx = hom(l - 1);
        Gy = hom(l - 1);
        Gz = hom(l - 1);
      }
      if (l > 0 && M.a[l] != M.a[l - 1]) E = std::exp(-M.a[l] * dd);
      // q = R / d = c d^(n-1) exp(-a d), so that R' = q (n - a d).
      double q = M.c[l] * E;
      if (M.n[l] == 0)
        q *= rd;
      else
        for (int k = 1; k < M.n[l]; ++k) q *= dd;
      v += q * dd * S;
      A += q * (M.n[l] - l - M.a[l] * dd) * S;
      Bx += q * Gx;
      By += q * Gy;
      Bz += q * Gz;
    }
    const double W = fd.weight[i];
    out.v += W * v;
    out.gx += W * (A * ux + Bx);
    out.gy += W * (A * uy + By);
    out.gz += W * (A * uz + Bz);
  }
}

// near_sum with the gradient.
struct GradKinds {
  const VZernaState& st;
  const FastDensity& fd;
  const Vec3& xyz;
  ValueGrad& out;
  void table(const int* i, const double* q, int m) { tabulated_grad(st.atom_contrib.rfunc.data(), fd, xyz, i, q, m, out); }
  void direct(const int* i, const double* q, int m) { analytic_grad(fd, xyz, i, q, m, out); }
  template <int L>
  void levels(const int* i, const double* q, int m) {
    multipole_grad<L>(fd, xyz, i, q, m, out);
  }
};

void near_grad(const VZernaState& st, const FastDensity& fd, const Vec3& xyz, const int* e, const double* d2, int n,
               ValueGrad& out) {
  GradKinds k{st, fd, xyz, out};
  by_kind(fd, e, d2, n, k);
}

constexpr int kChunk = 64;

// Calls rows(q0, q1) for the runs of sorted entries whose bins meet the
// sphere of radius `reach` around xyz, rows of bins in a fixed order.
template <class Rows>
inline void bin_rows(const FastDensity& fd, const Vec3& xyz, double reach, Rows&& rows) {
  const double reach2 = reach * reach;
  const double B = fd.bin, rB = 1.0 / fd.bin;
  int lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::max(0, static_cast<int>(std::floor((xyz[k] - reach - fd.bin0[k]) * rB)));
    hi[k] = std::min(fd.nbin[static_cast<size_t>(k)] - 1, static_cast<int>(std::floor((xyz[k] + reach - fd.bin0[k]) * rB)));
    if (hi[k] < lo[k]) return;
  }
  // Per axis the range of bins that meets the sphere within the layer or
  // row already chosen.
  auto span = [&](int k, double left2, int& b0, int& b1) {
    const double w = std::sqrt(left2);
    b0 = std::max(lo[k], static_cast<int>(std::floor((xyz[k] - w - fd.bin0[k]) * rB)));
    b1 = std::min(hi[k], static_cast<int>(std::floor((xyz[k] + w - fd.bin0[k]) * rB)));
  };
  for (int bz = lo[2]; bz <= hi[2]; ++bz) {
    const double gz = gap2(xyz[2], fd.bin0[2] + bz * B, B);
    if (gz >= reach2) continue;
    int by0, by1;
    span(1, reach2 - gz, by0, by1);
    for (int by = by0; by <= by1; ++by) {
      const double gy = gz + gap2(xyz[1], fd.bin0[1] + by * B, B);
      if (gy >= reach2) continue;
      // Bins of one row are contiguous: one run from the first to the last
      // bin that meets the sphere.
      int bx0, bx1;
      span(0, reach2 - gy, bx0, bx1);
      if (bx1 < bx0) continue;
      const size_t row = static_cast<size_t>(fd.nbin[0]) * (static_cast<size_t>(by) + static_cast<size_t>(fd.nbin[1]) * static_cast<size_t>(bz));
      rows(fd.bin_start[row + static_cast<size_t>(bx0)], fd.bin_start[row + static_cast<size_t>(bx1) + 1]);
    }
  }
}

// The entries within the cut-off, handed to `sum` kBuf at a time in the
// order they come: where the batches end depends on those entries alone,
// not on the candidates tested, so that every way of finding them sums
// alike.
template <class Sum>
struct NearEntries {
  explicit NearEntries(Sum& s) : sum(s) {}
  Sum& sum;
  int e[kBuf + kChunk];
  double d2[kBuf + kChunk];
  int n = 0;
  // m <= kChunk candidates: sorted indices, coordinates and squared
  // reaches (k-th at k).
  void take(const int* idx, const double* X, const double* Y, const double* Z, const double* C, const Vec3& xyz, int m) {
    double q[kChunk];
    // Distances first, without branches, then the entries within reach.
    for (int k = 0; k < m; ++k) {
      const double vx = xyz[0] - X[k], vy = xyz[1] - Y[k], vz = xyz[2] - Z[k];
      q[k] = vx * vx + vy * vy + vz * vz;
    }
    for (int k = 0; k < m; ++k) {
      e[n] = idx[k];
      d2[n] = q[k];
      n += q[k] < C[k];
    }
    if (n >= kBuf) {
      sum(e, d2, kBuf);
      std::copy(e + kBuf, e + n, e);
      std::copy(d2 + kBuf, d2 + n, d2);
      n -= kBuf;
    }
  }
  void finish() { sum(e, d2, n); }
};

// Hands the entries within the cut-off of xyz to `sum`, up to kBuf at a
// time, as sorted indices and squared distances.
template <class Sum>
inline void gather_near(const FastDensity& fd, const Vec3& xyz, Sum&& sum) {
  NearEntries<Sum> near(sum);
  int run[kChunk];
  bin_rows(fd, xyz, fd.reach, [&](int q0, int q1) {
    for (int q = q0; q < q1; q += kChunk) {
      const int m = std::min(kChunk, q1 - q);
      for (int k = 0; k < m; ++k) run[k] = q + k;
      near.take(run, fd.x.data() + q, fd.y.data() + q, fd.z.data() + q, fd.cut2.data() + q, xyz, m);
    }
  });
  near.finish();
}

// Gradient paths step 0.05 A at a time: the entries within the cut-off
// plus a margin of the point where a thread last gathered serve its
// following points until one lies the margin away. A layout is known by
// the number of the model it was made from.
struct NearCache {
  static constexpr double kMargin = 0.3;
  unsigned long serial = 0;
  Vec3 centre{};
  std::vector<int> idx;
  std::vector<double> x, y, z, cut2;
};

template <class Sum>
inline void gather_near_cached(const FastDensity& fd, const Vec3& xyz, Sum&& sum) {
  thread_local NearCache c;
  const double dx = xyz[0] - c.centre[0], dy = xyz[1] - c.centre[1], dz = xyz[2] - c.centre[2];
  if (c.serial != fd.deformation.serial || !(dx * dx + dy * dy + dz * dz <= NearCache::kMargin * NearCache::kMargin)) {
    c.serial = fd.deformation.serial;
    c.centre = xyz;
    c.idx.clear();
    c.x.clear();
    c.y.clear();
    c.z.clear();
    c.cut2.clear();
    bin_rows(fd, xyz, fd.reach + NearCache::kMargin, [&](int q0, int q1) {
      for (int q = q0; q < q1; ++q) {
        const size_t i = static_cast<size_t>(q);
        const double vx = xyz[0] - fd.x[i], vy = xyz[1] - fd.y[i], vz = xyz[2] - fd.z[i];
        const double r = std::sqrt(fd.cut2[i]) + NearCache::kMargin;
        if (vx * vx + vy * vy + vz * vz < r * r) {
          c.idx.push_back(q);
          c.x.push_back(fd.x[i]);
          c.y.push_back(fd.y[i]);
          c.z.push_back(fd.z[i]);
          c.cut2.push_back(fd.cut2[i]);
        }
      }
    });
  }
  NearEntries<Sum> near(sum);
  const int n = static_cast<int>(c.idx.size());
  for (int q = 0; q < n; q += kChunk)
    near.take(c.idx.data() + q, c.x.data() + q, c.y.data() + q, c.z.data() + q, c.cut2.data() + q, xyz,
              std::min(kChunk, n - q));
  near.finish();
}

}  // namespace

double topo_fastrho(const VZernaState& st, const Vec3& xyz) {
  const FastDensity& fd = st.integration.fast;
  if (!fd.ready) return 0.0;
  if (fd.entries.empty() && !fd.deformation.copies.empty()) return fastrho_general(st, fd, xyz);
  double sum = 0.0;
  gather_near(fd, xyz, [&](const int* e, const double* d2, int n) { sum += near_sum(st, fd, xyz, e, d2, n); });
  return sum;
}

bool topo_fastgrad(const VZernaState& st, const Vec3& xyz, double& value, Vec3& grad) {
  const FastDensity& fd = st.integration.fast;
  value = 0.0;
  grad = Vec3{};
  if (!fd.ready) return false;
  if (fd.entries.empty() && !fd.deformation.copies.empty()) {
    // Models the layout does not take: differences of 0.01 A each side.
    const double h = 0.01;
    value = fastrho_general(st, fd, xyz);
    grad = central_differences([&](const Vec3& p) { return fastrho_general(st, fd, p); }, xyz, h);
    for (double& g : grad) g /= 2.0 * h;
    return false;
  }
  ValueGrad out;
  gather_near_cached(fd, xyz, [&](const int* e, const double* d2, int n) { near_grad(st, fd, xyz, e, d2, n, out); });
  value = out.v;
  grad = Vec3{out.gx, out.gy, out.gz};
  return true;
}

PathField fast_density_field(const VZernaState& st) {
  return PathField([&st](const Vec3& p) { return topo_fastrho(st, p); },
                   [&st](const Vec3& p, Vec3& g) {
                     double v;
                     topo_fastgrad(st, p, v, g);
                   });
}

void topo_fasthess(const VZernaState& st, const Vec3& xyz, Mat3& hess) {
  const double h = 0.005;
  auto f = [&](int p, int q, int s) { return topo_fastrho(st, Vec3{xyz[0] + p * h, xyz[1] + q * h, xyz[2] + s * h}); };
  const double f0 = f(0, 0, 0);
  auto e = [](int ax, int n) {
    std::array<int, 3> o{0, 0, 0};
    o[static_cast<size_t>(ax)] = n;
    return o;
  };
  for (int a = 0; a < 3; ++a) {
    double t = 0.0;
    const double w[4] = {0.0, 270.0, -27.0, 2.0};
    for (int n = 1; n <= 3; ++n) {
      const auto p = e(a, n), m = e(a, -n);
      t += w[n] * (f(p[0], p[1], p[2]) + f(m[0], m[1], m[2]) - 2.0 * f0);
    }
    hess[static_cast<size_t>(a)][static_cast<size_t>(a)] = t / (180.0 * h * h);
  }
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b) {
      double t = 0.0;
      const double w[4] = {0.0, 270.0, -27.0, 2.0};
      for (int n = 1; n <= 3; ++n) {
        auto g = [&](int sa, int sb) {
          std::array<int, 3> o{0, 0, 0};
          o[static_cast<size_t>(a)] = sa * n;
          o[static_cast<size_t>(b)] = sb * n;
          return f(o[0], o[1], o[2]);
        };
        t += w[n] * (g(1, 1) - g(1, -1) - g(-1, 1) + g(-1, -1));
      }
      hess[static_cast<size_t>(a)][static_cast<size_t>(b)] = hess[static_cast<size_t>(b)][static_cast<size_t>(a)] =
          t / (720.0 * h * h);
    }
}

double topo_ylm(const Vec3& u, int m) {
  const double x = u[0], y = u[1], z = u[2];
  const double x2 = x * x, y2 = y * y, z2 = z * z;
  switch (m) {
    case 1: return 1.0;
    case 2: return x;
    case 3: return y;
    case 4: return z;
    case 5: return x2 - y2;
    case 6: return x * y;
    case 7: return x * z;
    case 8: return y * z;
    case 9: return 3 * z2 - 1;
    case 10: return x * x2 - 3 * x * y2;
    case 11: return 3 * x2 * y - y * y2;
    case 12: return (x2 - y2) * z;
    case 13: return x * y * z;
    case 14: return x * (5 * z2 - 1);
    case 15: return y * (5 * z2 - 1);
    case 16: return 5 * z * z2 - 3 * z;
    case 17: return x2 * x2 - 6 * x2 * y2 + y2 * y2;
    case 18: return x * y * (x2 - y2);
    case 19: return (x * x2 - 3 * x * y2) * z;
    case 20: return (3 * x2 * y - y * y2) * z;
    case 21: return (x2 - y2) * (7 * z2 - 1);
    case 22: return x * y * (7 * z2 - 1);
    case 23: return x * z * (7 * z2 - 3);
    case 24: return y * z * (7 * z2 - 3);
    case 25: return 7 * z2 * z2 - 6 * z2 + 0.6;
    case 26: return x2 * x2 + y2 * y2 + z2 * z2 - 0.6;
    case 27: return x * x2 * x2 - 10 * x * x2 * y2 + 5 * x * y2 * y2;
    case 28: return 5 * x2 * x2 * y - 10 * x2 * y * y2 + y * y2 * y2;
    case 29: return (x2 * x2 - 6 * x2 * y2 + y2 * y2) * z;
    case 30: return (4 * x * x2 * y - 4 * x * y * y2) * z;
    case 31: return (x * x2 - 3 * x * y2) * (9 * z2 - 1);
    case 32: return (3 * x2 * y - y * y2) * (9 * z2 - 1);
    case 33: return (x2 - y2) * (3 * z * z2 - z);
    case 34: return 2 * x * y * (3 * z * z2 - z);
    case 35: return x * (21 * z2 * z2 - 14 * z2 + 1);
    case 36: return y * (21 * z2 * z2 - 14 * z2 + 1);
    case 37: return 63 * z * z2 * z2 - 70 * z * z2 + 15 * z;
    case 38: return x2 * x2 * x2 - 15 * x2 * x2 * y2 + 15 * x2 * y2 * y2 - y2 * y2 * y2;
    case 39: return 6 * x * x2 * x2 * y - 20 * x * x2 * y * y2 + 6 * x * y * y2 * y2;
    case 40: return (x * x2 * x2 - 10 * x * x2 * y2 + 5 * x * y2 * y2) * z;
    case 41: return (5 * x2 * x2 * y - 10 * x2 * y * y2 + y * y2 * y2) * z;
    case 42: return (x2 * x2 - 6 * x2 * y2 + y2 * y2) * (11 * z2 - 1);
    case 43: return (4 * x * x2 * y - 4 * x * y * y2) * (11 * z2 - 1);
    case 44: return (x * x2 - 3 * x * y2) * (11 * z * z2 - 3 * z);
    case 45: return (3 * x2 * y - y * y2) * (11 * z * z2 - 3 * z);
    case 46: return (x2 - y2) * (33 * z2 * z2 - 18 * z2 + 1);
    case 47: return 2 * x * y * (33 * z2 * z2 - 18 * z2 + 1);
    case 48: return x * (33 * z * z2 * z2 - 30 * z * z2 + 5 * z);
    case 49: return y * (33 * z * z2 * z2 - 30 * z * z2 + 5 * z);
    case 50: return 231 * z2 * z2 * z2 - 315 * z2 * z2 + 105 * z2 - 5;
    default: return 0.0;
  }
}

}  // namespace vzerna
namespace vzerna {
double topo_fastrho_check(const VZernaState& st, const Vec3& xyz) { return fastrho_general(st, st.integration.fast, xyz); }
}
