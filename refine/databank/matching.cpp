// Is a model atom an instance of a databank atom type, and how well does it
// fit: the properties compared in a fixed order (chemical type, bonds, first
// shell, environment string with the type's wildcards, then chirality
// volume, distances and angles within tolerances scaled by the databank's
// uncertainties), the score of the geometric ones, and the trace of every
// comparison on the check file.
#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "commands/command_io.h"
#include "databank/databank.h"
#include "databank/wildcards.h"
#include "exports/cif_numbers.h"
#include "localaxes/chemstrings.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

std::string rtrim(std::string_view s) { return std::string(zlib::trim_right(s)); }
std::string left(std::string s) {
  const size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}
// A 10-character name, right-adjusted.
std::string right10(const std::string& name) {
  // Longer names lose what follows their tenth character; a 4-character name gets six blanks in
  // front.
  const std::string t = rtrim(left(name));
  return t.size() >= 10 ? t.substr(0, 10) : std::string(10 - t.size(), ' ') + t;
}

// getindex counts from 1, so atom i must already have a tested-atom entry: an index of 0 would
// wrap round and read outside the table. This version is writable because the comparisons store
// normalised texts back into the entry.
AtypeRecord& entry_of(ZernaState& st, int i) {
  const int k = getindex(st, i);
  return st.torva2.testedAtom[static_cast<size_t>(k - 1)];
}
const AtypeRecord& entry_of(const ZernaState& st, int i) {
  const int k = getindex(st, i);
  return st.torva2.testedAtom[static_cast<size_t>(k - 1)];
}
const AtypeRecord& type_of(const ZernaState& st, int t) { return st.torva2.dbank[static_cast<size_t>(t - 1)]; }

// Text that reads as infinity or NaN is refused like unreadable text, which keeps such values out
// of the deviations.
bool read_volume(const std::string& text, float& v) { return fio::read_list(text, v) && std::isfinite(v); }

// A hydrogen in the first shell doubles the allowed volume difference. With the default
// coefficient 2 the limit is 0.4 instead of 0.2.
float volume_factor(const AtypeRecord& e) { return e.firstshell.find('H') != std::string::npos ? 0.2f : 0.1f; }

// One normalised deviation: |difference| / (uncertainty x coefficient). With
// a zero denominator an exact agreement counts 0 and any difference fails
// (infinite).
float deviation(float a, float b, float denom) {
  // The result is at most 1 when the values agree within tolerance. Distances 1.40 and 1.37 with
  // uncertainty 0.01 and coefficient 4 give 0.03 / 0.04 = 0.75. A coefficient of 0 therefore
  // demands exact equality.
  const float d = std::fabs(a - b);
  if (denom > 0.0f) return d / denom;
  return d == 0.0f ? 0.0f : INFINITY;
}

bool has_h(const std::string& name) { return name.find('H') != std::string::npos; }

// Positions compared in the sorted tables: the atom's bond count (or angle
// count), but never beyond the type's table.
size_t compared(size_t atom_count, size_t type_count) { return std::min(atom_count, type_count); }

}  // namespace

// The atom's environment string to one depth over the databank working
// copy, made once per atom and depth while the atom is under test.
std::string atom_dfs_string(ZernaState& st, AxesContext& cx, int i, int depth) {
  Torva2& b = st.torva2;
  // The cache holds one atom at a time, and an empty string marks a depth not made yet. It is
  // keyed by the atom number alone, so if the bonds change while dfs_atom stays the same, the old
  // text is returned.
  if (b.dfs_atom != i) {
    b.dfs_atom = i;
    b.dfs_depth.fill(std::string());
  }
  std::string& s = b.dfs_depth[static_cast<size_t>(depth)];
  if (s.empty()) s = dfs_chemstring_nodis(cx, i, depth, 0, &st.bondsmol.molec_virt);
  return s;
}

int find_atype(const ZernaState& st, const std::string& name) {
  // Names are compared at a width of 10, and the first entry that agrees wins. The result is the
  // stored atype_index, or 0 when no name agrees.
  for (const AtypeRecord& t : st.torva2.dbank)
    if (zlib::text_equal(zlib::fit_width(t.atype_name, 10), zlib::fit_width(name, 10))) return t.atype_index;
  return 0;
}

void writemessage(ZernaState& st, int i, int t, const std::string& prop, int j) {
  const AtypeRecord& e = entry_of(st, i);
  const AtypeRecord& y = type_of(st, t);
  const std::string an = right10(e.atype_name), tn = right10(y.atype_name);
  // j counts from 1. The default 0 wraps to a huge index, which fails the size checks below, so
  // "dist" and "angl" without a position write nothing.
  const size_t jj = static_cast<size_t>(j - 1);
  if (prop == "nbond") {
    chk(st, " Different number of covalent bonds:" + fio::fmt_i(y.nbond, 5) + " for bank-atom-type: " + tn +
                fio::fmt_i(e.nbond, 5) + " for atom: " + an);
    chk(st, "");
  } else if (prop == "firstshell") {
    chk(st, " Different type of bonded atoms:  " + zlib::fit_width(left(y.firstshell), 8) + " for bank-atom-type " +
                tn + "   ;   " + zlib::fit_width(left(e.firstshell), 8) + " for atom " + an);
    chk(st, "");
  } else if (prop == "chiv") {
    chk(st, " Different volume:");
    chk(st, y.chiv + "   for bank-atom-type   " + tn);
    chk(st, e.chiv + "   for atom        " + an);
    chk(st, "");
  } else if (prop == "dfs_string") {
    std::string s = e.dfs_string;
    // "1.5" has to go before "1", or a stray ".5" would be left. Only the printed copy is changed.
    if (e.chemat == "Q " || e.chemat == "Lp")
      for (const char* mark : {"1.5", "1", "2"}) removesubstring(st.torva2.wildcards, s, mark);
    chk(st, " Different chemical surrounding:");
    chk(st, "for bank-atom-type   " + tn + "    " + y.dfs_string);
    chk(st, rtrim("for atom-name        " + an + "    " + s));
    chk(st, "");
  } else if (prop == "dist" && jj < e.dist_names_sorted.size() && jj < y.dist_values_sorted.size()) {
    int nd = 3;
    const std::string v = left(sig_cif(y.dist_values_sorted[jj], y.dist_esd[jj], nd));
    chk(st, " Different distance:   " + fio::fmt_i(j, 2));
    chk(st, zlib::fit_width(y.dist_names_sorted[jj], 5) + zlib::fit_width(v, 10) + "   for bank-atom-type   " + tn);
    chk(st, zlib::fit_width(e.dist_names_sorted[jj], 5) + fio::fmt_f(e.dist_values_sorted[jj], 5, 3) +
                "   for atom        " + an);
  } else if (prop == "angl" && jj < e.angl_names.size() && jj < y.angl_values.size()) {
    int nd = 1;
    const std::string v = left(sig_cif(y.angl_values[jj], y.angl_esd[jj], nd));
    // The type's name table may be shorter than its value table; the name is then left blank.
    const std::string yname = jj < y.angl_names.size() ? y.angl_names[jj] : std::string();
    chk(st, " Different angle:   " + fio::fmt_i(j, 2));
    chk(st, zlib::fit_width(yname, 7) + zlib::fit_width(v, 10) + "   for bank-atom-type   " + tn);
    chk(st, zlib::fit_width(e.angl_names[jj], 7) + fio::fmt_f(e.angl_values[jj], 5, 1) + "   for atom        " + an);
  }
}

bool dfscompare(ZernaState& st, AxesContext& cx, int i, int t) {
  AtypeRecord& e = entry_of(st, i);
  const std::string P0 = zlib::fit_width(type_of(st, t).dfs_string, 60);
  chk_free(st, {"Entering dfsCompare, string(Bank_Atom_type)= ", P0});
  // The type's string sets the depth, and the atom's string is built to match. "(" is tested
  // first, so a string holding both kinds of bracket counts as depth 3.
  const int depth = P0.find('(') != std::string::npos ? 3 : P0.find('[') != std::string::npos ? 2 : 1;
  std::string S = zlib::fit_width(atom_dfs_string(st, cx, i, depth), 60);
  std::string P = P0;
  chk_free(st, {"now comparing  string_Atom= ", rtrim(S), " &   string_Bank_Atom_type= ", rtrim(P)});
  if (rtrim(S) == rtrim(P)) {
    chk_free(st, {"match of stringAtom & stringAtype: ", "(including bond orders) ", S, " ==   ", P});
    return true;
  }
  // Stored before the bond orders are stripped, so a later mismatch message can show them.
  e.dfs_string = zlib::fit_width(rtrim(S), 60);
  const Wildcards& w = st.torva2.wildcards;
  for (const char* mark : {"1.5", "1", "2"}) {
    removesubstring(w, S, mark);
    removesubstring(w, P, mark);
  }
  // Reached only when the full strings differ. Bond orders no longer count here, and the wildcards
  // loaded last decide, so those of this type must already be set.
  const bool ok = matchstring(w, S, P);
  chk_free(st, {"match of stringAtom & stringAtype: ", "(with bond orders removed) ", rtrim(S), " ==   ", rtrim(P),
                "   : ", ok});
  chk_free(st, {"Exiting dfsCompare  string=", S});
  return ok;
}

bool ispropequal(ZernaState& st, AxesContext& cx, int i, int t, const std::string& prop, float tol) {
  AtypeRecord& e = entry_of(st, i);
  const AtypeRecord& y = type_of(st, t);
  if (prop == "chemat") return e.chemat == y.chemat;
  if (prop == "nbond") {
    if (e.nbond == y.nbond) return true;
    writemessage(st, i, t, prop);
    return false;
  }
  if (prop == "firstshell") {
    // The normalised text stays in the entry, where volume_factor and the messages read it later.
    e.firstshell = zlib::fit_width(left(e.firstshell), 8);
    if (e.firstshell == zlib::fit_width(y.firstshell, 8)) {
      chk_free(st, {"Same type of first shell bonded atoms:  ", rtrim(e.firstshell)});
      return true;
    }
    writemessage(st, i, t, prop);
    return false;
  }
  if (prop == "dfs_string") {
    // Must precede dfscompare, which takes its wildcards from this shared state and not from the
    // type.
    setwildcards(st.torva2.wildcards, y.wildcard);
    if (dfscompare(st, cx, i, t)) return true;
    writemessage(st, i, t, prop);
    return false;
  }
  if (prop == "chiv") {
    // Below three bonds the chiv texts must be identical. From three on they are read as numbers,
    // and an unreadable one is a mismatch without a message.
    if (e.nbond < 3) {
      if (e.chiv == y.chiv) return true;
      writemessage(st, i, t, prop);
      return false;
    }
    float va = 0.0f, vt = 0.0f;
    if (!read_volume(e.chiv, va) || !read_volume(y.chiv, vt)) return false;
    // With coefficient 2 a difference of 0.25 gives 0.25 / 0.2 = 1.25 and fails, but with hydrogen
    // in the first shell 0.25 / 0.4 = 0.625 passes.
    if (deviation(va, vt, volume_factor(e) * tol) <= 1.0f) return true;
    writemessage(st, i, t, prop);
    return false;
  }
  if (prop == "dist") {
    const size_t n = compared(static_cast<size_t>(std::max(e.nbond, 0)),
                              std::min(y.dist_values_sorted.size(), y.dist_esd.size()));
    for (size_t j = 0; j < n && j < e.dist_values_sorted.size(); ++j) {
      if (has_h(e.dist_names_sorted[j])) continue;
      // Written as a negated "<=" so that a NaN deviation also fails.
      if (!(deviation(e.dist_values_sorted[j], y.dist_values_sorted[j], y.dist_esd[j] * tol) <= 1.0f)) {
        writemessage(st, i, t, prop, static_cast<int>(j) + 1);
        return false;
      }
    }
    return true;
  }
  if (prop == "angl") {
    // Four bonds make 4 x 3 / 2 = 6 angles, one bond none. Without the clamp a count of -1 would
    // yield one angle.
    const int nb = std::max(e.nbond, 0);
    const size_t n = compared(static_cast<size_t>(nb * (nb - 1) / 2), std::min(y.angl_values.size(), y.angl_esd.size()));
    for (size_t j = 0; j < n && j < e.angl_values.size(); ++j) {
      if (has_h(e.angl_names[j])) continue;
      if (!(deviation(e.angl_values[j], y.angl_values[j], y.angl_esd[j] * tol) <= 1.0f)) {
        writemessage(st, i, t, prop, static_cast<int>(j) + 1);
        return false;
      }
    }
    return true;
  }
  return false;
}

bool ismatching(ZernaState& st, AxesContext& cx, int i, int t) {
  Torva2& b = st.torva2;
  // A different chemical type is rejected before anything is traced, which keeps the check file to
  // plausible pairs.
  if (!ispropequal(st, cx, i, t, "chemat", -1.0f)) return false;
  const AtypeRecord& e = entry_of(st, i);
  const AtypeRecord& y = type_of(st, t);
  chk(st, " Comparing   " + rtrim(left(y.atype_name.substr(0, 10))) + "   atom-type   &   " + rtrim(left(e.atype_name)) +
              "   atom");
  // These comparisons ignore the tolerance, hence the -1. The first failure ends the match, so the
  // environment string is built only for atoms that agree in bonds and first shell.
  for (const char* p : {"nbond", "firstshell", "dfs_string"})
    if (!ispropequal(st, cx, i, t, p, -1.0f)) return false;
  if (b.no_geometry == 0) {
    if (!ispropequal(st, cx, i, t, "chiv", b.tol_volume)) return false;
    if (!ispropequal(st, cx, i, t, "dist", b.tol_distance)) return false;
    if (!ispropequal(st, cx, i, t, "angl", b.tol_angle)) return false;
  }
  chk_free(st, {"set to 0 match"});
  chk(st, "");
  chk(st, " *** MATCH *** found:   " + rtrim(left(e.atype_name)) + "   =>   " + rtrim(left(y.atype_name)) + "  -  " +
              rtrim(y.dfs_string));
  return true;
}

float getscore(const ZernaState& st, int i, int t, const std::string& prop, float tol) {
  const AtypeRecord& e = entry_of(st, i);
  const AtypeRecord& y = type_of(st, t);
  float s = 0.0f;
  if (prop == "chiv") {
    float va = 0.0f, vt = 0.0f;
    // A volume that cannot be compared adds nothing to the score, although ispropequal may refuse
    // the same pair.
    if (e.nbond < 3 || !read_volume(e.chiv, va) || !read_volume(y.chiv, vt)) return 0.0f;
    return deviation(va, vt, volume_factor(e) * tol);
  }
  if (prop == "dist") {
    const size_t n = compared(static_cast<size_t>(std::max(e.nbond, 0)),
                              std::min(y.dist_values_sorted.size(), y.dist_esd.size()));
    // Deviations are summed, not averaged: 0.75 and 0.5 give 1.25. A single infinite one makes the
    // whole score infinite.
    for (size_t j = 0; j < n && j < e.dist_values_sorted.size(); ++j)
      if (!has_h(e.dist_names_sorted[j]))
        s += deviation(e.dist_values_sorted[j], y.dist_values_sorted[j], y.dist_esd[j] * tol);
  } else if (prop == "angl") {
    const int nb = std::max(e.nbond, 0);
    const size_t n = compared(static_cast<size_t>(nb * (nb - 1) / 2), std::min(y.angl_values.size(), y.angl_esd.size()));
    for (size_t j = 0; j < n && j < e.angl_values.size(); ++j)
      if (!has_h(e.angl_names[j])) s += deviation(e.angl_values[j], y.angl_values[j], y.angl_esd[j] * tol);
  }
  return s;
}

float atomscore(const ZernaState& st, int i, int t) {
  const Torva2& b = st.torva2;
  // Smaller means a closer fit, 0 exact agreement in all that was compared. The parts can be added
  // because each is already divided by its own tolerance. no_geometry is not consulted here.
  return getscore(st, i, t, "chiv", b.tol_volume) + getscore(st, i, t, "dist", b.tol_distance) +
         getscore(st, i, t, "angl", b.tol_angle);
}

}  // namespace zerna
