// Site-symmetry relations folded into the derivatives of one reflection.
#include <algorithm>

#include "sfloops/sfloops.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// One order of the GRAMC relations of definition s: targets IA, sources JA
// with divisors AA, each list ended by its first 0.
template <size_t L>
void fold_order(const std::array<int32_t, L>& ia, const std::array<std::array<int32_t, L>, L>& ja,
                const std::array<std::array<int32_t, L>, L>& aa, float* col, int nterm) {
  for (size_t k = 0; k < L; ++k) {
    const int t = ia[k];
    if (t == 0) break;
    for (size_t m = 0; m < L; ++m) {
      const int s = ja[k][m];
      if (s == 0) break;
      const int div = aa[k][m];
      // Relations that address coefficients the model does not carry, or
      // divide by zero, are left out.
      if (t < 1 || t > nterm || s < 1 || s > nterm || div == 0) continue;
      col[t - 1] = col[t - 1] + col[s - 1] / static_cast<float>(div);
    }
  }
}

}  // namespace

void poinsym_anh(const ZernaState& st, float* d_anh, int nterm, int nanh) {
  const PointsymAnh& g = st.pointsym_anh;
  const size_t n = std::min({static_cast<size_t>(std::max(g.NSYMANH, 0)), g.IANHC.size(), g.IA3.size(),
                             g.IA4.size(), g.IA5.size(), g.IA6.size(), g.JA3.size(), g.JA4.size(),
                             g.JA5.size(), g.JA6.size(), g.AA3.size(), g.AA4.size(), g.AA5.size(),
                             g.AA6.size()});
  for (size_t j = 0; j < n; ++j) {
    const int c = g.IANHC[j];
    if (c < 1 || c > nanh) continue;  // a definition for an atom the model has not
    float* col = d_anh + static_cast<size_t>(c - 1) * nterm;
    fold_order(g.IA3[j], g.JA3[j], g.AA3[j], col, nterm);
    fold_order(g.IA4[j], g.JA4[j], g.AA4[j], col, nterm);
    fold_order(g.IA5[j], g.JA5[j], g.AA5[j], col, nterm);
    fold_order(g.IA6[j], g.JA6[j], g.AA6[j], col, nterm);
  }
}

void poinsym(const ZernaState& st, float* d_xyz, float* d_uij) {
  const PointSym& ps = st.pointsym;
  const int natom = st.params.NATOM;
  const auto& f = st.cellmodule.UIJFAC;
  const size_t n = std::min(static_cast<size_t>(std::max(ps.npoint, 0)), ps.rec.size());
  for (size_t r = 0; r < n; ++r) {
    const PointSym::Rec& rec = ps.rec[r];
    const int a = rec.atom;
    if (a < 1 || a > natom) continue;
    float* dx = d_xyz + static_cast<size_t>(a - 1) * 3;
    float* du = d_uij + static_cast<size_t>(a - 1) * 6;
    const int t = rec.xyz_target;
    for (int i = 0; i < 2; ++i) {
      const int s = rec.xyz_source[static_cast<size_t>(i)];
      if (s > 0 && s <= 3 && t >= 1 && t <= 3) dx[t - 1] += rec.xyz_factor[static_cast<size_t>(i)] * dx[s - 1];
    }
    for (int i = 0; i < 2; ++i) {
      const int tu = rec.uij_target[static_cast<size_t>(i)];
      if (tu < 1 || tu > 6) continue;
      for (int m = 0; m < 2; ++m) {
        const int s = rec.uij_source[static_cast<size_t>(i)][static_cast<size_t>(m)];
        const float dv = rec.uij_divisor[static_cast<size_t>(i)][static_cast<size_t>(m)];
        if (s < 1 || s > 6 || dv == 0.0f || f[static_cast<size_t>(tu - 1)] == 0.0f) continue;
        du[tu - 1] += (du[s - 1] / dv) * f[static_cast<size_t>(s - 1)] / f[static_cast<size_t>(tu - 1)];
      }
    }
  }
}

}  // namespace zerna
