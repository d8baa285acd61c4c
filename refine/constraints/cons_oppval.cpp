// Opposite valence populations: the OPPVAL reading pass and the elimination
// of the opposite atom's Pval variable.
#include "constraints/cons_oppval.h"

#include <cmath>
#include <vector>

#include "Lib/fortran_io.h"
#include "constraints/cons_file.h"
#include "constraints/cons_points.h"
#include "core/errors.h"
#include "core/input_checks.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "restraints/atom_lists.h"
#include "restraints/line_values.h"
#include "solvers/matrix_storage.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;
using ptext::trim;

namespace {

// Variable b gets no shift: its row and column cleared (diagonal kept) and
// a zero right-hand side.
void freeze_variable(ZernaState& st, int b) {
  NormalMatrix& nm = st.normal_matrix;
  const int nvar = st.refinement.NVAR;
  for (int j = 1; j <= nvar; ++j) {
    if (j == b) continue;
    const int64_t k = ngetpos(st, b, j);
    if (k > 0) nm.CGAM[static_cast<size_t>(k - 1)] = 0.0f;
  }
  nm.VDFOC[static_cast<size_t>(b - 1)] = 0.0f;
}

// The second atom's Pval is set opposite to the first's. An equivalence
// that ties it to another Pval, or ties the two Pvals equal, contradicts
// the line: the tie would be lost without a word. False when an earlier
// line already set this pair opposite, either way round: eliminating it
// again would fold the equations twice.
bool claim_opposite(ZernaState& st, int i1, int i2) {
  const int natom = st.params.NATOM;
  if (i1 < 1 || i2 < 1 || i1 > natom || i2 > natom || i1 == i2) return true;
  const std::string what = "the Pval of " + cons_label(st, i2);
  const int here = line_source(st).line;
  const ConsState::Claim* same = cons_claim_of(st, what);
  if (same != nullptr && same->line != here && same->how == "OPPVAL " + cons_label(st, i1)) return false;
  const ConsState::Claim* reverse = cons_claim_of(st, "the Pval of " + cons_label(st, i1));
  if (reverse != nullptr && reverse->line != here && reverse->how == "OPPVAL " + cons_label(st, i2)) return false;
  const int v1 = st.params.ATOME[static_cast<size_t>(i1 - 1)].VLINK;
  const int v2 = st.params.ATOME[static_cast<size_t>(i2 - 1)].VLINK;
  const bool tied_equal = v2 == i1 || v1 == i2 || (v1 != 0 && v1 == v2);
  if (tied_equal || v2 != 0) {
    const ConsState::Claim* c = cons_claim_of(st, cons_pval_equiv(st, i2));
    if (c == nullptr && tied_equal) c = cons_claim_of(st, cons_pval_equiv(st, i1));
    if (c != nullptr) cons_conflict(st, what, *c);
    // A link read with the parameter file, or made by an ALL form.
    const int other = v2 != 0 ? v2 : v1 != 0 ? v1 : i1;
    errorw(st, 0,
           "CONFLICTING CONSTRAINTS on " + what + ", already tied by a valence equivalence to " + cons_label(st, other),
           zlib::place_text(NumberSource{consfile_short(st), line_source(st).line, line_source(st).text}));
  }
  cons_claim_rider(st, what, "OPPVAL " + cons_label(st, i1));
  cons_claim_reference(st, "the Pval of " + cons_label(st, i1));
  return true;
}

}  // namespace

void con_opval(ZernaState& st) {
  st.io.to_check("Starting CON_OPVAL CONSTRAINS");
  st.io.to_check("reading OPPVAL instructions in CONSTRAIN file");
  ConsPass pass(st, "OPPVAL ", ConsPass::End::no_end);
  if (!pass.found()) {
    cons_not_found_notice(st);
    return;
  }
  if (st.currentstatus.IPARREAD <= 0) errw(st, 0, "PARAMETERS FILE NOT DECLARED YET !!");
  int nopp = 0;
  bool first = true;
  std::string line, key;
  while (pass.next(line, key)) {
    if (key != "OPPVAL") continue;
    if (first) {
      clog(st, fio::fmt("(/,3A,/,2A)", {"  file: ", consfile_short(st), ":: apply OPPVAL CONSTRAINts  ",
                                         cons_datetime(), ""}));
      first = false;
    }
    float target = 0.0f, sigma = 0.0f;
    std::string status = "    ";
    readatom2res(st, line, 1, 1, target, sigma, status);
    const AtomRead& ar = st.atomread;
    const std::string head = cons_line57(line);
    if (ar.ngroup <= 0 || ar.natgroup != 2) {
      st.io.to_check(head + fio::fmt("(6X,A)", {" atoms not found"}));
      cons_no_atom(st, line);
      continue;
    }
    st.io.to_check(head + fio::fmt("(9X,A,I3,A)", {"applied", ar.ngroup, "x"}));
    if (ar.ngroup > 1) {
      clog(st, "");
      clog(st, trim(line));
    }
    std::vector<std::pair<int, int>> pairs;
    for (int g = 1; g <= ar.ngroup; ++g) pairs.emplace_back(ar.at(g, 1), ar.at(g, 2));
    for (const auto& p : pairs) {
      if (claim_opposite(st, p.first, p.second)) con_opp_val(st, p.first, p.second, nopp);
    }
  }
  pass.close();
  st.atomread.release();
  if (nopp > 0) {
    st.io.to_check("Closing CONSTRAIN  file   (OPPVAL) ");
    st.io.to_check(fio::free_line({"done Subroutine CON_OPVAL:", nopp, " INSTRUCTIONs"}));
  }
}

void con_opp_val(ZernaState& st, int i1, int i2, int& nopp) {
  const int natom = st.params.NATOM;
  if (i1 < 1 || i2 < 1 || i1 > natom || i2 > natom) return;
  const auto& ipv = st.indices.ind_pval;
  if (static_cast<size_t>(std::max(i1, i2)) > ipv.size()) return;
  const int p1 = ipv[static_cast<size_t>(i1 - 1)], p2 = ipv[static_cast<size_t>(i2 - 1)];
  const auto& kiref = st.refinement.KIREF;
  auto var = [&kiref](int p) { return p >= 1 && static_cast<size_t>(p) <= kiref.size() ? kiref[static_cast<size_t>(p - 1)] : 0; };
  const int a = var(p1), b = var(p2);
  if (a == 0 && b == 0) return;
  ++nopp;
  const AtomRec& at1 = st.params.ATOME[static_cast<size_t>(i1 - 1)];
  const AtomRec& at2 = st.params.ATOME[static_cast<size_t>(i2 - 1)];
  std::vector<float>& parm = st.refinement.PARM;
  if (std::fabs(at2.PVAL + at1.PVAL) > 0.01f) parm[static_cast<size_t>(p2 - 1)] = -parm[static_cast<size_t>(p1 - 1)];
  const int nvar = st.refinement.NVAR;
  if (b > 0 && b <= nvar) {
    if (a > 0 && a <= nvar) {
      // x_b = -x_a: the folded diagonal is N(a,a) + N(b,b) - 2 N(a,b).
      fold_variable(st, a, b, -1.0f);
      CycleRecords& cy = st.cycle;
      if (static_cast<size_t>(b) <= cy.NRIDEVAR.size()) {
        cy.NRIDEVAR[static_cast<size_t>(b - 1)] = a;
        cy.RRIDEVAR[static_cast<size_t>(b - 1)] = -1.0f;
      }
    } else {
      freeze_variable(st, b);
    }
  }
  st.io.to_check(fio::free_line({"done con_opp_val ", fullatom(st, i1), fullatom(st, i2)}));
}

}  // namespace zerna
