// The SHELXL reader (.ins, .res): CELL, ZERR, TEMP, LATT, SYMM, SFAC, FVAR,
// RESI, PART and the atoms up to HKLF or END, with free-variable coding,
// occupancies made chemical (the file's carry the site's share) and riding
// hydrogens' Uiso from their pivot's Ueq; difference-map peaks (Q...) are left out, and
// instructions with model values not taken (SWAT, TWIN, BASF, a WGHT
// scheme...) are named, and so are restraints, a neutron refinement and
// scattering factors given in the file.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "Lib/fortran_io.h"
#include "core/import_errors.h"
#include "core/text_tools.h"
#include "model/modify_atoms.h"
#include "model/symmetry_ops.h"
#include "readers/readers.h"
#include "state/import_state.h"

namespace zimport {

namespace {

// Instructions of the format: a line that starts with one of them is never
// an atom.
const std::set<std::string>& instructions() {
  static const std::set<std::string> s = {
      "TITL", "CELL", "ZERR", "LATT", "SYMM", "SFAC", "DISP", "UNIT", "LAUE", "REM",  "MORE", "TIME", "HKLF", "OMIT",
      "SHEL", "BASF", "TWIN", "EXTI", "SWAT", "HOPE", "MERG", "SPEC", "RESI", "MOVE", "ANIS", "AFIX", "HFIX", "FRAG",
      "FEND", "EXYZ", "EADP", "EQIV", "CONN", "PART", "BIND", "FREE", "DFIX", "DANG", "BUMP", "SAME", "SADI", "CHIV",
      "FLAT", "DELU", "SIMU", "DEFS", "ISOR", "NCSY", "SUMP", "L.S.", "CGLS", "BLOC", "DAMP", "STIR", "WGHT", "FVAR",
      "BOND", "CONF", "MPLA", "RTAB", "HTAB", "LIST", "ACTA", "SIZE", "TEMP", "WPDB", "FMAP", "GRID", "PLAN", "MOLE",
      "END",  "ABIN", "ANSC", "ANSR", "NEUT", "PRIG", "XNPD", "RIGU", "WIGL", "TWST", "DELU", "SHEL", "STIR", "BEDE",
      "LONE", "REM",  "BLOC", "HTAB", "SYMM", "ZERR"};
  return s;
}

// Instructions with values of the model that the parameter file does not
// take from this file, and what they hold: the user is told they are lost.
const char* not_carried(const std::string& key) {
  static const std::pair<const char*, const char*> t[] = {
      {"SWAT", "bulk solvent"},         {"TWIN", "twin law"},          {"BASF", "twin or batch fractions"},
      {"EXTI", "extinction"},           {"EXYZ", "shared positions"}, {"EADP", "shared displacements"}};
  for (const auto& e : t)
    if (key == e.first) return e.second;
  return nullptr;
}

// Restraints of SHELXL: the parameter file holds none, Zerna's are given
// in its own restraint file.
bool is_restraint(const std::string& key) {
  static const std::set<std::string> s = {"DFIX", "DANG", "BUMP", "SAME", "SADI", "CHIV", "FLAT",
                                          "DELU", "SIMU", "RIGU", "ISOR", "NCSY", "XNPD", "SUMP"};
  return s.count(key) > 0;
}

// WGHT a b c d e f, SHELXL's weights, which the parameter file's WSIG 1.0
// (w = 1/sigma^2) equals only when a to e are 0. Otherwise the notice's
// entry: the values and the Zerna line for a and b. Empty when carried.
std::string weight_not_carried(const std::vector<std::string>& w) {
  static const double kDefault[] = {0.1, 0.0, 0.0, 0.0, 0.0, 1.0 / 3.0};
  double v[6];
  bool read = true;
  for (size_t k = 0; k < 6; ++k) {
    v[k] = kDefault[k];
    if (k + 1 < w.size() && !plain_number(w[k + 1], v[k])) read = false;
  }
  if (read && v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0 && v[3] == 0.0 && v[4] == 0.0) return "";
  std::string values;
  for (size_t k = 1; k < w.size(); ++k) values += " " + w[k];
  const std::string a = w.size() > 1 ? w[1] : "0.1", b = w.size() > 2 ? w[2] : "0";
  const bool ab_only = read && v[2] == 0.0 && v[3] == 0.0 && v[4] == 0.0 && std::fabs(v[5] - 1.0 / 3.0) < 1e-3;
  return "WGHT" + values + " (weighting scheme: WSIG SHEL " + a + " " + b + " in Zerna" +
         (ab_only ? "" : ", which takes a and b only") + ")";
}

// Words of the instruction starting at the current line, "=" continuations
// joined. A continuation starts with a blank (or, in files whose lines were
// left-justified, with a number); a line starting with a name is the next
// instruction or atom, even after a remark that happens to end in "=".
// `open` tells the caller that an "=" found no continuation (the end of the
// file, a blank line or a name), `joined` that one was joined.
std::vector<std::string> statement(InputFile& f, const std::string& first, bool* open = nullptr,
                                   bool* joined = nullptr) {
  std::string text = first;
  if (open) *open = false;
  if (joined) *joined = false;
  for (;;) {
    const size_t bang = text.find('!');
    if (bang != std::string::npos) text.erase(bang);
    std::string r = rtrim(text);
    if (r.empty() || r.back() != '=') return words(r);
    r.pop_back();
    const std::vector<std::string> nw = f.pos < f.lines.size() ? words(f.lines[f.pos]) : std::vector<std::string>{};
    double v = 0.0;
    const bool continued = !nw.empty() && (f.lines[f.pos][0] == ' ' || f.lines[f.pos][0] == '\t' || plain_number(nw[0], v));
    if (!continued) {
      if (open) *open = true;
      return words(r);
    }
    if (joined) *joined = true;
    text = r + " " + f.lines[f.pos++];
  }
}

}  // namespace

void readshel(ImportState& st) {
  InputFile& f = st.input;
  ImportModel& m = st.model;
  st.io.to_log(" Reading SHELXL file " + rtrim(f.name));
  std::vector<std::string> sfac;
  std::vector<double> fvar;
  std::vector<double> fvar_half;  // half a unit of each value's last written digit
  std::vector<SymOp> cards{SymOp{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}}};
  std::vector<int> card_lines{0};  // line of each card (the identity has none)
  int latt = 1;
  std::string resname = "MOL";
  int resnum = 1;
  int pivot = -1;  // the last atom that is not hydrogen
  int part = 0;    // the disorder part of the PART line in force
  int npeaks = 0;
  // Atoms whose values are tied through free variables: the values are
  // taken, the ties are not, which the user has to be told.
  std::vector<std::string> tied;
  std::set<size_t> tied_vars;
  std::string current;  // the atom being read
  std::vector<std::string> no_u;  // atoms given without U
  std::vector<std::string> extra_u;  // atoms of one line with more than Uiso, fewer than six Uij
  std::vector<std::string> dropped;  // "KEY (what)" of instructions not carried over, once each
  auto drop_text = [&](const std::string& text) {
    if (std::find(dropped.begin(), dropped.end(), text) == dropped.end()) dropped.push_back(text);
  };
  auto drop = [&](const std::string& key, const char* what) { drop_text(key + " (" + what + ")"); };
  std::vector<std::pair<std::string, int>> restraints;  // instruction and its number of lines, in file order
  bool neutrons = false;
  std::vector<std::string> own_sfac, own_disp;  // elements given scattering factors, f' f''
  auto once = [](std::vector<std::string>& v, const std::string& e) {
    if (std::find(v.begin(), v.end(), e) == v.end()) v.push_back(e);
  };
  f.rewind();
  std::string line;
  auto value = [&](const std::string& w, const std::string& what) {
    double v = 0.0;
    if (!plain_number(w, v)) bad_value(st, f, "CANNOT READ " + what + ": '" + w + "'");
    return v;
  };
  // A coded value: 10 m + p.
  auto decode = [&](double x, const std::string& what) {
    if (std::fabs(x) < 5.0) return x;
    if (std::fabs(x) > 1e5) bad_value(st, f, "VALUE OF " + what + " OUT OF RANGE");
    const int mabs = static_cast<int>(std::lround(x / 10.0));
    const double p = x - 10.0 * mabs;
    if (std::abs(mabs) == 1) return p;
    const size_t k = static_cast<size_t>(std::abs(mabs));
    if (k > fvar.size())
      bad_value(st, f, "FREE VARIABLE " + std::to_string(k) + " OF " + what + " IS NOT ON THE FVAR LINES (" +
                           std::to_string(fvar.size()) + " GIVEN)");
    tied_vars.insert(k);
    if (!current.empty() && (tied.empty() || tied.back() != current)) tied.push_back(current);
    return mabs > 0 ? p * fvar[k - 1] : p * (fvar[k - 1] - 1.0);
  };
  bool ended = false;  // by HKLF or END
  while (f.next(line)) {
    std::string u = upper(trim(line));
    // A line that starts with a blank continues the one before it (the
    // title's file names, for one): never an atom.
    if (u.empty() || line[0] == ' ' || line[0] == '\t') continue;
    std::string key = words(u).front();
    if (key.size() > 4) key = key.substr(0, 4);
    if (key == "HKLF") {
      // HKLF n s r11 ... r33: a matrix other than the identity transforms
      // the indices of the reflection file.
      const auto w = statement(f, line);
      bool identity = true;
      for (size_t k = 0; k < 9 && 3 + k < w.size(); ++k) {
        double v = 0.0;
        identity = identity && plain_number(w[3 + k], v) && std::fabs(v - (k % 4 == 0 ? 1.0 : 0.0)) < 1e-6;
      }
      if (!identity) drop("HKLF", "index transformation matrix");
      ended = true;
      break;
    }
    if (key == "END") {
      ended = true;
      break;
    }
    if (key == "CELL") {
      const auto w = statement(f, line);
      if (w.size() < 8) bad_value(st, f, "EXPECTING  CELL lambda a b c alpha beta gamma");
      m.wavelength = value(w[1], "WAVELENGTH");
      for (size_t k = 0; k < 6; ++k) m.cell[k] = value(w[k + 2], "CELL");
      m.have_cell = true;
    } else if (key == "ZERR") {
      const auto w = statement(f, line);
      if (w.size() < 8) bad_value(st, f, "EXPECTING  ZERR Z sa sb sc salpha sbeta sgamma");
      for (size_t k = 0; k < 6; ++k) m.cellsig[k] = value(w[k + 2], "ZERR");
    } else if (key == "TEMP") {
      // SHELXL's TEMP is in degrees Celsius; the parameter file holds kelvin.
      // A TEMP without a value names none.
      const auto w = statement(f, line);
      if (w.size() >= 2) {
        const double t = value(w[1], "TEMPERATURE") + 273.15;
        if (!(t > 0.0 && t < 10000.0)) bad_value(st, f, "TEMPERATURE OUT OF RANGE 0 TO 10000 K IN TEMP");
        m.temperature = t;
      }
    } else if (key == "LATT") {
      const auto w = statement(f, line);
      if (w.size() < 2) bad_value(st, f, "EXPECTING  LATT n");
      if (!int_number(w[1], -7, 7, latt) || latt == 0) bad_value(st, f, "LATT MUST BE 1 TO 7 OR -1 TO -7");
    } else if (key == "SYMM") {
      // Comments and "=" continuations as for every other instruction.
      std::string t;
      for (const std::string& x : statement(f, line)) t += (t.empty() ? "" : " ") + x;
      t = t.substr(4);
      SymOp op{};
      std::string why;
      if (!parse_triplet(t, op, why)) bad_value(st, f, "CANNOT READ SYMMETRY OPERATOR: " + why);
      cards.push_back(op);
      card_lines.push_back(f.lineno());
    } else if (key == "SFAC") {
      const auto w = statement(f, line);
      // Either element symbols, or one element with its scattering
      // coefficients.
      bool numbers = w.size() > 2;
      for (size_t k = 2; k < w.size() && numbers; ++k) {
        double v;
        numbers = plain_number(w[k], v);
      }
      if (numbers) {
        sfac.push_back(element_case(w[1]));
        once(own_sfac, sfac.back());
      } else {
        for (size_t k = 1; k < w.size(); ++k) sfac.push_back(element_case(w[k]));
      }
    } else if (key == "FVAR") {
      const auto w = statement(f, line);
      for (size_t k = 1; k < w.size(); ++k) {
        fvar.push_back(value(w[k], "FVAR"));
        fvar_half.push_back(half_last_digit(w[k]));
      }
    } else if (key == "RESI") {
      const auto w = statement(f, line);
      for (size_t k = 1; k < w.size(); ++k) {
        int v = 0;
        if (int_number(w[k], -999, 9999, v)) {
          resnum = v;
        } else {
          resname = head(w[k], 3);
        }
      }
    } else if (key == "PART") {
      // Holds for the atoms that follow, up to the next PART line; a
      // site-occupation value after the number is not used.
      const auto w = statement(f, line);
      if (w.size() < 2 || !int_number(w[1], -99, 99, part)) bad_value(st, f, "ERROR  EXPECTING: PART N");
    } else if (key == "FRAG") {
      // The atoms of a fragment, up to FEND, are in the fragment's own
      // cell: they are a template for AFIX, not atoms of the structure.
      const int at = f.lineno();
      bool closed = false;
      while (!closed && f.next(line)) {
        const std::vector<std::string> fw = words(upper(trim(line)));
        closed = !fw.empty() && fw.front().substr(0, 4) == "FEND";
      }
      if (!closed) {
        f.pos = static_cast<size_t>(at);
        bad_value(st, f, "FRAG WITHOUT FEND: the atoms after it would be read as fragment atoms");
      }
    } else if (instructions().count(key)) {
      const auto w = statement(f, line);  // continuation lines belong to it
      if (const char* what = not_carried(key)) drop(key, what);
      if (is_restraint(key)) {
        auto it = std::find_if(restraints.begin(), restraints.end(), [&](const auto& r) { return r.first == key; });
        if (it == restraints.end()) {
          restraints.emplace_back(key, 1);
        } else {
          ++it->second;
        }
      }
      if (key == "NEUT") neutrons = true;
      // DISP $El f' f'' [mu]
      if (key == "DISP" && w.size() > 1 && w[1] != "$") once(own_disp, element_case(w[1].substr(w[1][0] == '$' ? 1 : 0)));
      if (key == "WGHT") {
        const std::string text = weight_not_carried(w);
        if (!text.empty()) drop_text(text);
      }
    } else {
      const int at = f.lineno();
      bool open = false, joined = false;
      const auto w = statement(f, line, &open, &joined);
      // Names starting with Q are difference-map peaks, which the
      // refinement program that wrote the file does not take as atoms.
      if (key[0] == 'Q') {
        ++npeaks;
        continue;
      }
      if (w.size() < 5) {
        f.pos = static_cast<size_t>(at);
        bad_value(st, f, "ATOM LINE CUT: expecting  name sfac x y z [sof U11 ...]");
      }
      // An "=" promises the rest of the atom (its Uij): without it values
      // are lost, and so they are when a continuation stops short of six.
      if (open) {
        f.pos = static_cast<size_t>(at);
        bad_value(st, f, "ATOM LINE OF " + head(w[0], 5) + " ENDS IN '=' BUT NO CONTINUATION LINE FOLLOWS: expecting  " +
                             "name sfac x y z sof U11 U22 U33 U23 U13 U12");
      }
      if (joined && w.size() > 7 && w.size() < 12) {
        f.pos = static_cast<size_t>(at);
        bad_value(st, f, "ANISOTROPIC ATOM " + head(w[0], 5) + " CUT: " + std::to_string(w.size() - 6) +
                             " U VALUES, expecting six  U11 U22 U33 U23 U13 U12");
      }
      // The atom's own words (name as written, not upper-cased).
      const auto ow = words(f.lines[static_cast<size_t>(at - 1)]);
      ImpAtom a;
      a.line = at;
      a.name = head(ow[0], 5);
      a.resname = resname;
      a.resnum = resnum;
      a.disorder = part;
      current = a.name;
      int is = 0;
      if (!int_number(w[1], 1, static_cast<int>(sfac.size()), is))
        bad_value(st, f, "SFAC NUMBER " + w[1] + " OF ATOM " + a.name + " OUT OF RANGE 1 TO " + std::to_string(sfac.size()));
      a.chem = sfac[static_cast<size_t>(is - 1)];
      for (size_t k = 0; k < 3; ++k) a.xyz[k] = decode(value(w[2 + k], "COORDINATE OF ATOM " + a.name), "ATOM " + a.name);
      const double sof = w.size() > 5 ? decode(value(w[5], "OCCUPANCY OF ATOM " + a.name), "ATOM " + a.name) : 1.0;
      a.occ = sof;  // made chemical once the site orders are known
      if (w.size() > 5) {
        // What the written digits leave the value: those of the word, and of
        // the free variable that multiplies it.
        const double x = value(w[5], "OCCUPANCY OF ATOM " + a.name);
        const long mcode = std::fabs(x) < 5.0 ? 0 : std::lround(x / 10.0);
        const size_t k = static_cast<size_t>(std::labs(mcode));
        a.occ_half_digit = half_last_digit(w[5]);
        if (k >= 2 && k <= fvar.size()) {
          const double p = x - 10.0 * static_cast<double>(mcode);
          const double v = mcode > 0 ? fvar[k - 1] : fvar[k - 1] - 1.0;
          a.occ_half_digit = std::fabs(v) * a.occ_half_digit + std::fabs(p) * fvar_half[k - 1];
        }
      }
      if (w.size() >= 12) {
        double uu[6];
        for (size_t k = 0; k < 6; ++k) uu[k] = decode(value(w[6 + k], "U OF ATOM " + a.name), "ATOM " + a.name);
        a.u = {uu[0], uu[1], uu[2], uu[5], uu[4], uu[3]};
        a.utype = 2;
      } else if (w.size() >= 7) {
        // On one line, the numbers past U are not read: only the first is.
        if (w.size() > 7) extra_u.push_back(a.name + " (line " + std::to_string(at) + ")");
        const double v = value(w[6], "UISO OF ATOM " + a.name);
        a.utype = 1;
        if (v < 0.0 && v > -5.0) {
          if (pivot < 0) bad_value(st, f, "RIDING UISO OF ATOM " + a.name + " WITHOUT A PREVIOUS ATOM");
          a.u[0] = v;  // times the pivot's Ueq below
          a.cif_mult = -(pivot + 1);
        } else {
          a.u[0] = decode(v, "ATOM " + a.name);
        }
      } else if (w.size() != 6 && w.size() != 5) {
        bad_value(st, f, "ATOM LINE OF " + a.name + ": expecting Uiso or six Uij");
      } else {
        // SHELXL's own default for a U not given.
        a.utype = 1;
        a.u[0] = 0.05;
        no_u.push_back(a.name);
      }
      current.clear();
      if (a.chem != "H" && a.chem != "D") pivot = static_cast<int>(m.atoms.size());
      m.atoms.push_back(a);
    }
  }
  // Every file SHELXL writes ends so: without, it may have been cut, the
  // atoms after the cut lost unseen. Those read are whole and kept.
  if (!ended) {
    const std::string l = " WARNING: " + where(f) + " is the last: the file ends without HKLF or END and may be cut;"
                          " the " + std::to_string(m.atoms.size()) + " atoms read up to there are kept";
    st.io.to_log(l);
    st.io.to_console(l);
    ++st.options.warnings;
  }
  if (npeaks > 0)
    st.io.to_log(" " + std::to_string(npeaks) + " difference-map peaks (names starting with Q) left out: they are not atoms");
  if (!tied.empty()) {
    std::string vars, names;
    for (size_t k : tied_vars) vars += (vars.empty() ? "" : ", ") + std::to_string(k);
    const size_t shown = std::min<size_t>(tied.size(), 8);
    for (size_t k = 0; k < shown; ++k) names += " " + tied[k];
    if (shown < tied.size()) names += " ...";
    const std::string text = std::to_string(tied.size()) + " atom" + (tied.size() > 1 ? "s" : "") +
                             " with values of free variable" + (tied_vars.size() > 1 ? "s " : " ") + vars + " (" +
                             trim(names) + "): each value is taken from FVAR, the ties between the atoms are not kept;" +
                             " Zerna's PREP CONS OCC writes occupancy constraints for disordered atoms";
    say_notice(st, text);
  }
  if (!no_u.empty()) {
    std::string names;
    for (const std::string& x : no_u) names += " " + x;
    const std::string text = "atoms without U (" + trim(names) + ") take SHELXL's default Uiso of 0.05 A**2";
    say_notice(st, text);
  }
  warn_not_used(st,
                "atom lines of more than an isotropic atom's 7 words and fewer than the 12 of six Uij, without '=':"
                " read as isotropic with U the first value, the numbers after it not read",
                extra_u);
  if (!restraints.empty()) {
    std::string list;
    for (const auto& [key, n] : restraints)
      list += (list.empty() ? "" : ", ") + key + " (" + std::to_string(n) + (n > 1 ? " lines)" : " line)");
    drop_text("restraints not imported: " + list);
  }
  if (!dropped.empty()) {
    std::string list;
    for (const std::string& x : dropped) list += (list.empty() ? "" : ", ") + x;
    const std::string text = "SHELXL instructions not carried over into the parameter file: " + list +
                             "; set what the model needs of them in Zerna";
    say_notice(st, text);
  }
  if (neutrons) {
    const std::string text =
        "NEUT: the file is of a neutron refinement; the parameter file holds no radiation, give RADI NEUT in the"
        " Zerna command file (the CELL wavelength is written as read)";
    say_notice(st, text);
  }
  if (!own_sfac.empty() || !own_disp.empty()) {
    auto names = [](const std::vector<std::string>& v) {
      std::string t;
      for (const std::string& e : v) t += (t.empty() ? "" : " ") + e;
      return t;
    };
    std::string given;
    if (!own_sfac.empty()) given = "scattering factors of SFAC (" + names(own_sfac) + ")";
    if (!own_disp.empty()) given += (given.empty() ? "" : " and ") + std::string("f' f'' of DISP (") + names(own_disp) + ")";
    const std::string text = given + " given in the file are not used: Zerna takes them from its atomic table"
                             " (FILE TABL; an ANOM line of a type's entry gives its f' f'') and its anomalous-scattering"
                             " table (FILE ANOM)";
    say_notice(st, text);
  }
  if (fvar.empty()) {
    m.scale = 1.0;
  } else {
    m.scale = fvar[0];
  }
  // Operators: the cards, the centring of LATT and, for LATT > 0, the
  // centre of symmetry.
  check_listed_ops(st, f, cards, card_lines);
  m.ops = cards;
  const int l = std::abs(latt);
  if (l >= 2 && l <= 7)
    for (const SymOp& c : centring_ops("PIRFABC"[l - 1])) m.ops.push_back(c);
  if (latt > 0) m.ops.push_back(SymOp{{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}, {0, 0, 0}});
  // The file names no group: the name is that of the setting the operators
  // make (or of an R group on rhombohedral axes), when they make one.
  if (trim(m.sgsymbol).empty()) {
    m.sgsymbol = group_symbol(m.ops);
    st.io.to_log(m.sgsymbol.empty() ? std::string(" Space group: the operators are of no setting known, no name kept")
                                    : " Space group of the operators: " + m.sgsymbol);
  }
  finish_model(st);
  // Chemical occupancies and riding displacements.
  for (ImpAtom& a : m.atoms) {
    a.occ *= a.mult;
    if (a.mult > 1) a.occ = occupancy_as_written(st, a.name, a.mult, a.occ, a.mult * a.occ_half_digit);
    // The occupancy of a site of order n is 1/n of a general position's
    // (10.5 on a 2-fold): the full value makes more than one atom there.
    if (a.mult > 1 && a.occ > 1.001) {
      st.io.to_log(" WARNING: atom " + a.name + " on a site of order " + std::to_string(a.mult) +
                   ": its occupancy makes " + trim(fio::fmt_f(a.occ, 10, 4)) + " atoms there; a site of order " +
                   std::to_string(a.mult) + " takes " + trim(fio::fmt_f(1.0 / a.mult, 10, 4)) +
                   " of a general position's occupancy");
      ++st.options.warnings;
    }
    if (a.cif_mult < 0) {
      a.u[0] = -a.u[0] * uequiv(m.cell, m.atoms[static_cast<size_t>(-a.cif_mult - 1)]);
      a.cif_mult = 0;
    }
  }
}

}  // namespace zimport
