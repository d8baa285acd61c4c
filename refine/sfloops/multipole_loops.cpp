// Reflection loops of a refinement pass on X-ray data with tabulated
// scatterers: the general loop and the centrosymmetric loop. Both set up
// the one pass with derivatives (deriv_pass.h) with their own switches,
// weights and constraint folds.
#include <algorithm>
#include <climits>
#include <new>
#include <cmath>
#include <string>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "scattering/constrained_derivs.h"
#include "sfloops/deriv_pass.h"
#include "sfloops/loop_frame.h"
#include "sfloops/sfloops.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Largest refinement flag over the positions of one class; a class without
// positions counts as refined.
int32_t class_max(const std::vector<int32_t>& kiref, const std::vector<int32_t>& idx) {
  if (idx.empty()) return INT32_MIN;
  int32_t m = 0;
  bool first = true;
  for (int32_t p : idx) {
    const int32_t v = (p >= 1 && static_cast<size_t>(p) <= kiref.size()) ? kiref[static_cast<size_t>(p - 1)] : 0;
    if (first || v > m) m = v;
    first = false;
  }
  return m;
}

struct ClassSwitches {
  int32_t msca, mxyz, muij, mu11, mplm, mkp1, mkp2, mocc, mfmu, mbov, mext, msol, mval, manh, mp00;
};

ClassSwitches class_switches(const ZernaState& st) {
  const auto& k = st.refinement.KIREF;
  const Indices& x = st.indices;
  ClassSwitches c{};
  c.msca = class_max(k, x.scale);
  c.mxyz = class_max(k, x.xyz);
  c.muij = class_max(k, x.uij);
  c.mu11 = class_max(k, x.u11);
  c.mplm = class_max(k, x.ind_plm);
  c.mkp1 = class_max(k, x.p_kappa1);
  c.mkp2 = class_max(k, x.p_kappa2);
  c.mocc = class_max(k, x.occ);
  c.mfmu = class_max(k, x.fmult);
  c.mbov = class_max(k, x.boverall);
  c.mext = class_max(k, x.extinct);
  c.msol = class_max(k, x.solvt);
  c.mval = class_max(k, x.ind_pval);
  c.manh = st.param_anh.NANH > 0 ? class_max(k, x.anhar) : 0;
  c.mp00 = class_max(k, x.p00);
  return c;
}

bool method_cg(const ZernaState& st) { return st.options.METHOD.compare(0, 2, "CG") == 0; }

bool any_deformation_link(const ZernaState& st) {
  const int n = std::min<int>(st.params.NATOM, static_cast<int>(st.params.ATOME.size()));
  for (int i = 0; i < n; ++i)
    if (st.params.ATOME[static_cast<size_t>(i)].VLINK != 0 || st.params.ATOME[static_cast<size_t>(i)].MLINK != 0)
      return true;
  return false;
}

// A population that takes its value from a refined one of its reference
// atom (valence or multipole link) is a function of that variable: its
// derivative must be formed whatever its value, or the fold of the links
// leaves it out while it is below the size test and the class's step and
// s.u. then depend on the value the class holds. Only the copied flags
// change.
void flag_linked_populations(const ZernaState& st, std::vector<int32_t>& flags) {
  const Params& p = st.params;
  const auto& ip = st.indices.ind_plm;
  const int n = std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size()));
  const int npop = st.param_ref.NPOPAT;  // Pval, P00, then the multipoles
  auto flag_of = [&](int atom, int k) -> int32_t* {  // atom 0-based, population k 0-based
    const size_t e = static_cast<size_t>(atom) * static_cast<size_t>(npop) + static_cast<size_t>(k);
    const int32_t q = e < ip.size() ? ip[e] : 0;
    return q >= 1 && static_cast<size_t>(q) <= flags.size() ? &flags[static_cast<size_t>(q - 1)] : nullptr;
  };
  auto follow = [&](int i, int link, int k0, int k1) {
    if (link < 1 || link > n || link - 1 == i) return;
    for (int k = k0; k <= k1; ++k) {
      int32_t* own = flag_of(i, k);
      const int32_t* ref = flag_of(link - 1, k);
      if (own != nullptr && ref != nullptr && *ref >= 1 && *own < 1) *own = 1;
    }
  };
  for (int i = 0; i < n; ++i) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(i)];
    follow(i, a.VLINK, 0, 1);
    follow(i, a.MLINK, 2, npop - 1);
  }
}

// Everything a multipole pass prepares before its first reflection.
// Common set-up of both loops: switches, flags, model, frame, targets.
void prepare(ZernaState& st, sf::DerivPass& ps, sf::Targets& tg, bool centro, const ClassSwitches& cs) {
  const bool cg = method_cg(st);
  const int64_t mvp = static_cast<int64_t>(cs.mval) + cs.mp00;
  std::vector<int32_t> flags = st.refinement.KIREF;
  const int pm = st.refvars.ref_param;
  // The monopole set aside for electroneutrality is formed like a refined
  // parameter, so that its derivative reaches the monopole sum.
  if (pm > 0 && static_cast<size_t>(pm) <= flags.size() && flags[static_cast<size_t>(pm - 1)] == 0 && mvp != 0 &&
      cg)
    flags[static_cast<size_t>(pm - 1)] = 1000;
  if (any_deformation_link(st)) flag_linked_populations(st, flags);
  ps.kind = sf::AtomKind::multipolar;
  ps.centro = centro;
  ps.held_weight = centro;
  ps.cg_fold = centro ? cg : (cg && mvp != 0);
  ps.def_links = any_deformation_link(st);
  ps.occ_fold = centro || cs.mocc != 0;
  ps.point_fold = centro && st.pointsym.npoint != 0;
  ps.gramc = st.pointsym_anh.NSYMANH > 0;

  sf::BuildRules rules;
  rules.flags = &flags;
  sf::build_model(st, rules, ps.model);

  ps.sw.xyz = cs.mxyz != 0;
  ps.sw.uij = cs.muij != 0;
  ps.sw.occ = cs.mocc != 0;
  ps.sw.pop = cs.mplm != 0 || pm > 0;
  ps.sw.kap = cs.mkp1 != 0;
  ps.sw.kap2 = cs.mkp2 != 0;
  ps.sw.eta = cs.mfmu != 0;
  ps.sw.anh = cs.manh != 0 && !ps.model.anh_coef.empty();

  // Extinction: switched on by a pass that finds it active, then kept.
  if (sf::extinction_wanted(st)) st.loofmodule.ext_on = 1;
  sf::frame_setup(st, centro ? sf::Variant::centro : sf::Variant::general, st.loofmodule.ext_on != 0, ps.frame);
  sf::targets_begin(st, tg);
}

void print_switches(ZernaState& st, const ClassSwitches& c) {
  st.io.to_check(fio::free_line({" parameters are refined or not : "}));
  st.io.to_check(fio::free_line({"MSCA mXYZ mUIJ mU11 mPLM mKP1 mKP2 mOCC mFMU mBOV mEXT mSOL mVAL  mANH mP00"}));
  st.io.to_check(fio::fmt("(15I5)", {c.msca, c.mxyz, c.muij, c.mu11, c.mplm, c.mkp1, c.mkp2, c.mocc, c.mfmu,
                                     c.mbov, c.mext, c.msol, c.mval, c.manh, c.mp00}));
}

}  // namespace

void loof(ZernaState& st) {
  st.io.to_check(fio::free_line({"Entering LOOF ", st.symmmodule.CENTRO != 0, " compute Fcalc & normal matrix "}));
  const ClassSwitches cs = class_switches(st);
  sf::DerivPass ps;
  sf::Targets tg;
  prepare(st, ps, tg, false, cs);
  print_switches(st, cs);
  st.data.noutlier = 0;
  sf::derivative_pass(st, ps, tg);
  sf::targets_end(st);
  if (st.options.DELY == 0) sf::frame_scale_check(st, ps.frame);
  st.io.to_check(fio::free_line({"... Done LOOF (non-centro)"}));
}

void loof_cent(ZernaState& st) {
  st.io.to_check(fio::free_line({"Entering LOOF_CENT : compute Fcalc & normal matrix"}));
  LoofModule& lm = st.loofmodule;
  try {
    const size_t nkp = static_cast<size_t>(std::max(st.params.NKP2, 1));
    for (auto* v : {&lm.kp_value, &lm.kp_pos, &lm.kp_frac, &lm.kp_factor, &lm.kp_real, &lm.kp_imag})
      std::vector<float>(nkp, 0.0f).swap(*v);
    std::vector<int32_t>(nkp, 0).swap(lm.kp_index);
  } catch (const std::bad_alloc&) {
    errw(st, 0, "FAIL TO ALLOCATE MEMORY IN LOOF_CENT");
  }
  alloc_deriv(st);
  const ClassSwitches cs = class_switches(st);
  sf::DerivPass ps;
  sf::Targets tg;
  prepare(st, ps, tg, true, cs);
  st.data.noutlier = 0;
  st.data.nycalc_low = 0;

  // A few reflections and their sigmas, as the pass meets them.
  const int nrefl = std::min<int>(st.data.nobs, static_cast<int>(st.data.refl.size()));
  int listed = 0;
  for (int ir = 0; ir < nrefl && ir < 8; ++ir) {
    const Reflection& rf = st.data.refl[static_cast<size_t>(ir)];
    if (rf.free == 1 || listed >= 8) continue;
    if (ir == 0) {
      st.io.to_check(fio::free_line({"print a few reflections  & sigmas "}));
      st.io.to_check(ps.frame.n == 1 ? "  H   K   L       Fo        WsigFo     SigFo "
                                     : "  H   K   L       Yo        WsigYo     SigYo ");
    }
    st.io.to_check(fio::fmt("(3I4,F14.4,2F10.3)", {static_cast<int>(rf.h), static_cast<int>(rf.k),
                                                    static_cast<int>(rf.l), rf.yobs, rf.sigma_w, rf.sigma_obs}));
    ++listed;
  }
  sf::derivative_pass(st, ps, tg);
  normatrix_flush(st);
  sf::frame_scale_check(st, ps.frame);
  st.io.to_check(fio::free_line({"... Done LOOF_CENTRO", tg.ref_param, st.loofmodule.SMONO}));
}

}  // namespace zerna
