// The fast total density of basin tracing: the spherical atoms come from a
// 161-point radial table (0 to 8 A) by four-point interpolation, P00 and
// the multipoles from the analytic model; atoms 8 A away or more are
// dropped. Gradient paths call it millions of times.
#include <cmath>

#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/density/density.h"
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
}

namespace {

inline double fast_copy(const VZernaState& st, const FastDensity& fd, size_t q, const Vec3& xyz) {
  const CopyDensity& c = fd.deformation.copies[q];
  const double dx = xyz[0] - c.pos[0], dy = xyz[1] - c.pos[1], dz = xyz[2] - c.pos[2];
  const double d2 = dx * dx + dy * dy + dz * dz;
  constexpr double cut = AtomContribModule::lim_dist;
  if (d2 >= cut * cut) return 0.0;
  double v;
  if (fd.hydrogen[q])
    v = eval_copy_density(fd.spherical, q, xyz);
  else
    v = topo_interpol(cut, AtomContribModule::step, st.atom_contrib.rfunc.data() + q * 161, std::sqrt(d2));
  if (!fd.deformation.atoms[static_cast<size_t>(c.atom)].levels.empty() ||
      !fd.deformation.atoms[static_cast<size_t>(c.atom)].sph.terms.empty())
    v += eval_copy_density(fd.deformation, q, xyz);
  return v;
}

}  // namespace

double topo_fastrho(const VZernaState& st, const Vec3& xyz) {
  const FastDensity& fd = st.integration.fast;
  if (!fd.ready) return 0.0;
  const DensityModel& dm = fd.deformation;
  double sum = 0.0;
  if (!dm.binned) {
    for (size_t q = 0; q < dm.copies.size(); ++q) sum += fast_copy(st, fd, q, xyz);
    return sum;
  }
  constexpr double cut = AtomContribModule::lim_dist;
  int lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::max(0, static_cast<int>(std::floor((xyz[k] - cut - dm.bin0[k]) / DensityModel::kBin)));
    hi[k] = std::min(dm.nbin[static_cast<size_t>(k)] - 1,
                     static_cast<int>(std::floor((xyz[k] + cut - dm.bin0[k]) / DensityModel::kBin)));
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
