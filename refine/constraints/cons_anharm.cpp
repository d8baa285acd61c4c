// Anharmonic equivalences: the CONANH reading pass and the tie of one atom's
// coefficients to the reference atom's.
#include "constraints/cons_anharm.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Lib/fortran_io.h"
#include "constraints/cons_file.h"
#include "constraints/cons_points.h"
#include "core/errors.h"
#include "model/anharmonic.h"
#include "cycle/param_labels.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "restraints/atom_lists.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::trim;

namespace {

// Selection: a tied coefficient is set from its reference's after every
// shift, so with the reference refined it takes the reference's flag:
// left out, its derivative never reached the normal equations (the step
// that of the reference alone, its s.u. too large). A fixed reference
// beside a refined tied coefficient is left as it is: the reference then
// takes the other's value.
void anh_tie_flags(ZernaState& st, const std::vector<std::pair<int, int>>& ties) {
  const ParamAnh& h = st.param_anh;
  auto find = [&h](int at) {
    for (int j = 1; j <= h.NANH && static_cast<size_t>(j) <= h.NATNO.size(); ++j)
      if (h.NATNO[static_cast<size_t>(j - 1)] == at) return j;
    return 0;
  };
  const int npar = h.MAXANH;
  const auto& idx = st.indices.anhar;
  std::vector<int32_t>& sel = st.refinement.KIREF01;
  auto flag = [&](int j, int k) -> int32_t* {
    const size_t e = static_cast<size_t>((j - 1) * npar + k - 1);
    const int p = e < idx.size() ? idx[e] : 0;
    return p >= 1 && static_cast<size_t>(p) <= sel.size() ? &sel[static_cast<size_t>(p - 1)] : nullptr;
  };
  // A chain over lines (I3 tied to I2 on a line before I2 is tied to I1)
  // settles in as many sweeps as it has links.
  size_t sweeps = 0;
  for (bool changed = true; changed && sweeps <= ties.size(); ++sweeps) {
    changed = false;
    for (const auto& [iatom, iref] : ties) {
      const int ja = find(iatom), jr = find(iref);
      if (ja == 0 || jr == 0 || ja == jr) continue;
      for (int k = 1; k <= npar; ++k) {
        int32_t* ref = flag(jr, k);
        int32_t* tied = flag(ja, k);
        if (ref == nullptr || tied == nullptr || *ref == 0 || *tied != 0) continue;
        *tied = 1;
        changed = true;
        const std::string label = trim(param_label(47 + k));
        clog(st, fio::free_line({fullatom(st, iatom), label, " refined: it follows ", fullatom(st, iref), label,
                                 ", which is refined"}));
      }
    }
  }
}

}  // namespace

void con_anh(ZernaState& st, int ireport, bool in_cycle) {
  st.io.to_check("");
  st.io.to_check("Starting Subroutine CON_ANH : ");
  st.io.to_check(" (constrain ANH of  equivalent atoms)");
  ConsPass pass(st, "CONS ANH ", ConsPass::End::with_end);
  int nlines = 0, neff = 0;
  bool copied = false;
  std::vector<std::pair<int, int>> ties;  // tied atom, reference atom
  if (!pass.found()) {
    st.io.to_check("CONSTRAINts file NOT FOUND:  " + consfile_short(st));
  } else {
    st.io.to_check("CONSTRAINts file FOUND:  " + consfile_short(st));
    std::string line, key;
    while (pass.next(line, key)) {
      if (key != "CONANH") continue;
      if (++nlines == 1) {
        clog(st, "");
        clog(st, "-------> Applying following  CONANH CONSTRAINts: ");
      }
      const std::string tl = trim(line);
      st.io.to_check(tl);
      cons_read_set(st, line);
      const AtomRead& ar = st.atomread;
      if (ar.nidlist <= 0) cons_no_atom(st, line);
      cons_some_atoms(st, line, true);
      if (ar.nidlist < 2) continue;
      clog(st, tl);
      const std::vector<int32_t> ids(ar.idlist.begin(), ar.idlist.begin() + ar.nidlist);
      for (size_t k = 1; k < ids.size(); ++k) {
        con_anh_at(st, ids[k], ids[0], neff, in_cycle);
        if (!in_cycle) ties.emplace_back(ids[k], ids[0]);
      }
      copied = true;
    }
    pass.close();
    if (!in_cycle) anh_tie_flags(st, ties);
    st.atomread.nidlist = 0;
    const EquivSummary sum{"reading CONANH  instructions in Constraints  file", "Constraining some atoms to have same",
                           " ANHarmonic Parameters",
                           " Lines of CONANH constraints were found in Constraints File                 "};
    cons_equiv_summary(st, sum, ireport, neff > 0, nlines, neff);
  }
  clog(st, "");
  clog(st, std::string(46, '-'));
  // Outside a cycle the copied values are the model's: the vector and the
  // parameter file follow them.
  if (neff > 0 || (!in_cycle && copied)) cons_model_changed(st, !in_cycle);
  cons_flush(st);
  st.io.to_check("done Subroutine CON_ANH ");
}

void con_anh_at(ZernaState& st, int iatom, int iref, int& neff, bool in_cycle) {
  ParamAnh& h = st.param_anh;
  auto find = [&h](int at) {
    for (int j = 1; j <= h.NANH && static_cast<size_t>(j) <= h.NATNO.size(); ++j)
      if (h.NATNO[static_cast<size_t>(j - 1)] == at) return j;
    return 0;
  };
  const int ja = find(iatom);
  if (ja == 0) {
    warning(st, UNIT_CONSTRAINTS_LOG, "CONANH  Constraint", fullatom(st, iatom) + " atom is not anharmonic");
    return;
  }
  const int jr = find(iref);
  if (jr == 0) {
    warning(st, UNIT_CONSTRAINTS_LOG, "CONANH  Constraint", fullatom(st, iref) + " atom is not anharmonic");
    return;
  }
  const int npar = h.MAXANH;
  std::vector<int32_t>& kiref = st.refinement.KIREF;
  const std::vector<int32_t>& flags = st.refinement.KIREF01;
  std::vector<float>& parm = st.refinement.PARM;
  const auto& idx = st.indices.anhar;
  const int nvar = st.refinement.NVAR;
  auto& ca = h.ANCOEF[static_cast<size_t>(ja - 1)];
  auto& cr = h.ANCOEF[static_cast<size_t>(jr - 1)];
  for (int k = 1; k <= npar; ++k) {
    const size_t ea = static_cast<size_t>((ja - 1) * npar + k - 1), er = static_cast<size_t>((jr - 1) * npar + k - 1);
    if (ea >= idx.size() || er >= idx.size() || static_cast<size_t>(k) > ca.size() || static_cast<size_t>(k) > cr.size())
      continue;
    const int pa = idx[ea], pr = idx[er];
    auto at = [](const std::vector<int32_t>& v, int p) { return p >= 1 && static_cast<size_t>(p) <= v.size() ? v[static_cast<size_t>(p - 1)] : 0; };
    // In a cycle the variable numbers decide; outside one (SELE) the
    // refinement flags of the new selection, as the variable numbers are
    // those of an earlier refinement.
    const int vr = in_cycle ? at(kiref, pr) : at(flags, pr);
    const int va = in_cycle ? at(kiref, pa) : at(flags, pa);
    auto set_both = [&parm](int p, float v) {
      if (p >= 1 && static_cast<size_t>(p) <= parm.size()) parm[static_cast<size_t>(p - 1)] = v;
    };
    if (vr == 0 && va > 0) {
      cr[static_cast<size_t>(k - 1)] = ca[static_cast<size_t>(k - 1)];
      set_both(pr, cr[static_cast<size_t>(k - 1)]);
      continue;
    }
    ca[static_cast<size_t>(k - 1)] = cr[static_cast<size_t>(k - 1)];
    set_both(pa, ca[static_cast<size_t>(k - 1)]);
    if (!in_cycle || vr <= 0 || va <= 0 || vr > nvar || va > nvar) continue;
    // D = va rides on K = vr with factor 1.
    fold_variable(st, vr, va, 1.0f);
    CycleRecords& cy = st.cycle;
    if (static_cast<size_t>(va) <= cy.NRIDEVAR.size()) {
      cy.NRIDEVAR[static_cast<size_t>(va - 1)] = vr;
      cy.RRIDEVAR[static_cast<size_t>(va - 1)] = 1.0f;
    }
    kiref[static_cast<size_t>(pa - 1)] = 0;
    ++neff;
  }
  st.io.to_check(fio::free_line({"con_anh_at", fullatom(st, iatom), fullatom(st, iref)}));
}

void gramc_tie_flags(ZernaState& st) {
  const ParamAnh& h = st.param_anh;
  const auto& idx = st.indices.anhar;
  std::vector<int32_t>& sel = st.refinement.KIREF01;
  for (const GramcTie& t : gramc_ties(st)) {
    const size_t e = static_cast<size_t>((t.ia - 1) * h.MAXANH + t.s - 1);
    const int p = e < idx.size() ? idx[e] : 0;
    if (p < 1 || static_cast<size_t>(p) > sel.size() || sel[static_cast<size_t>(p - 1)] == 0) continue;
    sel[static_cast<size_t>(p - 1)] = 0;
    const int atom = h.NATNO[static_cast<size_t>(t.ia - 1)];
    clog(st, fio::free_line({fullatom(st, atom), trim(param_label(47 + t.s)), " not refined: GRAMC ties it to " +
                             trim(param_label(47 + t.t))}));
  }
}

}  // namespace zerna
