// Deviation of refined multipoles from a local symmetry: the flags of the
// symmetry and the per-atom statistic in units of the uncertainties.
#include "constraints/cons_devsym.h"

#include <algorithm>
#include <cmath>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "geometry/covariance.h"
#include "model/atom_lookup.h"
#include "state/zerna_state.h"

namespace zerna {

// Every exit before devsym_calc leaves ok 0 and both deviations 0, so a caller must test ok before
// using them. Atoms out of range or with a positive MLINK are not analysed. The flags start as all
// allowed and sym_plm_nul adapts them to the keyword before the statistic is formed.
void devsymplmat(ZernaState& st, const std::string& keyword, int iatom, float nsigma, int& ok, float& dev_sym,
                 float& dev_nonsym) {
  ok = 0;
  dev_sym = dev_nonsym = 0.0f;
  if (iatom < 1 || iatom > st.params.NATOM) return;
  if (st.params.ATOME[static_cast<size_t>(iatom - 1)].MLINK > 0) return;
  PlmFlags flags;
  flags.fill(1);
  sym_plm_nul(st, keyword, flags, iatom, UNIT_CHECK);
  devsym_calc(st, iatom, flags, nsigma, ok, dev_sym, dev_nonsym);
}

void devsym_calc(ZernaState& st, int iatom, const PlmFlags& flags, float nsigma, int& ok, float& dev_sym,
                 float& dev_nonsym) {
  st.io.to_check("Starting DEVSYM_CALC for symmetry deviation calculations");
  if (st.currentstatus.IPARREAD <= 0) errkwd(st, "PARA");
  ok = 0;
  dev_sym = dev_nonsym = 0.0f;
  const AtomRec& a = st.params.ATOME[static_cast<size_t>(iatom - 1)];
  static const int kTerms[7] = {0, 0, 3, 8, 15, 24, 35};
  // A level of 0, 1 or outside the table gives no components and ends the analysis with ok 0;
  // level 4, for example, gives 15.
  const int n = a.MLEVEL >= 0 && a.MLEVEL <= 6 ? kTerms[a.MLEVEL] : 0;
  if (n == 0) return;
  // A MULT of 0 counts as 1, and the floor on OCC keeps the division finite for an empty site.
  const float f = (a.MULT != 0.0f ? a.MULT : 1.0f) / std::max(a.OCC, 0.001f);
  float P[35] = {}, s[35] = {};
  const auto& plm = st.indices.plm_nv;
  const auto& kiref = st.refinement.KIREF;
  const auto& diag = st.normal_matrix.DIAG;
  const float gof = goodness_of_fit(st);
  float psum = 0.0f, ssum = 0.0f;
  for (int l = 0; l < n; ++l) {
    P[l] = f * a.PLM[static_cast<size_t>(l + 1)];
    psum += P[l];
    const size_t e = static_cast<size_t>(iatom - 1) * 35 + static_cast<size_t>(l);
    // Component to parameter to variable number to diagonal element: both numbers count from 1,
    // and a 0 or out-of-range link leaves the uncertainty at 0.
    const int p = e < plm.size() ? plm[e] : 0;
    const int v = p >= 1 && static_cast<size_t>(p) <= kiref.size() ? kiref[static_cast<size_t>(p - 1)] : 0;
    if (v >= 1 && static_cast<size_t>(v) <= diag.size()) s[l] = gof * std::sqrt(std::fabs(diag[static_cast<size_t>(v - 1)]));
    ssum += s[l];
  }
  if (psum != 0.0f && ssum == 0.0f) return;
  int nsym = 0, nnon = 0;
  for (int l = 0; l < n; ++l) {
    s[l] *= f;
    if (s[l] == 0.0f) continue;
    // A component without an uncertainty was skipped above and does not enter either mean. With
    // |P| 0.06, s 0.01 and nsigma 3 the ratio is 2.
    const float r = std::fabs(P[l]) / (s[l] * nsigma);
    if (flags[static_cast<size_t>(l)] == 1) {
      dev_sym += r;
      ++nsym;
    } else {
      dev_nonsym += r;
      ++nnon;
    }
  }
  if (nsym > 0) dev_sym /= static_cast<float>(nsym);
  if (nnon > 0) dev_nonsym /= static_cast<float>(nnon);
  ok = 1;
  st.io.to_listing(fio::fmt("(A,3X,F8.4,11X,F8.4)", {fullatom(st, iatom), dev_sym, dev_nonsym}));
  st.io.to_check("Done DEVSYM_CALC ");
}

}  // namespace zerna
