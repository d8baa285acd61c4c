// Derivatives of constrained parameters.
#include "scattering/constrained_derivs.h"

#include <algorithm>
#include <cstdlib>

#include "model/electroneutrality.h"
#include "state/zerna_state.h"

namespace zerna {

void fcalc_constr_occ(const Params& par, float* d) {
  const int n = std::min(par.NATOM, static_cast<int32_t>(par.ATOME.size()));
  for (int i = 0; i < n; ++i) {
    const int L = par.ATOME[i].QLINK;
    if (L == 0) continue;
    const int j = std::abs(L);
    if (j > n) continue;
    const float sg = L > 0 ? 1.0f : -1.0f;
    d[j - 1] += sg * d[i];
    d[i] = 0.0f;
  }
}

void fcalc_constr_def(const ZernaState& st, int na, float* d) {
  const Params& par = st.params;
  const int n = std::min(par.NATOM, static_cast<int32_t>(par.ATOME.size()));
  for (int i = 0; i < n; ++i) {
    const AtomRec& a = par.ATOME[i];
    float* di = d + static_cast<size_t>(i) * na;
    // A rider's populations are its reference's times the factor the
    // shifts copy them with; the chain rule takes the same factor.
    const int v = a.VLINK;
    if (v > 0 && v <= n) {
      float* dv = d + static_cast<size_t>(v - 1) * na;
      const float f = riding_population_factor(st, i, v - 1);
      dv[0] += f * di[0];
      dv[1] += f * di[1];
    }
    const int w = a.MLINK;
    const int nm = a.MLEVEL * a.MLEVEL - 1;
    if (w > 0 && w <= n && nm > 0) {
      float* dw = d + static_cast<size_t>(w - 1) * na;
      const float f = riding_population_factor(st, i, w - 1);
      for (int k = 1; k <= nm && 2 + k <= na; ++k) dw[1 + k] += f * di[1 + k];
    }
  }
}

void fcalc_constr_cgval(int natom, int na, int r, const float* c, int npv, int np00, float* d) {
  if (r == 0) return;
  const int ref = std::abs(r) - 1;
  if (ref >= natom) return;
  const float* dref = d + static_cast<size_t>(ref) * na;
  const float gv = dref[0];  // read before any change
  const float g0 = dref[1];
  if (npv > 0) {
    for (int i = 0; i < natom; ++i)
      if (i != ref) d[static_cast<size_t>(i) * na] -= gv * c[i];
  }
  if (np00 > 0) {
    if (npv > 0 && r > 0) {
      // Pval and P00 in one sum with the reference Pval dependent.
      for (int i = 0; i < natom; ++i) d[static_cast<size_t>(i) * na + 1] -= gv * c[i];
    } else {
      for (int i = 0; i < natom; ++i)
        if (i != ref) d[static_cast<size_t>(i) * na + 1] -= g0 * c[i];
    }
  }
}

}  // namespace zerna
