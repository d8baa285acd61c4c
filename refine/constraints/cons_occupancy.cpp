// Occupancy constraints: the reading pass, the choice of the reference atom
// and the occupancies and links of the other atoms of a line.
#include "constraints/cons_occupancy.h"

#include <algorithm>
#include <vector>

#include "Lib/fortran_io.h"
#include "constraints/cons_file.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/atoms.h"
#include "model/line_tools.h"
#include "restraints/atom_lists.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;
using ptext::trim;

void conoccup(ZernaState& st, const std::string& mode) {
  st.io.to_check("");
  st.io.to_check("Starting Subroutine CONOCC    ");
  ConsPass pass(st, "OCC ", ConsPass::End::with_end);
  int nequiv = 0;
  if (!pass.found()) {
    st.io.to_check("CONSTRAINts file NOT FOUND:  " + consfile_short(st));
    st.io.to_check(fio::free_line({"done Subroutine CONOCC.  Nconstraints=", nequiv}));
    return;
  }
  st.io.to_check("CONSTRAINts file FOUND:  " + rtrim(st.filenames.CONSFILE));
  if (ptext::upper(mode.substr(0, 4)) == "CONS")
    st.io.to_listing(fio::free_line({"applying CONOCC & SUMOCC ", " occupancy constraints "}));
  Params& pm = st.params;
  const int natom = pm.NATOM;
  std::string line, key;
  while (pass.next(line, key)) {
    if (key == "CONNOC") key = "CONOCC";
    if (key == "SUMMOC") key = "SUMOCC";
    if (key != "CONOCC" && key != "SUMOCC" && key != "OPPOCC") continue;
    const std::string tl = trim(line);
    st.io.to_check(tl);
    cons_read_set(st, line);
    const AtomRead& ar = st.atomread;
    if (ar.nidlist <= 0) cons_no_atom(st, line);
    cons_some_atoms(st, line, true);
    if (ar.nidlist < 2) continue;
    const std::vector<int32_t> ids(ar.idlist.begin(), ar.idlist.begin() + ar.nidlist);
    if (key == "SUMOCC" && ids.size() > 2) errorw(st, 0, tl, "SUMOCC constraint should apply to exactly two atoms");
    if (++nequiv == 1) {
      clog(st, fio::fmt("(/,2A,/,A,3X,A)", {"------------> Applying following", " OCC CONSTRAINts: ",
                                             rtrim(st.filenames.PARFILE_BARE), cons_datetime()}));
    }
    clog(st, "");
    clog(st, tl);
    int ref = 0, last_link = 0;
    for (int a : ids) {
      const int q = pm.ATOME[static_cast<size_t>(a - 1)].QLINK;
      last_link = q;
      if (q == 0) {
        ref = a;
        break;
      }
      if (q > 0 && q <= natom) {
        ref = q;
        break;
      }
    }
    if (ref == 0)
      errorw(st, last_link, tl, "reference atom was 1-Q constrained",
             "please chose a reference atom with Q0 in molecular file");
    const float qref = pm.ATOME[static_cast<size_t>(ref - 1)].OCC;
    const float qnew = key == "CONOCC" ? qref : key == "SUMOCC" ? 1.0f - qref : -qref;
    const char* ref_text = key == "CONOCC" ? "CONOCC Q1=Q2 " : key == "SUMOCC" ? "SUMOCC Q1+Q2=1 " : "OPPOCC Q2=-Q1 ";
    const char* dep_text = key == "CONOCC" ? "CONOCC Q1=Q2 " : key == "SUMOCC" ? "SUMOCC Q2=1-Q1 " : "OPPOCC Q2=-Q1 ";
    for (int a : ids) {
      AtomRec& at = pm.ATOME[static_cast<size_t>(a - 1)];
      const std::string label = fullatom(st, a);
      if (a == ref) {
        clog(st, fio::fmt("(3A,F9.4,A)", {ref_text, label, " Q=", qref, " reference atom "}));
        continue;
      }
      clog(st, fio::fmt("(3A,F9.4,A,F9.4)", {dep_text, label, " Q=", at.OCC, " ->", qnew}));
      // The held populations carry the occupancy: they follow it as the
      // shift step makes them follow a linked occupancy.
      if (at.OCC != qnew) reoccupy_populations(st, a, at.OCC, qnew);
      at.OCC = qnew;
      // The occupancy the held populations now carry: the shift step
      // rescales from it, and would rescale them a second time from the old.
      auto& held = st.param_ref.OCCOLD;
      if (static_cast<size_t>(a) <= held.size()) held[static_cast<size_t>(a - 1)] = qnew;
      if (key == "CONOCC") at.QLINK = ref;
      else if (key == "SUMOCC") at.QLINK = -ref;
      clog(st, "Constrain occupation of atom:" + label);
    }
  }
  pass.close();
  st.atomread.nidlist = 0;
  if (nequiv > 0) {
    st.io.to_check(fio::free_line({"reading  CONOCC  instructions   in CONSTRAIN  file"}));
    st.io.to_listing(fio::free_line({"Applying  some OCCUPANCY  Constraints ", nequiv, " equivalencies found"}));
    clog(st, fio::fmt("(/,A)", {std::string(35, '-')}));
    // A parameter vector exists once the file was prepared; it follows the
    // new occupancies.
    cons_model_changed(st);
  }
  st.io.to_check(fio::free_line({"done Subroutine CONOCC.  Nconstraints=", nequiv}));
}

std::vector<int> occupancy_ties_unapplied(ZernaState& st) {
  std::vector<int> out;
  if (st.runstatus.NCONSFILE == 0 || st.currentstatus.IPARREAD == 0) return out;
  ConsPass pass(st, "OCC ", ConsPass::End::with_end);
  if (!pass.found()) return out;
  const Params& pm = st.params;
  std::string line, key;
  while (pass.next(line, key)) {
    if (key != "CONOCC" && key != "CONNOC" && key != "SUMOCC" && key != "SUMMOC") continue;
    cons_read_set(st, line);
    const AtomRead& ar = st.atomread;
    if (ar.nidlist < 2) continue;
    // The pass takes the first free atom as the reference and links the
    // others: a second free atom is one no pass has linked yet.
    const std::vector<int> ids(ar.idlist.begin(), ar.idlist.begin() + ar.nidlist);
    bool reference = false, unapplied = false;
    for (int a : ids) {
      if (a < 1 || a > pm.NATOM || static_cast<size_t>(a) > pm.ATOME.size()) continue;
      const int q = pm.ATOME[static_cast<size_t>(a - 1)].QLINK;
      unapplied = unapplied || (q == 0 && reference);
      reference = reference || q >= 0;
    }
    if (!unapplied) continue;
    for (int a : ids)
      if (a >= 1 && a <= pm.NATOM) out.push_back(a);
  }
  pass.close();
  st.atomread.nidlist = 0;
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace zerna
