// The shift vector of a least-squares cycle (inverse normal matrix times the
// right-hand side) and the statistics of the applied shifts against their
// standard uncertainties, with the console progress line of the cycle.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "cycle/cycle.h"
#include "core/run_threads.h"
#include "cycle/param_labels.h"
#include "model/atom_lookup.h"
#include "model/kappa.h"
#include "model/line_tools.h"
#include "solvers/matrix_storage.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

using ptext::trim;
using ptext::rtrim;

// Overall slots counted from NSCALE (0..15) and the slots of one kappa set.
const char* const kOverall[16] = {"f' mult ", "Boverall", "Bover22 ", "Bover33 ", "Bover12 ", "Bover13 ",
                                  "Bover23 ", "Ksolvent", "Bsolvent", "extinct.", "extinct1", "extinct2",
                                  "extinct3", "extinct4", "extinct5", "extinct6"};
const char* const kKappaSlot[13] = {"Kappa_1 ", "Kappa12 ", "Kappa13 ", "Kappa14 ", "Kappa15 ", "Kappa16 ", "Kappa21 ",
                                    "Kappa22 ", "Kappa23 ", "Kappa24 ", "Kappa25 ", "Kappa26 ", "Kappa27 "};

// Label of the parameter at position pbest, at most 30 characters.
std::string position_label(const ZernaState& st, int pbest) {
  const Params& pm = st.params;
  const int nscale = pm.NSCALE;
  const int nkappar = pm.NKAPPAR;
  const int npar_atom = st.param_ref.NPARAT;
  const int atom0 = nscale + 16 + nkappar;  // first atom position
  const int atoms_end = atom0 - 1 + npar_atom * std::max(pm.NATOM, 0);
  std::string label;
  if (pbest < nscale) {
    label = fio::fmt("(A,I4)", {"Scale   ", pbest});
  } else if (pbest <= nscale + 15) {
    label = kOverall[pbest - nscale];
  } else if (pbest <= nscale + 15 + nkappar) {
    const int q = pbest - nscale - 16;
    const int w = pm.NKP2 + 6;
    const int s = q / w + 1;
    const int j = q - w * (s - 1) + 1;
    label = fio::fmt("(A,I2,2X,'atom: ',A)", {std::string(kKappaSlot[std::min(j, 13) - 1]) + "#", s,
                                              trim(nres_atom(st, findkatom(st, s)))});
  } else if (pbest <= atoms_end) {
    const int t = (pbest - atom0) / npar_atom + 1;
    const int j = pbest - atom0 - (t - 1) * npar_atom + 1;
    label = fio::fmt("(A,1X,A)", {param_label(j), trim(nres_atom(st, t))});
  } else {
    const int nanh_coef = std::max(st.param_anh.MAXANH, 1);
    const int q = pbest - atoms_end - 1;
    const int h = q / nanh_coef;
    const int t = q - h * nanh_coef + 1;
    const auto& natno = st.param_anh.NATNO;
    const int atom = static_cast<size_t>(h) < natno.size() ? natno[static_cast<size_t>(h)] : 0;
    label = fio::fmt("(A,1X,A)", {param_label(47 + t), trim(nres_atom(st, atom))});
  }
  return rtrim(label.substr(0, std::min<size_t>(30, label.size())));
}

}  // namespace

void parsh_mat(ZernaState& st, std::vector<float>& shift, float& resid) {
  const NormalMatrix& nm = st.normal_matrix;
  const int nvar = st.refinement.NVAR;
  std::vector<double> s(static_cast<size_t>(nvar), 0.0);
  const size_t nel = static_cast<size_t>(nm.NSPA);
  if (nvar == 1 && nel >= 1) {
    s[static_cast<size_t>(nm.LIN[0] - 1)] += static_cast<double>(nm.VDFOC[static_cast<size_t>(nm.COL[0] - 1)]) * nm.CGAM[0];
  } else if (full_column_order(nm, nvar) && nm.VDFOC.size() >= static_cast<size_t>(nvar)) {
    // Full storage: s[t] takes C(t, k) V(k) for k = 1, 2, ..., n in turn,
    // as the pass over the stored pairs below adds them, by fixed blocks of
    // rows.
    const int64_t n = nvar;
    const float* cg = nm.CGAM.data();
    const float* V = nm.VDFOC.data();
    auto col = [cg, n](int64_t j) { return cg + (j * n - j * (j - 1) / 2 - j); };  // (i, j), i >= j, at col(j)[i]
    constexpr int kRows = 64;
    zlib::run_tasks(matrix_team(st, nvar), static_cast<int>((n + kRows - 1) / kRows), [&](int b, int) {
      const int64_t r0 = b * static_cast<int64_t>(kRows), r1 = std::min<int64_t>(n, r0 + kRows);
      double* sb = s.data();
      // Eight rows at a time, each sum still in the order of k: one chain
      // of additions per row left the adder waiting.
      int64_t t = r0;
      for (; t + 8 <= r1; t += 8) {
        double acc[8];
        for (int u = 0; u < 8; ++u) acc[u] = sb[t + u];
        for (int64_t k = 0; k < t; ++k) {
          const double vk = V[k];
          const float* ck = col(k) + t;
          for (int u = 0; u < 8; ++u) acc[u] += vk * static_cast<double>(ck[u]);
        }
        for (int64_t k = t; k < t + 8; ++k) {
          const double vk = V[k];
          for (int u = 0; u < 8; ++u) acc[u] += vk * static_cast<double>(t + u >= k ? col(k)[t + u] : col(t + u)[k]);
        }
        const float* c[8];
        for (int u = 0; u < 8; ++u) c[u] = col(t + u);
        for (int64_t k = t + 8; k < n; ++k) {
          const double vk = V[k];
          for (int u = 0; u < 8; ++u) acc[u] += vk * static_cast<double>(c[u][k]);
        }
        for (int u = 0; u < 8; ++u) sb[t + u] = acc[u];
      }
      for (; t < r1; ++t) {
        double acc = sb[t];
        for (int64_t k = 0; k < n; ++k) acc += static_cast<double>(V[k]) * (k <= t ? col(k)[t] : col(t)[k]);
        sb[t] = acc;
      }
    });
  } else {
    for (size_t e = 0; e < nel; ++e) {
      const double a = nm.CGAM[e];
      const size_t i = static_cast<size_t>(nm.COL[e] - 1), j = static_cast<size_t>(nm.LIN[e] - 1);
      s[i] += static_cast<double>(nm.VDFOC[j]) * a;
      if (j != i) s[j] += a * static_cast<double>(nm.VDFOC[i]);
    }
  }
  double d = 0.0;
  for (int i = 0; i < nvar; ++i) {
    shift[static_cast<size_t>(i)] = static_cast<float>(s[static_cast<size_t>(i)]);
    d += static_cast<double>(nm.VDFOC[static_cast<size_t>(i)]) * shift[static_cast<size_t>(i)];
  }
  resid = static_cast<float>(resid - d);
}

void parshmax(ZernaState& st, const std::vector<float>& shift, const std::vector<float>& su,
              float dep_shift, float dep_su, const std::vector<char>& unresolved, bool dep_unresolved) {
  const int nvar = st.refinement.NVAR;
  st.io.to_check(fio::free_line({"STARTING PARSHMAX ", nvar}));
  st.io.to_listing("");
  st.io.to_listing(" Standard Uncertainty = sigma ");
  st.io.to_listing("");
  st.io.to_listing("Shift / Standard Uncertainty  Summary ");
  const int fpower = st.options.NREFMODE == 2 ? 2 : 1;
  const std::string rlabel = fpower == 2 ? "WR2(I)" : "WR2(F)";
  st.io.to_check("operating system  : " + zlib::get_os());

  std::vector<float> ratio(static_cast<size_t>(nvar), 0.0f);
  for (int i = 0; i < nvar; ++i)
    ratio[static_cast<size_t>(i)] = shift[static_cast<size_t>(i)] / std::max(su[static_cast<size_t>(i)], 1e-15f);

  const auto& kiref = st.refinement.KIREF;
  float best = 0.0f, sum = 0.0f;
  float resolved = 0.0f;  // the largest |shift|/sigma the stored values could follow
  int pbest = 0, nunresolved = 0;
  bool any = false;
  for (size_t p = 1; p <= kiref.size(); ++p) {
    const int v = kiref[p - 1];
    if (v <= 0 || v > nvar || !(su[static_cast<size_t>(v - 1)] > 0.0f)) continue;
    any = true;
    const float r = ratio[static_cast<size_t>(v - 1)];
    sum += std::fabs(r);
    if (std::fabs(r) >= std::fabs(best)) {
      best = r;
      pbest = static_cast<int>(p);
    }
    if (p <= unresolved.size() && unresolved[p - 1])
      ++nunresolved;
    else
      resolved = std::max(resolved, std::fabs(r));
  }
  bool dependent = false;
  if (dep_shift != 0.0f && dep_su > 0.0f && std::fabs(best) < std::fabs(dep_shift) / dep_su) {
    best = dep_shift / dep_su;
    dependent = true;
  }
  if (dep_shift != 0.0f && dep_su > 0.0f) {
    if (dep_unresolved)
      ++nunresolved;
    else
      resolved = std::max(resolved, std::fabs(dep_shift) / dep_su);
  }
  CycleRecords& cy = st.cycle;
  cy.shift_su_max = best;
  cy.shift_su_mean = nvar > 0 ? sum / static_cast<float>(nvar) : 0.0f;
  cy.max_shift_su = resolved;
  cy.no_positive_su = (any || dependent) ? 0 : 1;
  st.io.to_listing(fio::fmt("('  -->   < |shift|/sigma > :',F9.3)", {cy.shift_su_mean}));

  // Label of the largest ratio.
  std::string label;
  if (dependent) {
    const int ref = st.refvars.ref_atom;
    label = rtrim((ref > 0 ? "MONOP_1 " : "MONOP_2 ") + std::string(" ") + trim(nres_atom(st, std::abs(ref))));
  } else {
    label = position_label(st, pbest);
  }

  const Options& o = st.options;
  cy.shift_r = 100.0f * (fpower == 1 ? st.stats.wr2_f : st.stats.wr2_i);
  cy.max_shift_label = label;
  cy.net_change = false;
  if (o.SHIFTCUT > 0.1f)
    st.io.to_listing(fio::fmt("(A,F8.2,A)", {" VERB SHIFT", o.SHIFTCUT, "  --> printing only Shifts > Sigma * cut-off "}));
  st.io.to_listing(fio::fmt("(A,F12.3,2A,/)", {"  --> MAX |shift|/sigma:", best, " for:", label}));
  if (resolved < std::fabs(best))
    st.io.to_listing(fio::fmt("(A,I5/A,F12.5/)", {"  --> shifts within the precision of their stored values:", nunresolved,
                                                   "  --> MAX |shift|/sigma of the other shifts:", resolved}));
  st.io.to_check("Done  PARSHMAX ");
}

void cycle_console_line(ZernaState& st) {
  const Options& o = st.options;
  const CycleRecords& cy = st.cycle;
  const int c = std::max(o.REFCYCLE, o.CYCLEINDEX_COPY);
  if (o.LOOPINDEX == 1 || c == 1)
    st.io.to_console(fio::fmt("('  cycle  loop    ',A,'    Nobs  Nvar ','maxShift/Sigma variable')",
                              {o.NREFMODE == 2 ? "WR2(I)" : "WR2(F)"}));
  st.io.to_console(rtrim(fio::fmt("(I3,'/',I3,I3,'/',I3,F9.4,I8,I6,F10.3,2X,A)",
                                  {c, std::max(o.REFNCYCLES, o.NCYCLES_COPY), o.LOOPINDEX, o.NLOOPS, cy.shift_r,
                                   st.data.nref, st.refinement.NVAR, cy.shift_su_max, cy.max_shift_label})) +
                   (cy.net_change ? "  (net change)" : ""));
}

void net_shift_statistics(ZernaState& st, const std::vector<float>& shift, const std::vector<float>& su,
                          const std::vector<float>& par_old) {
  const int nvar = st.refinement.NVAR;
  const auto& kiref = st.refinement.KIREF;
  const std::vector<float>& parm = st.refinement.PARM;
  std::vector<char> coordinate(parm.size(), 0), site(parm.size(), 0);
  for (int32_t p : st.indices.xyz)
    if (p >= 1 && static_cast<size_t>(p) <= coordinate.size()) coordinate[static_cast<size_t>(p - 1)] = site[static_cast<size_t>(p - 1)] = 1;
  for (int32_t p : st.indices.uij)
    if (p >= 1 && static_cast<size_t>(p) <= site.size()) site[static_cast<size_t>(p - 1)] = 1;
  CycleRecords& cy = st.cycle;
  // A tensor the shift left not positive definite was set again by the
  // checks, not by a constraint: the model the cycle started from obeyed
  // its constraints, and a diverging first cycle is still compared with it.
  std::vector<char> made_positive(parm.size(), 0);
  for (int32_t a : cy.uij_made_positive)
    for (size_t k = 0; k < 6; ++k) {
      const size_t at = static_cast<size_t>(a - 1) * 6 + k;
      const int32_t p = a >= 1 && at < st.indices.uij.size() ? st.indices.uij[at] : 0;
      if (p >= 1 && static_cast<size_t>(p) <= made_positive.size()) made_positive[static_cast<size_t>(p - 1)] = 1;
    }
  float best = 0.0f;
  int pbest = 0, nreset = 0;
  bool moved = false;
  // |net change|/sigma of each variable, from its first parameter (-1: none).
  std::vector<float> by_var(static_cast<size_t>(std::max(nvar, 0)), -1.0f);
  // Gram-Charlier terms: PARM holds them on the internal scale again, their
  // shifts and uncertainties are on the reporting scale.
  const std::vector<float> scale = anh_reporting_factors(st);
  for (size_t p = 1; p <= kiref.size() && p <= parm.size() && p <= par_old.size(); ++p) {
    // A whole-cell translation of an atom is no change of the structure.
    auto net = [&](float v) { return coordinate[p - 1] ? v - std::round(v) : v; };
    const float change = (parm[p - 1] - par_old[p - 1]) * scale[p - 1];
    const float d = net(change);
    const int v = kiref[p - 1];
    const bool variable = v > 0 && v <= nvar && static_cast<size_t>(v) <= su.size() && static_cast<size_t>(v) <= shift.size();
    if (!variable) {
      // A coordinate or Uij that is no variable and still moved: set by a
      // constraint (a riding atom, a site relation).
      if (site[p - 1] && !made_positive[p - 1] && std::fabs(d) > 1e-6f + 1e-5f * std::fabs(par_old[p - 1])) moved = true;
      continue;
    }
    const float s = su[static_cast<size_t>(v - 1)];
    if (!(s > 0.0f)) continue;
    // Set again by a constraint: the change is not the shift. A shift of
    // more than half a cell (a diverging cycle) is still the shift itself.
    if (std::fabs(net(change - shift[static_cast<size_t>(v - 1)])) > 0.01f * s) {
      ++nreset;
      if (site[p - 1] && !made_positive[p - 1]) moved = true;
    }
    const float r = d / s;
    if (by_var[static_cast<size_t>(v - 1)] < 0.0f) by_var[static_cast<size_t>(v - 1)] = std::fabs(r);
    if (std::fabs(r) > std::fabs(best)) {
      best = r;
      pbest = static_cast<int>(p);
    }
  }
  cy.moved_by_constraints = moved;
  if (nreset == 0) return;
  std::string label = pbest > 0 ? position_label(st, pbest) : std::string();
  if (cy.dep_shift != 0.0f && cy.dep_su > 0.0f && std::fabs(best) < std::fabs(cy.dep_shift) / cy.dep_su) {
    best = cy.dep_shift / cy.dep_su;
    label = "electroneutrality monopole";
  }
  cy.max_shift_su = std::fabs(best);
  cy.shift_su_max = best;
  // The mean goes with the maximum: of the net changes, not of shifts that
  // a constraint took back.
  float sum = 0.0f;
  int counted = 0;
  for (float r : by_var)
    if (r >= 0.0f) {
      sum += r;
      ++counted;
    }
  if (counted > 0) cy.shift_su_mean = sum / static_cast<float>(counted);
  cy.max_shift_label = label;
  cy.net_change = true;
  st.io.to_listing(fio::fmt("(A,I5,A)", {"  --> parameters set again after their shift (constraints, checks):", nreset,
                                         "  convergence is tested on the net changes"}));
  st.io.to_listing(fio::fmt("(A,F12.3,2A,/)", {"  --> MAX |net change|/sigma:", std::fabs(best), " for:", label}));
}

}  // namespace zerna
