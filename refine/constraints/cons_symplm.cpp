// SYMPLM lines: the multipole populations that an atom's local symmetry
// forbids are zeroed and their refinement flags cleared. The cubic keyword
// also ties P44+ to P40, "3x" and "3y" the components of each function
// their axis allows, by value here and in each refinement cycle.
#include "constraints/cons_symplm.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Lib/fortran_io.h"
#include "constraints/cons_file.h"
#include "constraints/cons_fold.h"
#include "constraints/symplm_table.h"
#include "core/errors.h"
#include "cycle/param_labels.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "restraints/atom_lists.h"
#include "solvers/matrix_storage.h"
#include "solvers/sele_command.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;

namespace {

// Size above which a population counts as non-zero in the log and in nzeroed; smaller ones are
// still set to exact zero by consymplmat.
constexpr float kPlmZero = 0.00001f;

// Atom numbers start at 1 and are not checked here, so the caller must keep them in range.
AtomRec& atom_rec(ZernaState& st, int a) { return st.params.ATOME[static_cast<size_t>(a - 1)]; }

// Stream of a pass's report: the check file or the listing.
void report(ZernaState& st, bool check, const std::string& line) {
  if (check) st.io.to_check(line);
  else st.io.to_listing(line);
}

}  // namespace

// Atoms named on a SYMPLM or SYMANH line after the keyword and the symmetry
// word: the set forms first, else the single-atom form.
std::vector<int> symmetry_line_atoms(ZernaState& st, const std::string& line) {
  int count = 0;
  readatomscon(st, line, 2, count);
  if (st.atomread.nidlist <= 0) readatom1con(st, line, 2);
  const AtomRead& ar = st.atomread;
  std::vector<int> atoms;
  for (int k = 0; k < ar.nidlist && static_cast<size_t>(k) < ar.idlist.size(); ++k) {
    const int a = ar.idlist[static_cast<size_t>(k)];
    // The first number that is not positive ends the list: 5, 8, 0, 9 gives atoms 5 and 8. An
    // empty result tells the caller that the line named no atom.
    if (a <= 0) break;
    atoms.push_back(a);
  }
  return atoms;
}

// Both iatom and index start at 1. The index table has one row of NPOPAT - 2 entries per atom:
// with 35 entries, component 3 of atom 2 is at 35 + 2 = 37. The refinement flag is cleared even
// when the population is already zero, while the value is touched, and logged, only above
// kPlmZero.
void kiplmzero(ZernaState& st, int iatom, int index, const std::string& keyword) {
  const size_t per_atom = static_cast<size_t>(std::max(st.param_ref.NPOPAT - 2, 0));
  const size_t k = static_cast<size_t>(iatom - 1) * per_atom + static_cast<size_t>(index - 1);
  const std::vector<int32_t>& nv = st.indices.plm_nv;
  if (k < nv.size()) {
    const int p = nv[k];
    if (p >= 1 && static_cast<size_t>(p) <= st.refinement.KIREF01.size())
      st.refinement.KIREF01[static_cast<size_t>(p - 1)] = 0;
  }
  const std::string& label = param_label(12 + index);
  const std::string who = fullatom(st, iatom);
  st.io.to_check(fio::free_line({keyword, "  ATOM: ", who, "  mult#", index, " " + label}));
  AtomRec& a = atom_rec(st, iatom);
  float& plm = a.PLM[static_cast<size_t>(index)];
  if (std::fabs(plm) > kPlmZero) {
    const std::string text = fio::fmt("(I5,2X,A,4X,A,F8.3)", {a.NRES, ptext::pad(a.NAME, 5), label, plm});
    clog(st, keyword + " CONSTRAIN  BUT  PLM/=0  for:  " + ptext::pad(text, 40));
    plm = 0.0f;
  }
}

// Zeroing comes before tying, because the ties read the free components as the symmetry leaves
// them. nzeroed is added to and not reset here, so that consymplm gets a total over its atoms. An
// atom number out of range returns without a message.
void consymplmat(ZernaState& st, const std::string& keyword, int iatom, int iverbose, int& nzeroed) {
  if (iatom < 1 || iatom > st.params.NATOM || static_cast<size_t>(iatom) > st.params.ATOME.size()) return;
  AtomRec& a = atom_rec(st, iatom);
  const std::string who = fullatom(st, iatom);
  // Only a notice: the symmetry is still applied to this atom's own populations.
  if (a.MLINK > 0) clog(st, "notice: PLMs of atom " + who + "  are constrained to another atom");
  PlmFlags flags;
  flags.fill(1);
  sym_plm_nul(st, keyword, flags, iatom, UNIT_CONSTRAINTS_LOG);
  for (int idx = 1; idx <= 35; ++idx) {
    if (flags[static_cast<size_t>(idx - 1)] != 0) continue;
    // Has to be read before kiplmzero, which wipes the value.
    const bool was = std::fabs(a.PLM[static_cast<size_t>(idx)]) > kPlmZero;
    kiplmzero(st, iatom, idx, keyword);
    if (was) ++nzeroed;
    // kiplmzero leaves a residue such as 0.000004 in place; this makes it exactly zero.
    a.PLM[static_cast<size_t>(idx)] = 0.0f;
  }
  const std::vector<PlmTie>& ties = symplm_ties(keyword);
  for (const PlmTie& t : ties) {
    float& dep = a.PLM[static_cast<size_t>(t.dep)];
    // With a ratio of 0.5, a free value of 0.2 and a dependent one of 0.3, the dependent becomes
    // 0.1 and counts as one change.
    const float tied = t.ratio * a.PLM[static_cast<size_t>(t.free)];
    if (std::fabs(dep - tied) > kPlmZero) ++nzeroed;
    dep = tied;
  }
  // SITESYM keeps just the keyword of the last line applied to the atom, so a keyword that brings
  // ties is remembered here as well. A later line without ties does not overwrite it, and
  // for_each_plm_tie looks at both.
  if (!ties.empty()) {
    std::vector<std::string>& tied = st.cons.plm_tied;
    if (tied.size() < static_cast<size_t>(iatom)) tied.resize(static_cast<size_t>(iatom));
    tied[static_cast<size_t>(iatom - 1)] = ptext::rtrim(keyword);
  }
  if (iverbose == 1) clog(st, fio::fmt("(4(A,3X))", {"--> SYMPLM", keyword, "atom:", who}));
}

namespace {

// Every tie of every atom: those of its site keyword, and those of the
// keyword of its SYMPLM lines when another line came after it. `base` is
// the atom's first entry in the multipole index table.
template <class F>
void for_each_plm_tie(ZernaState& st, F&& f) {
  const size_t per_atom = static_cast<size_t>(std::max(st.param_ref.NPOPAT - 2, 0));
  const std::vector<std::string>& tied = st.cons.plm_tied;
  for (int i = 1; i <= st.params.NATOM && static_cast<size_t>(i) <= st.params.ATOME.size(); ++i) {
    const size_t base = static_cast<size_t>(i - 1) * per_atom;
    const std::string site = ptext::lower(rtrim(atom_rec(st, i).SITESYM));
    for (const PlmTie& t : symplm_ties(site)) f(base, t);
    const std::string line = static_cast<size_t>(i) <= tied.size() ? tied[static_cast<size_t>(i - 1)] : std::string();
    // Equal keywords are visited once; a second visit would hand the same tie to the callback
    // again, and con_symplm_ties would fold one variable twice.
    if (!line.empty() && line != site)
      for (const PlmTie& t : symplm_ties(line)) f(base, t);
  }
}

}  // namespace

// For each tie the dependent value is first set in PARM from the free one, whether or not it is
// refined. If the dependent has a variable, that variable then loses its own equation in one of
// two ways: it is folded into the free one's, or pinned when the free component is not refined.
void con_symplm_ties(ZernaState& st) {
  if (st.constraint.symplm_switch == 0) return;
  const size_t per_atom = static_cast<size_t>(std::max(st.param_ref.NPOPAT - 2, 0));
  const std::vector<int32_t>& nv = st.indices.plm_nv;
  const auto& kiref = st.refinement.KIREF;
  std::vector<float>& parm = st.refinement.PARM;
  const int nvar = st.refinement.NVAR;
  auto var = [&kiref](int p) {
    return p >= 1 && static_cast<size_t>(p) <= kiref.size() ? kiref[static_cast<size_t>(p - 1)] : 0;
  };
  auto hold = [&](size_t base, const PlmTie& t) {
    const size_t kf = base + static_cast<size_t>(t.free) - 1, kd = base + static_cast<size_t>(t.dep) - 1;
    // A component number past the row length would land in the next atom's row, so such a tie is
    // dropped.
    if (kd >= nv.size() || t.dep > static_cast<int>(per_atom)) return;
    const int pf = nv[kf], pd = nv[kd];
    if (pf < 1 || pd < 1 || static_cast<size_t>(std::max(pf, pd)) > parm.size()) return;
    parm[static_cast<size_t>(pd - 1)] = t.ratio * parm[static_cast<size_t>(pf - 1)];
    const int a = var(pf), b = var(pd);
    if (b < 1 || b > nvar) return;
    if (a >= 1 && a <= nvar) {
      fold_variable(st, a, b, t.ratio);
      CycleRecords& cy = st.cycle;
      // Entry b - 1 names the variable that b rides on and the ratio between them, the same ratio
      // that was used for the fold.
      if (static_cast<size_t>(b) <= cy.NRIDEVAR.size()) {
        cy.NRIDEVAR[static_cast<size_t>(b - 1)] = a;
        cy.RRIDEVAR[static_cast<size_t>(b - 1)] = t.ratio;
      }
    } else {
      // The free component not refined: the dependent keeps its tied value
      // (its diagonal kept).
      const int64_t d = ngetpos(st, b, b);
      const float diag = d > 0 ? st.normal_matrix.CGAM[static_cast<size_t>(d - 1)] : 0.0f;
      // A diagonal that has no position in the matrix, or is not positive, is replaced by 1, so
      // pin_variable gets a positive one in either case.
      pin_variable(st, b, diag > 0.0f ? diag : 1.0f);
    }
  };
  for_each_plm_tie(st, hold);
}

// Works on the selection flags of KIREF01, whereas con_symplm_ties works on the variable numbers
// of KIREF. The flag is carried over both ways: a refined free component switches its dependent
// on, an unrefined one switches it off.
void symplm_tie_flags(ZernaState& st) {
  if (st.constraint.symplm_switch == 0) return;
  const size_t per_atom = static_cast<size_t>(std::max(st.param_ref.NPOPAT - 2, 0));
  const std::vector<int32_t>& nv = st.indices.plm_nv;
  std::vector<int32_t>& sel = st.refinement.KIREF01;
  // A dependent component rides on its free one, so it takes the free one's
  // flag: left out beside a refined free one it was set from it after every
  // shift without its derivative in the normal equations.
  for_each_plm_tie(st, [&](size_t base, const PlmTie& t) {
    const size_t kf = base + static_cast<size_t>(t.free) - 1, kd = base + static_cast<size_t>(t.dep) - 1;
    if (kd >= nv.size() || kf >= nv.size() || t.dep > static_cast<int>(per_atom)) return;
    const int pf = nv[kf], pd = nv[kd];
    if (pf < 1 || pd < 1 || static_cast<size_t>(std::max(pf, pd)) > sel.size()) return;
    int32_t& dep = sel[static_cast<size_t>(pd - 1)];
    const int32_t want = sel[static_cast<size_t>(pf - 1)] != 0 ? 1 : 0;
    // Flags that agree already are left alone without a message, so the log names only components
    // whose selection was changed.
    if ((dep != 0) == (want != 0)) return;
    dep = want;
    // base is a multiple of per_atom, so the division gives the atom back: 70 / 35 + 1 = 3.
    clog(st, fio::free_line({fullatom(st, static_cast<int>(base / std::max<size_t>(per_atom, 1)) + 1),
                             param_label(12 + t.dep), want != 0 ? " refined: it follows " : " not refined: it follows ",
                             param_label(12 + t.free), want != 0 ? ", which is refined" : ", which is not refined"}));
  });
}

void consymplm(ZernaState& st, int ireport) {
  const bool to_check = ireport == 1;
  const int nplm = count_refined(st, st.indices.plm_nv);
  st.io.to_check(fio::free_line({"Starting Subroutine CONSYMPLM: refined multipoles ", nplm}));
  st.io.to_check(fio::free_line({"SYMPLM  symmetry constraints on multipoles "}));
  if (st.constraint.symplm_switch == 0) {
    if (nplm > 0) st.io.to_listing(fio::free_line({"CONS NO SYMP => SYMPLM CONSTRAINTS NOT APPLIED"}));
    report(st, to_check, fio::free_line({"CONS NO SYMP =>  SYMPLM ", "  CONSTRAINTS NOT APPLYED "}));
    return;
  }
  // The keywords are collected anew in each pass; left in place, those of an earlier pass would go
  // on tying populations after their lines had gone.
  st.cons.plm_tied.clear();
  ConsPass pass(st, "CONS SYMP ", ConsPass::End::no_end);
  if (!pass.found()) {
    report(st, to_check, fio::free_line({"NO CONSTRAIN FILE FOUND => NO SYMPLM applied"}));
    return;
  }
  int nread = 0, neffective = 0, nzeroed = 0;
  std::string line, key;
  while (pass.next(line, key)) {
    if (key != "SYMPLM") continue;
    const std::string tl = ptext::trim(line);
    st.io.to_check(tl);
    if (++nread == 1) {
      clog(st, "");
      clog(st, "--> Now applying following SYMPLM CONSTRAINts :");
    }
    const std::vector<std::string> w = ptext::words(line);
    std::string keyword = w.size() > 1 ? w[1].substr(0, std::min<size_t>(9, w[1].size())) : std::string();
    const std::vector<int> atoms = symmetry_line_atoms(st, line);
    if (atoms.empty()) {
      cons_no_atom(st, line);
      continue;
    }
    cons_some_atoms(st, line);
    // The keyword 1 forbids nothing, so flags and populations stay as they are and the atom keeps
    // the SITESYM it had.
    if (keyword == "1") continue;
    clog(st, "");
    clog(st, tl);
    keyword = ptext::lower(keyword);
    for (int iat : atoms) {
      consymplmat(st, keyword, iat, 1, nzeroed);
      // Written back for later use: for_each_plm_tie reads SITESYM to find the ties of the atom.
      // With several lines for one atom, the last one stands.
      atom_rec(st, iat).SITESYM = ptext::pad(keyword.substr(0, std::min<size_t>(8, keyword.size())), 8);
      ++neffective;
    }
  }
  pass.close();
  st.atomread.release();

  report(st, to_check, "");
  report(st, to_check, fio::fmt("(I5,A)", {nread, " LINES SYMPLM instructions were read in CONSTRAIN file"}));
  // When no SYMPLM line was read, this goes to the check file whatever ireport says.
  report(st, nread > 0 ? to_check : true,
         fio::fmt("(I5,A)", {neffective, " effective SYMPLM instructions were applied  "}));
  if (neffective > 0 || nplm > 0) {
    clog(st, "");
    clog(st, fio::fmt("(A,I5,A,I5)", {"number SYMPLM instructions in CONSTRAIN file: read=", nread, "   effective=",
                                      neffective}));
    clog(st, std::string(45, '-'));
    const std::string text =
        fio::fmt("(I4,A)", {neffective, "  SYMPLM Instructions CONSTRAINing Multipoles to follow a Symmetry            "});
    report(st, nread > 0 ? to_check : true, "");
    report(st, nread > 0 ? to_check : true, text);
    // Cleared flags alone do not count as a change of the model; a forbidden population above
    // kPlmZero, or a tied one off by more than that, is needed.
    if (neffective > 0 && nzeroed > 0) {
      cons_model_changed(st);
    }
    st.io.to_check(fio::free_line({"# non-zero PLM's set to zero:", nzeroed}));
    if (nzeroed > 0) {
      std::string logname = rtrim(st.filenames.CONSLOG);
      // Keeps the part after the last separator of either kind: "run/a.log" gives "a.log".
      const size_t p = logname.find_last_of("/\\");
      if (p != std::string::npos) logname = logname.substr(p + 1);
      if (logname.empty()) logname = "CONSTRAIN.log";
      st.io.to_listing(fio::free_line({"SYMPLM CONSTRAINts:", nzeroed, " PLMs/=0 set to 0.   see: " + logname}));
    }
  }
  st.io.to_check(fio::free_line({neffective, " SYMPLM constraints applied "}));
  if (neffective > 0)
    st.io.to_listing(fio::free_line({neffective, std::string(" SYMPLM constraints applied ") +
                                                      (nzeroed == 0 ? "  (no change)" : std::string(13, ' '))}));
}

}  // namespace zerna
