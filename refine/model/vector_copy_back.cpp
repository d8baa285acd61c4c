// Copy of the parameter vector back into the model after the shifts of a
// refinement cycle: the inverse of sbtoparm, position by position.
#include <algorithm>

#include "model/kappa.h"
#include "model/param_vector.h"
#include "state/zerna_state.h"

namespace zerna {


// A kappa below 0.01 is raised in the model too, not only in the vector:
// the model must never carry a kappa that the structure factors cannot use.
void parmtosb(ZernaState& st) {
  st.io.to_check("Starting Subroutine PARMTOSB");
  const std::vector<float>& parm = st.refinement.PARM;
  const Indices& x = st.indices;
  Params& p = st.params;
  ParamRef& r = st.param_ref;
  // Positions count from 1. One that is 0 or lies beyond the vector leaves v alone, so a parameter
  // without a place in the vector keeps its model value.
  auto get = [&parm](int32_t pos, float& v) {
    if (pos >= 1 && static_cast<size_t>(pos) <= parm.size()) v = parm[static_cast<size_t>(pos - 1)];
  };

  // Global block.
  {
    // scale_all is one running list, so the order of the calls below is its layout: scale factors,
    // OVERU, KSOL, BSOL, EXTINC. Moving one would give values to the wrong parameters.
    size_t m = 0;
    auto next = [&](float& v) {
      if (m < x.scale_all.size()) get(x.scale_all[m], v);
      ++m;
    };
    for (int s = 0; s < p.NSCALE && s < static_cast<int>(p.SCALEF.size()); ++s) next(p.SCALEF[s]);
    for (float& v : p.OVERU) next(v);
    next(p.KSOL);
    next(p.BSOL);
    for (float& v : p.EXTINC) next(v);
  }

  // Kappa block.
  const int nk = std::min<int>(p.NKAPPA, static_cast<int>(x.p_kappa1.size()));
  for (int k = 0; k < nk; ++k) {
    const size_t ks = static_cast<size_t>(k);
    if (ks >= p.KAPA1.size() || ks >= p.KAPA2.size()) break;
    const int b = x.p_kappa1[ks] - 1;
    const bool elliptical = ks < p.KAPEL.size() && p.KAPEL[ks] == 'E';
    // Starts from the model's own value, so the lower limit also applies to a kappa that has no
    // position in the vector.
    float first = p.KAPA1[ks][0];
    get(b + 1, first);
    if (first < 0.01f) first = 0.01f;
    for (int j = 0; j < p.NKP2; ++j) {
      // p_kappa2 holds NKP2 entries for each kappa set in turn: with NKP2 = 4, entry 1 of set 2
      // (both from 0) is at 2 * 4 + 1 = 9.
      const size_t e = ks * static_cast<size_t>(p.NKP2) + static_cast<size_t>(j);
      if (e < x.p_kappa2.size()) get(x.p_kappa2[e], p.KAPA2[ks][static_cast<size_t>(j)]);
    }
    if (elliptical && ks < r.RKPEL.size() && ks < r.KPEL.size() && ks < r.KRK.size()) {
      // An elliptical kappa takes six consecutive positions, the first of them already limited.
      // kapel_from_vector receives the set number counted from 1.
      std::array<float, 6> c{first, 0, 0, 0, 0, 0};
      for (size_t m = 1; m < 6; ++m) get(b + 1 + static_cast<int>(m), c[m]);
      kapel_from_vector(st, k + 1, c);
    } else {
      p.KAPA1[ks][0] = first;
      if (ks < r.KAP2INV.size()) {
        // KAP2INV is derived from the kappas and has to be renewed with them, after the limit is
        // applied: a kappa of 0.5 gives -4. Slot 0 belongs to KAPA1, the slots after it to KAPA2.
        r.KAP2INV[ks][0] = -1.0f / (first * first);
        for (int j = 0; j < p.NKP2 && j + 1 < static_cast<int>(r.KAP2INV[ks].size()); ++j) {
          const float kp = p.KAPA2[ks][static_cast<size_t>(j)];
          r.KAP2INV[ks][static_cast<size_t>(j + 1)] = -1.0f / (kp * kp);
        }
      }
    }
  }

  // Atom block.
  const size_t natom = std::min<size_t>(static_cast<size_t>(std::max(p.NATOM, 0)),
                                        std::min(p.ATOME.size(), x.occ.size()));
  // The populations per atom follow from the sizes of the index arrays: 170 entries for 10 atoms
  // make 17, the first for PVAL and the other 16 for PLM. Testing natom first keeps an empty occ
  // from being a zero divisor.
  const size_t npop = natom > 0 ? x.ind_plm.size() / x.occ.size() : 0;
  for (size_t i = 0; i < natom; ++i) {
    AtomRec& a = p.ATOME[i];
    for (size_t c = 0; c < 3; ++c) get(x.xyz[3 * i + c], a.XYZ[c]);
    get(x.occ[i], a.OCC);
    for (size_t c = 0; c < 6; ++c) get(x.uij[6 * i + c], a.UIJ[c]);
    if (npop >= 1) get(x.ind_plm[npop * i], a.PVAL);
    for (size_t c = 1; c < npop && c <= a.PLM.size(); ++c) get(x.ind_plm[npop * i + c], a.PLM[c - 1]);
  }

  // Anharmonic block.
  ParamAnh& h = st.param_anh;
  if (h.ANHSWITCH != 0 && h.NANH > 0) {
    const size_t maxanh = static_cast<size_t>(std::max(h.MAXANH, 0));
    for (size_t k = 0; k < static_cast<size_t>(h.NANH) && k < h.ANCOEF.size(); ++k)
      for (size_t c = 0; c < maxanh && c < h.ANCOEF[k].size(); ++c) {
        // Coefficients are stored atom by atom with a stride of MAXANH, even where an atom's own
        // ANCOEF row is shorter.
        const size_t e = k * maxanh + c;
        if (e < x.anhar.size()) get(x.anhar[e], h.ANCOEF[k][c]);
      }
  }

  // Has to follow the atom block, so that it sees the new UIJ values.
  checkuij(st);
  st.io.to_check("Done     Subroutine PARMTOSB");
}

}  // namespace zerna
