// Population and multipole equivalences: the reading pass, the averages,
// the link rules, the ALL DIS / ALL IDE forms and the check pass.
#include "constraints/cons_equiv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <vector>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "constraints/cons_file.h"
#include "core/errors.h"
#include "cycle/param_labels.h"
#include "model/atom_lookup.h"
#include "model/axes_view.h"
#include "model/line_tools.h"
#include "model/model_services.h"
#include "restraints/atom_lists.h"
#include "sitesymmetry/site_symmetry.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;
using ptext::trim;

namespace {

// Atom numbers are 1-based, so atom 1 is ATOME[0]. There is no range check here: callers keep i
// within 1..NATOM, and a link taken from the model has to be tested before it is used as an index.
AtomRec& atom(ZernaState& st, int i) { return st.params.ATOME[static_cast<size_t>(i - 1)]; }

// Held population term k (1 Pval, 2 P00, 3..37 the multipoles).
float& term(AtomRec& a, int k) { return k == 1 ? a.PVAL : a.PLM[static_cast<size_t>(k - 2)]; }

// Populations scale with OCC / MULT, so two atoms compare only after division by this weight. OCC
// 0.5 with MULT 2 gives 0.25. A MULT of 0 counts as 1, which keeps the division defined.
float weight(const AtomRec& a) { return a.OCC / (a.MULT != 0.0f ? a.MULT : 1.0f); }

bool is_h(const AtomRec& a) { return zlib::is_hydrogen_isotope(a.CHEM); }

// An atom past the end of DISOR, or one with a blank or NUL mark, counts as ordered. The index
// must be at least 1.
bool disordered(const ZernaState& st, int i) {
  const auto& d = st.disorder.DISOR;
  return static_cast<size_t>(i) <= d.size() && d[static_cast<size_t>(i - 1)] != ' ' && d[static_cast<size_t>(i - 1)] != '\0';
}

std::string level_name(int l) {
  static const char* n[7] = {"COR", "MON", "DIP", "QUA", "OCT", "HEX", "32P"};
  return l >= 0 && l <= 6 ? n[l] : "???";
}

// A constraints-log line of labels broken after every six items.
class LabelLog {
 public:
  // The object keeps one pending line. heading() writes the pending line before starting its own,
  // and the destructor writes the last one, so a caller needs no closing flush.
  explicit LabelLog(ZernaState& st) : st_(st) {}
  // `count` is the room the heading takes, in labels. A start of 2 leaves four labels on the first
  // line (the count runs 3, 4, 5, 6 and the fifth add breaks the line); continuation lines start
  // from 0 and hold six.
  void heading(const std::string& h, int count) {
    flush();
    cur_ = h;
    count_ = count;
  }
  void add(const std::string& item, bool blank = true) {
    if (count_ > 5) {
      flush();
      count_ = 0;
    }
    cur_ += (blank ? " " : "") + item;
    ++count_;
  }
  void append(const std::string& s) { cur_ += s; }
  void reset_count() { count_ = 0; }
  void flush() {
    if (!cur_.empty()) clog(st_, cur_);
    cur_.clear();
  }
  ~LabelLog() { flush(); }

 private:
  ZernaState& st_;
  std::string cur_;
  int count_ = 0;
};

// Shared average of the valence (valence = true) or multipole terms.
void average(ZernaState& st, int& neff, bool valence) {
  // Averages one set of terms over a group and ties the group to a single reference. Valence works
  // on terms 1 and 2 through VLINK, multipoles on terms 3 to 37 through MLINK. The group is the
  // identity list plus atoms already linked to it, because changing only the listed ones would
  // leave their old partners with other values.
  AtomRead& ar = st.atomread;
  const int n = ar.nidlist;
  const int natom = st.params.NATOM;
  if (n <= 0) return;
  auto link = [&](int i) -> int32_t& { return valence ? atom(st, i).VLINK : atom(st, i).MLINK; };
  // Read-only form for link values that may be 0 or out of range: these answer 0 instead of
  // indexing ATOME.
  auto link_of = [&](int i) { return i >= 1 && i <= natom ? link(i) : 0; };
  // 1 marks a listed atom, -1 one pulled in through a link, 0 an atom outside the group. The sign
  // is needed again for the log, which lists the pulled-in atoms apart.
  std::vector<int> mark(static_cast<size_t>(natom) + 1, 0);
  for (int k = 0; k < n; ++k) {
    const int a = ar.idlist[static_cast<size_t>(k)];
    if (a >= 1 && a <= natom) mark[static_cast<size_t>(a)] = 1;
  }
  // The group closed over the existing links (two sweeps).
  for (int sweep = 0; sweep < 2; ++sweep)
    for (int j = 1; j <= natom; ++j) {
      if (mark[static_cast<size_t>(j)] == 0) continue;
      for (int k = 1; k <= natom; ++k) {
        if (mark[static_cast<size_t>(k)] != 0) continue;
        const int lk = link_of(k);
        // Atom k joins when j points to it, when it points to j, or when its reference points to
        // j. The second sweep serves atoms marked from a higher number: if j = 5 pulls in atom 2,
        // the loop is already past 2, and the links of 2 are followed in the next sweep.
        if (link_of(j) == k || lk == j || (lk != 0 && link_of(lk) == j)) mark[static_cast<size_t>(k)] = -1;
      }
    }
  std::vector<int> members;
  members.reserve(static_cast<size_t>(std::max(natom, 0)));
  for (int i = 1; i <= natom; ++i)
    if (mark[static_cast<size_t>(i)] != 0) members.push_back(i);
  const int m = static_cast<int>(members.size());
  // Marks hold an atom once, so a line naming the same unlinked atom twice ends here with nothing
  // changed.
  if (m < 2) return;

  const int k0 = valence ? 1 : 3, k1 = valence ? 2 : 37;
  // Indexed by the term number itself, 1 to 37, hence 38 slots with slot 0 left unused.
  std::array<double, 38> sum{};
  double wsum = 0.0;
  for (int i : members) {
    AtomRec& a = atom(st, i);
    wsum += weight(a);
    // The raw populations are summed, not the weighted ones, since they already contain the
    // weight. With 5.0 at weight 1 and 2.0 at weight 0.5 the mean is 7.0 / 1.5 = 4.667, and the
    // atoms get back 4.667 and 2.333: the total of 7.0 is kept.
    for (int k = k0; k <= k1; ++k) sum[static_cast<size_t>(k)] += term(a, k);
  }
  const std::string kind = valence ? "AVEVAL" : "AVEPLM";
  if (valence && !(std::fabs(wsum) > 0.0)) {
    // Every member with occupancy 0: the mean is not defined.
    warning(st, UNIT_CONSTRAINTS_LOG, "", kind + " : weights of the atoms sum to zero, line not applied",
            fullatom(st, ar.idlist[0]));
    return;
  }
  // The floor keeps the division defined when the multipole weights sum to zero; a member of
  // weight 0 then gets 0 for its terms.
  if (!valence) wsum = std::max(wsum, 0.000001);
  std::array<float, 38> mean{};
  for (int k = k0; k <= k1; ++k) mean[static_cast<size_t>(k)] = static_cast<float>(sum[static_cast<size_t>(k)] / wsum);
  for (int i : members) {
    AtomRec& a = atom(st, i);
    const float w = weight(a);
    for (int k = k0; k <= k1; ++k) term(a, k) = mean[static_cast<size_t>(k)] * w;
  }
  // The first member without a link becomes the reference, so an existing reference tends to stay
  // one. With members 3, 7, 9 and 3 linked to 7, the choice is 7. If every member has a link, the
  // lowest atom number is taken.
  int ref = members[0];
  for (int i : members)
    if (link(i) == 0) {
      ref = i;
      break;
    }
  for (int i : members) link(i) = ref;
  // The loop above has also pointed the reference at itself. Clearing it afterwards leaves a group
  // one level deep: one atom with link 0, the others pointing straight at it.
  link(ref) = 0;

  LabelLog lg(st);
  if (valence)
    lg.heading(fio::fmt("(A,F6.3)", {"Constraining AVEVAL=", mean[1]}), 2);
  else
    lg.heading(fio::fmt("(A,7X)", {"Constraining AVEPLM"}), 2);
  for (int k = 0; k < n; ++k) lg.add(fullatom(st, ar.idlist[static_cast<size_t>(k)]));
  // The P00 mean gets its own log line only when it is above 0.1 in size; it has been applied
  // either way.
  if (valence && std::fabs(mean[2]) > 0.1f) {
    lg.heading(fio::fmt("(A,F6.3)", {"Constraing AVE P00=", mean[2]}), 2);
    for (int k = 0; k < n; ++k) lg.add(fullatom(st, ar.idlist[static_cast<size_t>(k)]));
  }
  if (m > n) {
    if (valence)
      lg.heading(fio::fmt("(I4,2A)", {m - n, " OTHER ATOMs are ALREADY", "  'AVEVAL/CONVAL' CONSTRAINED  "}), 0);
    else
      lg.heading(fio::fmt("(I4,2A)", {m - n, " OTHER ATOMs are ALREADY", " 'AVEPLM/CONPLM' CONSTRAINED:"}), 0);
    for (int i : members)
      if (mark[static_cast<size_t>(i)] == -1) lg.add(fullatom(st, i), false);
  }
  // Counts the listed atoms less one. Atoms pulled in through older links add nothing: three
  // listed atoms in a group of five count as 2.
  neff += n - 1;
}

// Shared link rules of a copy line (valence or multipole links).
void copy_links(ZernaState& st, int& neff, bool valence) {
  // The first atom of the list is the reference r, and the others are tied to it one after the
  // other. No population is touched here; checkconpatom later copies the values along the links. A
  // bad atom ends the line at that point, and the pairs before it stay tied.
  const ConstraintSwitches& cs = st.constraint;
  AtomRead& ar = st.atomread;
  const int n = ar.nidlist;
  const int natom = st.params.NATOM;
  const std::string kind = valence ? "CONVAL" : "CONPLM";
  if (cs.conp_switch == 0 || n <= 0) return;
  if (!valence && n < 2) return;
  const int r = ar.idlist[0];
  if (r < 1 || r > natom) return;
  // The kind of the reference alone decides: a line that starts with a hydrogen needs the hydrogen
  // switch as well.
  if (is_h(atom(st, r)) && cs.conp_h_switch == 0) return;
  auto link = [&](int i) -> int32_t& { return valence ? atom(st, i).VLINK : atom(st, i).MLINK; };
  // Shared state, overwritten by each pair, so the log line shows the arrow of the last pair
  // handled, not one arrow per atom.
  std::string& mark = st.cons.conval_mark;
  for (int i = 2; i <= n; ++i) {
    const int t = ar.idlist[static_cast<size_t>(i - 1)];
    if (t == 0) return;
    if (t == r) {
      if (valence) {
        warning(st, UNIT_CONSTRAINTS_LOG, "", "CONSTRAIN ", kind + fio::free_line({" ON SAME ATOM:", r}));
        const AtomRec& a = atom(st, r);
        clog(st, fio::free_line({kind, a.NRES, a.NAME, " & ", a.NRES, a.NAME}));
      } else {
        warning(st, UNIT_CONSTRAINTS_LOG, "", "CONSTRAIN " + kind + " ON SAME ATOM:", kind + " " + fullatom(st, r));
      }
      return;
    }
    if (t < 0 || t > natom) {
      if (valence) {
        warning(st, UNIT_CONSTRAINTS_LOG, "", "CONVAL : INVALID ATOM #2 ");
        clog(st, fio::free_line({"CONVAL", r, t}));
      } else {
        warning(st, UNIT_CONSTRAINTS_LOG, " CONPLM :", fio::free_line({" INVALID ATOM #2 ", "CONPLM", r, t}));
      }
      return;
    }
    if (!valence) {
      const int lr = atom(st, r).MLEVEL, lt = atom(st, t).MLEVEL;
      // Multipoles can be shared only between atoms of equal level. A mismatch ends the line, so
      // atoms named after this one are not tied by it either.
      if (lr != lt) {
        warning(st, UNIT_CONSTRAINTS_LOG, "PLMs of atoms were  not constrained: ", fullatom(st, r) + " & " + fullatom(st, t));
        clog(st, fio::fmt("(3(A,2X))", {"as multipole levels are different", level_name(lr), level_name(lt)}));
        return;
      }
      ++neff;
    }
    // Both links are read afresh for each pair, since the pair before may have given r a
    // reference. The cases below keep one reference where one of the two atoms already has it, and
    // the order of the tests matters: the later ones rely on the earlier ones having taken the
    // simple cases.
    const int vr = link(r), vt = link(t);
    if (vr == 0 && vt == 0) {
      link(t) = r;
      mark = " <- ";
      // An ordered atom is preferred as reference, so the link is turned round. With r = 4
      // disordered and t = 2 ordered, 4 points to 2; a next unlinked atom 9 finds r linked to 2
      // and is pointed to 2 as well.
      if (disordered(st, r) && !disordered(st, t)) {
        link(r) = t;
        link(t) = 0;
        mark = " -> ";
      }
    } else if (vr == t && vt == 0) {
      mark = " -> ";
    } else if (vt == r && vr == 0) {
      mark = " <- ";
    } else if (vr == 0) {
      // t already follows a third atom, so r joins that atom's group instead of starting a second
      // one.
      link(r) = vt;
      mark = " == ";
    } else if (vt == 0 && vr != t) {
      link(t) = vr;
      mark = " == ";
    } else if (vr == vt) {
      mark = " == ";
    } else {
      // Both atoms have references and these differ. The one of r wins and t leaves its old group,
      // which is why the change is announced.
      warning(st, UNIT_CONSTRAINTS_LOG, "", "Changing   REFERENCE ATOM  " + fullatom(st, vt) + " --> " + fullatom(st, vr),
              "for " + kind + " CONSTRAIN of ATOM : " + fullatom(st, t));
      link(t) = vr;
      mark = " <= ";
    }
    // Counted for every pair that gets this far, including pairs that were tied before; the
    // multipole count is taken above, after the level test.
    if (valence) ++neff;
  }
  // A line left with one atom tied nothing.
  if (n < 2) return;
  LabelLog lg(st);
  lg.heading("Constraining " + kind, 0);
  for (int i = 1; i <= n; ++i) {
    lg.add(fullatom(st, ar.idlist[static_cast<size_t>(i - 1)]));
    if (i == 1) lg.append(mark);
  }
}

// Applies the kind of a line to the current identity list.
void apply_kind(ZernaState& st, const std::string& kind, int& neff) {
  // Kinds are compared exactly, in upper case, and any other word does nothing. The two PVM kinds
  // run the valence worker first and then the multipole one on the same identity list, and both
  // add to neff.
  if (kind == "AVEPLM") aveplm(st, neff);
  else if (kind == "AVEVAL") aveval(st, neff);
  else if (kind == "AVEPVM") {
    aveval(st, neff);
    aveplm(st, neff);
  }
  else if (kind == "CONPLM") cons_plm(st, neff);
  else if (kind == "CONVAL") cons_val(st, neff);
  else if (kind == "CONPVM") {
    cons_val(st, neff);
    cons_plm(st, neff);
  }
}

bool is_equiv_kind(const std::string& k) {
  return k == "AVEPLM" || k == "AVEVAL" || k == "AVEPVM" || k == "CONPLM" || k == "CONVAL" || k == "CONPVM";
}

// Elsewhere a non-zero link means "tied to another atom", so a link of an atom to itself would be
// counted as a constraint. It is turned into 0, which means free.
void clear_self_links(ZernaState& st) {
  for (int i = 1; i <= st.params.NATOM; ++i) {
    AtomRec& a = atom(st, i);
    if (a.MLINK == i) a.MLINK = 0;
    if (a.VLINK == i) a.VLINK = 0;
  }
}

}  // namespace

void aveval(ZernaState& st, int& neff) { average(st, neff, true); }
void aveplm(ZernaState& st, int& neff) { average(st, neff, false); }
void cons_val(ZernaState& st, int& neff) { copy_links(st, neff, true); }
void cons_plm(ZernaState& st, int& neff) { copy_links(st, neff, false); }

// Equal multipoles on two atoms whose frames are mirror images of each
// other (the same construction on mirror-related neighbours) give a density
// without that mirror: the populations odd in the frame's third axis would
// need opposite signs. Told once per pair, the link is kept.
void tell_mirror_links(ZernaState& st) {
  // New pairs are gathered first, so that the axes are built only when there is something to test.
  std::vector<std::pair<int, int>> pairs;
  for (int i = 1; i <= st.params.NATOM; ++i) {
    const int r = atom(st, i).MLINK;
    // Hydrogen frames are never turned (their classes need equal axes
    // types), so there is nothing to advise for them.
    if (r >= 1 && r <= st.params.NATOM && atom(st, i).MLEVEL >= 2 && !zlib::is_hydrogen_isotope(atom(st, i).CHEM) &&
        !st.cons.mirror_told.count({i, r}))
      pairs.emplace_back(i, r);
  }
  if (pairs.empty()) return;
  ZernaAxes ax(st);
  for (const auto& [i, r] : pairs) {
    // Noted before the test, so a pair whose frames are not mirror images is not tested again
    // either.
    st.cons.mirror_told.insert({i, r});
    if (frame_mirror(ax.cx(), r, i) != 1) continue;
    const std::string who = trim(fullatom(st, i)) + " tied to " + trim(fullatom(st, r));
    const std::string how = " frames of opposite hand: turn one (-ZX) or let PREP CONS EQUI do it";
    warning(st, UNIT_CONSTRAINTS_LOG, "multipoles tied between mirror-image frames", who, how);
    warning(st, UNIT_LISTING, "multipoles tied between mirror-image frames", who, how);
  }
}

void cons_link_tables(ZernaState& st, int per_line) {
  const int natom = st.params.NATOM;
  for (int pass = 0; pass < 2; ++pass) {
    st.io.to_check(pass == 0 ? (per_line == 14 ? "VCONST  valence+multipole equivalence constraints " : "VCONST")
                             : (per_line == 14 ? "MCONST multipoles only equivalence constraints " : "MCONST"));
    std::string l;
    for (int i = 1; i <= natom; ++i) {
      // Five columns per atom in atom order, 0 for a free atom. The first table holds VLINK, the
      // second MLINK; a last row that is not full is written when natom is reached.
      l += fio::fmt_i(pass == 0 ? atom(st, i).VLINK : atom(st, i).MLINK, 5);
      if (i % per_line == 0 || i == natom) {
        st.io.to_check(l);
        l.clear();
      }
    }
  }
}

void conpvplm(ZernaState& st, int ireport) {
  st.io.to_check("");
  st.io.to_check("Starting Subroutine CONPVPLM : ");
  st.io.to_check(" (constrain charge density  of  equivalent atoms)");
  const ConstraintSwitches& cs = st.constraint;
  auto& weights = st.param_ref.PVALCON;
  // Weights of 1 stand if both switches are off and the routine returns early. Otherwise checkconp
  // replaces them with the group weights.
  weights.assign(static_cast<size_t>(std::max(st.params.NATOM, 0)), 1.0f);
  clear_self_links(st);
  if (cs.conp_switch == 0 && cs.conp_h_switch == 0) {
    st.io.to_check(fio::free_line({" CONS NO CONP  => ", "  CON/AVE PLM/VAL/PVM CONSTRAINTS NOT APPLYED "}));
    return;
  }
  // In this mode a line reaches apply_kind only if its first atom is a hydrogen.
  const bool h_only = cs.conp_switch == 0 && cs.conp_h_switch == 1;
  cons_link_tables(st, 14);
  ConsPass pass(st, "CONS AVE/CON PLM/VAL ", ConsPass::End::with_end);
  int neff = 0, nlines = 0;
  if (!pass.found()) {
    st.io.to_check("CONSTRAINts file NOT FOUND:  " + consfile_short(st));
  } else {
    st.io.to_check("CONSTRAINts file FOUND:  " + consfile_short(st));
    std::string line, key;
    bool first = true;
    while (pass.next(line, key)) {
      if (!is_equiv_kind(key)) continue;
      const std::string tl = trim(line);
      if (first) {
        clog(st, "");
        clog(st, "-------> Applying following AVE/CON PVM/VAL/PLM CONSTRAINts: ");
        first = false;
      }
      st.io.to_check(tl);
      // The two option words, read afresh for every line.
      std::istringstream ws(line);
      std::string w1, w2, w3;
      ws >> w1 >> w2 >> w3;
      w2 = w2.substr(0, 6);
      w3 = w3.substr(0, 6);
      // DIS has to be the whole third word, while IDE is tested on its first three letters, so
      // IDENT is taken too.
      if (w2 == "ALL" && (w3 == "DIS" || w3.compare(0, 3, "IDE") == 0)) {
        clog(st, "");
        clog(st, tl);
        // The ALL forms count and report their own ties and call cons_printpar themselves; neff is
        // left as it was.
        if (w3 == "DIS") conpdiso(st, line);
        else conpiden(st, line);
        ++nlines;
        continue;
      }
      ++nlines;
      cons_read_set(st, line);
      if (st.atomread.nidlist <= 0) {
        cons_no_atom(st, line);
        continue;
      }
      cons_some_atoms(st, line, true);
      clog(st, "");
      clog(st, tl);
      if (h_only && !is_h(atom(st, st.atomread.idlist[0]))) continue;
      // The ties are remembered with their line, for the OPPVAL and FIX
      // lines that would set the same populations otherwise.
      const bool val = key == "AVEVAL" || key == "AVEPVM" || key == "CONVAL" || key == "CONPVM";
      const bool plm = key == "AVEPLM" || key == "AVEPVM" || key == "CONPLM" || key == "CONPVM";
      for (int i = 0; i < st.atomread.nidlist; ++i) {
        const int a = st.atomread.idlist[static_cast<size_t>(i)];
        if (val) cons_claim(st, cons_pval_equiv(st, a), "");
        if (plm) cons_claim(st, cons_plm_equiv(st, a), "");
      }
      apply_kind(st, key, neff);
    }
    pass.close();
    st.atomread.nidlist = 0;
    const EquivSummary sum{"reading CONPLM CONVAL CONPVM AVEPLM AVEVAL AVEPVM instructions in Constraints  file",
                           "Constraining equivalent atoms to have same", " Charge Density Parameters",
                           " Lines of equivalencies constraints were found in Constraints File          "};
    cons_equiv_summary(st, sum, ireport, nlines > 0, nlines, neff);
  }
  // checkconp only adds to this counter, so it must be zeroed before the call below.
  st.cons.nconst_pvm = 0;
  cons_link_tables(st, 12);
  clog(st, "");
  clog(st, std::string(35, '-'));
  // Runs after the whole file is read: the links are final only then, and values copied earlier
  // could be changed by a later line.
  checkconp(st);
  tell_mirror_links(st);
  if (neff > 0) cons_model_changed(st);
  cons_flush(st);
  st.io.to_check("done Subroutine CONPVPLM ");
}

void checkconp(ZernaState& st) {
  st.io.to_check("Starting Subroutine CHECKCONP  ");
  const int natom = st.params.NATOM;
  clear_self_links(st);
  const int dis = st.constraint.conp_dis_switch;
  st.io.to_check(fio::free_line({"apply CONP CONSTRAINTS for disordered atoms? ", dis != 0}));
  if (dis == 0) {
    st.io.to_check("removing CONPLM CONVAL CONSTRAINTS for disordered atoms");
    // The test is on occupancy, not on the disorder mark: 0.94 loses both links, 0.95 keeps them.
    // It has to come before the loop below, which would otherwise copy populations along links
    // about to be dropped.
    for (AtomRec& a : st.params.ATOME)
      if (a.OCC < 0.95f) {
        a.MLINK = 0;
        a.VLINK = 0;
      }
  }
  for (int i = 1; i <= natom; ++i) {
    if (atom(st, i).VLINK != 0) checkconpatom(st, i, atom(st, i).VLINK, 'V');
    if (atom(st, i).MLINK != 0) checkconpatom(st, i, atom(st, i).MLINK, 'M');
  }
  // A reference gathers its own weight and those of its dependents, and a dependent ends at 0.
  // With atom 1 at weight 1 and atom 2 tied to it at 0.5, the entries are 1.5 and 0. The sums use
  // += because a dependent with a lower number adds its share before the reference is reached.
  auto& gw = st.param_ref.PVALCON;
  gw.assign(static_cast<size_t>(std::max(natom, 0)), 0.0f);
  for (int i = 1; i <= natom; ++i) {
    const AtomRec& a = atom(st, i);
    const int v = a.VLINK;
    if (v == 0) {
      gw[static_cast<size_t>(i - 1)] += weight(a);
    } else {
      gw[static_cast<size_t>(i - 1)] = 0.0f;
      if (v >= 1 && v <= natom) gw[static_cast<size_t>(v - 1)] += weight(a);
      ++st.cons.nconst_pvm;
    }
    if (a.MLINK != 0) ++st.cons.nconst_pvm;
  }
  if (st.cons.nconst_pvm > 0)
    clog(st, fio::fmt("(I6,A)", {st.cons.nconst_pvm, "  VAL & PLM  EQUIVALENCE CONSTRAINts were CHECKed"}));
  st.io.to_check("done Subroutine CHECKCONP");
}

void checkconpatom(ZernaState& st, int iatom, int iref, char kind) {
  const int natom = st.params.NATOM;
  // Links come from the model and may be out of range; such a link is passed over without a
  // message.
  if (iatom < 1 || iatom > natom || iref < 1 || iref > natom) return;
  AtomRec& ai = atom(st, iatom);
  AtomRec& ar = atom(st, iref);
  int k0 = 1, k1 = 2;
  if (kind == 'M') {
    k0 = 3;
    k1 = 37;
    // An atom below level 2 keeps no multipole link of its own, whichever side of the pair it is
    // on.
    if (ai.MLEVEL < 2) ai.MLINK = 0;
    if (ar.MLEVEL < 2) ar.MLINK = 0;
    if (ai.MLEVEL != ar.MLEVEL) {
      st.io.to_listing(std::string("Multipolar levels are different ") + " ==> constrain removed ");
      if (ai.MLINK == iref) ai.MLINK = 0;
      if (ar.MLINK == iatom) ar.MLINK = 0;
      return;
    }
  }
  bool first = true;
  for (int k = k0; k <= k1; ++k) {
    // Unlike weight(), occupancy has a floor of 0.01, so that dividing by it is possible for an
    // empty atom. The same two weights serve the comparison and the copy.
    const float wr = std::max(ar.OCC, 0.01f) / (ar.MULT != 0.0f ? ar.MULT : 1.0f);
    const float wi = std::max(ai.OCC, 0.01f) / (ai.MULT != 0.0f ? ai.MULT : 1.0f);
    const float pr = term(ar, k) / wr, pi = term(ai, k) / wi;
    // Compared per unit weight, with a tolerance of 0.001. For a reference of 5.0 at weight 1 and
    // an atom of 2.4 at weight 0.5, the values are 5.0 and 4.8, so the atom is set to 2.5. The log
    // shows the unit-weight values, 4.8 changed to 5.0.
    if (std::fabs(pr - pi) < 0.001f) continue;
    const std::string name = std::string(k <= 2 ? " MONOPOLE  " : " MULTIPOLE ") + param_label(10 + k);
    const std::string tline = fio::fmt("(A,F9.3,' changed to',F9.3)", {name, pi, pr});
    if (first) {
      const std::string aline = "atom " + fullatom(st, iatom) + " constrained to   " + fullatom(st, iref);
      warning(st, UNIT_CONSTRAINTS_LOG, "charge density parameters are different", aline, tline);
      first = false;
    } else {
      clog(st, rtrim(tline));
    }
    term(ai, k) = wi * term(ar, k) / wr;
  }
}

void conpdiso(ZernaState& st, const std::string& line) {
  st.io.to_check("Starting Subroutine CONPDISO ");
  if (st.constraint.conp_switch == 0) {
    st.io.to_check(fio::free_line({" CONS NO CONP  => ", "  CONPLM AVEPLM CONVAL AVEVAL CONSTRAINTS NOT APPLYED"}));
    return;
  }
  const int natom = st.params.NATOM;
  const std::string kind = ptext::upper(cons_key(line, false));
  AtomRead& ar = st.atomread;
  int nchange = 0, nwork = 0;
  const auto& nod = st.disorder.ATONOD;
  // Name used to match the copies of a disordered atom: the ATONOD entry where there is one, else
  // the atom name, both padded to five characters so that they compare evenly.
  auto bare = [&](int i) {
    return static_cast<size_t>(i) <= nod.size() ? ptext::pad(nod[static_cast<size_t>(i - 1)], 5)
                                                : ptext::pad(atom(st, i).NAME, 5);
  };
  for (int i = 1; i <= natom; ++i) {
    // The partner is the first later atom with the same residue number and name, at most 100
    // places on. Three copies A, B, C are reached as A-B and then B-C; with a CON kind and no
    // earlier links, C finds B tied to A and is pointed to A too.
    for (int j = i + 1; j <= std::min(i + 100, natom); ++j) {
      if (atom(st, j).NRES != atom(st, i).NRES || bare(j) != bare(i)) continue;
      ar.idlist = {i, j};
      ar.nidlist = 2;
      const int before[4] = {atom(st, i).VLINK, atom(st, i).MLINK, atom(st, j).VLINK, atom(st, j).MLINK};
      apply_kind(st, kind, nwork);
      const int after[4] = {atom(st, i).VLINK, atom(st, i).MLINK, atom(st, j).VLINK, atom(st, j).MLINK};
      // Changes are counted by comparing the links, because the workers' own count includes ties
      // that already existed. One new pair of a PVM kind changes two links and counts as 2.
      for (int k = 0; k < 4; ++k) nchange += before[k] != after[k] ? 1 : 0;
      break;
    }
  }
  ar.idlist.clear();
  ar.nidlist = 0;
  clog(st, fio::free_line({trim(line), "   nb new =", nchange}));
  if (nchange > 0) {
    st.io.to_listing(fio::free_line({"Constraining Disordered Atoms to have same", " Charge Density Parameters", nchange,
                                     " new equivalencies"}));
    cons_link_tables(st, 12);
  }
  cons_printpar(st);
  st.io.to_check("done Subroutine CONPDISO");
}

void conpiden(ZernaState& st, const std::string& line) {
  st.io.to_check("Starting Subroutine CONPIDEN ");
  if (st.constraint.conp_switch == 0) {
    st.io.to_check(fio::free_line({" CONS NO CONP => CONPLM CONVAL AVEPLM AVEVAL", "    CONSTRAINTS NOT APPLYED"}));
    return;
  }
  const int natom = st.params.NATOM;
  // The kind as written: a kind in lower case applies nothing here.
  const std::string kind = cons_key(line, false);
  AtomRead& ar = st.atomread;
  int count = 0;
  for (int i = 1; i <= natom; ++i) {
    // Atom i comes first in the list, which makes it the reference for the CON kinds.
    ar.idlist = {i};
    if (disordered(st, i)) continue;
    const AtomRec& ai = atom(st, i);
    for (int j = i + 1; j <= natom; ++j) {
      const AtomRec& aj = atom(st, j);
      if (ptext::pad(aj.RESNAM, 3) != ptext::pad(ai.RESNAM, 3) || ptext::pad(aj.NAME, 5) != ptext::pad(ai.NAME, 5))
        continue;
      // Leaves out atoms already tied through their valence links. For atoms 1, 4, 8 of one name
      // under CONVAL, i = 1 ties 4 and 8; at i = 4 atom 8 has the same reference, the list stays
      // at one atom and nothing is applied twice.
      if (disordered(st, j) || aj.VLINK == i || (ai.VLINK == aj.VLINK && ai.VLINK > 0)) continue;
      ar.idlist.push_back(j);
    }
    ar.nidlist = static_cast<int32_t>(ar.idlist.size());
    if (ar.nidlist >= 2) apply_kind(st, kind, count);
  }
  ar.idlist.clear();
  ar.nidlist = 0;
  clog(st, fio::free_line({trim(line), "  number new constraints=", count}));
  if (count > 0) {
    st.io.to_listing(fio::free_line({"Constraining Atoms with same NAME to have same", " Charge Density Parameters", count,
                                     " new equivalencies"}));
    cons_link_tables(st, 12);
    cons_printpar(st);
  }
  st.io.to_check("done Subroutine CONPIDEN");
}

}  // namespace zerna
