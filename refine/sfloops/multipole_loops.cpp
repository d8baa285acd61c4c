// Reflection loops of a refinement pass on X-ray data with tabulated
// scatterers: the general loop (derivatives kept by parameter position) and
// the centrosymmetric loop (derivatives kept per parameter class and laid
// out by makedc). Both run the same atom sums (atom_sum.h) and the same
// frame (loop_frame.h).
#include <algorithm>
#include <climits>
#include <new>
#include <cmath>
#include <string>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "scattering/constrained_derivs.h"
#include "sfloops/atom_sum.h"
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

// Everything a multipole pass prepares before its first reflection.
struct Pass {
  sf::Model model;
  sf::Radial rad;
  sf::Frame frame;
  sf::Targets tg;
  sf::Switches sw;
  std::vector<int32_t> flags;  // refinement flags used for the population test
  sf::AtomDerivs ad;
  bool cg_fold = false;        // electroneutrality folding
  bool def_links = false;
  bool occ_fold = false;
  bool gramc = false;
  int natom = 0, nterm = 10, nanh = 0;
  std::vector<float> wpop, wocc, wanh;  // gather arrays of the constraint foldings
};

// Common set-up of both loops: switches, flags, model, frame, targets.
void prepare(ZernaState& st, Pass& ps, bool centro, const ClassSwitches& cs) {
  const bool cg = method_cg(st);
  const int64_t mvp = static_cast<int64_t>(cs.mval) + cs.mp00;
  ps.flags = st.refinement.KIREF;
  const int pm = st.refvars.ref_param;
  // The monopole set aside for electroneutrality is formed like a refined
  // parameter, so that its derivative reaches the monopole sum.
  if (pm > 0 && static_cast<size_t>(pm) <= ps.flags.size() && ps.flags[static_cast<size_t>(pm - 1)] == 0 &&
      mvp != 0 && cg)
    ps.flags[static_cast<size_t>(pm - 1)] = 1000;
  ps.cg_fold = centro ? cg : (cg && mvp != 0);
  ps.def_links = any_deformation_link(st);
  ps.occ_fold = centro || cs.mocc != 0;
  ps.gramc = st.pointsym_anh.NSYMANH > 0;

  sf::BuildRules rules;
  rules.flags = &ps.flags;
  sf::build_model(st, rules, ps.model);
  ps.rad.size_for(ps.model);
  ps.natom = ps.model.natom;
  ps.nterm = ps.model.nterm;
  ps.nanh = static_cast<int>(ps.model.anh_coef.size());

  ps.sw.xyz = cs.mxyz != 0;
  ps.sw.uij = cs.muij != 0;
  ps.sw.occ = cs.mocc != 0;
  ps.sw.pop = cs.mplm != 0 || pm > 0;
  ps.sw.kap = cs.mkp1 != 0;
  ps.sw.kap2 = cs.mkp2 != 0;
  ps.sw.eta = cs.mfmu != 0;
  ps.sw.anh = cs.manh != 0 && ps.nanh > 0;

  // Extinction: switched on by a pass that finds it active, then kept.
  if (sf::extinction_wanted(st)) st.loofmodule.ext_on = 1;
  sf::frame_setup(st, centro ? sf::Variant::centro : sf::Variant::general, st.loofmodule.ext_on != 0, ps.frame);

  ps.wpop.assign(static_cast<size_t>(ps.natom) * 37, 0.0f);
  ps.wocc.assign(static_cast<size_t>(ps.natom), 0.0f);
  ps.wanh.assign(static_cast<size_t>(ps.nterm) * ps.nanh, 0.0f);
  sf::targets_begin(st, ps.tg);
}

// Folding of the constraints on a derivative vector indexed by position - 1.
void fold_constraints(ZernaState& st, Pass& ps, std::vector<float>& D) {
  const Indices& x = st.indices;
  auto gather = [&D](const std::vector<int32_t>& idx, std::vector<float>& w) {
    const size_t n = std::min(idx.size(), w.size());
    for (size_t k = 0; k < n; ++k) {
      const int32_t p = idx[k];
      w[k] = (p >= 1 && static_cast<size_t>(p) <= D.size()) ? D[static_cast<size_t>(p - 1)] : 0.0f;
    }
  };
  auto scatter = [&D](const std::vector<int32_t>& idx, const std::vector<float>& w) {
    const size_t n = std::min(idx.size(), w.size());
    for (size_t k = 0; k < n; ++k) {
      const int32_t p = idx[k];
      if (p >= 1 && static_cast<size_t>(p) <= D.size()) D[static_cast<size_t>(p - 1)] = w[k];
    }
  };
  if (ps.cg_fold || ps.def_links) {
    gather(x.ind_plm, ps.wpop);
    if (ps.cg_fold)
      fcalc_constr_cgval(ps.natom, 37, ps.tg.ref_atom, st.param_ref.PVALCON.data(), ps.tg.nref_pval,
                         ps.tg.nref_p00, ps.wpop.data());
    if (ps.def_links) fcalc_constr_def(st.params, 37, ps.wpop.data());
    scatter(x.ind_plm, ps.wpop);
  }
  if (ps.occ_fold) {
    gather(x.occ, ps.wocc);
    fcalc_constr_occ(st.params, ps.wocc.data());
    scatter(x.occ, ps.wocc);
  }
  if (ps.gramc && ps.nanh > 0) {
    gather(x.anhar, ps.wanh);
    poinsym_anh(st, ps.wanh.data(), ps.nterm, ps.nanh);
    scatter(x.anhar, ps.wanh);
  }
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
  Pass ps;
  prepare(st, ps, false, cs);
  print_switches(st, cs);
  st.data.noutlier = 0;

  sf::Model& m = ps.model;
  sf::Frame& f = ps.frame;
  const Indices& x = st.indices;
  const size_t npar = std::max(st.refinement.KIREF.size(), static_cast<size_t>(std::max(st.param_ref.NPAR, 0)));
  std::vector<float> dA(npar), dB(npar), D(npar);
  std::vector<float> overall(static_cast<size_t>(f.ns) + 15, 0.0f);
  const int no = st.params.NSCALE + 15;
  const bool rad_deriv = ps.sw.kap || ps.sw.kap2;
  const int nrefl = std::min<int>(st.data.nobs, static_cast<int>(st.data.refl.size()));

  for (int ir = 0; ir < nrefl; ++ir) {
    Reflection& rf = st.data.refl[static_cast<size_t>(ir)];
    sf::Obs o;
    o.s = rf.sint;
    o.s2 = o.s * o.s;
    sf::frame_scale(f, o.s);
    std::fill(dA.begin(), dA.end(), 0.0f);
    std::fill(dB.begin(), dB.end(), 0.0f);
    sf::reflection_radial(m, st.scafacts, o.s, rf.sint_pos, rf.iwavl, rad_deriv, ps.rad);
    const float h[3] = {rf.h, rf.k, rf.l};
    sf::Sums sums;
    const bool deriv = rf.free != 1;
    for (int a = 0; a < m.natom; ++a) {
      const sf::Atom& at = m.atom[static_cast<size_t>(a)];
      sf::AtomTerms t;
      const float w = at.occ / at.mult;
      t.odiv = std::fabs(at.occ) < 1.0e-5f ? 1.0e-5f : at.occ;
      sf::atom_terms(m, at, ps.rad, o.s2, w, at.utype == 1, f.eta, t);
      if (!deriv) {
        sf::atom_ops<false, false, false>(m, a, h, o.s2, t, ps.sw, sums, nullptr);
        continue;
      }
      sf::AtomDerivs& d = ps.ad;
      sf::atom_ops<false, true, false>(m, a, h, o.s2, t, ps.sw, sums, &d);
      const int P = at.pos;  // parameter of x
      if (P <= 0) continue;
      float* a0 = dA.data() + (P - 1);
      float* b0 = dB.data() + (P - 1);
      if (ps.sw.xyz)
        for (int i = 0; i < 3; ++i) {
          a0[i] += d.x[0][i];
          b0[i] += d.x[1][i];
        }
      if (ps.sw.occ) {
        a0[3] += d.occ[0];
        b0[3] += d.occ[1];
      }
      if (ps.sw.uij) {
        if (at.utype == 1) {
          a0[4] += d.u[0][0];
          b0[4] += d.u[1][0];
        } else {
          for (int k = 0; k < 6; ++k) {
            a0[4 + k] += d.u[0][k];
            b0[4 + k] += d.u[1][k];
          }
        }
      }
      if (ps.sw.pop && at.L >= 3)
        for (int j = 0; j < 37; ++j) {
          a0[10 + j] += d.pop[0][j];
          b0[10 + j] += d.pop[1][j];
        }
      if (ps.sw.eta && f.ns >= 1) {
        dA[static_cast<size_t>(f.ns - 1)] += d.eta[0];
        dB[static_cast<size_t>(f.ns - 1)] += d.eta[1];
      }
      if (at.L >= 3) {
        const size_t q = static_cast<size_t>(at.kset);
        if (ps.sw.kap && q < x.p_kappa1.size()) {
          const int Q = x.p_kappa1[q];
          for (int k = 0; k < 6; ++k)
            if (static_cast<size_t>(Q + k) <= npar) {
              dA[static_cast<size_t>(Q - 1 + k)] += d.kap[0];
              dB[static_cast<size_t>(Q - 1 + k)] += d.kap[1];
            }
        }
        if (ps.sw.kap2)
          for (int k = 0; k < m.nkp; ++k) {
            const size_t idx = q * static_cast<size_t>(m.nkp) + static_cast<size_t>(k);
            if (idx >= x.p_kappa2.size()) break;
            const int Q = x.p_kappa2[idx];
            dA[static_cast<size_t>(Q - 1)] += d.kp[0][k];
            dB[static_cast<size_t>(Q - 1)] += d.kp[1][k];
          }
      }
      if (ps.sw.anh && at.anh >= 0)
        for (int k = 0; k < m.nterm; ++k) {
          const size_t idx = static_cast<size_t>(at.anh) * m.nterm + static_cast<size_t>(k);
          if (idx >= x.anhar.size()) break;
          const int Q = x.anhar[idx];
          dA[static_cast<size_t>(Q - 1)] += d.anh[0][k];
          dB[static_cast<size_t>(Q - 1)] += d.anh[1][k];
        }
    }
    o.A = sums.A;
    o.B = sums.B;
    if (!sf::frame_observe(st, f, rf, o)) continue;

    const float dA_eta = f.ns >= 1 ? dA[static_cast<size_t>(f.ns - 1)] : 0.0f;
    const float dB_eta = f.ns >= 1 ? dB[static_cast<size_t>(f.ns - 1)] : 0.0f;
    sf::frame_overall(f, rf, o, dA_eta, dB_eta, overall.data());
    std::copy(o.d_uover, o.d_uover + 6, overall.begin() + f.ns);
    std::copy(o.d_solv, o.d_solv + 2, overall.begin() + f.ns + 6);
    std::copy(o.d_ext, o.d_ext + 7, overall.begin() + f.ns + 8);
    std::fill(D.begin(), D.end(), 0.0f);
    for (size_t k = 0; k < x.scale_all.size() && k < overall.size(); ++k) {
      const int p = x.scale_all[k];
      if (p >= 1 && static_cast<size_t>(p) <= npar) D[static_cast<size_t>(p - 1)] = overall[k];
    }
    for (size_t p = static_cast<size_t>(std::max(no, 0)); p < npar; ++p) D[p] = o.YB * dB[p] + o.YA * dA[p];
    fold_constraints(st, ps, D);
    float r = 0.0f;
    sf::accumulate_reflection(st, ps.tg, D.data(), rf.yobs, o.Yc, rf.sigma_w, r);
  }
  sf::targets_end(st);
  if (st.options.DELY == 0) sf::frame_scale_check(st, f);
  st.io.to_check(fio::free_line({"... Done LOOF (non-centro)"}));
}

// Its per-reflection set-up repeats loof's: the two loops stay apart so that
// each keeps its own straight, inlined atom sum.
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
  Pass ps;
  prepare(st, ps, true, cs);
  st.data.noutlier = 0;
  st.data.nycalc_low = 0;

  DerivModule& dm = st.derivmodule;
  sf::Model& m = ps.model;
  sf::Frame& f = ps.frame;
  const int natom = m.natom;
  const int nkp = m.nkp;
  const int na = dm.na;
  const int nt = dm.nt;
  const bool rad_deriv = ps.sw.kap || ps.sw.kap2;
  const int n = f.n;
  const int nrefl = std::min<int>(st.data.nobs, static_cast<int>(st.data.refl.size()));
  const auto& npop = st.param_ref.MPOL;
  int listed = 0;

  for (int ir = 0; ir < nrefl; ++ir) {
    Reflection& rf = st.data.refl[static_cast<size_t>(ir)];
    sf::Obs o;
    o.s = rf.sint;
    o.s2 = o.s * o.s;
    sf::frame_scale(f, o.s);
    for (auto* v : {&dm.dA_kappa, &dm.dB_kappa, &dm.dA_kappa2, &dm.dB_kappa2, &dm.dA_xyz, &dm.dB_xyz,
                    &dm.dA_occ, &dm.dB_occ, &dm.dA_uij, &dm.dB_uij, &dm.dA_multipole, &dm.dB_multipole,
                    &dm.dA_anh, &dm.dB_anh})
      std::fill(v->begin(), v->end(), 0.0f);
    dm.dA_eta = dm.dB_eta = 0.0f;
    sf::reflection_radial(m, st.scafacts, o.s, rf.sint_pos, rf.iwavl, rad_deriv, ps.rad);
    const float h[3] = {rf.h, rf.k, rf.l};
    sf::Sums sums;
    const bool deriv = rf.free != 1;
    for (int a = 0; a < natom; ++a) {
      const sf::Atom& at = m.atom[static_cast<size_t>(a)];
      sf::AtomTerms t;
      const float op = std::fabs(at.occ) < 1.0e-5f ? 1.0e-5f : at.occ;
      t.odiv = op;
      sf::atom_terms(m, at, ps.rad, o.s2, op / at.mult, at.utype < 2, f.eta, t);
      if (!deriv) {
        sf::atom_ops<true, false, false>(m, a, h, o.s2, t, ps.sw, sums, nullptr);
        continue;
      }
      sf::AtomDerivs& d = ps.ad;
      sf::atom_ops<true, true, false>(m, a, h, o.s2, t, ps.sw, sums, &d);
      const size_t ua = static_cast<size_t>(a);
      if (ps.sw.xyz)
        for (int i = 0; i < 3; ++i) {
          dm.dA_xyz[3 * ua + i] = d.x[0][i];
          dm.dB_xyz[3 * ua + i] = d.x[1][i];
        }
      if (ps.sw.occ) {
        dm.dA_occ[ua] = d.occ[0];
        dm.dB_occ[ua] = d.occ[1];
      }
      if (ps.sw.uij)
        for (int k = 0; k < (at.utype < 2 ? 1 : 6); ++k) {
          dm.dA_uij[6 * ua + k] = d.u[0][k];
          dm.dB_uij[6 * ua + k] = d.u[1][k];
        }
      if (ps.sw.pop && at.L >= 3)
        for (int j = 0; j < 37 && j < na; ++j) {
          dm.dA_multipole[static_cast<size_t>(na) * ua + j] = d.pop[0][j];
          dm.dB_multipole[static_cast<size_t>(na) * ua + j] = d.pop[1][j];
        }
      if (ps.sw.eta) {
        dm.dA_eta += d.eta[0];
        dm.dB_eta += d.eta[1];
      }
      if (at.L >= 3) {
        const size_t q = static_cast<size_t>(at.kset);
        if (ps.sw.kap && q < dm.dA_kappa.size()) dm.dA_kappa[q] += d.kap[0];
        if (ps.sw.kap2)
          for (int k = 0; k < nkp; ++k) {
            const size_t idx = q * static_cast<size_t>(nkp) + static_cast<size_t>(k);
            if (idx < dm.dA_kappa2.size()) dm.dA_kappa2[idx] += d.kp[0][k];
          }
      }
      if (ps.sw.anh && at.anh >= 0)
        for (int k = 0; k < nt && k < m.nterm; ++k) {
          const size_t idx = static_cast<size_t>(at.anh) * nt + static_cast<size_t>(k);
          if (idx >= dm.dA_anh.size()) break;
          dm.dA_anh[idx] = d.anh[0][k];
          dm.dB_anh[idx] = d.anh[1][k];
        }
    }
    if (rf.free != 1 && listed < 8 && ir < 8) {
      if (ir == 0) {
        st.io.to_check(fio::free_line({"print a few reflections  & sigmas "}));
        st.io.to_check(n == 1 ? "  H   K   L       Fo        WsigFo     SigFo "
                              : "  H   K   L       Yo        WsigYo     SigYo ");
      }
      st.io.to_check(fio::fmt("(3I4,F14.4,2F10.3)", {static_cast<int>(rf.h), static_cast<int>(rf.k),
                                                      static_cast<int>(rf.l), rf.yobs, rf.sigma_w,
                                                      rf.sigma_obs}));
      ++listed;
    }
    o.A = sums.A;
    o.B = sums.B;
    if (!sf::frame_observe(st, f, rf, o)) continue;

    // Derivatives of Y per class.
    auto combine = [&o](const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& y) {
      for (size_t k = 0; k < y.size(); ++k) y[k] = o.YB * b[k] + o.YA * a[k];
    };
    combine(dm.dA_kappa, dm.dB_kappa, dm.d_kappa);
    combine(dm.dA_kappa2, dm.dB_kappa2, dm.d_kappa2);
    combine(dm.dA_occ, dm.dB_occ, dm.d_occ);
    combine(dm.dA_xyz, dm.dB_xyz, dm.d_xyz);
    combine(dm.dA_uij, dm.dB_uij, dm.d_uij);
    for (int a = 0; a < natom; ++a) {
      const int np = static_cast<size_t>(a) < npop.size() ? std::min(npop[static_cast<size_t>(a)], na) : na;
      const size_t base = static_cast<size_t>(a) * na;
      for (int j = 0; j < na; ++j)
        dm.d_multipole[base + j] = j < np ? o.YB * dm.dB_multipole[base + j] + o.YA * dm.dA_multipole[base + j]
                                          : 0.0f;
    }
    if (ps.nanh > 0) combine(dm.dA_anh, dm.dB_anh, dm.d_anh);
    if (ps.cg_fold)
      fcalc_constr_cgval(natom, na, ps.tg.ref_atom, st.param_ref.PVALCON.data(), ps.tg.nref_pval,
                         ps.tg.nref_p00, dm.d_multipole.data());
    if (ps.def_links) fcalc_constr_def(st.params, na, dm.d_multipole.data());
    fcalc_constr_occ(st.params, dm.d_occ.data());
    if (st.pointsym.npoint != 0) poinsym(st, dm.d_xyz.data(), dm.d_uij.data());
    if (ps.gramc && ps.nanh > 0) poinsym_anh(st, dm.d_anh.data(), nt, ps.nanh);

    sf::frame_overall(f, rf, o, dm.dA_eta, dm.dB_eta, dm.d_scale.data());
    std::copy(o.d_uover, o.d_uover + 6, dm.d_uover.begin());
    std::copy(o.d_solv, o.d_solv + 2, dm.d_solvent.begin());
    std::copy(o.d_ext, o.d_ext + 7, dm.d_extinction.begin());
    makedc(st);
    float r = 0.0f;
    fcalc_normatrix(st, ps.tg.ref_param, r, rf.yobs, o.Yc, rf.sigma_w);
  }
  normatrix_flush(st);
  sf::frame_scale_check(st, f);
  st.io.to_check(fio::free_line({"... Done LOOF_CENTRO", ps.tg.ref_param, st.loofmodule.SMONO}));
}

}  // namespace zerna
