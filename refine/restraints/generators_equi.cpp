// PREP REST SYMP, EQUI and KAPP: RSYMUL restraints from each atom's local
// symmetry, and SIMPVM / SIMPLM / SIMVAL / SIMKAP restraints for the
// classes of chemically equivalent atoms.
#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "constraints/autogen_support.h"
#include "constraints/reference_atom.h"
#include "core/errors.h"
#include "model/axes_view.h"
#include "model/line_tools.h"
#include "restraints/conres_files.h"
#include "restraints/generators.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;

namespace {

const char* const kAdvice = " For Optimal Local Axes, please re-Import2Zerna ";

bool is_h(const ZernaState& st, int a) { return zlib::is_hydrogen_isotope(st.params.ATOME[static_cast<size_t>(a - 1)].CHEM); }

std::string short_name(const std::string& name) {
  const std::string t = rtrim(name);
  const size_t p = t.find_last_of("/\\");
  return p == std::string::npos ? t : t.substr(p + 1);
}

// The RSYMUL line of an atom, plain or commented.
std::string rsymul_line(const AtomRec& a, const std::string& sym, bool commented, const std::string& extra = "") {
  return fio::fmt("(2A,1X,A,I5,3X,A,A)",
                  {commented ? "! RSYMUL " : "RSYMUL ", ptext::pad(sym, 8), ptext::pad(a.NAME, 5), a.NRES, " 0.01 ", extra});
}

// Start of an equivalence generator, up to the opened generated block.
bool equi_start(ZernaState& st, const std::string& start, const std::string& heading, const std::string& before,
                const std::vector<std::string>& kinds, const std::string& tag, GeneratedBlock& gb) {
  st.io.to_check(fio::free_line({start}));
  st.io.to_listing("");
  st.io.to_listing(heading);
  st.io.to_listing("");
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  generator_restfile(st, 'W');
  if (!gb.open(st, st.filenames.RESTFILE, kinds, true)) return false;
  st.io.to_listing(before);
  gb.begin(true, tag);
  return true;
}

// Lines of every class of one kind column, six members a line, sigma 0.01.
void write_classes(ZernaState& st, GeneratedBlock& gb, const KindTable& ref_of, const KindTable& size, int mode,
                   int kind, const std::string& keyword) {
  for (int i = 1; i <= st.params.NATOM; ++i) {
    if (is_h(st, i) != (mode == 2) || size[static_cast<size_t>(i - 1)][static_cast<size_t>(kind - 1)] <= 0) continue;
    const AtomRec& r = st.params.ATOME[static_cast<size_t>(i - 1)];
    const std::string start = fio::fmt("(2A,I5)", {keyword + " ", ptext::pad(r.NAME, 5), r.NRES});
    for (const std::string& l : class_lines(st, start, class_members(st, ref_of, i, kind, false), "    0.01")) gb.add(l);
  }
}

}  // namespace

void prep_rest_symp(ZernaState& st, const std::string& line) {
  st.io.to_listing(fio::free_line({"PREP REST SYMP "}));
  GenTolerances& tol = st.cons.tol_rest_symp;
  read_gen_tolerances(line, tol);
  st.io.to_check(fio::free_line({"Starting Subroutine PREP_REST_SYMP "}));
  st.io.to_listing("");
  st.io.to_listing(" PREParing  RESTrains of SYMmetry  ");
  st.io.to_listing("");
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  ZernaAxes ax(st);
  AxesContext& cx = ax.cx();
  if (generator_restfile(st, 0)) {
    warning(st, UNIT_LISTING, "", "REStraints file was not declared yet",
            " default file name : " + short_name(st.filenames.RESTFILE));
    st.io.to_listing(fio::fmt("(2A,/)", {" REStraints file name needs to be ", " specified in subsequent Zerna tasks "}));
    st.runfiles.RESTFILE_DECL = st.filenames.RESTFILE;
  }
  GeneratedBlock gb;
  if (!gb.open(st, st.filenames.RESTFILE, {"RSYMUL"}, true)) return;
  st.io.to_listing(" Writing Automatic REStraints of Symmetries ");
  gb.begin(false, "! PREP RES SYMP");
  int nonstd = 0, nonopt = 0, nredundant = 0;
  for (int i = 1; i <= st.params.NATOM; ++i) {
    const AtomRec& a = st.params.ATOME[static_cast<size_t>(i - 1)];
    const bool h = is_h(st, i);
    const AxesProposal p = propose_axes(st, cx, i, tol);
    std::string work;
    if (p.same == 0) {
      if (++nonstd == 1) {
        gb.add_plain("! the local axes are not consistent with the symmetry of this atom");
        gb.add_plain("! Import2Zerna generates optimal/standard local axes systems");
        gb.add_plain("! => The symmetry REStraint was not prepared");
      }
      work = rtrim(rsymul_line(a, p.sym, true, "  ! Local axes not standard: ")) + axes_description(cx, i, p, "calculated:  ");
    } else if (rtrim(p.sym) == "1") {
      if (h) st.io.to_check(rtrim(rsymul_line(a, p.sym, true)));
      else work = rsymul_line(a, p.sym, true);
    } else {
      work = rsymul_line(a, p.sym, false);
    }
    if (!gb.kind_present()) {
      if (!h && !ptext::is_blank(work)) gb.add_plain(rtrim(work));
      if (!p.extra.empty() && p.same != 0) gb.add_plain(rtrim(rsymul_line(a, p.extra, false)));
      continue;
    }
    const std::string n7 = " " + ptext::pad(a.NAME, 5) + " ", r6 = " " + fio::fmt_i(a.NRES, 5);
    const std::string s10 = " " + ptext::pad(p.sym, 8) + " ";
    // The line of the atom's second keyword, where two hold its site.
    const std::string e10 = p.extra.empty() ? std::string() : " " + ptext::pad(p.extra, 8) + " ";
    auto mine_line = [&](const std::string& t) {
      return t.find("RSYMUL") != std::string::npos && t.find(n7) != std::string::npos && t.size() > 18 &&
             t.substr(18).find(r6) != std::string::npos;
    };
    bool match = false, extra_there = false;
    for (const std::string& old : gb.old_lines())
      extra_there = extra_there || (!e10.empty() && mine_line(rtrim(old)) && rtrim(old).substr(0, 19).find(e10) != std::string::npos);
    for (const std::string& old : gb.old_lines()) {
      const std::string t = rtrim(old);
      if (t.find("RSYMUL") == std::string::npos) continue;
      const bool mine = mine_line(t);
      if (mine && !e10.empty() && t.substr(0, 19).find(e10) != std::string::npos) continue;
      if (mine) {
        if (t.substr(0, 19).find(s10) != std::string::npos) {
          match = true;
          break;
        }
        work = "! " + rtrim(rsymul_line(a, p.sym, false)) + " ! recommended symmetry";
        ++nonopt;
      } else if (h && !work.empty() && work[0] != '!') {
        work.clear();
      }
    }
    if (match) ++nredundant;
    else if (!ptext::is_blank(work)) gb.add_plain(rtrim(work));
    if (!p.extra.empty() && p.same != 0 && !extra_there && (match || (!work.empty() && work[0] != '!')))
      gb.add_plain(rtrim(rsymul_line(a, p.extra, false)));
  }
  nonstandard_axes_warning(st, nonstd, kAdvice);
  if (nonopt > 0)
    warning(st, UNIT_LISTING, fio::fmt("(A,I4)", {"Number of not optimal symmetries: ", nonopt}),
            " Some non optimal or standard RSYMUL symmetries are present in", " REStraints file");
  if (nredundant > 0)
    redundancy_warning(st, fio::fmt("(A,I4)", {"Number of redundancies : ", nredundant}),
                       " SYMMETRIES REStraints are already present in file", " Please apply PREP REST SYMP only once");
  gb.write(st);
  st.io.to_check(fio::free_line({"Done Subroutine PREP_RES_SYMP"}));
}

void prep_rest_equi(ZernaState& st, const std::string& line) {
  GenTolerances& tol = st.cons.tol_rest_equi;
  read_gen_tolerances(line, tol);
  GeneratedBlock gb;
  if (!equi_start(st, "Starting Subroutine PREP_REST_EQUI ", " PREParing REStraints  of  PVM EQUIvalences ",
                  " Writing Automatic Restraints of PVM Equivalences", {"SIMPVM", "SIMPLM", "SIMVAL"}, "!  PREP RES EQUI",
                  gb))
    return;
  ZernaAxes ax(st);
  AxesContext& cx = ax.cx();
  chirality_once(cx);
  const int nonstd = store_symmetries(st, cx, tol);
  const size_t n = static_cast<size_t>(std::max(st.params.NATOM, 0));
  KindTable ref_of(n, {0, 0, 0}), size(n, {0, 0, 0});
  static const char* const kKey[3] = {"SIMPVM", "SIMPLM", "SIMVAL"};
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
    const int c = class_count(size, kind);
    total += c;
    st.io.to_listing(fio::fmt("(A,I6)", {std::string(" Number of ") + kKey[kind - 1] + " Restraints : ", c}));
  }
  if (gb.redundant() > 0)
    redundancy_warning(st, fio::fmt("(A,I4)", {"Number of redundancies : ", gb.redundant()}),
                       " EQUIVALENCES restraints are already present in file", " Please apply PREP REST EQUI only once");
  st.io.to_listing(fio::fmt("(A,I6)", {" Total number of Restraints  : ", total}));
  st.io.to_check(fio::free_line({"Done Subroutine PREP_REST_EQUI"}));
}

void prep_rest_kap(ZernaState& st, const std::string& line) {
  GenTolerances& tol = st.cons.tol_rest_kap;
  read_gen_tolerances(line, tol);
  GeneratedBlock gb;
  if (!equi_start(st, "Starting Subroutine PREP_REST_KAP ", " PREParing RESTtraints  of  KAPPA EQUIvalences ",
                  " Writing Automatic Restraints of KAPPA Equivalences", {"SIMKAP"}, "! PREP REST KAPP", gb))
    return;
  ZernaAxes ax(st);
  AxesContext& cx = ax.cx();
  chirality_once(cx);
  const int nonstd = store_symmetries(st, cx, tol);
  const size_t n = static_cast<size_t>(std::max(st.params.NATOM, 0));
  KindTable ref_of(n, {0, 0, 0}), size(n, {0, 0, 0});
  for (int mode = 1; mode <= 2; ++mode) {
    reference_atom(cx, mode, 1, tol.dist, tol.angle, ref_of, size);
    write_classes(st, gb, ref_of, size, mode, 1, "SIMKAP");
    gb.add_plain("");
  }
  gb.write(st);
  if (nonstd > 0) {
    nonstandard_axes_warning(st, nonstd, kAdvice);
    st.io.to_listing("");
  }
  if (gb.redundant() > 0)
    redundancy_warning(st, fio::fmt("(A,I4)", {"Number of redundancies : ", gb.redundant()}),
                       " KAPPA constraints are already present in file", " Please apply PREP REST KAP only once");
  st.io.to_check(fio::free_line({"Done Subroutine PREP_REST_KAP"}));
}

}  // namespace zerna
