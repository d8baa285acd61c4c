// Kappa equivalences: the CONKAP reading pass, the merge of two sets, the
// ALL IDEN rule and the split into one set per atom.
#include "constraints/cons_kappa.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/numtext.h"
#include "Lib/text.h"
#include "constraints/cons_command.h"
#include "constraints/cons_equiv.h"
#include "constraints/cons_file.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/kappa.h"
#include "model/line_tools.h"
#include "model/model_services.h"
#include "model/param_reader.h"
#include "restraints/atom_lists.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;
using ptext::trim;

namespace {

AtomRec& atom(ZernaState& st, int i) { return st.params.ATOME[static_cast<size_t>(i - 1)]; }

bool is_h(const AtomRec& a) { return zlib::is_hydrogen_isotope(a.CHEM); }

bool disordered(const ZernaState& st, int i) {
  const auto& d = st.disorder.DISOR;
  return static_cast<size_t>(i) <= d.size() && d[static_cast<size_t>(i - 1)] != ' ' && d[static_cast<size_t>(i - 1)] != '\0';
}

std::vector<int> set_numbers(const ZernaState& st) {
  std::vector<int> v;
  for (int i = 0; i < st.params.NATOM; ++i) v.push_back(st.params.ATOME[static_cast<size_t>(i)].KAPSET);
  return v;
}

// After the number of sets changed: atoms per set, parameter counts, the
// parameter vector and the flag tables follow the new table.
void kappa_count_changed(ZernaState& st) {
  Params& p = st.params;
  katomsub(st);
  p.NKAPPAR = (6 + p.NKP2) * p.NKAPPA;
  repreppar(st);
  warn_shared_kappa_sets(st);
}

}  // namespace

void conkap(ZernaState& st, int iat1, int iat2, int& nnew, const std::vector<int>& kapsave) {
  Params& p = st.params;
  if (iat1 == iat2) return;
  if (iat1 < 1 || iat2 < 1 || iat1 > p.NATOM || iat2 > p.NATOM) {
    clog(st, fio::free_line({"CONKAP", iat1, iat2}));
    warning(st, UNIT_LISTING, "", "CONKAP   Invalid ATOM Number ");
    return;
  }
  const int k1 = atom(st, iat1).KAPSET, k2 = atom(st, iat2).KAPSET;
  if (k1 == k2 || k2 < 1 || k2 > p.NKAPPA) return;
  auto saved = [&kapsave](int i) { return static_cast<size_t>(i) <= kapsave.size() ? kapsave[static_cast<size_t>(i - 1)] : 0; };
  const AtomRec& a1 = atom(st, iat1);
  const AtomRec& a2 = atom(st, iat2);
  // Set numbers keep two columns but widen from 100 sets on (one set per
  // atom, as imported) instead of turning into asterisks.
  auto set_field = [](int k) { return k > 99 || k < -9 ? std::string("I0") : std::string("I2"); };
  const int s1 = saved(iat1), s2 = saved(iat2);
  clog(st, fio::fmt("(A," + set_field(s1) + ",A," + set_field(s2) + ",A,A,1X,A,I5,' & ',A,1X,A,I5)",
                    {"CONSTRAIN KAP #", s1, "  <--  KAP #", s2, "  FOR ATOMS: ", a1.NAME, a1.RESNAM, a1.NRES, a2.NAME,
                     a2.RESNAM, a2.NRES}));
  atom(st, iat2).KAPSET = k1;
  for (int a = 1; a <= p.NATOM; ++a) {
    int& k = atom(st, a).KAPSET;
    if (k == k2) k = k1;
    if (k > k2) --k;
  }
  // Every per-set table loses row k2, so the sets after it keep their
  // values under their new numbers.
  const auto at = static_cast<std::ptrdiff_t>(k2 - 1);
  auto drop = [at](auto& v) {
    if (static_cast<std::ptrdiff_t>(v.size()) > at) v.erase(v.begin() + at);
  };
  drop(p.KAPEL);
  drop(p.IFZ);
  drop(p.KAPA1);
  drop(p.KAPA2);
  drop(p.KATOMS);
  drop(st.param_ref.KPEL);
  drop(st.param_ref.RKPEL);
  drop(st.param_ref.KRK);
  drop(st.param_ref.KAP2INV);
  p.NKAPPA -= 1;
  // The merged set scatters as its first atom's type, which is what the
  // written file gives when it is read again.
  kappa_set_type(st, k1 > k2 ? k1 - 1 : k1);
  ++nnew;
}

void conkiden(ZernaState& st, const std::string& line) {
  const std::vector<int> kapsave = set_numbers(st);
  st.io.to_check("Starting Subroutine CONKIDEN ");
  if (st.constraint.conkap_switch == 0) {
    st.io.to_check(" CONS NO CONK => CONKAP CONSTRAINTS NOT APPLIED");
    return;
  }
  (void)line;
  const int natom = st.params.NATOM;
  int count = 0;
  for (int i = 1; i <= natom; ++i) {
    if (disordered(st, i)) continue;
    std::vector<int> group{i};
    for (int j = i + 1; j <= natom; ++j) {
      const AtomRec& ai = atom(st, i);
      const AtomRec& aj = atom(st, j);
      if (disordered(st, j) || ptext::pad(aj.RESNAM, 3) != ptext::pad(ai.RESNAM, 3) ||
          ptext::pad(aj.NAME, 5) != ptext::pad(ai.NAME, 5) || aj.KAPSET == ai.KAPSET)
        continue;
      group.push_back(j);
    }
    if (group.size() < 2) continue;
    for (size_t k = 1; k < group.size(); ++k) conkap(st, i, group[k], count, kapsave);
  }
  if (count > 0) {
    clog(st, fio::free_line({"CONKAP ALL IDEN: number new constraints=", count}));
    st.io.to_listing(fio::free_line({"Constraining Atoms with same NAME & RESIDUE NAME", " to have same Kappas ", count,
                                     " new equivalencies"}));
    cons_link_tables(st, 12);
    // The set count changed: the bookkeeping follows as after any merge.
    kappa_count_changed(st);
    cons_model_changed(st);
  }
  st.io.to_check(fio::free_line({"done Subroutine CONKIDEN new_conk=", count}));
}

void con_kap(ZernaState& st) {
  int neff = 0, nnew = 0;
  con_kap(st, neff, nnew);
}

void con_kap(ZernaState& st, int& neff, int& nnew) {
  const ConstraintSwitches& cs = st.constraint;
  st.io.to_check(fio::free_line({"Subroutine CONK ", cs.conkap_switch, cs.conkap_h_switch}));
  if (cs.conkap_switch == 0 && cs.conkap_h_switch == 0) {
    st.io.to_check("CONS NO CONK : CONKAP is not applicable ");
    return;
  }
  if (st.currentstatus.IPARREAD <= 0) errkwd(st, "PARA");
  if (neff == -1) st.cons.conkap_cons_flag = 1;
  const bool flag = st.cons.conkap_cons_flag != 0;
  neff = 0;
  nnew = 0;
  int nlines = 0;
  if (st.runstatus.NCONSFILE == 0) {
    if (flag)
      warning(st, UNIT_LISTING, "", "CANNOT APPLY CONKAP   Kappa Equivalence  CONSTRAINts",
              "  as CONSTRAINts file is not defined yet");
    return;
  }
  ConsPass pass(st, "CONS KAPP ", ConsPass::End::no_end);
  const std::vector<int> kapsave = set_numbers(st);
  const int nkappa_before = st.params.NKAPPA;
  bool count_changed = false;
  std::string line, key;
  while (pass.next(line, key)) {
    if (key != "CONKAP") continue;
    if (++nlines == 1) {
      clog(st, "");
      clog(st, "CONS KAP:   kappa equivalence constraints");
    }
    clog(st, "");
    clog(st, trim(line));
    std::vector<std::string> w = cons_words(line);
    for (std::string& x : w) x = x.substr(0, 9);
    const int nw = static_cast<int>(w.size());
    if (nw >= 3 && w[1] == "ALL" && w[2].compare(0, 3, "IDE") == 0) {
      clog(st, "! CONSTRAIN ALL IDEntical  atom & residue names to have same Kappas");
      const int before = st.params.NKAPPA;
      conkiden(st, line);
      count_changed = count_changed || st.params.NKAPPA != before;
      ++neff;
      continue;
    }
    // Plain forms: residue number then names, or name/residue pairs.
    AtomList30 atoms{};
    float v1 = 0.0f, v2 = 0.0f;
    int nreq = nw - 2;
    auto found = [&atoms](int n) {
      for (int k = 0; k < std::min(n, kMaxLineAtoms); ++k)
        if (atoms[static_cast<size_t>(k)] != 0) return true;
      return false;
    };
    if (nreq >= 1 && nreq <= kMaxLineAtoms) readatoms(st, line, 1, nreq, atoms, v1, v2);
    if (!found(nreq)) {
      atoms.fill(0);
      nreq = (nw - 1) / 2;
      if (nreq >= 1 && nreq <= kMaxLineAtoms) readatoms(st, line, 1, nreq, atoms, v1, v2);
    }
    if (found(nreq)) {
      std::vector<int> list(atoms.begin(), atoms.begin() + nreq);
      // Unresolved names go; the first resolved atom is the reference.
      std::vector<int> packed;
      for (int a : list)
        if (a != 0) packed.push_back(a);
      const int ref = packed.front();
      if (cs.conkap_switch == 0 && cs.conkap_h_switch != 0 && !is_h(atom(st, ref))) continue;
      // Every pass reads the line again: the names not found are told once.
      const bool tell = cons_missing_atoms(st, line, true, static_cast<int>(packed.size()));
      for (int k = 2; k <= nreq; ++k) {
        const int a = static_cast<size_t>(k) <= packed.size() ? packed[static_cast<size_t>(k - 1)] : 0;
        if (a != 0) {
          ++neff;
          conkap(st, ref, a, nnew, kapsave);
        } else if (tell) {
          warning(st, UNIT_CONSTRAINTS_LOG, "", " an ATOM was NOT FOUND in the MOLECULAR STRUCTURE ! ");
        }
      }
      continue;
    }
    int count = 0;
    readatequiv(st, line, 1, count);
    cons_some_atoms(st, line, true);
    const AtomRead& ar = st.atomread;
    if (ar.nidlist >= 2) {
      const std::vector<int32_t> ids(ar.idlist.begin(), ar.idlist.begin() + ar.nidlist);
      for (size_t k = 1; k < ids.size(); ++k)
        if (ids[k] != 0) {
          ++neff;
          conkap(st, ids[0], ids[k], nnew, kapsave);
        }
    }
  }
  pass.close();
  st.atomread.nidlist = 0;
  st.io.to_check(fio::fmt("(/,I4,A)", {nlines, " LINES  of Kappa Equivalence Constraints were Found "}));
  st.io.to_check(fio::fmt("(I4,A)", {neff, "      Kappa Equivalence Constraints were Read  "}));
  st.io.to_check(fio::fmt("(I4,A)", {nnew, " NEW Kappa Equivalence Constraints were applied  "}));
  if (nnew > 0 || flag) {
    st.io.to_listing(fio::fmt("(/,2A)", {" CONKAP constraints are read in file : ", consfile_short(st)}));
    st.io.to_listing(fio::fmt("(/,I4,A)", {nlines, " LINES  of Kappa Equivalence were found in Constraints File"}));
    if (nlines > 0) {
      st.io.to_listing(fio::fmt("(I4,A)", {neff, "      Kappa Equivalence Constraints were Read  "}));
      st.io.to_listing(fio::fmt("(I4,A)", {nnew, " New Kappa Equivalence Constraints were applied  "}));
    }
  }
  if (nnew > 0) {
    kappa_count_changed(st);
    cons_model_changed(st);
    st.io.to_listing(fio::free_line({"number of kappas was reduced from ", nkappa_before, "  to", st.params.NKAPPA}));
    // Under FILE CONS the file is written after the last pass: name the file
    // that will hold the merged sets, not the one read.
    st.io.to_listing(fio::free_line({"writing new parameters file: ", rtrim(st.filenames.PARNEXT)}));
  } else if (count_changed) {
    // ALL IDEN merged sets already brought the bookkeeping along.
    st.io.to_check(fio::free_line({"number of kappas after ALL IDEN:", st.params.NKAPPA}));
  }
  st.io.to_check("done Subroutine CON_KAP");
}

void deconkap(ZernaState& st, const std::string& line_in) {
  const std::string line = ptext::upper(line_in);
  st.io.to_check("Starting Subroutine DECONKAP " + rtrim(line));
  const bool noh = line.find("NOH") != std::string::npos;
  st.constraint.conkap_h_switch = noh ? 1 : 0;
  Params& p = st.params;
  ParamRef& r = st.param_ref;
  const int old = p.NKAPPA;
  const int natom = p.NATOM;
  // Every per-set table is copied, so that each atom keeps the kappa values
  // of the set it shared.
  auto split = [&](auto& v) {
    using V = std::decay_t<decltype(v)>;
    V nv;
    nv.reserve(static_cast<size_t>(natom));
    for (int i = 1; i <= natom; ++i) {
      const size_t k = static_cast<size_t>(atom(st, i).KAPSET - 1);
      nv.push_back(k < v.size() ? v[k] : typename V::value_type{});
    }
    v.swap(nv);
  };
  split(p.KAPEL);
  split(p.KAPA1);
  split(p.KAPA2);
  split(r.KPEL);
  split(r.RKPEL);
  split(r.KRK);
  split(r.KAP2INV);
  // Each set takes its atom's own radial functions, not those of the type
  // the shared set had.
  p.IFZ.resize(static_cast<size_t>(natom), 0);
  for (int i = 1; i <= natom; ++i) {
    atom(st, i).KAPSET = i;
    p.IFZ[static_cast<size_t>(i - 1)] = atom(st, i).CHEMNO;
  }
  p.NKAPPA = natom;
  kappa_count_changed(st);
  cons_model_changed(st, false);
  if (!noh) {
    st.io.to_listing("CONS NO KAP  :  all CONKAP constraints are removed ");
    st.io.to_listing("==> ONE (KP1,KP2) expansion/contraction set per atom");
    st.io.to_listing(fio::free_line({"number of kappas was increased  from : ", old, "  to :", natom}));
    cons_printpar(st);
  } else {
    st.io.to_listing(std::string("CONS NO KAP NOH  : ") + " all NOn Hydrogen CONKAP constraints are removed ");
    st.io.to_listing("At first remove all kappa constraints ");
    st.io.to_listing(fio::free_line({"number of kappas was increased  from : ", old, "  to :", natom}));
    st.io.to_listing(fio::fmt("(/,/,A)", {"Then  RE-constrain KAPPas of HYDrogen atoms"}));
    constrainappl(st, "CONS KAP HYD");
  }
}

}  // namespace zerna
