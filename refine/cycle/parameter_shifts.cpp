// One least-squares solution turned into a new model: goodness of fit,
// standard uncertainties, the shifts of variables that ride on others,
// electroneutrality of the monopoles in conjugate-gradient mode, damping,
// application, statistics and listing, copy back into the model records,
// class corrections and the checks of the new model.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Lib/fortran_io.h"
#include "commands/services.h"
#include "constraints/cons_angles.h"
#include "constraints/cons_displacement.h"
#include "constraints/cons_distance.h"
#include "constraints/cons_line_plane.h"
#include "constraints/cons_points.h"
#include "core/errors.h"
#include "cycle/cycle.h"
#include "model/anharmonic.h"
#include "model/atoms.h"
#include "model/displacement_checks.h"
#include "model/electroneutrality.h"
#include "model/line_tools.h"
#include "model/model_services.h"
#include "model/param_vector.h"
#include "reflections/reflections.h"
#include "solvers/overall_reset.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

using ptext::pad;

std::string kilab(const ZernaState& st, int v) {
  const auto& l = st.labelref.KILAB;
  return v >= 0 && static_cast<size_t>(v) < l.size() ? l[static_cast<size_t>(v)] : std::string(8, ' ');
}

// Goodness of fit recomputed from the current calculated values: the
// fall-back when the predicted residual or the degrees of freedom make the
// shift-step value meaningless.
float recomputed_gof(ZernaState& st) {
  const CustomRfac r = rfactorw_custom(st, st.options.DELFCUT, st.options.SIGCUT);
  return r.gof;
}

// A shift that moved a stored value by no more than one step of its single
// precision (nothing at all, or to the neighbouring value): the value cannot
// follow the shift more closely. Far from the origin a coordinate's step is
// a fair part of a small uncertainty, and such shifts come back every cycle
// without changing the model.
bool within_precision(float before, float after) {
  const float m = std::max(std::fabs(before), std::fabs(after));
  return std::fabs(after - before) <= std::nextafter(m, std::numeric_limits<float>::infinity()) - m;
}

}  // namespace

void parshift(ZernaState& st, std::vector<float>& shift, int nobs_tot) {
  const int nvar = st.refinement.NVAR;
  std::vector<float>& parm = st.refinement.PARM;
  std::vector<int32_t>& kiref = st.refinement.KIREF;
  const auto& ikref = st.refvars.IKREF;
  NormalMatrix& nm = st.normal_matrix;
  CycleRecords& cy = st.cycle;
  Params& pm = st.params;
  const Options& o = st.options;
  const float damp = st.refi_options.shift_damping;
  const bool cg = o.METHOD == "CG";

  st.io.to_check("STARTING SUBROUTINE PARSHIFT");
  std::vector<float> su(static_cast<size_t>(nvar), 0.0f);
  std::vector<float> par_old = parm;
  // par_old goes to the reporting scale of the Gram-Charlier terms with the
  // shifts; the net changes compare against the vector as it was.
  const std::vector<float> par_start = parm;
  cy.uij_made_positive.clear();
  std::vector<std::string> ride_note(static_cast<size_t>(nvar), std::string(24, ' '));
  float dep_shift = 0.0f, dep_weight = 0.0f;
  bool dep_unresolved = false;
  cy.dep_shift = 0.0f;
  cy.dep_su = 0.0f;

  const int nvar_filt = (o.FILTDIAG == 1 && st.refvars.nvar_independent > 0) ? st.refvars.nvar_independent : nvar;
  st.io.to_check(fio::free_line({"Nobs+Nrestr=", nobs_tot, "   Nb.VAR.=", nvar}));
  st.io.to_check(fio::free_line({"Nb.VAR. Filtered =", nvar_filt}));
  if (nobs_tot < nvar_filt)
    errorw(st, 0, "there are fewer OBSERVATIONs (hkl+Restraints) :" + fio::fmt_i(nobs_tot, 7),
           "than VARIABLES refined :" + fio::fmt_i(nvar_filt, 7));

  // Goodness of fit of the step, over the variables solved for (those the
  // constraints folded into others have no equation of their own). The
  // divisor nobs - n + 1 can vanish or go negative when the filter removed
  // variables: no root of a negative value, the agreement of the current
  // model is taken instead.
  Stats& ss = st.stats;
  const int dof = nobs_tot - independent_nvar(st.refinement) + 1;
  if (dof > 0) {
    ss.gof_shift = std::sqrt(std::fabs(ss.sum_wres2) / static_cast<float>(dof));
  } else {
    warning(st, UNIT_LISTING, "", "no degree of freedom left: observations - variables + 1 =" + fio::fmt_i(dof, 7),
            "goodness of fit taken from the agreement of the current model");
    ss.gof_shift = recomputed_gof(st);
  }
  if (ss.sum_wres2 < 0.0f) {
    st.io.to_listing(" <dP.V> < 0   refinement is highly non-linear");
    st.io.to_listing("Normal equations: A dP = V    A=normal matrix,  dP=parameters_shift ");
    st.io.to_listing("V = SUMhkl dFc/dP * (Fo-Fc) ");
    ss.gof_shift = recomputed_gof(st);
  }
  const float gof = ss.gof_shift;

  // Variances.
  if (cg)
    for (float& d : nm.DIAG) d = 1.0f / d;
  for (int i = 0; i < nvar && static_cast<size_t>(i) < nm.DIAG.size(); ++i) su[static_cast<size_t>(i)] = nm.DIAG[static_cast<size_t>(i)];

  auto var_moves = [&](int j) {  // variable j still moves its parameter
    if (j < 1 || static_cast<size_t>(j) > ikref.size()) return false;
    const int p = ikref[static_cast<size_t>(j - 1)];
    return p >= 1 && static_cast<size_t>(p) <= kiref.size() && kiref[static_cast<size_t>(p - 1)] > 0;
  };
  auto at = [](std::vector<float>& v, int i) -> float& { return v[static_cast<size_t>(i - 1)]; };

  // Rides of the diagonal filter.
  if (o.FILTDIAG == 1) {
    for (int i = 1; i <= nvar && static_cast<size_t>(i) <= nm.NFILTER.size(); ++i) {
      const int j = nm.NFILTER[static_cast<size_t>(i - 1)];
      if (j == 0) continue;
      if (!var_moves(j)) {
        st.io.to_check(kilab(st, i) + " riding on non refined variable " + kilab(st, j));
        continue;
      }
      const float f = nm.RFILTER[static_cast<size_t>(i - 1)];
      const float d = f * f + 1.0f;
      at(shift, j) /= d;
      at(shift, i) = f * at(shift, j);
      at(su, j) /= d * d;
      at(su, i) = f * f * at(su, j);
    }
  }
  // Constraint rides.
  for (int i = 1; i <= nvar && static_cast<size_t>(i) <= cy.NRIDEVAR.size(); ++i) {
    const int k1 = cy.NRIDEVAR[static_cast<size_t>(i - 1)];
    if (k1 == 0) continue;
    const float r1 = cy.RRIDEVAR[static_cast<size_t>(i - 1)];
    if (var_moves(k1)) {
      ride_note[static_cast<size_t>(i - 1)] = pad(r1 == -1.0f ? " -ride" : "  ride", 24);
      at(shift, i) = r1 * at(shift, k1);
      at(su, i) = r1 * r1 * at(su, k1);
      const int p = ikref[static_cast<size_t>(i - 1)];
      if (p >= 1 && static_cast<size_t>(p) <= kiref.size()) kiref[static_cast<size_t>(p - 1)] = i;
    }
    const int k2 = cy.NRIDEVAR2[static_cast<size_t>(i - 1)];
    if (k2 != 0) {
      const float r2 = cy.RRIDEVAR2[static_cast<size_t>(i - 1)];
      ride_note[static_cast<size_t>(i - 1)] = pad(" ride 2var", 24);
      at(shift, i) += r2 * at(shift, k2);
      // Variance of the two-variable ride: r2^2 var(k2) and, from the
      // stored inverse in LS mode, 2 r1 r2 cov(k1, k2).
      at(su, i) += r2 * r2 * at(su, k2);
      if (!cg && st.normal_matrix.index.layout() != PairIndex::Layout::none) {
        const int lo = std::min(k1, k2), hi = std::max(k1, k2);
        const int64_t e = nm.index.find(hi, lo);
        if (e > 0) at(su, i) += 2.0f * r1 * r2 * nm.CGAM[static_cast<size_t>(e - 1)];
      }
    }
  }
  // Atoms riding on a distance carrier: the variable holds their own shift
  // across the bond, the carrier's shift comes on top.
  for (int i = 1; i <= nvar && static_cast<size_t>(i) <= cy.NRIDE_ATOM_DIST.size(); ++i) {
    const int k = cy.NRIDE_ATOM_DIST[static_cast<size_t>(i - 1)];
    if (k <= 0) continue;
    at(shift, i) += at(shift, k);
    at(su, i) += at(su, k);
  }
  // Special-position rides, last: the folds of the site relations came
  // first, so their kept variables now hold their whole shifts.
  for (int i = 1; i <= nvar && static_cast<size_t>(i) <= cy.NFILT_PTS.size(); ++i) {
    const int j = cy.NFILT_PTS[static_cast<size_t>(i - 1)];
    if (j == 0) continue;
    const float f = cy.RFILT_PTS[static_cast<size_t>(i - 1)];
    at(shift, i) = f * at(shift, j);
    at(su, i) = f * f * at(su, j);
  }
  // Standard uncertainties.
  for (float& s : su) s = std::sqrt(std::fabs(s)) * std::max(gof, 0.001f);

  // Electroneutrality of the monopoles (conjugate gradients): the set-aside
  // monopole takes back the electrons the other shifts add. dep_shift is
  // its shift in the parameter file's units, with the sign reversed.
  const RefineVars& rv = st.refvars;
  const int natom = std::min<int>(pm.NATOM, static_cast<int>(pm.ATOME.size()));
  auto om = [](const AtomRec& a) { return a.OCC / (a.MULT != 0.0f ? a.MULT : 1.0f); };
  const int dep = std::abs(rv.ref_atom);
  float dep_om = 1.0f;
  if (cg && rv.nref_pval + rv.nref_p00 > 0 && natom > 0) {
    const std::vector<double> w = monopole_electron_weights(st);
    double wd = 1.0;
    if (dep >= 1 && dep <= natom) {
      if (w[static_cast<size_t>(dep - 1)] > 0.0) wd = w[static_cast<size_t>(dep - 1)];
      // Per atom, as the listing shows it; the held value's change is the same.
      const float o = om(pm.ATOME[static_cast<size_t>(dep - 1)]);
      dep_om = occupancy_holds_populations(o) ? o : 0.01f;
    }
    double electrons = 0.0;
    for (int a = 1; a <= natom; ++a) {
      for (const auto* list : {&st.indices.ind_pval, &st.indices.p00}) {
        if (static_cast<size_t>(a) > list->size()) continue;
        const int pos = (*list)[static_cast<size_t>(a - 1)];
        const int v = pos >= 1 && static_cast<size_t>(pos) <= kiref.size() ? kiref[static_cast<size_t>(pos - 1)] : 0;
        if (v > 0) electrons += w[static_cast<size_t>(a - 1)] * at(shift, v);
      }
    }
    dep_shift = static_cast<float>(electrons / wd) / dep_om;
  }
  // A solvent B without a solvent K stays as it is.
  {
    const int pb = pm.NSCALE + 8;
    if (static_cast<size_t>(pb) <= kiref.size()) {
      const int v = kiref[static_cast<size_t>(pb - 1)];
      if (v > 0 && pm.KSOL == 0.0f) at(shift, v) = 0.0f;
    }
  }
  // Damping and application.
  for (float& s : shift) s *= damp;
  // Shifts the stored values could not follow (see within_precision): the
  // convergence test leaves them out.
  std::vector<char> unresolved(parm.size(), 0);
  for (size_t p = 0; p < kiref.size() && p < parm.size(); ++p) {
    const int v = kiref[p];
    if (v == 0) continue;
    const float before = parm[p], s = shift[static_cast<size_t>(v - 1)];
    parm[p] += s;
    unresolved[p] = s != 0.0f && within_precision(before, parm[p]);
  }
  if (damp != 0.0f) st.runstatus.ISHIFTED = 1;

  const bool anh = st.param_anh.ANHSWITCH != 0 && st.param_anh.NANH > 0;
  if (anh) parshanharm(st, shift, par_old, su);

  // The monopole that electroneutrality determines (conjugate gradients).
  if (cg && rv.nref_pval + rv.nref_p00 > 0) {
    const int nm1 = rv.ref_param, jnrf = rv.ref_atom;
    st.io.to_check(fio::free_line({"parshift nm1 jnrf", nm1, jnrf}));
    const int d = std::abs(jnrf);
    if (d >= 1 && d <= natom) {
      for (int a = 1; a <= natom; ++a)
        if (a == d || pm.ATOME[static_cast<size_t>(a - 1)].VLINK == d) dep_weight += om(pm.ATOME[static_cast<size_t>(a - 1)]);
      if (nm1 >= 1 && static_cast<size_t>(nm1) <= parm.size()) {
        const float before = parm[static_cast<size_t>(nm1 - 1)];
        parm[static_cast<size_t>(nm1 - 1)] -= dep_om * dep_shift * damp;
        dep_unresolved = dep_shift != 0.0f && within_precision(before, parm[static_cast<size_t>(nm1 - 1)]);
      }
      const float dep_diag = st.loofmodule.SMONO;
      cy.dep_su = gof * std::sqrt(1.0f / std::max(dep_weight != 0.0f ? dep_diag / dep_weight : 0.0f, 1e-20f));
    }
  }
  dep_shift *= damp;
  cy.dep_shift = dep_shift;

  parshmax(st, shift, su, dep_shift, cy.dep_su, unresolved, dep_unresolved);
  // The listing turns shifts and uncertainties into its own units.
  const std::vector<float> shift_held = shift, su_held = su;
  parshprt(st, shift, su, par_old, dep_weight, dep_shift, cy.dep_su, ride_note);
  conpoint(st, "APPL");
  parmtosb(st);
  parshpvconstr(st);
  parshkappa(st);
  if (anh)
    for (int k = 1; k <= st.param_anh.NANH && static_cast<size_t>(k) <= st.param_anh.ANCOEF.size(); ++k)
      renormanh(st, st.param_anh.ANCOEF[static_cast<size_t>(k - 1)], 1, k);
  // Coefficients tied by the site symmetry carry no variable: they follow
  // their reference, as the folded derivatives assumed.
  if (anh) gramc_ride(st);
  parshiftocc(st);
  st.io.to_listing("");
  if (st.pointsym_anh.NSYMANH > 0) parshanharm(st, shift, par_old, su);
  checkuijdefpos(st);

  // Geometry constraints of the constraints file, applied again.
  if (st.runstatus.NCONSFILE > 0) {
    auto text = [](const char* t) { return pad(t, 132); };
    if (sum_flags(st, st.indices.xyz) > 0) {
      cona(st, text(" automatic CONS ANGL  after XYZ refinement"));
      cond(st, text(" automatic CONS DIST  after XYZ refinement"));
      cond_nul(st, "APPL");
      conpl(st, text(" automatic CONS PLAN  after XYZ refinement"));
      conl(st, text(" automatic CONS LINR  after XYZ refinement"));
    }
    if (sum_flags(st, st.indices.uij) > 0) {
      conu(st, text(" automatic CONS URAT  after UIJ refinement"));
      con_mu(st, text(" automatic CONS MIDUIJ  after UIJ refinement"));
    }
  }
  if (sum_flags(st, st.indices.ind_pval) + sum_flags(st, st.indices.p00) > 0) {
    st.io.to_listing(fio::fmt("(/,'---> Some Monopole(s) refined :',' electroneutrality constraint ---------')", {}));
    checkvalence(st);
  }
  if (sum_flags(st, st.indices.occ) > 0) checkparam(st);
  if (pm.EXTINC[0] < 0.0f) warning(st, UNIT_LISTING, "", " Negative extinction value.");
  if (pm.EXTINC[0] < -1000.0f || pm.EXTINC[0] > 5000.0f) errw(st, 0, " Very  Large  extinction  value.");
  overall_displacement_reset(st);
  sbtoparm(st);
  net_shift_statistics(st, shift_held, su_held, par_start);
  cycle_console_line(st);

  std::vector<fio::Value> done{"DONE SUBROUTINE PARSHIFT"};
  for (float s : shift) done.emplace_back(s);
  done.emplace_back(nobs_tot);
  st.io.to_check(fio::free_line(done));
}

}  // namespace zerna
