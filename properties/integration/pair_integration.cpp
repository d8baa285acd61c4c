// Atom-pairwise spherical integration: quadrature grids built once per
// chemical type, the density of one contributing copy from the model's
// evaluator (built for the density keyword on contrib_dens), the potential
// from the caller.
#include "properties/integration/pair_integration.h"

#include <cmath>

#include "properties/core/vtext.h"
#include "properties/density/density_model.h"
#include "properties/density/harmonics.h"
#include "properties/integration/integ_records.h"
#include "properties/model/species.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

constexpr double kFourPi = 12.566370614359172;

const RadialGrid& radial_grid(PairQuadrature& q, const std::string& chemat) {
  auto it = q.radial.find(chemat);
  if (it != q.radial.end()) return it->second;
  RadialGrid& g = q.radial[chemat];
  radial_weighting_scheme(chemat, g.r, g.W);
  return g;
}

// The one-copy evaluator of contrib_dens for the keyword.
const DensityModel& pair_density(VZernaState& st, const std::string& kw) {
  PairQuadrature& q = st.integration.pair;
  const std::string k = vt::pad(vt::trim(kw), 4);
  if (q.ready && q.keyword == k) return q.density;
  const std::string saved = st.calcul_option.denstype;
  st.calcul_option.denstype = k;
  const Mat3& P =
      std::fabs(det3(st.planmodule.vecpl)) > 1e-12 ? st.planmodule.vecpl : st.params.dens_molecul.fract2orth;
  build_density_model(st, st.atom_contrib.contrib_dens, P, q.density);
  st.calcul_option.denstype = saved;
  q.keyword = k;
  q.ready = true;
  return q.density;
}

}  // namespace

bool density_has_nuclei(const std::string& dens_kw) {
  const std::string k = vt::trim(dens_kw);
  return k == "TOT" || k == "NUC" || k == "C+N" || k == "NEU" || k == "SPH";
}

double atom_centred_integral(VZernaState& st, const std::string& chemat, const Vec3& c,
                             const std::function<double(const Vec3&)>& f) {
  PairQuadrature& q = st.integration.pair;
  if (q.angular.w.empty()) spherical_weighting_scheme(q.angular);
  const RadialGrid& rg = radial_grid(q, chemat);
  double s = 0.0;
  for (int j = 0; j < kRadialPoints; ++j) {
    const double r = rg.r[static_cast<size_t>(j)], W = rg.W[static_cast<size_t>(j)];
    double shell = 0.0;
    for (int k = 0; k < kAngularPoints; ++k) {
      const auto& u = q.angular.u[static_cast<size_t>(k)];
      shell += q.angular.w[static_cast<size_t>(k)] * f(Vec3{c[0] + r * u[0], c[1] + r * u[1], c[2] + r * u[2]});
    }
    s += W * shell;
  }
  return kFourPi * s;
}

double copy_centred_integral(VZernaState& st, const std::string& chemat, const DensityModel& dm, size_t copy,
                             const Vec3& c, const std::function<double(const Vec3&)>& v) {
  PairQuadrature& q = st.integration.pair;
  if (q.angular.w.empty()) spherical_weighting_scheme(q.angular);
  const RadialGrid& rg = radial_grid(q, chemat);
  const size_t nl = copy_levels(dm, copy), na = q.angular.w.size();
  // Angular sums of every level per direction, once for all shells.
  std::vector<double>& S = q.angular_sums;
  S.resize(na * nl);
  for (size_t k = 0; k < na; ++k) {
    const auto& u = q.angular.u[k];
    copy_angular(dm, copy, Vec3{u[0], u[1], u[2]}, S.data() + k * nl);
  }
  double R[kMaxOrder + 1];
  double s = 0.0;
  for (int j = 0; j < kRadialPoints; ++j) {
    const double r = rg.r[static_cast<size_t>(j)], W = rg.W[static_cast<size_t>(j)];
    double f = 0.0;
    copy_radial(dm, copy, r, f, R);
    double shell = 0.0;
    for (size_t k = 0; k < na; ++k) {
      const double* Sk = S.data() + k * nl;
      double rho = f;
      for (size_t i = 0; i < nl; ++i) rho += R[i] * Sk[i];
      if (rho == 0.0) continue;
      const auto& u = q.angular.u[k];
      shell += q.angular.w[k] * rho * v(Vec3{c[0] + r * u[0], c[1] + r * u[1], c[2] + r * u[2]});
    }
    s += W * shell;
  }
  return kFourPi * s;
}

double atom_density(VZernaState& st, const Vec3& p, int ia, const std::string& kw) {
  const std::string k = vt::trim(kw);
  if (k == "UNI") return 1.0;
  if (k == "NUC") return 0.0;
  return eval_copy_density(pair_density(st, kw), static_cast<size_t>(ia - 1), p);
}

double integra_atompairwise_spheric(VZernaState& st, int ia, int ib, const std::string& dens_kw,
                                    const std::string& pot_kw, const PairPotential& atom_potential) {
  const AtomContrib& A = st.atom_contrib.contrib_dens[static_cast<size_t>(ia - 1)];
  const AtomType& at = st.params.dens_molecul.atom[static_cast<size_t>(A.id_nato - 1)];
  const Vec3 c = A.atomuv;
  const std::string k = vt::trim(dens_kw);
  double elec = 0.0;
  const size_t copy = static_cast<size_t>(ia - 1);
  const DensityModel* dm = k == "UNI" || k == "NUC" ? nullptr : &pair_density(st, dens_kw);
  bool centred = false;
  if (dm && copy < dm->copies.size()) {
    const Vec3& pos = dm->copies[copy].pos;
    centred = std::fabs(pos[0] - c[0]) + std::fabs(pos[1] - c[1]) + std::fabs(pos[2] - c[2]) < 1e-12 &&
              copy_splits(*dm, copy);
  }
  if (centred) {
    elec = copy_centred_integral(st, vt::pad(at.chemat, 4), *dm, copy, c,
                                 [&](const Vec3& p) { return atom_potential(p, ib, pot_kw); });
  } else if (k != "NUC") {
    elec = atom_centred_integral(st, vt::pad(at.chemat, 4), c, [&](const Vec3& p) {
      const double rho = dm ? eval_copy_density(*dm, copy, p) : 1.0;
      return rho == 0.0 ? 0.0 : rho * atom_potential(p, ib, pot_kw);
    });
  }
  double nuc = 0.0;
  if (density_has_nuclei(dens_kw)) {
    const double Z = get_z_atomic_1(st, at.chemat);
    // The site weight of the electrons (density evaluator), so that a
    // neutral atom stays neutral.
    nuc = atom_potential(c, ib, pot_kw) * Z * occupancy_weight(at);
  }
  return nuc - elec;
}

}  // namespace vzerna
