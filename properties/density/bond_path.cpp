// Bond paths: one branch of the gradient path of a field, climbing from a
// point near a saddle in short steps until it reaches a nucleus, a point of
// zero gradient, or stops making progress.
#include <algorithm>
#include <array>
#include <cmath>

#include "properties/core/run_io.h"
#include "properties/density/critical.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

void bond_path_find(VZernaState& st, const PointField& f, const std::string& kind, char cpkind, int n, const Vec3& atom1,
                    const Vec3& atom2, const Vec3& start, std::vector<Vec3>& path) {
  trace_bond_path(f, kind, cpkind, n, atom1, atom2, start, path);
  chk_free(st, {"#bond path points=", static_cast<int>(path.size()), " /", n});
}

void trace_bond_path(const PointField& f, const std::string& kind, char cpkind, int n, const Vec3& atom1, const Vec3& atom2,
                     const Vec3& start, std::vector<Vec3>& path) {
  const double L = cpkind == 'B' ? 0.06 : 0.03;
  const double stagnation = kind == "LAP" ? L * 0.03333333333333333 : L * 0.0033333333333333335;
  const double h = 0.001;
  path.clear();
  Vec3 P = start;
  for (int i = 1; i <= n; ++i) {
    Vec3 g{};
    double fp = 0.0;
    if (f.derivs) {
      // The two-point difference below divides by h, not 2h: the same
      // factor keeps the same stopping rules.
      DensityDerivs d;
      f.derivs(P, d);
      for (int k = 0; k < 3; ++k) g[k] = 2.0 * d.grad[k];
      fp = d.rho;
    } else {
      std::array<Vec3, 6> ab;
      std::array<double, 6> v;
      for (int k = 0; k < 3; ++k) {
        ab[static_cast<size_t>(2 * k)] = ab[static_cast<size_t>(2 * k + 1)] = P;
        ab[static_cast<size_t>(2 * k)][k] += h;
        ab[static_cast<size_t>(2 * k + 1)][k] -= h;
      }
      field_values(f, ab.data(), v.data(), 6);
      for (int k = 0; k < 3; ++k) g[k] = (v[static_cast<size_t>(2 * k)] - v[static_cast<size_t>(2 * k + 1)]) / h;
      fp = v[4];
    }
    const double gn = norme(g);
    const double s = std::sqrt(std::fabs(fp) + 1.0);
    const double div = std::max(gn, 1e-4) * s;
    for (int k = 0; k < 3; ++k) P[k] += L * g[k] / div;
    path.push_back(P);
    if (gn < 1e-5) break;
    const Vec3 d1{P[0] - atom1[0], P[1] - atom1[1], P[2] - atom1[2]};
    const Vec3 d2{P[0] - atom2[0], P[1] - atom2[1], P[2] - atom2[2]};
    if (norme(d1) * s < L || norme(d2) * s < L) break;
    if (i >= 61) {
      const Vec3& q = path[path.size() - 3];
      if (norme({P[0] - q[0], P[1] - q[1], P[2] - q[2]}) < stagnation) break;
    }
  }
}

}  // namespace vzerna
