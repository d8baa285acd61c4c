// The databank transfer command TRDB: its instruction line (options,
// tolerance settings, atom selection, forced type) and the transfer itself,
// which finds each selected atom's databank type, gives it that type's axes,
// kappas and populations, and rewrites the parameter file.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "commands/command_io.h"
#include "commands/dispatcher.h"
#include "constraints/cons_command.h"
#include "constraints/site_local_symmetry.h"
#include "core/errors.h"
#include "core/input_checks.h"
#include "databank/databank.h"
#include "databank/wildcards.h"
#include "geometry/connectivity.h"
#include "localaxes/chirality.h"
#include "localaxes/chemstrings.h"
#include "model/atom_lookup.h"
#include "model/axes_view.h"
#include "model/model_services.h"
#include "model/neighbour_services.h"
#include "model/param_reader.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

std::string rtrim(std::string_view s) { return std::string(zlib::trim_right(s)); }
std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for a negative char, which an
  // accented letter can be.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
// Splits at blanks only. find returns npos for the last word, which then runs to the end of the
// line; trailing blanks end the loop through the break. Words are cut to 200 characters.
std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> w;
  size_t p = 0;
  while (p < line.size()) {
    const size_t b = line.find_first_not_of(' ', p);
    if (b == std::string::npos) break;
    const size_t e = line.find(' ', b);
    w.push_back(line.substr(b, std::min<size_t>(e == std::string::npos ? line.size() - b : e - b, 200)));
    p = e == std::string::npos ? line.size() : e;
  }
  return w;
}
bool read_int(const std::string& w, int& v) { return fio::read_list(w, v) && !w.empty(); }
// Infinity and NaN count as unreadable, so they end in the caller's own message and never reach a
// tolerance.
bool read_real(const std::string& w, float& v) { return fio::read_list(w, v) && std::isfinite(v) && !w.empty(); }

// Parser warnings go to the check file; SILENT suppresses them.
void pwarn(ZernaState& st, const std::string& text, const std::string& item = "") {
  // torva2_parser collects the options before it reads the selection, so SILENT at the end of the
  // line also quiets the warnings about the words before it.
  if (st.torva2.silent_mode) return;
  warning(st, UNIT_CHECK, "", text, item);
}

// Largest tolerance coefficient (multiples of the databank's uncertainties).
constexpr double kLargestTolerance = 1.0e4;

// The parser only ever sets these flags to 1. Without this reset the options of one TRDB line
// would still hold for the next.
void reset_options(Torva2& b) { b.silent_mode = b.warn_only = b.force_mode = b.no_geometry = 0; }

std::string chem4(const ZernaState& st, int a) {
  // Callers pass axis atoms and bond partners unchecked; a number outside 1..NATOM, such as a
  // dummy atom's, gives blanks instead of an index outside ATOME.
  if (a < 1 || a > st.params.NATOM) return "    ";
  return zlib::fit_width(st.params.ATOME[static_cast<size_t>(a - 1)].CHEM, 4);
}

void selection_report(ZernaState& st, const std::vector<int>& sel) {
  if (sel.empty()) {
    chk(st, " Zero atoms selected");
    lst(st, " Zero atoms selected");
    return;
  }
  chk(st, "Following atoms selected for checking:");
  lst(st, " Printing atom bonds for checking");
  lst(st, " Atom   Residue    Chem   Bonded_atoms");
  const Connectivity& c = molec(st);
  for (int a : sel) {
    const AtomRec& r = st.params.ATOME[static_cast<size_t>(a - 1)];
    chk(st, " " + zlib::fit_width(r.NAME, 5) + fio::fmt_i(r.NRES, 5));
    std::string partners;
    // At most nine partners are printed, which bounds the line; the bonds themselves are not
    // touched.
    const int n = std::min(bond_count(c, a), 9);
    for (int j = 1; j <= n; ++j) partners += " " + rtrim(chem4(st, unique_atom(st, bond_partner(c, a, j))));
    lst(st, rtrim(" " + zlib::fit_width(r.NAME, 5) + fio::fmt_i(r.NRES, 5) + " " + zlib::fit_width(r.RESNAM, 3) +
                  std::string(7, ' ') + chem4(st, a) + "  __   " + partners));
  }
  // Up to 100 atoms have their axes printed in the listing. From 101 on the table goes to the
  // check file, so that a whole large model does not fill the listing.
  const bool to_listing = sel.size() < 101;
  (to_listing ? lst : chk)(st, "");
  (to_listing ? lst : chk)(st, " Local axes: ");
  for (int a : sel) {
    const AtomRec& r = st.params.ATOME[static_cast<size_t>(a - 1)];
    chk(st, " " + zlib::fit_width(r.NAME, 5) + fio::fmt_i(r.NRES, 5));
    const std::string line = " " + zlib::fit_width(r.NAME, 5) + fio::fmt_i(r.NRES, 5) + " " +
                             zlib::fit_width(r.RESNAM, 3) + " " + chem4(st, a) + fio::fmt_i(r.AXAT[0], 5) +
                             fio::fmt_i(r.AXAT[1], 5) + " " + chem4(st, r.AXAT[0]) + " " + chem4(st, r.AXAT[1]);
    (to_listing ? lst : chk)(st, rtrim(line));
  }
  const std::string count = " Selected " + fio::fmt_i(static_cast<long long>(sel.size()), 5) + " atoms";
  chk(st, count);
  lst(st, count);
}

}  // namespace

void settolerances(ZernaState& st) {
  Torva2& b = st.torva2;
  // The same values as the initial ones in Torva2; the two places have to be changed together.
  b.tol_volume = 2.0f;
  b.tol_distance = 4.0f;
  b.tol_angle = 4.0f;
  const std::string values = "    " + fio::fmt_f(b.tol_volume, 6, 2) + "    " + fio::fmt_f(b.tol_distance, 6, 2) +
                             "    " + fio::fmt_f(b.tol_angle, 6, 2);
  for (auto out : {chk, lst}) {
    out(st, " Tolerance coefficients changed");
    out(st, "    Volume  Distance     Angle");
    out(st, values);
    out(st, "");
  }
}

void settolerances(ZernaState& st, const float* volume, const float* distance, const float* angle) {
  Torva2& b = st.torva2;
  auto set = [&](const float* v, float& field, const char* text) {
    // A null pointer means that this tolerance was not given and keeps its value. This is how TOL
    // DIST changes one coefficient and leaves the other two alone.
    if (!v) return;
    field = *v < 0.0f ? 0.0f : *v;
    chk(st, text + fio::fmt_f(field, 6, 2));
    lst(st, text + fio::fmt_f(field, 6, 2));
  };
  set(volume, b.tol_volume, " Volume tolerance coefficient changed to ");
  set(distance, b.tol_distance, " Distance tolerance coefficient changed to ");
  set(angle, b.tol_angle, " Angle tolerance coefficient changed to ");
}

int torva2_parser(ZernaState& st, const std::string& line, std::vector<int>& selection, int& forced_type, int& axis_x,
                  int& axis_y) {
  Torva2& b = st.torva2;
  // For the type and both axis atoms -1 means not asked for, 0 asked for but not found, and a
  // positive number is the one found. The test near the end of the parser relies on telling -1
  // from 0.
  forced_type = -1;
  axis_x = axis_y = -1;
  selection.clear();
  chk(st, " " + rtrim(zlib::fit_width(line, 299)));
  // The line is padded or cut to 299 characters first, so words beyond that are ignored.
  std::vector<std::string> w = words_of(zlib::fit_width(line, 299));

  // Options anywhere on the line; each tolerance setting after its own TOL.
  for (size_t k = 0; k < w.size();) {
    // The case is folded in a copy only, because the words left in w are later used as atom and
    // residue names.
    const std::string u = upper(w[k]);
    if (u == "TRDB" || u == "SILENT" || u == "WARNONLY" || u == "FORCE" || u == "NOGEOM") {
      if (u == "SILENT") b.silent_mode = 1;
      if (u == "WARNONLY") b.warn_only = 1;
      if (u == "FORCE") b.force_mode = 1;
      if (u == "NOGEOM") b.no_geometry = 1;
      // The next word slides into place k, so k must not be advanced. For "TRDB SILENT ALL" the
      // first two words are erased at k = 0 and w is left with ALL alone.
      w.erase(w.begin() + static_cast<long>(k));
      continue;
    }
    if (u != "TOL") {
      ++k;
      continue;
    }
    w.erase(w.begin() + static_cast<long>(k));
    if (k >= w.size()) break;
    // Copied before the word is erased, since s still chooses the branch and the message text
    // afterwards.
    const std::string s = upper(w[k]);
    // A tolerance that cannot be read, or that no tolerance can be, ends
    // the run: the transfer would match nothing and say so only in the
    // check file.
    auto take = [&](float& v, const char* what) {
      if (k >= w.size() || !read_real(w[k], v))
        errorw(st, 0, std::string("CANNOT READ THE ") + what + " OF TRDB" +
                          (k < w.size() ? " : " + w[k] : std::string(" : nothing after it")),
               "command file: " + rtrim(st.filenames.INPFILE) + " : " + rtrim(zlib::fit_width(line, 299)),
               "expecting a tolerance coefficient of 0 or above");
      check_number(st, v, 0.0, kLargestTolerance, NumberSource{rtrim(st.filenames.INPFILE), 0, line}, what);
      // Erasing the number puts the following one at the same k, so three calls in a row read the
      // three values of "TOL ALL 2 4 4".
      w.erase(w.begin() + static_cast<long>(k));
    };
    if (s == "DEFAULT") {
      w.erase(w.begin() + static_cast<long>(k));
      settolerances(st);
    } else if (s == "ALL") {
      w.erase(w.begin() + static_cast<long>(k));
      float v[3];
      take(v[0], "VOLUME TOLERANCE");
      take(v[1], "DISTANCE TOLERANCE");
      take(v[2], "ANGLE TOLERANCE");
      // Applied only after all three numbers have been read and checked.
      settolerances(st, &v[0], &v[1], &v[2]);
    } else if (s == "VOL" || s == "DIST" || s == "ANGL") {
      w.erase(w.begin() + static_cast<long>(k));
      float v = 0.0f;
      take(v, s == "VOL" ? "VOLUME TOLERANCE" : s == "DIST" ? "DISTANCE TOLERANCE" : "ANGLE TOLERANCE");
      settolerances(st, s == "VOL" ? &v : nullptr, s == "DIST" ? &v : nullptr, s == "ANGL" ? &v : nullptr);
    } else {
      ++k;
    }
  }

  const int natom = st.params.NATOM;
  std::vector<int> atoms;
  auto add_res = [&](auto pred) {
    for (int a = 1; a <= natom; ++a)
      if (pred(st.params.ATOME[static_cast<size_t>(a - 1)])) atoms.push_back(a);
  };
  // A line that holds nothing but options selects the whole model.
  std::string sel = "ALL";
  if (!w.empty()) {
    sel = upper(w.front().substr(0, 5));
    w.erase(w.begin());
  }
  const std::string full = rtrim(zlib::fit_width(line, 299));
  if (sel == "ALL") {
    for (int a = 1; a <= natom; ++a) atoms.push_back(a);
  } else if (sel == "ZONE") {
    // The dash has to be a word of its own: "5 - 20" is a range, while "5-20" goes to the list of
    // single residues below.
    const auto dash = std::find(w.begin(), w.end(), "-");
    if (w.empty()) {
      pwarn(st, "Range in ZONE undefined. Line:", full);
    } else if (dash != w.end() && w.size() >= 2) {
      const size_t k = static_cast<size_t>(dash - w.begin());
      // The lower end may be left out: "ZONE - 20" has the dash at k = 0, so lo stays at its very
      // small start value and all residues up to 20 are taken. The upper end is required.
      int lo = -2147483647, hi = 0;
      const bool ok = (k == 0 || read_int(w[k - 1], lo)) && k + 1 < w.size() && read_int(w[k + 1], hi);
      if (!ok) {
        pwarn(st, "!!! WARNING Range in ZONE undefined. Line:", full);
        return 1;
      }
      add_res([&](const AtomRec& r) { return r.NRES >= lo && r.NRES <= hi; });
    } else {
      for (const std::string& x : w) {
        int r = 0;
        if (!read_int(x, r)) {
          pwarn(st, "Atom not recognized:", x);
          continue;
        }
        add_res([&](const AtomRec& a) { return a.NRES == r; });
      }
    }
  } else if (sel == "RES") {
    for (const std::string& x : w) {
      // Both names are brought to three characters before the comparison, so a short name matches
      // its padded form. Case is not folded.
      const std::string name = zlib::fit_width(x, 3);
      add_res([&](const AtomRec& r) { return zlib::fit_width(r.RESNAM, 3) == name; });
      if (atoms.empty()) pwarn(st, "No atom found with residue name:", x);
    }
  } else if (sel == "ATOMS") {
    for (size_t k = 0; k < w.size(); k += 2) {
      const std::string name = w[k].substr(0, 10);
      // The words are read in pairs of name and residue number. A missing last number gives up the
      // whole command, while an unreadable number or an unknown atom loses only its own pair.
      if (k + 1 >= w.size()) {
        pwarn(st, "Residue number for atom " + zlib::fit_width(name, 10) + " is missing. Line: ", full);
        return 1;
      }
      int r = 0;
      if (!read_int(w[k + 1], r)) {
        pwarn(st, "Residue number for atom " + name + " is incorrect. Line: ", full);
        continue;
      }
      const int a = findnatom(st, name, r);
      // The upper limit keeps out dummy atoms, which are numbered after NATOM and have no place in
      // ATOME.
      if (a < 1 || a > natom) {
        pwarn(st, "Atom not found   " + name + " " + w[k + 1]);
        continue;
      }
      atoms.push_back(a);
    }
  } else if (sel == "ATOM") {
    if (w.empty()) {
      pwarn(st, "No atom selected");
      return 1;
    }
    const std::string name = w[0].substr(0, 10);
    if (w.size() < 2) {
      pwarn(st, "No residue number given");
      return 1;
    }
    int r = 0;
    if (!read_int(w[1], r)) {
      pwarn(st, "Incorrect residue number", w[1]);
      return 1;
    }
    const int a = findnatom(st, name, r);
    if (a < 1 || a > natom) {
      pwarn(st, "Atom not found   " + name + " " + w[1]);
      return 1;
    }
    atoms.push_back(a);
    // Words 0 and 1 were the atom; the rest may name a type and two axis atoms. Only this form of
    // the command can set them, so a forced type goes with a single selected atom.
    for (size_t k = 2; k < w.size(); ++k) {
      const std::string u = upper(w[k]);
      if (u == "ATYPE") {
        if (k + 1 >= w.size()) {
          pwarn(st, "Incorrect atom type name", "");
          return 1;
        }
        const std::string tname = w[++k].substr(0, 10);
        // The result 0 is kept and not turned back into -1, so an unknown type name ends the
        // command below instead of starting a search through all types.
        forced_type = find_atype(st, tname);
        if (forced_type == 0) pwarn(st, "Atom type not found", tname);
      } else if (u == "AXES" && k + 4 < w.size()) {
        int rx = 0, ry = 0;
        const std::string xn = w[k + 1], yn = w[k + 3];
        // max() lifts a negative search result to 0. Left at -1 it would read as "no axes asked
        // for" and the transfer would go on without them.
        axis_x = read_int(w[k + 2], rx) ? std::max(findnatom(st, xn, rx), 0) : 0;
        axis_y = read_int(w[k + 4], ry) ? std::max(findnatom(st, yn, ry), 0) : 0;
        if (axis_x == 0) pwarn(st, "Atom X not found", xn);
        if (axis_y == 0) pwarn(st, "Atom Y not found", yn);
        // Skips the two names and two numbers; the loop's own ++k then moves past AXES itself.
        k += 4;
      }
    }
  } else {
    if (!b.silent_mode) {
      warning(st, UNIT_CHECK, "", "!!! WARNING Command not recognized", sel);
      warning(st, UNIT_LISTING, "", "!!! WARNING Command not recognized", sel);
    }
  }

  // Anything asked for by name but not found stops the transfer before a constraint or a parameter
  // has been changed.
  if (forced_type == 0 || axis_x == 0 || axis_y == 0) return 1;
  if (b.force_mode && (axis_x < 1 || axis_y < 1)) {
    pwarn(st, "No atoms for axes selected in the FORCE assignment mode");
    return 1;
  }
  // The set only remembers what was seen; the selection keeps the order of the first mention, so
  // "ATOMS C1 1 C2 1 C1 1" gives C1 and then C2.
  std::set<int> seen;
  for (int a : atoms)
    if (seen.insert(a).second) selection.push_back(a);
  if (!b.silent_mode && !b.warn_only) selection_report(st, selection);
  // 1 tells trans_torva2 to stop, 0 to go on. An unrecognized selection word also arrives here
  // with no atoms and returns 1.
  return selection.empty() ? 1 : 0;
}

namespace {

// A type refined on a general position carries multipoles that a special
// position forbids, and the transfer has lifted the symmetry constraints:
// name every such atom and the keyword that holds its site, so that the
// user constrains it before refining.
void site_check(ZernaState& st, AxesContext& cx, const std::vector<int>& given) {
  for (int a : given) {
    const AtomRec& at = st.params.ATOME[static_cast<size_t>(a - 1)];
    const std::string bank = rtrim(at.SITESYM);
    const SiteLocalSymmetry site = site_local_symmetry_own_axes(st, cx, a, bank);
    // Only the multipoles of the atom's level are refined and used.
    const int ncomp = std::min(at.MLEVEL, 5) * std::min(at.MLEVEL, 5) - 1;
    // A level of 3 gives 3*3 - 1 = 8 multipoles to look at, and 5 or more gives 24. A site order
    // of 1 is a general position, which forbids nothing.
    if (site.site_order <= 1 || ncomp <= 0) continue;
    if (site.expressible) {
      // The flags start at 1 for free. `mine` gets the restrictions of the atom's present SYMPLM,
      // a blank one counting as "1", and `held` those of the site.
      PlmFlags mine, held;
      mine.fill(1);
      held.fill(1);
      sym_plm_nul(st, bank.empty() ? "1" : bank, mine, a, UNIT_CHECK);
      sym_plm_nul(st, site.label, held, a, UNIT_CHECK);
      // A site may need two keywords. Both act on the same flags, so `held` ends with the
      // restrictions of the two together.
      if (!site.extra.empty()) sym_plm_nul(st, site.extra, held, a, UNIT_CHECK);
      bool loose = false;
      // Loose means free under the atom's own symmetry but forbidden by the site. If no multipole
      // is loose, the type is already strict enough and no warning is needed.
      for (int k = 0; k < ncomp; ++k) loose = loose || (mine[static_cast<size_t>(k)] && !held[static_cast<size_t>(k)]);
      if (!loose) continue;
    }
    const std::string what = " atom" + fullatom(st, a) + ": its crystallographic site forbids multipoles that SYMPLM " +
                             (bank.empty() ? std::string("1") : bank) + " of its databank type leaves free";
    if (!site.expressible)
      warning(st, UNIT_LISTING, "", what,
              " no local-symmetry keyword holds the site in its local axes: fix the multipoles the site forbids");
    else
      warning(st, UNIT_LISTING, "", what,
              " constrain it with SYMPLM " + site.label + " " + rtrim(at.NAME) + " " + std::to_string(at.NRES) +
                  (site.extra.empty() ? std::string()
                                      : " and SYMPLM " + site.extra + " " + rtrim(at.NAME) + " " + std::to_string(at.NRES)) +
                  " in the constraints file (CONS SYMP)");
  }
}

// First-three-depth environment string with the bond-order marks cut out,
// for the no-match line of the listing.
std::string plain_environment(ZernaState& st, AxesContext& cx, int a) {
  std::string s = zlib::fit_width(atom_dfs_string(st, cx, a, 3), 150);
  Wildcards none;
  // "1.5" has to be cut out before "1": the other way round its "1" would go first and leave ".5"
  // in the text.
  for (const char* mark : {"1.5", "1", "2"}) removesubstring(none, s, mark);
  return s.substr(0, 60);
}

std::string type_line(const ZernaState& st, int t) {
  return rtrim(getatypename(st, t)) + " " + rtrim(getatypestring(st, t)) + " " + rtrim(getatypeinfo(st, t));
}

}  // namespace

void trans_torva2(ZernaState& st, const std::string& line) {
  Torva2& b = st.torva2;
  if (b.bank_loaded == 0) {
    warning(st, UNIT_LISTING, "", "!!! WARNING TORVA2 was not loaded");
    return;
  }
  bool oplus = false, nplus = false;
  for (int a = 0; a < st.params.NATOM; ++a) {
    const std::string c = zlib::fit_width(st.params.ATOME[static_cast<size_t>(a)].CHEM, 4);
    oplus = oplus || c == "O+  ";
    nplus = nplus || c == "N+  ";
  }
  if (oplus)
    warning(st, UNIT_LISTING, "", "Notice some atoms are of \"O+\" chemical type",
            "they might not be recognized in the Database");
  if (nplus)
    warning(st, UNIT_LISTING, "", "Notice some atoms are of \"N+\" chemical type",
            "they might not be recognized in the Database");

  // Connectivity, chirality signs, and the databank's own working copy.
  molec(st);
  // An extent of 0 marks a table that has not been built yet; a filled one is used again.
  if (st.bondsmol.molec_nodis.natoms_ext == 0) modif_bonds(st, st.bondsmol.molec_nodis);
  // cx is a reference obtained from this object, so `axes` has to live until the end of the
  // function.
  ZernaAxes axes(st);
  AxesContext& cx = axes.cx();
  if (st.axes.chirality_set == 0) set_chirality(cx, st.params.NATOM);
  // bonds_modif_virt later works on molec_virt for one atom after another, so it is given a copy
  // and not the shared table.
  connectivity_clone(st.bondsmol.molec_virt, st.bondsmol.molec_nodis);

  lst(st, " Starting transfer from the TORVA2 databank");
  lst(st, "");
  chk(st, "");
  chk(st, " *** Started ***   trans_TORVA2 subroutine");
  chk(st, "");

  std::vector<int> sel;
  int forced = -1, ax = -1, ay = -1;
  // Both exits after the parser has run must go through here, because the options it set would
  // otherwise stay on.
  auto finish = [&]() {
    reset_options(b);
    chk(st, "");
    chk(st, " *** Finished ***   trans_TORVA2 subroutine");
    chk(st, "");
  };
  if (torva2_parser(st, line, sel, forced, ax, ay) == 1) {
    finish();
    return;
  }

  lst(st, "");
  lst(st, " Removing constraints before multipolar transfer");
  chk(st, "");
  chk(st, " Removing constraints before transfer");
  // Done only once the parser has accepted the line, so a mistyped command leaves the constraints
  // as they were.
  constrainappl(st, "CONS  NO  KAP");
  constrainappl(st, "CONS  NO  CONP");
  constrainappl(st, "CONS  NO  SYMP");
  chk(st, "");

  // With FORCE and a given type no comparison takes place, so no tested entries are prepared.
  const bool forced_only = b.force_mode && forced > 0;
  // One entry for each selected atom: build_testedatom fills entry k for the k-th atom, and the
  // table must already have that size.
  if (!forced_only) init_testedatom(st, static_cast<int>(sel.size()));
  bool hasq = false, haslp = false;
  for (int a : sel) {
    const std::string c = zlib::fit_width(st.params.ATOME[static_cast<size_t>(a - 1)].CHEM, 2);
    hasq = hasq || c == "Q ";
    haslp = haslp || c == "Lp";
  }
  if (hasq) lst(st, "Q bond virtual atoms are repositionned along bonds upon database transfer");
  if (haslp) lst(st, "LP lone pair virtual atoms are repositionned  (distance) upon database transfer");
  lst(st, "");
  lst(st, " Copying multipolar parameters");
  lst(st, " Atom" + std::string(18, ' ') + "Bank-Atom-Type" + std::string(3, ' ') + "ChemicalString" +
              std::string(16, ' ') + "Info");
  lst(st, std::string(109, '-'));
  int count = 0;
  const int nsel = static_cast<int>(sel.size());
  std::vector<float> scores;
  std::vector<int> cands;
  auto done_check = [&]() {
    chk(st, std::string(61, '-'));
    chk(st, "");
  };
  // Axes first: only an atom whose frame is built like the type's receives
  // its parameters.
  std::vector<int> given;
  auto give = [&](int a, int t, int x, int y) {
    // When the axes cannot be assigned nothing is copied, and the atom enters neither the count
    // nor the list for site_check. An x or y of -1 means that no axis atom was named.
    if (!atomaxesassign(st, cx, a, t, x, y)) return false;
    copymultparam(st, a, t);
    given.push_back(a);
    ++count;
    done_check();
    return true;
  };
  auto best_of = [&]() {
    // The lowest score wins, and the strict comparison keeps the earlier type on a tie: 2.1, 0.8,
    // 0.8 gives index 1. The list must not be empty, which the callers test first.
    size_t k = 0;
    for (size_t j = 1; j < scores.size(); ++j)
      if (scores[j] < scores[k]) k = j;
    return k;
  };
  auto score_line = [&](int t, float s) {
    chk(st, " Atom-Type   " + rtrim(getatypename(st, t)) + "   score = " + "   " + fio::fmt_f(s, 7, 3));
    chk(st, "");
  };
  auto capped_score = [&](int a, int t) {
    // The test below is written as a negation because every comparison with NaN is false: NaN
    // therefore becomes 100 like any larger score.
    float s = atomscore(st, a, t);
    // A score that cannot be computed never wins over a real one.
    if (!(s <= 100.0f)) s = 100.0f;
    return s;
  };

  if (forced < 0) {
    for (int k = 1; k <= nsel; ++k) {
      const int a = sel[static_cast<size_t>(k - 1)];
      // Has to come before the environment strings and build_testedatom, which reads the atom's
      // bonds from molec_virt.
      bonds_modif_virt(st, a, st.bondsmol.molec_virt);
      chk(st, std::string(99, '='));
      chk(st, "atom #" + fio::fmt_i(k, 6) + "  / " + fio::fmt_i(nsel, 6) + "-------------- CHECKing   " +
                  getatname(st, a) + "   -----------------  ");
      for (int d = 1; d <= 3; ++d)
        chk(st, "Connectivity_level_" + std::to_string(d) + " " + rtrim(atom_dfs_string(st, cx, a, d)));
      bool settled = false;
      scores.clear();
      cands.clear();
      // The entry is built once; a comparison edits only its first shell
      // (left-justified) and environment string, which are put back
      // before the next type.
      build_testedatom(st, cx, k, a);
      AtypeRecord& entry = b.testedAtom[static_cast<size_t>(k - 1)];
      // Copies, not references, since the comparison changes the entry itself.
      const std::string shell0 = entry.firstshell, dfs0 = entry.dfs_string;
      for (int t = 1; t <= b.natypes && !settled; ++t) {
        entry.firstshell = shell0;
        entry.dfs_string = dfs0;
        if (!ismatching(st, cx, a, t)) continue;
        // A type without scoring is taken at the first match, even when scored types before it
        // have already become candidates, so the order of the databank matters. If its axes cannot
        // be assigned, the search goes on with the next type.
        if (!b.dbank[static_cast<size_t>(t - 1)].score) {
          if (give(a, t, -1, -1)) {
            lst(st, fio::fmt_i(k, 5) + "   " + getatname(st, a) + "  <==  " + getatypename(st, t) + "  " +
                        getatypestring(st, t) + "  " + rtrim(getatypeinfo(st, t)));
            settled = true;
          }
        } else {
          const float s = capped_score(a, t);
          scores.push_back(s);
          // scores and cands grow together, so the index found by best_of also picks the type.
          cands.push_back(t);
          score_line(t, s);
        }
      }
      if (settled) continue;
      // Also reached when an unscored type matched but its axes could not be assigned, so "no
      // match" here means that no type could be used.
      if (cands.empty()) {
        chk_free(st, {"set to 0 no match"});
        chk(st, " *** NO MATCH *** found for atom:   " + rtrim(getatname(st, a)));
        done_check();
        lst(st, fio::fmt_i(k, 5) + "   " + getatname(st, a) + "    " + "###    NO MATCHING Atom-Type found " + "    " +
                    rtrim(plain_environment(st, cx, a)));
        continue;
      }
      const size_t j = best_of();
      const int t = cands[j];
      chk(st, " Best score    " + fio::fmt_f(scores[j], 7, 3) + "   with Atom-Type   " + rtrim(getatypename(st, t)));
      // Kept as the databank was built: when the best-scored type's axes
      // cannot be assigned, the next-best is not tried, so that an atom is
      // never given a type that describes it worse without the user seeing.
      if (give(a, t, -1, -1)) {
        lst_free(st, {t, getatname(st, a), "  ", "   <=   ", type_line(st, t)});
      }
    }
  } else {
    for (int k = 1; k <= nsel; ++k) {
      const int a = sel[static_cast<size_t>(k - 1)];
      chk(st, "----------------- Checking   " + getatname(st, a) + "   -----------------");
      bool settled = false;
      scores.clear();
      cands.clear();
      // FORCE skips ismatching altogether. The parser has made sure that both axis atoms were
      // found, so ax and ay are real atom numbers here.
      if (b.force_mode) {
        if (give(a, forced, ax, ay)) {
          lst_free(st, {getatname(st, a), "   <=   ", type_line(st, forced)});
          settled = true;
        }
      } else {
        bonds_modif_virt(st, a, st.bondsmol.molec_virt);
        build_testedatom(st, cx, k, a);
        // Without FORCE the named type must still pass the comparison. ax and ay may then be -1,
        // as AXES is optional.
        if (ismatching(st, cx, a, forced)) {
          if (!b.dbank[static_cast<size_t>(forced - 1)].score) {
            if (give(a, forced, ax, ay)) {
              lst(st, "");
              lst_free(st, {getatname(st, a), "   <=<  ", type_line(st, forced)});
              settled = true;
            }
          } else {
            const float s = capped_score(a, forced);
            scores.push_back(s);
            cands.push_back(forced);
            score_line(forced, s);
          }
        }
      }
      if (settled) continue;
      if (cands.empty()) {
        chk(st, " *** NO MATCH *** found for atom  " + rtrim(getatname(st, a)));
        done_check();
        // getindex gives -1 when the atom has no entry, which can happen under FORCE because none
        // is built there; the environment is then printed as blanks.
        const int e = getindex(st, a);
        const std::string env = e >= 1 ? st.torva2.testedAtom[static_cast<size_t>(e - 1)].dfs_string : "";
        lst(st, " " + zlib::fit_width(env, 60) + "*** No MATCHING Atom-Type found *** ");
        continue;
      }
      // Only the one forced type can be a candidate, so there is nothing to choose and index 0 is
      // enough.
      chk(st, " Best score    " + fio::fmt_f(scores[0], 7, 3) + "   with Atom-Type   " + rtrim(getatypename(st, forced)));
      if (give(a, forced, ax, ay)) {
        lst_free(st, {getatname(st, a), "   <=   ", type_line(st, forced)});
      }
    }
  }
  lst(st, std::string(109, '-'));
  const std::string summary =
      " Multipolar parameters transferred for " + fio::fmt_i(count, 5) + " / " + fio::fmt_i(nsel, 5) + " atoms";
  lst(st, summary);
  chk(st, summary);
  // The listing names them; the console says that there is something to read.
  if (count < nsel)
    con(st, " TRDB: " + std::to_string(nsel - count) + " of " + std::to_string(nsel) +
                " atoms got no databank type; they are listed in " +
                std::filesystem::path(rtrim(st.filenames.OUTFILE)).filename().string());
  // Runs after the transfer because it reads the present SITESYM and level of the atoms, and only
  // for those that received a type.
  site_check(st, cx, given);

  constrainkappapar(st);
  if (st.runstatus.LOOPMODE > 1) st.runstatus.LOOPMODE = 1;

  printpar(st);
  // The databank's name is set just around this one writing and cleared after it, so that a later
  // WRIT PARA does not carry it.
  st.neighbours.printflag.databank = rtrim(st.filenames.TORVA2);
  command(st, "WRIT PARA");
  st.neighbours.printflag.databank.clear();
  repreppar(st);
  // The options are cleared last, since the loops above still read force_mode and the comparisons
  // run under the same settings.
  finish();
}

}  // namespace zerna
