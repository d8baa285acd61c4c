// Electroneutrality of the least-squares shifts: the electrons that the
// valence (Pval) and monopole (P00) shifts add to the asymmetric unit must
// sum to zero. The unconstrained solution p of the inverted normal equations C
// is projected with a Lagrange multiplier:
//   s = v.p, u = C v, q = v.C.v, p <- p - (s/q) u, C <- C - u u^T / q,
// and the residual sum grows by s^2/q. C then is the covariance of the
// constrained solution.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/run_threads.h"
#include "cycle/cycle.h"
#include "model/electroneutrality.h"
#include "solvers/matrix_storage.h"
#include "state/zerna_state.h"

namespace zerna {

void pvconstr(ZernaState& st, std::vector<float>& shift, float& sum_wres2) {
  const RefineVars& rv = st.refvars;
  if (rv.nref_pval + rv.nref_p00 == 0) return;
  st.io.to_check("Starting Subroutine PVCONSTR");
  NormalMatrix& nm = st.normal_matrix;
  const int nvar = st.refinement.NVAR;
  std::vector<double> v(static_cast<size_t>(nvar), 0.0);
  std::fill(nm.VDFOC.begin(), nm.VDFOC.end(), 0.0f);

  const Params& p = st.params;
  const auto& kiref = st.refinement.KIREF;
  auto var_of = [&](int32_t pos) {
    return pos >= 1 && static_cast<size_t>(pos) <= kiref.size() ? kiref[static_cast<size_t>(pos - 1)] : 0;
  };
  const int natom = std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size()));
  const std::vector<double> coef = monopole_electron_weights(st);
  for (int a = 0; a < natom; ++a) {
    const double c = coef[static_cast<size_t>(a)];
    for (const auto* list : {&st.indices.ind_pval, &st.indices.p00}) {
      if (static_cast<size_t>(a) >= list->size()) continue;
      const int i = var_of((*list)[static_cast<size_t>(a)]);
      if (i >= 1 && i <= nvar) v[static_cast<size_t>(i - 1)] = c;
    }
  }
  double s = 0.0;
  for (int i = 0; i < nvar; ++i) s += v[static_cast<size_t>(i)] * shift[static_cast<size_t>(i)];

  if (std::fabs(s) > 1.0e-4) {
    std::vector<double> u(static_cast<size_t>(nvar), 0.0);
    double q = 0.0;
    const size_t nel = static_cast<size_t>(nm.NSPA);
    double f = 0.0;
    if (full_column_order(nm, nvar)) {
      // Full storage, by columns: v has a few non-zero entries (one or two
      // per atom), and the terms of the others are exact zeros, so u and q
      // take the same sums in the same order from those alone.
      const int64_t n = nvar;
      const float* cg = nm.CGAM.data();
      auto col = [cg, n](int64_t j) { return cg + (j * n - j * (j - 1) / 2 - j); };  // (i, j), i >= j, at col(j)[i]
      std::vector<int64_t> nz;
      for (int64_t k = 0; k < n; ++k)
        if (v[static_cast<size_t>(k)] != 0.0) nz.push_back(k);
      for (int64_t t = 0; t < n; ++t) {
        double ut = 0.0;
        for (int64_t k : nz) ut += static_cast<double>(k <= t ? col(k)[t] : col(t)[k]) * v[static_cast<size_t>(k)];
        u[static_cast<size_t>(t)] = ut;
      }
      for (size_t a = 0; a < nz.size(); ++a) {
        const int64_t i = nz[a];
        for (size_t b = a; b < nz.size(); ++b) {
          const int64_t j = nz[b];
          const double c = col(i)[j];
          if (i == j)
            q += c * v[static_cast<size_t>(i)] * v[static_cast<size_t>(i)];
          else
            q += 2.0 * c * v[static_cast<size_t>(i)] * v[static_cast<size_t>(j)];
        }
      }
      f = q != 0.0 ? 1.0 / q : 0.0;
      // C <- C - u u^T / q, by fixed blocks of columns.
      constexpr int kColumns = 32;
      float* cw = nm.CGAM.data();
      zlib::run_tasks(matrix_team(st, static_cast<int>(n)), static_cast<int>((n + kColumns - 1) / kColumns), [&](int b, int) {
        const int64_t j1 = std::min<int64_t>(n, (b + 1) * static_cast<int64_t>(kColumns));
        for (int64_t j = b * static_cast<int64_t>(kColumns); j < j1; ++j) {
          float* cj = cw + (j * n - j * (j - 1) / 2 - j);
          const double fu = f * u[static_cast<size_t>(j)];
          for (int64_t i = j; i < n; ++i) cj[i] = static_cast<float>(cj[i] - fu * u[static_cast<size_t>(i)]);
        }
      });
    } else {
      // u = C v and q = v.C.v in one pass over the stored pairs (absent
      // pairs count as zero).
      for (size_t k = 0; k < nel; ++k) {
        const size_t i = static_cast<size_t>(nm.COL[k] - 1), j = static_cast<size_t>(nm.LIN[k] - 1);
        const double c = nm.CGAM[k];
        if (i == j) {
          u[i] += c * v[i];
          q += c * v[i] * v[i];
        } else {
          u[i] += c * v[j];
          u[j] += c * v[i];
          q += 2.0 * c * v[i] * v[j];
        }
      }
      f = q != 0.0 ? 1.0 / q : 0.0;
      for (size_t k = 0; k < nel; ++k) {
        const size_t i = static_cast<size_t>(nm.COL[k] - 1), j = static_cast<size_t>(nm.LIN[k] - 1);
        nm.CGAM[k] = static_cast<float>(nm.CGAM[k] - f * u[i] * u[j]);
      }
    }
    sum_wres2 = static_cast<float>(sum_wres2 + s * s * f);
    for (int i = 0; i < nvar; ++i)
      shift[static_cast<size_t>(i)] = static_cast<float>(shift[static_cast<size_t>(i)] - f * s * u[static_cast<size_t>(i)]);
    for (int i = 0; i < nvar && static_cast<size_t>(i) < nm.VDFOC.size(); ++i)
      nm.VDFOC[static_cast<size_t>(i)] = static_cast<float>(u[static_cast<size_t>(i)]);
  }
  st.io.to_check("Done     Subroutine PVCONSTR");
}

}  // namespace zerna
