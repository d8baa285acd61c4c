// Constraint lines from the chemistry: local symmetries and equivalences.
#include "constraints/cons_autogen.h"

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "constraints/autogen_support.h"
#include "constraints/cons_file.h"
#include "constraints/cons_generators.h"
#include "constraints/site_local_symmetry.h"
#include "constraints/symplm_table.h"
#include "constraints/reference_atom.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/axes_view.h"
#include "model/line_tools.h"
#include "restraints/conres_files.h"
#include "restraints/generators.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;

namespace {

// Turns the atoms of the parameter file into lines for the constraints file. autosymmetries goes
// atom by atom: propose_axes suggests a symmetry, the crystallographic site may override it, and
// place_symplm checks the resulting SYMPLM line against those already in the file. The two
// equivalence generators share equi_start, fill class tables with reference_atom one mode and kind
// at a time, and let write_classes turn the classes into lines. Each generator gathers its lines
// in a GeneratedBlock that is written once, after the loops. The equivalence generators also
// compare the local frames before and after the class search, because their lines depend on them.
const char* const kAdvice = " For Optimal Local Axes, please re-Import2Zerna";

// Atom numbers count from 1 throughout, so atom a sits at index a - 1.
bool is_h(const ZernaState& st, int a) { return zlib::is_hydrogen_isotope(st.params.ATOME[static_cast<size_t>(a - 1)].CHEM); }

// Snapshot of the axes types, entry i - 1 for atom i. It has to be taken before the first
// reference_atom call, or frames_turned would have nothing to compare with.
std::vector<std::string> axes_types(const ZernaState& st) {
  std::vector<std::string> t;
  for (int i = 1; i <= st.params.NATOM; ++i) t.push_back(st.params.ATOME[static_cast<size_t>(i - 1)].AXTYPE);
  return t;
}

// The class search turns the frame of an atom that is the mirror image of
// its reference. The lines just written hold only with those frames, so
// the parameter file is written with them at once, and the user is told.
void frames_turned(ZernaState& st, const std::vector<std::string>& before) {
  std::string names;
  int n = 0;
  // Trailing blanks do not count: " ZX" with or without a blank behind it is the same frame.
  for (int i = 1; i <= st.params.NATOM && static_cast<size_t>(i) <= before.size(); ++i)
    if (rtrim(st.params.ATOME[static_cast<size_t>(i - 1)].AXTYPE) != rtrim(before[static_cast<size_t>(i - 1)])) {
      ++n;
      names += " " + rtrim(st.params.ATOME[static_cast<size_t>(i - 1)].NAME);
    }
  if (n == 0) return;
  const std::string head = fio::fmt("(A,I4,A)", {"Local axes of", n, " atoms turned to the mirror-image frame:"});
  warning(st, UNIT_LISTING, head, names, " the constraints hold with the parameter file written now: " +
                                             rtrim(st.filenames.PARNEXT));
  cons_printpar(st);
}

void redundancy(ZernaState& st, int n, const std::string& what, const std::string& word) {
  if (n <= 0) return;
  redundancy_warning(st, fio::fmt("(A,I4)", {"Number of redundancies : ", n}),
                     " " + what + " constraints are already present in file", " Please apply PREP CONS " + word + " only once");
}

// The SYMPLM candidate of one atom and its test against the file's SYMPLM
// lines: a line of the same atom with the same symmetry makes it redundant,
// one with another symmetry turns it into a commented recommendation.
struct SympScan {
  // Both count atoms and keywords, not file lines: one place_symplm call adds at most one to each.
  int redundant = 0, disagree = 0;
};

// `also`: the atom's other keyword, where two hold its site together; a line
// of the file with it is neither this one nor a disagreeing one.
void place_symplm(ZernaState& st, GeneratedBlock& gb, int iat, const std::string& sym, std::string cand,
                  const std::string& plain, SympScan& sc, bool keep_h = false, const std::string& also = "") {
  const AtomRec& a = st.params.ATOME[static_cast<size_t>(iat - 1)];
  const bool h = is_h(st, iat) && !keep_h;
  // With no line of this kind in the file there is nothing to compare with. A hydrogen's line is
  // then left out unless the caller set keep_h.
  if (!gb.kind_present()) {
    if (!h && !ptext::is_blank(cand)) gb.add_plain(rtrim(cand));
    return;
  }
  // The search strings follow the columns of a generated line: keyword and blank in 1-7, symmetry
  // in 8-15, a blank, name in 17-21, residue in 22-26. The blanks around the name keep C1 from
  // matching C11.
  const std::string n7 = " " + ptext::pad(a.NAME, 5) + " ", r6 = " " + fio::fmt_i(a.NRES, 5);
  const std::string s10 = " " + ptext::pad(sym, 8) + " ";
  const std::string other = also.empty() ? std::string() : " " + ptext::pad(also, 8) + " ";
  bool redundant = false;
  for (const std::string& old : gb.old_lines()) {
    const std::string t = rtrim(old);
    if (t.find("SYMPLM") == std::string::npos) continue;
    // The residue is looked for from column 19 on, so that digits in the keyword or symmetry
    // columns cannot pass for it.
    const bool same_atom = t.find(n7) != std::string::npos && t.size() > 18 && t.substr(18).find(r6) != std::string::npos;
    if (same_atom) {
      // Without this skip, the two lines of a site held by two keywords would each report the
      // other as a disagreement.
      if (!other.empty() && t.substr(0, 19).find(other) != std::string::npos) continue;
      if (t.find(s10) != std::string::npos) {
        // A match ends the scan and nothing is added for this keyword, even if an earlier line of
        // the atom disagreed.
        redundant = true;
        if (h) cand.clear();
        break;
      }
      // Once turned into a comment the candidate begins with '!', so further disagreeing lines
      // neither rewrite it nor count again. The scan goes on, as a later line may still hold the
      // same symmetry.
      if (!cand.empty() && cand[0] != '!') {
        cand = ("! " + rtrim(plain) + " ! recommended symmetry").substr(0, 299);
        ++sc.disagree;
      }
    } else if (h && !cand.empty() && cand[0] != '!') {
      // A hydrogen's uncommented candidate is dropped at the first SYMPLM line of another atom.
      // With keep_h set, h is false and the candidate stays.
      cand.clear();
    }
  }
  if (redundant) ++sc.redundant;
  else if (!ptext::is_blank(cand)) gb.add_plain(rtrim(cand));
}

// Start of an equivalence generator: heading, parameter file, bond table,
// chirality, file name and the generated block.
bool equi_start(ZernaState& st, const std::string& start, const std::string& heading, const std::string& before,
                const std::vector<std::string>& kinds, const std::string& tag, GeneratedBlock& gb) {
  st.io.to_check(fio::free_line({start}));
  st.io.to_listing(fio::fmt("(/,A,/)", {heading}));
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  generator_consfile(st, 'D');
  // False tells the generator to stop before the class search; no heading of the block has been
  // begun by then.
  if (!gb.open(st, st.filenames.CONSFILE, kinds, false)) return false;
  st.io.to_listing(before);
  gb.begin(true, tag);
  return true;
}

// Lines of the classes of one kind column, each class opened by its
// reference: keyword (6), name (5), residue (I5), then the members.
void write_classes(ZernaState& st, GeneratedBlock& gb, const KindTable& ref_of, const KindTable& size, int mode,
                   int kind, const std::string& keyword) {
  for (int i = 1; i <= st.params.NATOM; ++i) {
    // Mode 2 takes the hydrogens and mode 1 all other atoms, so the two passes never write the
    // same atom as a reference.
    if (is_h(st, i) != (mode == 2)) continue;
    // Only an atom with a positive size in this column opens a class; kind counts from 1, the
    // columns from 0.
    if (size[static_cast<size_t>(i - 1)][static_cast<size_t>(kind - 1)] <= 0) continue;
    const AtomRec& r = st.params.ATOME[static_cast<size_t>(i - 1)];
    const std::string start = fio::fmt("(2A,I5)", {keyword + " ", ptext::pad(r.NAME, 5), r.NRES});
    for (const std::string& l : class_lines(st, start, class_members(st, ref_of, i, kind, true), ""))
      gb.add(l);
  }
}

}  // namespace

// True when the crystallographic site of atom iat forbids the dipole along
// its first local axis (the bond of a hydrogen).
bool bond_dipole_forbidden(ZernaState& st, AxesContext& cx, int iat) {
  const SiteLocalSymmetry own = site_local_symmetry_own_axes(st, cx, iat, "1");
  // A site with no operator beyond the identity, or one that no keyword can express in these axes,
  // gives no ground for forbidding the dipole.
  if (own.site_order <= 1 || !own.expressible || own.label == "1") return false;
  PlmFlags f{};
  // Every multipole starts as allowed, and sym_plm_nul clears those the symmetry forbids; a flag
  // still at 1 is a free one.
  f.fill(1);
  sym_plm_nul(st, ptext::lower(own.label), f, iat, UNIT_CHECK);
  // The type is right-adjusted (" ZX", "bXY"): its first axis is the
  // next-to-last letter.
  const std::string t = rtrim(st.params.ATOME[static_cast<size_t>(iat - 1)].AXTYPE);
  // For "bXY" the letter at index 1 is X and flag 0 is tested; for " ZX" it is Z and flag 2 is
  // tested. A type shorter than two letters counts as Z.
  const char first = t.size() >= 2 ? t[t.size() - 2] : 'Z';
  const size_t k = first == 'X' ? 0 : first == 'Y' ? 1 : 2;
  return f[k] == 0;
}

// Each atom ends in one of four ways: a line with its site's symmetry for a hydrogen whose bond
// dipole is forbidden, a commented proposal where the axes do not fit, a commented "1", or the
// proposed symmetry itself.
void autosymmetries(ZernaState& st, const std::string& line) {
  // A reference into the state, so tolerances given on the command line stay there after the call.
  // Each of the three generators has its own set.
  GenTolerances& tol = st.cons.tol_cons_symp;
  read_gen_tolerances(line, tol);
  st.io.to_check(fio::free_line({"Starting Subroutine AUTOSYMMETRIES "}));
  st.io.to_listing(fio::fmt("(/,A,/)", {" PREParing CONStraints  of  SYMmetries "}));
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  ZernaAxes ax(st);
  // cx refers to the context held by ax, so ax must stay alive for the whole loop.
  AxesContext& cx = ax.cx();
  if (generator_consfile(st, 'B'))
    st.io.to_listing(fio::fmt("(2A,/)", {" Constraints file name needs to be ", " specified in subsequent Zerna tasks "}));
  GeneratedBlock gb;
  if (!gb.open(st, st.filenames.CONSFILE, {"SYMPLM"}, false)) return;
  st.io.to_listing(" Writing Automatic Constraints of Symmetries ");
  gb.begin(false, "! PREP CONS SYMP");
  int nonstd = 0;
  SympScan sc;
  for (int i = 1; i <= st.params.NATOM; ++i) {
    const AtomRec& a = st.params.ATOME[static_cast<size_t>(i - 1)];
    const AxesProposal p = propose_axes(st, cx, i, tol);
    if (!p.untabled.empty())
      st.io.to_listing(" atom" + fullatom(st, i) + ": local symmetry " + p.untabled + " written as " +
                       rtrim(symplm_keyword(p.untabled)) + ", the nearest group of the SYMPLM keywords");
    if (!p.chemical.empty())
      st.io.to_listing(" atom" + fullatom(st, i) + ": local symmetry " + rtrim(p.sym) + ", not " + p.chemical +
                       ": it holds every operator of the atom's crystallographic site");
    else if (!p.site_expressible)
      warning(st, UNIT_LISTING, "", " atom" + fullatom(st, i) + ": no local-symmetry keyword holds its crystallographic site",
              " in its local axes: orient an axis along the site's axis or mirror normal (re-import)");
    if (!p.extra.empty())
      st.io.to_listing(" atom" + fullatom(st, i) + ": SYMPLM " + rtrim(p.sym) + " with SYMPLM " + p.extra +
                       ": no one keyword frees what its crystallographic site allows");
    else if (!p.lost.empty())
      warning(st, UNIT_LISTING, "", " atom" + fullatom(st, i) + ": SYMPLM " + rtrim(p.sym) +
              " also fixes multipoles its crystallographic site allows: " + p.lost,
              " no local-symmetry keyword frees them alone in any frame of the atom");
    if (!p.stricter.empty()) st.io.to_listing(" atom" + fullatom(st, i) + ": " + p.stricter);
    const std::string name5 = ptext::pad(a.NAME, 5);
    // The second keyword of a site two keywords hold, on a line of its own
    // before the first: the last line read gives the atom its label.
    auto second = [&](const std::string& main, const std::string& extra, bool keep_h) {
      if (extra.empty()) return;
      const std::string c = fio::fmt("(2A,1X,A,I5)", {"SYMPLM ", ptext::pad(extra, 8), name5, a.NRES});
      place_symplm(st, gb, i, extra, c, c, sc, keep_h, main);
    };
    const std::string plain = fio::fmt("(2A,1X,A,I5)", {"SYMPLM ", p.sym, name5, a.NRES});
    std::string cand;
    // Tested before the axes and the proposal are looked at: the site's symmetry replaces the
    // proposal, and keep_h makes sure the line is written although place_symplm normally drops
    // hydrogens.
    if (is_h(st, i) && bond_dipole_forbidden(st, cx, i)) {
      // A hydrogen whose site forbids its bond dipole (on an inversion
      // centre between two oxygen atoms, say): that dipole has no
      // derivative and stops the refinement. Its site's symmetry.
      const SiteLocalSymmetry own = site_local_symmetry_own_axes(st, cx, i, "1");
      {
        st.io.to_listing(" atom" + fullatom(st, i) + ": SYMPLM " + own.label +
                         ", the symmetry of the hydrogen's crystallographic site");
        cand = fio::fmt("(2A,1X,A,I5)", {"SYMPLM ", ptext::pad(own.label, 8), name5, a.NRES});
        second(own.label, own.extra, true);
        place_symplm(st, gb, i, own.label, cand, cand, sc, true, own.extra);
        continue;
      }
    }
    if (p.same == 0) {
      // The explanation is put in the block once, ahead of the first atom concerned.
      if (++nonstd == 1) {
        gb.add_plain("! the local axes are not consistent with the symmetry of this atom");
        gb.add_plain("! Import2Zerna can generate optimal/standard local axes systems");
        gb.add_plain("! => The symmetry constraint may be prepared incorrectly");
      }
      // The leading '!' makes this a recommendation only, so place_symplm will not count it as
      // disagreeing with a line of the file.
      cand = rtrim(fio::fmt("(2A,1X,A,I5,A)", {"! SYMPLM  ", p.sym, name5, a.NRES, "  ! Local axes not standard: "})) +
             axes_description(cx, i, p, " calculated:");
      // Whatever the axes, the multipoles the atom's crystallographic site
      // forbids must not stay free: the site's own symmetry in the present
      // axes.
      const SiteLocalSymmetry own = site_local_symmetry_own_axes(st, cx, i, "1");
      if (own.site_order > 1 && own.expressible && own.label != "1") {
        // Two lines may result: the commented proposal for better axes, then the uncommented site
        // symmetry that holds in the present ones.
        place_symplm(st, gb, i, p.sym, cand, plain, sc);
        st.io.to_listing(" atom" + fullatom(st, i) + ": SYMPLM " + own.label +
                         ", the symmetry of its crystallographic site in its present axes");
        cand = fio::fmt("(2A,1X,A,I5)", {"SYMPLM ", ptext::pad(own.label, 8), name5, a.NRES});
        second(own.label, own.extra, false);
        place_symplm(st, gb, i, own.label, cand, cand, sc, false, own.extra);
        continue;
      }
    } else if (rtrim(p.sym) == "1") {
      const std::string c = fio::fmt("(2A,1X,A,I5)", {"! SYMPLM ", p.sym, name5, a.NRES});
      // cand stays empty for a hydrogen, so place_symplm can still count a redundant line but adds
      // none.
      if (is_h(st, i)) st.io.to_check(c);
      else cand = c;
    } else {
      cand = plain;
    }
    // Skipped for axes that do not fit: the proposal is then only a comment, and its second
    // keyword would stand beside it as an active line.
    if (p.same != 0) second(rtrim(p.sym), p.extra, false);
    place_symplm(st, gb, i, p.sym, cand, plain, sc, false, p.extra);
  }
  nonstandard_axes_warning(st, nonstd, kAdvice);
  if (sc.disagree > 0)
    warning(st, UNIT_LISTING, fio::fmt("(A,I4)", {"Number of not optimal symmetries: ", sc.disagree}),
            " Some non optimal or standard SYMPLM symmetries are present in", " constraints file");
  redundancy(st, sc.redundant, "SYMMETRIES", "SYMP");
  gb.write(st);
  st.io.to_check(fio::free_line({"Done Subroutine PREP_CONS_SYMP"}));
}

void autopvmequivalences(ZernaState& st, const std::string& line) {
  GenTolerances& tol = st.cons.tol_cons_equi;
  read_gen_tolerances(line, tol);
  GeneratedBlock gb;
  if (!equi_start(st, "Starting Subroutine AUTOPVMEQUIVALENCES ", " PREParing CONStraints  of  PVM EQUIvalences ",
                  " Writing Automatic Constraints of PVM Equivalences", {"AVEPVM", "AVEPLM", "AVEVAL"},
                  "! PREP CONS EQUI", gb))
    return;
  ZernaAxes ax(st);
  AxesContext& cx = ax.cx();
  chirality_once(cx);
  const int nonstd = store_symmetries(st, cx, tol);
  // A negative NATOM converted to size_t would ask for a huge table, hence the floor at 0.
  const size_t n = static_cast<size_t>(std::max(st.params.NATOM, 0));
  // One row per atom and one column per kind. The tables outlive the loops because the class
  // counts are read from them after both modes have run.
  KindTable ref_of(n, {0, 0, 0}), size(n, {0, 0, 0});
  // Taken after store_symmetries, so that only changes made by the class search are reported.
  const std::vector<std::string> before = axes_types(st);
  static const char* const kKey[3] = {"AVEPVM", "AVEPLM", "AVEVAL"};
  for (int mode = 1; mode <= 2; ++mode)
    for (int kind = 1; kind <= (mode == 1 ? 3 : 2); ++kind) {
      reference_atom(cx, mode, kind, tol.dist, tol.angle, ref_of, size);
      write_classes(st, gb, ref_of, size, mode, kind, kKey[kind - 1]);
      gb.add_plain("");
    }
  gb.write(st);
  if (nonstd > 0) {
    nonstandard_axes_warning(st, nonstd, kAdvice);
    st.io.to_listing("");
  }
  int total = 0;
  for (int kind = 1; kind <= 3; ++kind) {
    // Covers both modes, since they fill different rows of the same column.
    const int c = class_count(size, kind);
    total += c;
    st.io.to_listing(fio::fmt("(A,I6)", {std::string(" Number of ") + kKey[kind - 1] + " Constraints : ", c}));
  }
  redundancy(st, gb.redundant(), "EQUIVALENCES", "EQUI");
  st.io.to_listing(fio::fmt("(A,I6)", {" Total number of Constraints  : ", total}));
  // Comes after gb.write: the message and the new parameter file refer to lines that are already
  // in place.
  frames_turned(st, before);
  st.io.to_check(fio::free_line({"Done Subroutine PREP_CONS_EQUI"}));
}

void autokappaequivalences(ZernaState& st, const std::string& line) {
  GenTolerances& tol = st.cons.tol_cons_kapp;
  read_gen_tolerances(line, tol);
  GeneratedBlock gb;
  if (!equi_start(st, "Starting Subroutine AUTOKAPPAEQUIVALENCES ", " PREParing CONStraints  of  KAPPA EQUIvalences ",
                  " Writing Automatic Constraints of KAPPA Equivalences", {"CONKAP"}, "! PREP CONS KAPP", gb))
    return;
  ZernaAxes ax(st);
  AxesContext& cx = ax.cx();
  chirality_once(cx);
  const int nonstd = store_symmetries(st, cx, tol);
  const size_t n = static_cast<size_t>(std::max(st.params.NATOM, 0));
  KindTable ref_of(n, {0, 0, 0}), size(n, {0, 0, 0});
  const std::vector<std::string> before = axes_types(st);
  for (int mode = 1; mode <= 2; ++mode) {
    // Kinds 1 and 3 both give CONKAP lines and kind 2 is not searched. Hydrogens stop after kind
    // 1, which leaves three passes in all.
    for (int kind : {1, 3}) {
      if (mode == 2 && kind == 3) break;
      reference_atom(cx, mode, kind, tol.dist, tol.angle, ref_of, size);
      write_classes(st, gb, ref_of, size, mode, kind, "CONKAP");
    }
    gb.add_plain("");
  }
  gb.write(st);
  if (nonstd > 0) {
    nonstandard_axes_warning(st, nonstd, kAdvice);
    st.io.to_listing("");
  }
  redundancy(st, gb.redundant(), "KAPPA", "CONK");
  // Column 2 was never filled here, so the total is the sum of the two searched columns.
  st.io.to_listing(fio::fmt("(A,I6)", {" Number of CONKAP Constraints : ", class_count(size, 1) + class_count(size, 3)}));
  frames_turned(st, before);
  st.io.to_check(fio::free_line({"Done Subroutine PREP_CONS_CONK"}));
}

}  // namespace zerna
