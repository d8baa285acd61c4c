// The fast total density of basin tracing: the spherical atoms come from a
// 161-point radial table (0 to 8 A) by four-point interpolation, P00 and
// the multipoles from the analytic model; atoms 8 A away or more are
// dropped. Gradient paths call it millions of times.
#include <cmath>

#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/density/density.h"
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
                     vt::pad(chem[static_cast<size_t>(s - 1)].name, 4) == "H   ";
  }
  // The table rows follow the copies; both follow the list when every
  // entry is a model atom.
  fd.ready = fd.deformation.copies.size() == ac.contrib_dens.size() &&
             ac.rfunc.size() == ac.contrib_dens.size() * 161;
  if (fd.ready) fast_layout(fd);
}

namespace {

constexpr double kCut = AtomContribModule::lim_dist;
constexpr double kStep = AtomContribModule::step;

// Four-point Lagrange cubic in a 161-entry row; the first and the last
// four entries serve the first and the last interval.
inline double row_cubic(const double* y, double r) {
  const double x = r * (1.0 / kStep);
  int first = static_cast<int>(x) - 1;
  if (x < 1.0) first = 0;
  if (x + 1.0 >= kCut / kStep) first = 157;
  const double t = x - first;
  const double* p = y + first;
  const double a = t, b = t - 1.0, c = t - 2.0, d = t - 3.0;
  return (-p[0] * b * c * d + p[3] * a * b * c) * (1.0 / 6.0) + (p[1] * c - p[2] * b) * a * d * 0.5;
}

// Spherical density of a hydrogen: its Slater terms, tapered from 7.5 A.
inline double hydrogen_sph(const SphericalTerms& S, double d) {
  const double dd = std::max(d, 0.000001);
  double E[16];
  const size_t ne = S.expo.size();
  for (size_t i = 0; i < ne; ++i) E[i] = std::exp(-S.expo[i] * dd);
  double dp[16];
  dp[0] = 1.0;
  for (int k = 1; k <= S.pmax; ++k) dp[k] = dp[k - 1] * dd;
  double f = 0.0;
  for (const auto& t : S.terms) f += t.c * dp[t.p] * E[t.i] * E[t.j];
  if (d > kCut - 0.5) f *= (std::cos((d - (kCut - 0.5)) * 2.0 * M_PI) + 1.0) * 0.5;
  return f;
}

}  // namespace

static void fast_layout(FastDensity& fd) {
  const DensityModel& dm = fd.deformation;
  const size_t n = dm.copies.size();
  // Levels and their polynomials (values only) per model atom and copy.
  fd.levels.assign(dm.atoms.size(), {});
  fd.lmax.assign(dm.atoms.size(), -1);
  bool ok = true;
  for (size_t a = 0; a < dm.atoms.size(); ++a) {
    for (const LevelRadial& lv : dm.atoms[a].levels) {
      fd.levels[a].push_back({lv.l, lv.n, lv.c, lv.a});
      fd.lmax[a] = std::max(fd.lmax[a], lv.l);
    }
    if (!dm.atoms[a].sph.terms.empty()) ok = false;
  }
  for (size_t q = 0; q < n && ok; ++q)
    if (fd.hydrogen[q]) {
      const SphericalTerms& S = fd.spherical.atoms[static_cast<size_t>(fd.spherical.copies[q].atom)].sph;
      ok = S.expo.size() <= 16 && S.pmax < 16;
    }
  // Bins over the bounding box of the entries.
  Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (const CopyDensity& c : dm.copies)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], c.pos[k]);
      hi[k] = std::max(hi[k], c.pos[k]);
    }
  fd.bin0 = lo;
  size_t nb = 1;
  for (int k = 0; k < 3; ++k) {
    fd.nbin[static_cast<size_t>(k)] = n == 0 ? 1 : static_cast<int>((hi[k] - lo[k]) / FastDensity::kBin) + 1;
    nb *= static_cast<size_t>(fd.nbin[static_cast<size_t>(k)]);
  }
  if (!ok || nb > 50000000) {
    // Unusual species: the general evaluator serves them.
    fd.entries.clear();
    return;
  }
  auto bin_of = [&](const Vec3& p) {
    size_t b = 0;
    for (int k = 2; k >= 0; --k) {
      const int i = std::min(fd.nbin[static_cast<size_t>(k)] - 1, static_cast<int>((p[k] - fd.bin0[k]) / FastDensity::kBin));
      b = b * static_cast<size_t>(fd.nbin[static_cast<size_t>(k)]) + static_cast<size_t>(std::max(0, i));
    }
    return b;
  };
  fd.bin_start.assign(nb + 1, 0);
  for (const CopyDensity& c : dm.copies) ++fd.bin_start[bin_of(c.pos) + 1];
  for (size_t b = 0; b < nb; ++b) fd.bin_start[b + 1] += fd.bin_start[b];
  std::vector<int> fill(fd.bin_start.begin(), fd.bin_start.end() - 1);
  fd.x.assign(n, 0.0);
  fd.y.assign(n, 0.0);
  fd.z.assign(n, 0.0);
  fd.entries.assign(n, {});
  fd.poly.clear();
  for (size_t q = 0; q < n; ++q) {
    const CopyDensity& c = dm.copies[q];
    const size_t at = static_cast<size_t>(fill[bin_of(c.pos)]++);
    fd.x[at] = c.pos[0];
    fd.y[at] = c.pos[1];
    fd.z[at] = c.pos[2];
    FastDensity::Entry& e = fd.entries[at];
    e.list = static_cast<int>(q);
    e.atom = c.atom;
    e.hydrogen = fd.hydrogen[q];
    e.poly = static_cast<int>(fd.poly.size());
    // Values of each level's polynomial; the pool also holds derivatives.
    const double* P = dm.pool.data() + c.poly;
    for (const LevelRadial& lv : dm.atoms[static_cast<size_t>(c.atom)].levels) {
      const int l = lv.l, n0 = nmono(l), n1 = nmono(l - 1), n2 = nmono(l - 2);
      fd.poly.insert(fd.poly.end(), P, P + n0);
      P += n0 + 3 * n1 + (l >= 2 ? 6 * n2 : 0);
    }
  }
}

namespace {

// Contribution of sorted entry e at distance d, direction v / d.
inline double fast_entry(const VZernaState& st, const FastDensity& fd, const FastDensity::Entry& e, double vx, double vy,
                         double vz, double d2) {
  const double d = std::sqrt(d2);
  double v;
  if (e.hydrogen)
    v = hydrogen_sph(fd.spherical.atoms[static_cast<size_t>(e.atom)].sph, d);
  else
    v = row_cubic(st.atom_contrib.rfunc.data() + static_cast<size_t>(e.list) * 161, d);
  const int lmax = fd.lmax[static_cast<size_t>(e.atom)];
  if (lmax < 0) return v;
  // Direction: zero at the nucleus, where only P00 remains.
  const double inv = d > 1e-7 ? 1.0 / d : 0.0;
  const double ux = vx * inv, uy = vy * inv, uz = vz * inv;
  double px[kMaxOrder + 1], py[kMaxOrder + 1], pz[kMaxOrder + 1];
  px[0] = py[0] = pz[0] = 1.0;
  for (int k = 1; k <= lmax; ++k) {
    px[k] = px[k - 1] * ux;
    py[k] = py[k - 1] * uy;
    pz[k] = pz[k - 1] * uz;
  }
  const double dd = std::max(d, 0.000001);
  const double* P = fd.poly.data() + e.poly;
  double lastA = -1.0, E = 0.0, sum = 0.0;
  for (const FastDensity::Level& lv : fd.levels[static_cast<size_t>(e.atom)]) {
    // Levels of one exponent share the exponential.
    if (lv.a != lastA) {
      E = std::exp(-lv.a * dd);
      lastA = lv.a;
    }
    double R = lv.c * E;
    for (int k = 0; k < lv.n; ++k) R *= dd;
    const int l = lv.l;
    double S = 0.0;
    for (int a = l; a >= 0; --a) {
      double t = 0.0;
      for (int b = l - a; b >= 0; --b) t += *P++ * py[b] * pz[l - a - b];
      S += t * px[a];
    }
    sum += R * S;
  }
  return v + sum;
}

inline double fast_copy(const VZernaState& st, const FastDensity& fd, size_t q, const Vec3& xyz) {
  const CopyDensity& c = fd.deformation.copies[q];
  const double dx = xyz[0] - c.pos[0], dy = xyz[1] - c.pos[1], dz = xyz[2] - c.pos[2];
  const double d2 = dx * dx + dy * dy + dz * dz;
  if (d2 >= kCut * kCut) return 0.0;
  double v;
  if (fd.hydrogen[q])
    v = eval_copy_density(fd.spherical, q, xyz);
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
    for (size_t q = 0; q < dm.copies.size(); ++q) sum += fast_copy(st, fd, q, xyz);
    return sum;
  }
  int lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::max(0, static_cast<int>(std::floor((xyz[k] - kCut - dm.bin0[k]) / DensityModel::kBin)));
    hi[k] = std::min(dm.nbin[static_cast<size_t>(k)] - 1,
                     static_cast<int>(std::floor((xyz[k] + kCut - dm.bin0[k]) / DensityModel::kBin)));
    if (hi[k] < lo[k]) return 0.0;
  }
  for (int bz = lo[2]; bz <= hi[2]; ++bz)
    for (int by = lo[1]; by <= hi[1]; ++by)
      for (int bx = lo[0]; bx <= hi[0]; ++bx) {
        const size_t b = static_cast<size_t>(bx) +
                         static_cast<size_t>(dm.nbin[0]) * (static_cast<size_t>(by) + static_cast<size_t>(dm.nbin[1]) * static_cast<size_t>(bz));
        for (int q = dm.bin_start[b]; q < dm.bin_start[b + 1]; ++q)
          sum += fast_copy(st, fd, static_cast<size_t>(dm.bin_items[static_cast<size_t>(q)]), xyz);
      }
  return sum;
}

// Squared distance from t to the interval [a, a + w].
inline double gap2(double t, double a, double w) {
  const double g = t < a ? a - t : (t > a + w ? t - a - w : 0.0);
  return g * g;
}

}  // namespace

double topo_fastrho(const VZernaState& st, const Vec3& xyz) {
  const FastDensity& fd = st.integration.fast;
  if (!fd.ready) return 0.0;
  if (fd.entries.size() != fd.deformation.copies.size()) return fastrho_general(st, fd, xyz);
  constexpr double B = FastDensity::kBin, cut2 = kCut * kCut;
  constexpr int kChunk = 64;
  int lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::max(0, static_cast<int>(std::floor((xyz[k] - kCut - fd.bin0[k]) / B)));
    hi[k] = std::min(fd.nbin[static_cast<size_t>(k)] - 1, static_cast<int>(std::floor((xyz[k] + kCut - fd.bin0[k]) / B)));
    if (hi[k] < lo[k]) return 0.0;
  }
  const double* X = fd.x.data();
  const double* Y = fd.y.data();
  const double* Z = fd.z.data();
  double sum = 0.0;
  for (int bz = lo[2]; bz <= hi[2]; ++bz) {
    const double gz = gap2(xyz[2], fd.bin0[2] + bz * B, B);
    if (gz >= cut2) continue;
    for (int by = lo[1]; by <= hi[1]; ++by) {
      const double gy = gz + gap2(xyz[1], fd.bin0[1] + by * B, B);
      if (gy >= cut2) continue;
      const size_t row = static_cast<size_t>(fd.nbin[0]) * (static_cast<size_t>(by) + static_cast<size_t>(fd.nbin[1]) * static_cast<size_t>(bz));
      // Bins of one row are contiguous: one run from the first to the last
      // bin whose box comes within the cut-off.
      int bx0 = lo[0], bx1 = hi[0];
      while (bx0 <= bx1 && gy + gap2(xyz[0], fd.bin0[0] + bx0 * B, B) >= cut2) ++bx0;
      while (bx1 >= bx0 && gy + gap2(xyz[0], fd.bin0[0] + bx1 * B, B) >= cut2) --bx1;
      if (bx1 < bx0) continue;
      const int q0 = fd.bin_start[row + static_cast<size_t>(bx0)], q1 = fd.bin_start[row + static_cast<size_t>(bx1) + 1];
      // Distances first, without branches, then the entries within reach.
      for (int q = q0; q < q1; q += kChunk) {
        const int m = std::min(kChunk, q1 - q);
        double d2[kChunk];
        for (int k = 0; k < m; ++k) {
          const double vx = xyz[0] - X[q + k], vy = xyz[1] - Y[q + k], vz = xyz[2] - Z[q + k];
          d2[k] = vx * vx + vy * vy + vz * vz;
        }
        int near[kChunk], nn = 0;
        for (int k = 0; k < m; ++k) {
          near[nn] = k;
          nn += d2[k] < cut2;
        }
        for (int t = 0; t < nn; ++t) {
          const int k = near[t], e = q + k;
          sum += fast_entry(st, fd, fd.entries[static_cast<size_t>(e)], xyz[0] - X[e], xyz[1] - Y[e], xyz[2] - Z[e], d2[k]);
        }
      }
    }
  }
  return sum;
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
