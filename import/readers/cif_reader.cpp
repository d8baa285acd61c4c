// The CIF reader: cell and its uncertainties, wavelength, the operators
// (listed, else from the space-group symbol), the atom sites and their
// anisotropic displacements, from the first data block that holds atoms.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>

#include "Lib/cif_tokens.h"
#include "Lib/fortran_io.h"
#include "core/import_errors.h"
#include "core/text_tools.h"
#include "model/site_overlaps.h"
#include "model/symmetry_ops.h"
#include "readers/readers.h"
#include "state/import_state.h"

namespace zimport {

namespace {

using Token = zlib::CifToken;

// The tokens of one file (a quote or a text field left open is a fault of
// the file, named with its line).
std::vector<Token> tokenize(ImportState& st, InputFile& f) {
  std::vector<Token> out;
  int bad = 0;
  std::string why;
  if (!zlib::cif_tokens(f.lines, out, bad, why)) {
    f.pos = static_cast<size_t>(bad);
    bad_value(st, f, why);
  }
  return out;
}

bool is_tag(const Token& t) { return !t.quoted && !t.text.empty() && t.text[0] == '_'; }
bool is_kw(const Token& t, const char* kw) { return !t.quoted && lower(t.text) == kw; }
bool is_reserved(const Token& t) {
  if (t.quoted) return false;
  const std::string l = lower(t.text);
  return l == "loop_" || starts(l, "data_") || starts(l, "save_") || l == "global_" || l == "stop_";
}

// One data block: single items and loops (tags in lower case).
struct Block {
  std::string name;  // after data_ (empty for items before any data_ line)
  int line = 0;
  std::map<std::string, Token> items;
  struct Loop {
    std::vector<std::string> tags;
    std::vector<std::vector<Token>> rows;
    int line = 0;
  };
  std::vector<Loop> loops;
  const Loop* loop_with(const std::string& tag) const {
    for (const Loop& l : loops)
      for (const std::string& t : l.tags)
        if (t == tag) return &l;
    return nullptr;
  }
};

std::vector<Block> parse(ImportState& st, InputFile& f, const std::vector<Token>& tk) {
  std::vector<Block> blocks;
  auto fail = [&](int line, const std::string& what) {
    f.pos = static_cast<size_t>(line);
    bad_value(st, f, what);
  };
  size_t i = 0;
  while (i < tk.size()) {
    const Token& t = tk[i];
    if (!t.quoted && starts(lower(t.text), "data_")) {
      blocks.emplace_back();
      blocks.back().name = t.text.substr(5);
      blocks.back().line = t.line;
      ++i;
      continue;
    }
    if (blocks.empty()) blocks.emplace_back();  // items before any data_ line
    Block& b = blocks.back();
    if (is_kw(t, "loop_")) {
      Block::Loop l;
      l.line = t.line;
      ++i;
      while (i < tk.size() && is_tag(tk[i])) l.tags.push_back(lower(tk[i++].text));
      if (l.tags.empty()) fail(t.line, "LOOP WITHOUT ANY TAG");
      std::vector<Token> vals;
      while (i < tk.size() && !is_tag(tk[i]) && !is_reserved(tk[i])) vals.push_back(tk[i++]);
      if (vals.size() % l.tags.size() != 0)
        fail(vals.empty() ? l.line : vals.back().line,
             "LOOP OF " + std::to_string(l.tags.size()) + " COLUMNS HOLDS " + std::to_string(vals.size()) +
                 " VALUES: A VALUE IS MISSING OR TOO MANY");
      for (size_t k = 0; k < vals.size(); k += l.tags.size())
        l.rows.emplace_back(vals.begin() + static_cast<std::ptrdiff_t>(k),
                            vals.begin() + static_cast<std::ptrdiff_t>(k + l.tags.size()));
      b.loops.push_back(std::move(l));
      continue;
    }
    if (is_tag(t)) {
      if (i + 1 >= tk.size() || is_tag(tk[i + 1]) || is_reserved(tk[i + 1])) fail(t.line, "NO VALUE FOR " + t.text);
      b.items[lower(t.text)] = tk[i + 1];
      i += 2;
      continue;
    }
    if (is_reserved(t)) {
      ++i;
      continue;
    }
    // A CIF2 list or table ([1 2], {"a":1}) after a tag leaves its other
    // values without one.
    size_t v = i;
    while (v > 0 && !is_tag(tk[v - 1]) && !is_reserved(tk[v - 1])) --v;
    if (v > 0 && v < i && is_tag(tk[v - 1]) && !tk[v].quoted && !tk[v].text.empty() &&
        (tk[v].text[0] == '[' || tk[v].text[0] == '{'))
      fail(tk[v].line, "CIF2 LISTS AND TABLES ([..], {..}) ARE NOT READ: " + tk[v - 1].text +
                           " holds one; remove it or put its value in quotes");
    fail(t.line, "VALUE WITHOUT A TAG: " + t.text);
  }
  return blocks;
}

bool missing(const Token& t) { return !t.quoted && (t.text == "?" || t.text == "."); }

// The element of a type symbol or formula word ("CL" and "Cl2" give "Cl");
// deuterium counts as hydrogen.
std::string element_of(const std::string& t) {
  size_t n = 0;
  while (n < t.size() && n < 2 && std::isalpha(static_cast<unsigned char>(t[n]))) ++n;
  const std::string e = element_case(t.substr(0, n));
  return e == "D" ? "H" : e;
}

// "C3 H4 Cl2 O" as element counts; false when a word is no element and count.
bool formula_counts(const std::string& text, std::map<std::string, double>& out) {
  size_t p = 0;
  while (p < text.size()) {
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
    if (p == text.size()) break;
    size_t q = p;
    while (q < text.size() && !std::isspace(static_cast<unsigned char>(text[q]))) ++q;
    const std::string w = text.substr(p, q - p);
    p = q;
    const std::string e = element_of(w);
    size_t n = 0;
    while (n < w.size() && std::isalpha(static_cast<unsigned char>(w[n]))) ++n;
    if (e.empty() || n != e.size() || (n == 2 && w[1] != std::tolower(static_cast<unsigned char>(w[1])))) return false;
    double v = 1.0;
    if (n < w.size()) {
      char* end = nullptr;
      v = std::strtod(w.c_str() + n, &end);
      if (*end != '\0' || !(v > 0.0)) return false;
    }
    out[e] += v;
  }
  return !out.empty();
}

std::string formula_text(const std::map<std::string, double>& f) {
  std::string s;
  for (const auto& [e, v] : f) {
    if (std::fabs(v) < 0.005) continue;
    std::string n = std::fabs(v - std::round(v)) < 0.005 ? fio::fmt_f(std::round(v), 12, 0) : fio::fmt_f(v, 12, 2);
    n = trim(n);
    if (!n.empty() && n.back() == '.') n.pop_back();
    s += (s.empty() ? "" : " ") + e + n;
  }
  return s;
}

// Atoms on special positions whose occupancy times site order is whole or
// less and below 1: as the older convention writes whole atoms
// (occupancy times multiplicity over the general multiplicity).
bool looks_divided(const ImpAtom& a) { return a.mult > 1 && a.occ * a.mult <= 1.0 + 1e-4 && a.occ < 1.0; }

// The cell content of the atom sites against the file's own formula and Z;
// false when the file gives no formula and Z to count against. A mismatch
// is said. When the content agrees once the atoms on special positions are
// read in the older convention (their occupancy divided by the site order,
// as some programs write it, where the CIF's occupancy is the chemical
// one), those occupancies are taken times the site order, and said so.
bool check_formula(ImportState& st) {
  ImportModel& m = st.model;
  const std::string& fs = st.cif_checks.formula;
  const std::string& zs = st.cif_checks.z;
  if (fs.empty() || zs.empty()) return false;
  double z = 0.0, su = 0.0;
  std::map<std::string, double> formula, atoms, whole;
  if (!cif_number(zs, z, su) || !(z > 0.0) || !formula_counts(fs, formula)) return false;
  const double nops = static_cast<double>(std::max<size_t>(m.ops.size(), 1));
  std::string special;
  for (const ImpAtom& a : m.atoms) {
    const std::string e = element_of(a.chem);
    if (e.empty()) return false;
    const double copies = nops / std::max(a.mult, 1);
    atoms[e] += a.occ * copies;
    const bool scaled = looks_divided(a);
    whole[e] += (scaled ? a.occ * a.mult : a.occ) * copies;
    if (scaled) special += " " + a.name;
  }
  for (auto& [e, v] : formula) {
    v *= z;
    atoms.emplace(e, 0.0);
    whole.emplace(e, 0.0);
  }
  // A formula's counts per formula unit are written to two decimals: in
  // the cell that is 0.005 Z at most, doubled for the occupancies' own
  // rounding. The margin must not grow with the count, else a whole atom
  // on a special position hides in a large crystal. A formula may also be
  // rounded to whole counts where a partly occupied solvent leaves the
  // sites' count fractional (`rounded`): then the sites' count per formula
  // unit only has to round to it.
  const double tol = 0.01 * z + 0.05;
  auto agree = [&](const std::map<std::string, double>& c, bool rounded) {
    for (const auto& [e, v] : c) {
      const auto it = formula.find(e);
      const double want = it == formula.end() ? 0.0 : it->second;
      if (std::fabs(v - want) <= tol) continue;
      const double f = want / z, s = v / z;
      const bool whole_f = std::fabs(f - std::round(f)) < 1e-6, whole_s = std::fabs(s - std::round(s)) * z <= tol;
      if (!rounded || !whole_f || whole_s || std::fabs(v - want) > 0.5 * z + tol) return false;
    }
    return true;
  };
  // The reading that holds the formula to its decimals comes first.
  const bool older = !special.empty() && !agree(atoms, false) &&
                     (agree(whole, false) || (!agree(atoms, true) && agree(whole, true)));
  if (!older && agree(atoms, true)) return true;
  std::string text = "the atom sites give the cell content " + formula_text(atoms) + ", _chemical_formula_sum '" +
                     trim(fs) + "' times _cell_formula_units_Z " + trim(zs) + " gives " +
                     formula_text(formula);
  if (older) {
    text += ": the occupancies of the atoms on special positions (" + special.substr(1) +
            ") look divided by their site-symmetry order (occupancy times multiplicity over the general multiplicity, "
            "an older convention), but _atom_site_occupancy is the chemical occupancy (Zerna divides by the site order "
            "itself): as the formula says, they are taken times their site order";
  }
  st.io.to_log(" WARNING: " + text);
  st.io.to_console(" WARNING: " + text);
  ++st.options.warnings;
  if (older)
    for (ImpAtom& a : m.atoms)
      if (looks_divided(a))
        a.occ = std::min(occupancy_as_written(st, a.name, a.mult, a.occ * a.mult, a.mult * a.occ_half_digit), 1.0);
  return true;
}

// Without a formula to decide: atoms on special positions whose occupancy
// is exactly one over their site order are whole atoms in the older
// convention, or fractions of atoms in the CIF's; read in the CIF's, said.
void warn_ambiguous_occupancies(ImportState& st) {
  std::string names;
  for (const ImpAtom& a : st.model.atoms)
    if (looks_divided(a) && std::fabs(a.occ * a.mult - 1.0) <= 1e-3) names += " " + a.name;
  if (names.empty()) return;
  const std::string text =
      "atoms on special positions with occupancy 1 over their site-symmetry order (" + names.substr(1) +
      "): taken as _atom_site_occupancy defines it, the chemical occupancy, so each holds that fraction of its "
      "electrons; a file of the older convention (occupancy times multiplicity over the general multiplicity) means "
      "whole atoms: give them occupancy 1, or _chemical_formula_sum and _cell_formula_units_Z to decide";
  st.io.to_log(" WARNING: " + text);
  st.io.to_console(" WARNING: " + text);
  ++st.options.warnings;
}

}  // namespace

// The pair of atoms that some operator brings closest, as a share of the
// suite's overlap limit (half their covalent radii sum, at least 0.5 A):
// the nearest cell image of each, exact on the orthogonal axes of the
// groups with two origin choices. Left out as in the overlap check: an
// atom's image on its own site, atoms of two disorder parts, pairs whose
// occupancies sum to 1 or less.
struct ClosestPair {
  double share = 1e9, d = 0.0;
  size_t i = 0, j = 0;
};
ClosestPair closest_pair(const std::vector<SymOp>& ops, const std::array<double, 6>& cell,
                         const std::vector<ImpAtom>& at) {
  ClosestPair best;
  const auto G = metric(cell);
  for (const SymOp& o : ops)
    for (size_t j = 0; j < at.size(); ++j) {
      double y[3];
      for (size_t r = 0; r < 3; ++r) {
        y[r] = o.t[r] / static_cast<double>(zlib::kSymTransDen);
        for (size_t k = 0; k < 3; ++k) y[r] += o.r[r][k] * at[j].xyz[k];
      }
      for (size_t i = 0; i <= j; ++i) {
        if (at[i].disorder != at[j].disorder && at[i].disorder != 0 && at[j].disorder != 0) continue;
        if (at[i].occ + at[j].occ <= 1.0 + 1e-3) continue;
        double f[3], s = 0.0;
        for (size_t r = 0; r < 3; ++r) f[r] = y[r] - at[i].xyz[r] - std::round(y[r] - at[i].xyz[r]);
        for (size_t r = 0; r < 3; ++r)
          for (size_t k = 0; k < 3; ++k) s += f[r] * G[r][k] * f[k];
        const double d = std::sqrt(s);
        if (i == j && d < 0.01) continue;
        const double share = d / overlap_limit(at[i].chem, at[j].chem);
        if (share < best.share) best = ClosestPair{share, d, i, j};
      }
    }
  return best;
}

void readcif(ImportState& st) {
  InputFile& f = st.input;
  ImportModel& m = st.model;
  st.io.to_log(" Reading CIF file " + rtrim(f.name));
  const std::vector<Token> tk = tokenize(st, f);
  const std::vector<Block> blocks = parse(st, f, tk);
  const Block* blk = nullptr;
  size_t chosen = 0;
  for (size_t k = 0; k < blocks.size() && !blk; ++k)
    if (blocks[k].loop_with("_atom_site_fract_x")) {
      blk = &blocks[k];
      chosen = k;
    }
  if (!blk) {
    // Data names of the newer dictionaries (_atom_site.fract_x) are not
    // read: said, as the file plainly holds its atoms.
    bool dotted = false;
    for (const Block& x : blocks) dotted = dotted || x.loop_with("_atom_site.fract_x");
    errorw(st, 0, "NO ATOM SITES (_atom_site_fract_x) IN CIF FILE", "file " + rtrim(f.name),
           dotted ? "data names with a dot (_atom_site.fract_x, _cell.length_a ..) are not read: write them with an underscore"
                  : "");
  }
  const Block& b = *blk;
  // A file of several blocks gives one structure: which one, and what is
  // left, is said on the console and in the log.
  auto block_text = [&](size_t k) {
    const Block& x = blocks[k];
    return (x.line > 0 ? "data_" + x.name : std::string("the items before the first data_ line")) + " (block " +
           std::to_string(k + 1) + ", line " + std::to_string(x.line) + ")";
  };
  auto notice = [&](const std::string& text) { say_notice(st, text); };
  for (size_t k = 0; k < chosen; ++k)
    notice("CIF " + block_text(k) + " holds no atom sites (_atom_site_fract_x): not read");
  if (blocks.size() > 1) {
    const size_t after = blocks.size() - chosen - 1;
    notice("CIF file of " + std::to_string(blocks.size()) + " data blocks: the structure of " + block_text(chosen) +
           " is read" +
           (after > 0 ? ", the " + std::to_string(after) + " block" + (after > 1 ? "s" : "") +
                            " after it are not read (to import another, give a file holding that block alone)"
                      : std::string()));
  }
  auto at_line = [&](int line) { f.pos = static_cast<size_t>(line); };
  auto number = [&](const Token& t, const std::string& what, double& v, double& su) {
    if (!cif_number(t.text, v, su)) {
      at_line(t.line);
      bad_value(st, f, "CANNOT READ " + what + ": '" + t.text + "'");
    }
  };

  // Cell.
  const char* cell_tags[6] = {"_cell_length_a", "_cell_length_b", "_cell_length_c",
                              "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
  int ncell = 0;
  for (int k = 0; k < 6; ++k) {
    auto it = b.items.find(cell_tags[k]);
    if (it == b.items.end()) continue;
    number(it->second, cell_tags[k], m.cell[static_cast<size_t>(k)], m.cellsig[static_cast<size_t>(k)]);
    ++ncell;
  }
  if (ncell > 0 && ncell < 6) errorw(st, 0, "INCOMPLETE CELL IN CIF FILE", "file " + rtrim(f.name), "expecting _cell_length_a .. _cell_angle_gamma");
  m.have_cell = ncell == 6;
  for (const char* w : {"_diffrn_radiation_wavelength", "_diffrn_radiation_wavelength_wavelength"}) {
    auto it = b.items.find(w);
    double su = 0.0;
    if (it != b.items.end() && !missing(it->second)) number(it->second, w, m.wavelength, su);
    // Data of several wavelengths list them in a loop: the CELL line takes
    // the first (Zerna's CIF writes the CELL wavelength there).
    const Block::Loop* l = it == b.items.end() ? b.loop_with(w) : nullptr;
    if (!l || l->rows.empty() || m.wavelength > 0.0) continue;
    size_t col = 0;
    while (l->tags[col] != w) ++col;
    const Token& t = l->rows.front()[col];
    if (missing(t)) continue;
    number(t, w, m.wavelength, su);
    if (l->rows.size() > 1)
      notice("CIF lists " + std::to_string(l->rows.size()) + " wavelengths (" + w + "): the first, " + t.text +
             " A, is written on the CELL line");
  }
  // The data-collection temperature, else that of the cell measurement.
  for (const char* w : {"_diffrn_ambient_temperature", "_cell_measurement_temperature"}) {
    auto it = b.items.find(w);
    double t = 0.0, su = 0.0;
    if (it == b.items.end() || missing(it->second) || m.temperature > 0.0) continue;
    number(it->second, w, t, su);
    if (!(t > 0.0 && t < 10000.0)) {
      at_line(it->second.line);
      bad_value(st, f, std::string("TEMPERATURE OUT OF RANGE 0 TO 10000 K IN ") + w);
    }
    m.temperature = t;
  }
  int symbol_line = 0;
  std::string symbol_text;  // as written, before the table's spelling
  for (const char* w : {"_space_group_name_h-m_alt", "_symmetry_space_group_name_h-m"}) {
    auto it = b.items.find(w);
    if (it != b.items.end() && !missing(it->second) && m.sgsymbol.empty()) {
      m.sgsymbol = trim(it->second.text);
      symbol_text = m.sgsymbol;
      symbol_line = it->second.line;
    }
  }
  // A symbol the table knows in another spelling ("P 1 21/c 1", "P21/c")
  // is written as the table's, so that Zerna finds the group's number.
  if (const int n = table_number(m.sgsymbol))
    m.sgsymbol = trim(std::string(zlib::spacegroups.spacegrp[static_cast<size_t>(n)]));
  else if (const int n1 = origin1_number(m.sgsymbol))
    m.sgsymbol = trim(std::string(zlib::spacegroups.spacegrp[static_cast<size_t>(n1)])) + ":1";
  const Token* hall_tok = nullptr;
  for (const char* w : {"_space_group_name_hall", "_symmetry_space_group_name_hall"}) {
    auto it = b.items.find(w);
    if (it != b.items.end() && !missing(it->second) && !hall_tok) hall_tok = &it->second;
  }
  const Token* number_tok = nullptr;
  for (const char* w : {"_space_group_it_number", "_symmetry_int_tables_number"}) {
    auto it = b.items.find(w);
    if (it != b.items.end() && !missing(it->second) && !number_tok) number_tok = &it->second;
  }

  // Operators: listed ones first, else the symbol's.
  for (const char* w : {"_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz"}) {
    std::vector<Token> single;
    const Block::Loop* l = b.loop_with(w);
    size_t col = 0;
    if (l) {
      while (l->tags[col] != w) ++col;
    } else {
      auto it = b.items.find(w);
      if (it == b.items.end()) continue;
      single.push_back(it->second);
    }
    const size_t n = l ? l->rows.size() : 1;
    std::vector<int> op_lines;
    for (size_t r = 0; r < n; ++r) {
      const Token& t = l ? l->rows[r][col] : single[0];
      SymOp op{};
      std::string why;
      if (!parse_triplet(t.text, op, why)) {
        at_line(t.line);
        bad_value(st, f, "CANNOT READ SYMMETRY OPERATOR '" + t.text + "': " + why);
      }
      m.ops.push_back(op);
      op_lines.push_back(t.line);
    }
    st.io.to_log(" " + std::to_string(m.ops.size()) + " operators listed in " + w);
    check_listed_ops(st, f, m.ops, op_lines);
    notice_completed_group(st, m.ops, w);
    // A symbol of another group than the listed operators (a loop that
    // lists some of them only, a symbol of another structure) would name
    // the model wrongly: the operators are the group, and Zerna names it
    // from them.
    std::vector<SymOp> listed = m.ops, named = ops_from_symbol(m.sgsymbol);
    if (!named.empty() && zlib::close_group(listed) && zlib::close_group(named) && !same_point_kinds(listed, named)) {
      const std::string text = std::string("the operators of ") + w + " (" + std::to_string(listed.size()) +
                               " once combined) are of another point group than space group '" + m.sgsymbol + "' (" +
                               std::to_string(named.size()) + " operators): the operators are used, the symbol is not written";
      st.io.to_log(" WARNING: " + text);
      st.io.to_console(" WARNING: " + text);
      ++st.options.warnings;
      m.sgsymbol.clear();
    } else if (!named.empty() && !same_group(listed, named) && ops_fit_cell(named, m.cell)) {
      // Another setting or origin of the symbol's group (P 21/n operators
      // under 'P 21/c'): the operators are used, and the coordinates are
      // of their setting, so the symbol is the one to check.
      const std::string theirs = group_symbol(listed);
      notice(std::string("the operators of ") + w + " are not those of space group '" + m.sgsymbol +
             "' in the table of standard settings (" +
             (theirs.empty() ? std::string("another setting or origin") : "they are those of '" + theirs + "'") +
             "): the operators are used");
      // The comment names the group of the operators, as Zerna's CIF will:
      // a symbol of another setting would say the coordinates are in it.
      // Operators of no setting known keep the symbol when they are its
      // group at another origin, and name none otherwise.
      if (!theirs.empty())
        m.sgsymbol = theirs;
      else if (!same_group_moved(listed, named))
        m.sgsymbol.clear();
      st.io.to_log(m.sgsymbol.empty() ? std::string(" Space group: the operators are of no setting known, no name kept")
                                      : " Space group written: " + m.sgsymbol);
    }
    // The file names no group: the name is that of the setting the
    // operators make, when they make one.
    if (symbol_text.empty() && m.sgsymbol.empty()) {
      m.sgsymbol = group_symbol(m.ops);
      st.io.to_log(m.sgsymbol.empty() ? std::string(" Space group: the operators are of no setting known, no name kept")
                                      : " Space group of the operators: " + m.sgsymbol);
    }
    break;
  }
  // Without listed operators the group comes from the suite's table, by
  // its symbol, else by its number, else from the Hall symbol; a group
  // that cannot be found is no reason to import the structure as P1. The
  // Hall symbol names the setting: it stands in for a well-formed symbol of
  // a setting the table lacks (P 1 21/n 1), and for the number when the
  // table's standard setting of that number is another one.
  int from_table_line = 0;
  bool rhombohedral_axes = false;  // the table's R group brought onto ":R"
  std::vector<SymOp> hall_ops;
  if (hall_tok) hall_ops = zlib::hall_operators(trim(hall_tok->text));
  bool hall_taken = false;
  auto take_hall = [&](const std::string& instead) {
    m.ops = hall_ops;
    hall_taken = true;
    st.io.to_log(" Operators from the Hall symbol " + trim(hall_tok->text) + " (no operators listed; " + instead + ")");
  };
  // A Hall symbol of another group or setting than the symbol's (not
  // another origin of it) is not followed, and that is said: one of the two
  // is wrong, and the coordinates tell which only by the structure.
  auto hall_of_another_group = [&](std::vector<SymOp> symbol_ops) {
    std::vector<SymOp> hall = hall_ops;
    return !hall.empty() && zlib::close_group(symbol_ops) && zlib::close_group(hall) && !same_group(symbol_ops, hall) &&
           !same_group_moved(symbol_ops, hall);
  };
  auto hall_not_followed = [&](const std::string& symbol) {
    say_notice(st, "the Hall symbol '" + trim(hall_tok->text) + "' does not name the setting of the space group '" + symbol +
                       "': the operators of '" + symbol + "' are used; list the operators if the Hall symbol is the right one");
  };
  // A Hall symbol of another setting of the group the table's operators
  // build (origin choice 1 beside "I 41/a") names the setting the
  // coordinates are in.
  auto other_setting = [&](std::vector<SymOp> table) {
    std::vector<SymOp> hall = hall_ops;
    return !hall.empty() && zlib::close_group(table) && zlib::close_group(hall) && same_rotation_kinds(hall, table) &&
           !same_group(hall, table);
  };
  // Beside a symbol only another origin of the symbol's own group: a Hall
  // symbol of another group (P 4/n beside P 42/n) does not overrule it.
  auto other_origin = [&](std::vector<SymOp> table) {
    std::vector<SymOp> hall = hall_ops;
    return other_setting(table) && zlib::close_group(table) && zlib::close_group(hall) && same_group_moved(table, hall);
  };
  // The table has the R groups on hexagonal axes: a Hall symbol of the same
  // group on rhombohedral axes ("-P 3* 2n" beside "R -3 c") names the
  // setting of a cell the table's operators do not fit.
  auto rhombohedral_hall = [&](const std::vector<SymOp>& table) {
    const int n = zlib::standard_number(table);
    return !hall_ops.empty() && zlib::is_rhombohedral(n) && !ops_fit_cell(table, m.cell) &&
           rhombohedral_group(hall_ops) == n;
  };
  // A symbol or number without an origin choice is the table's choice 2:
  // coordinates of choice 1 would build another crystal, so it is said.
  // Said once the atoms are read, with the choice they fit when it shows.
  int origin_group = 0;
  std::string origin_named;
  auto origin_taken = [&](int n, const std::string& named) {
    if (!zimport::has_two_origins(n)) return;
    origin_group = n;
    origin_named = named;
  };
  if (m.ops.empty() && !m.sgsymbol.empty()) {
    m.ops = ops_from_symbol(m.sgsymbol);
    const int on_r_axes = m.ops.empty() ? rhombohedral_symbol_number(m.sgsymbol) : 0;
    if (!m.ops.empty() && other_origin(m.ops)) {
      take_hall("space group '" + m.sgsymbol + "' with another origin than the table's");
    } else if (!m.ops.empty() && rhombohedral_hall(m.ops)) {
      take_hall("space group '" + m.sgsymbol + "' on rhombohedral axes");
    } else if (on_r_axes > 0) {
      // ":R" names the rhombohedral axes: the table's group brought onto them.
      m.sgsymbol = trim(std::string(zlib::spacegroups.spacegrp[static_cast<size_t>(on_r_axes)]));
      m.ops = rhombohedral_ops(zlib::ops_from_number(on_r_axes));
      rhombohedral_axes = true;
      st.io.to_log(" Operators of " + m.sgsymbol + " on rhombohedral axes (" + trim(symbol_text) +
                   ") from the table of standard settings (no operators listed)");
      from_table_line = symbol_line;
    } else if (!m.ops.empty()) {
      st.io.to_log(" Operators of " + m.sgsymbol + " from the table of standard settings (no operators listed)");
      from_table_line = symbol_line;
      if (hall_of_another_group(m.ops)) hall_not_followed(m.sgsymbol);
      if (hall_ops.empty() && short_spelling(trim(symbol_text)).find(':') == std::string::npos)
        origin_taken(table_number(m.sgsymbol), "space group '" + trim(symbol_text) + "'");
    } else if (const zlib::OtherSetting* named = hall_ops.empty() ? nullptr : other_setting_named(m.sgsymbol);
               named && hall_of_another_group(zlib::hall_operators(named->hall))) {
      // A setting the table lacks ("P 1 21/n 1") beside the Hall symbol of
      // another group: the symbol, as for a symbol of the table.
      m.ops = zlib::hall_operators(named->hall);
      m.sgsymbol = std::string(named->hm);
      st.io.to_log(" Operators of " + m.sgsymbol + " from its Hall symbol " + std::string(named->hall) +
                   " in the table of other settings (no operators listed)");
      from_table_line = symbol_line;
      hall_not_followed(m.sgsymbol);
    } else if (!hall_ops.empty() && symbol_names_hall_lattice(m.sgsymbol, trim(hall_tok->text))) {
      take_hall("space group '" + m.sgsymbol + "' is not in the table of standard settings");
    } else if (const zlib::OtherSetting* other = hall_tok ? nullptr : other_setting_named(m.sgsymbol)) {
      // A setting the table lacks named by its symbol alone ("P 1 21/n 1",
      // "P b n m"): its Hall symbol gives the operators. Beside a Hall
      // symbol the Hall symbol is the one followed, as above.
      m.ops = zlib::hall_operators(other->hall);
      m.sgsymbol = std::string(other->hm);
      st.io.to_log(" Operators of " + m.sgsymbol + " from its Hall symbol " + std::string(other->hall) +
                   " in the table of other settings (no operators listed)");
      from_table_line = symbol_line;
    } else {
      at_line(symbol_line);
      bad_value(st, f, "SPACE GROUP '" + m.sgsymbol + "' IS NOT IN THE TABLE OF STANDARD SETTINGS AND NO OPERATORS ARE LISTED: "
                       "add the loop _space_group_symop_operation_xyz (or _symmetry_equiv_pos_as_xyz)");
    }
  }
  if (m.ops.empty() && number_tok) {
    int n = 0;
    if (!int_number(number_tok->text, 1, zlib::SpaceGroups::nspg, n)) {
      at_line(number_tok->line);
      bad_value(st, f, "SPACE-GROUP NUMBER '" + number_tok->text + "' IS NOT A NUMBER 1 TO 230: "
                       "correct it or list the operators (_space_group_symop_operation_xyz)");
    }
    if (rhombohedral_hall(zlib::ops_from_number(n))) {
      m.sgsymbol = trim(std::string(zlib::spacegroups.spacegrp[static_cast<size_t>(n)]));
      take_hall("number " + std::to_string(n) + " on rhombohedral axes");
    } else if (other_setting(zlib::ops_from_number(n))) {
      // Named from the Hall symbol's operators, as without the number: the
      // table's symbol of the number is another setting's.
      m.sgsymbol = group_symbol(hall_ops);
      take_hall("number " + std::to_string(n) + " in another setting than the table's");
    } else {
      m.ops = zlib::ops_from_number(n);
      m.sgsymbol = trim(std::string(zlib::spacegroups.spacegrp[static_cast<size_t>(n)]));
      st.io.to_log(" Space group number " + std::to_string(n) + ": operators of " + m.sgsymbol +
                   " in its standard setting (no operators listed)");
      from_table_line = number_tok->line;
      if (hall_ops.empty()) origin_taken(n, "space group number " + std::to_string(n));
    }
  }
  if (m.ops.empty() && hall_tok) {
    if (hall_ops.empty()) {
      at_line(hall_tok->line);
      bad_value(st, f, "CANNOT READ THE HALL SYMBOL '" + trim(hall_tok->text) + "' AND NO OPERATORS ARE LISTED: "
                       "add the loop _space_group_symop_operation_xyz (or _symmetry_equiv_pos_as_xyz)");
    }
    m.sgsymbol = group_symbol(hall_ops);
    take_hall("no symbol or number");
  }
  // The operators of a Hall symbol keep the cell's metric, as listed ones
  // must: "-P 2ac 2ab" on a monoclinic cell is no crystal.
  if (hall_taken) check_listed_ops(st, f, m.ops, std::vector<int>(m.ops.size(), hall_tok->line));
  // The table's settings have hexagonal axes for the R groups: on a cell of
  // another shape (rhombohedral axes) its operators would build another
  // crystal, as would those of ":R" on hexagonal axes.
  if (from_table_line > 0 && !ops_fit_cell(m.ops, m.cell)) {
    // An R group on a cell of rhombohedral axes: the ":R" symbol and the
    // Hall symbol of that setting are ways out too.
    std::string other_ways;
    if (!rhombohedral_axes && zlib::is_rhombohedral(zlib::standard_number(m.ops))) {
      const std::vector<SymOp> on_r = rhombohedral_ops(m.ops);
      const zlib::SettingName r = zlib::setting_name(on_r);
      if (!on_r.empty() && ops_fit_cell(on_r, m.cell) && !r.hall.empty())
        other_ways = "name the rhombohedral axes of the cell by the symbol '" + m.sgsymbol +
                     " :R' (_space_group_name_H-M_alt) or by the Hall symbol '" + r.hall +
                     "' (_space_group_name_Hall), or ";
    }
    at_line(from_table_line);
    bad_value(st, f, "THE OPERATORS OF SPACE GROUP '" + m.sgsymbol + "' IN THE TABLE OF STANDARD SETTINGS" +
                         (rhombohedral_axes ? std::string(" ON RHOMBOHEDRAL AXES (:R)")
                                            : std::string(" (HEXAGONAL AXES FOR THE R GROUPS)")) +
                         " DO NOT FIT THE CELL: " + other_ways +
                         "add the loop _space_group_symop_operation_xyz (or _symmetry_equiv_pos_as_xyz)");
  }

  // Atom sites.
  const Block::Loop& al = *b.loop_with("_atom_site_fract_x");
  auto col = [&](const char* tag) {
    for (size_t k = 0; k < al.tags.size(); ++k)
      if (al.tags[k] == tag) return static_cast<int>(k);
    return -1;
  };
  const int cl = col("_atom_site_label"), ct = col("_atom_site_type_symbol"), cx = col("_atom_site_fract_x"),
            cy = col("_atom_site_fract_y"), cz = col("_atom_site_fract_z"), cu = col("_atom_site_u_iso_or_equiv"),
            cbiso = col("_atom_site_b_iso_or_equiv"), co = col("_atom_site_occupancy"),
            cm = col("_atom_site_site_symmetry_multiplicity") >= 0 ? col("_atom_site_site_symmetry_multiplicity")
                                                                     : col("_atom_site_symmetry_multiplicity"),
            cs = col("_atom_site_site_symmetry_order"),
            cadp = col("_atom_site_adp_type"), cflag = col("_atom_site_calc_flag"),
            cdis = col("_atom_site_disorder_group");
  if (cl < 0 || cy < 0 || cz < 0)
    errorw(st, 0, "MISSING COLUMN IN THE ATOM-SITE LOOP OF CIF FILE", "file " + rtrim(f.name) + "   line " + std::to_string(al.line),
           "expecting _atom_site_label and _atom_site_fract_x, _y, _z");
  // Dummy sites (centroids and the like) are no atoms.
  std::vector<std::string> dummies;
  // Atoms whose isotropic U (or B) is given as unknown: they need an
  // anisotropic row, else nothing says how they vibrate.
  std::vector<std::pair<size_t, const Token*>> no_u;
  // The labels as the file gives them, one per atom: names keep 5
  // characters, and the anisotropic rows name their atoms by these.
  std::vector<std::string> labels;
  std::vector<std::string> adp_types;
  for (const auto& row : al.rows) {
    if (cflag >= 0 && lower(row[static_cast<size_t>(cflag)].text) == "dum") {
      dummies.push_back(row[static_cast<size_t>(cl)].text);
      continue;
    }
    ImpAtom a;
    a.line = row[static_cast<size_t>(cl)].line;
    const std::string& label = row[static_cast<size_t>(cl)].text;
    // "C3_2" is atom C3 of residue 2. A part after the underscore that is
    // no integer is no residue: "O3_a" and "O3_b" stay two atoms, O3a and
    // O3b, as they always were.
    size_t us = label.find('_');
    if (us != std::string::npos) {
      const std::string r = label.substr(us + 1);
      char* end = nullptr;
      const long v = std::strtol(r.c_str(), &end, 10);
      if (!r.empty() && end != r.c_str() && *end == '\0' && v >= -99999 && v <= 999999)
        a.resnum = static_cast<int>(v);
      else
        us = std::string::npos;
    }
    const std::string stem = us == std::string::npos ? label : label.substr(0, us);
    a.name = head(stem, 5);
    if (stem.size() > 5) {
      st.io.to_log(" WARNING: atom label " + label + " cut to " + a.name);
      ++st.options.warnings;
    }
    // Two labels that differ only after their fifth character, or in a
    // residue part that reads as the same residue, would make two atoms
    // of one name.
    for (size_t k = 0; k < m.atoms.size(); ++k)
      if (labels[k] == label) {
        // Zerna knows an atom by its name: two rows of one label are two
        // atoms it cannot tell apart.
        at_line(a.line);
        bad_value(st, f, "ATOM LABEL " + label + " IS GIVEN TWICE, ON LINES " + std::to_string(m.atoms[k].line) +
                             " AND " + std::to_string(a.line) + ": give each atom a label of its own");
      } else if (m.atoms[k].name == a.name && m.atoms[k].resnum == a.resnum) {
        at_line(a.line);
        if (labels[k].find('_') == std::string::npos && us == std::string::npos)
          bad_value(st, f, "ATOM LABELS " + labels[k] + " AND " + label + " ARE THE SAME IN THEIR FIRST 5 CHARACTERS (" +
                               a.name + "), AND ATOM NAMES HOLD 5: give one of them another label");
        else
          bad_value(st, f, "ATOM LABELS " + labels[k] + " AND " + label + " BOTH NAME ATOM " + a.name + " OF RESIDUE " +
                               std::to_string(a.resnum) + " (NAME BEFORE THE UNDERSCORE, RESIDUE NUMBER AFTER IT)" +
                               ": give one of them another label");
      }
    a.chem = ct >= 0 && !missing(row[static_cast<size_t>(ct)]) ? row[static_cast<size_t>(ct)].text : "";
    // A type symbol with its formal charge ("Cl1-", "Fe3+") names the
    // element: the atom gets the neutral atom's populations, and no atomic
    // table holds such a type.
    {
      const std::string& t = a.chem;
      size_t e = 0;
      while (e < t.size() && e < 2 && std::isalpha(static_cast<unsigned char>(t[e]))) ++e;
      size_t d = e;
      while (d < t.size() && std::isdigit(static_cast<unsigned char>(t[d]))) ++d;
      if (e > 0 && d > e && d + 1 == t.size() && (t[d] == '+' || t[d] == '-')) {
        st.io.to_log(" atom " + a.name + ": type symbol " + t + " taken as the element " + t.substr(0, e));
        a.chem = t.substr(0, e);
      }
    }
    const int cxyz[3] = {cx, cy, cz};
    double su = 0.0;
    for (int k = 0; k < 3; ++k) number(row[static_cast<size_t>(cxyz[k])], std::string("_atom_site_fract_") + "xyz"[k] + " OF ATOM " + a.name, a.xyz[static_cast<size_t>(k)], su);
    if (cu >= 0 && !missing(row[static_cast<size_t>(cu)])) {
      number(row[static_cast<size_t>(cu)], "U OF ATOM " + a.name, a.u[0], su);
    } else if (cbiso >= 0 && !missing(row[static_cast<size_t>(cbiso)])) {
      number(row[static_cast<size_t>(cbiso)], "B OF ATOM " + a.name, a.u[0], su);
      a.u[0] /= 8.0 * kPi * kPi;
    } else if (cu >= 0 || cbiso >= 0) {
      no_u.emplace_back(m.atoms.size(), &row[static_cast<size_t>(cu >= 0 ? cu : cbiso)]);
    }
    a.utype = 1;
    if (co >= 0 && !missing(row[static_cast<size_t>(co)])) {
      number(row[static_cast<size_t>(co)], "OCCUPANCY OF ATOM " + a.name, a.occ, su);
      a.occ_half_digit = half_last_digit(row[static_cast<size_t>(co)].text);
    }
    double v = 0.0;
    if (cm >= 0 && !missing(row[static_cast<size_t>(cm)])) {
      number(row[static_cast<size_t>(cm)], "MULTIPLICITY OF ATOM " + a.name, v, su);
      if (v != std::floor(v) || v < 1 || v > 192) {
        at_line(row[static_cast<size_t>(cm)].line);
        bad_value(st, f, "MULTIPLICITY OF ATOM " + a.name + " IS NOT A WHOLE NUMBER 1 TO 192");
      }
      a.cif_mult = static_cast<int>(v);
    }
    if (cs >= 0 && !missing(row[static_cast<size_t>(cs)])) {
      number(row[static_cast<size_t>(cs)], "SITE-SYMMETRY ORDER OF ATOM " + a.name, v, su);
      if (v != std::floor(v) || v < 1 || v > 48) {
        at_line(row[static_cast<size_t>(cs)].line);
        bad_value(st, f, "SITE-SYMMETRY ORDER OF ATOM " + a.name + " IS NOT A WHOLE NUMBER 1 TO 48");
      }
      a.cif_order = static_cast<int>(v);
    }
    // The disorder group keeps the parts apart: no bond between them, and
    // the letter a..d on the parameter file's name tells Zerna. A group
    // that is no whole number (".", "?", a letter) is no part.
    if (cdis >= 0 && !missing(row[static_cast<size_t>(cdis)])) {
      const std::string& g = row[static_cast<size_t>(cdis)].text;
      char* end = nullptr;
      const long v = std::strtol(g.c_str(), &end, 10);
      if (end != g.c_str() && *end == '\0' && v >= -99 && v <= 99) a.disorder = static_cast<int>(v);
    }
    adp_types.push_back(cadp >= 0 ? row[static_cast<size_t>(cadp)].text : std::string());
    m.atoms.push_back(a);
    labels.push_back(label);
  }
  if (!dummies.empty()) {
    std::string names;
    for (const std::string& n : dummies) names += " " + n;
    notice(std::to_string(dummies.size()) + " dummy site" + (dummies.size() > 1 ? "s" : "") +
           " (_atom_site_calc_flag dum) left out, not atoms:" + names);
  }
  // A multipolar model's loops (as WRIT CIFM writes them) are not read:
  // said, as the parameter file would otherwise pass for the model.
  {
    const std::pair<const char*, const char*> model_loops[] = {
        {"_atom_rho_multipole_", "multipole populations and kappas"},
        {"_atom_local_axes_", "local axes"},
        {"_atom_site_anharm_", "Gram-Charlier coefficients"}};
    std::string left;
    for (const auto& [tag, what] : model_loops) {
      bool found = false;
      for (const Block::Loop& l : b.loops)
        for (const std::string& t : l.tags) found = found || starts(t, tag);
      for (const auto& it : b.items) found = found || starts(it.first, tag);
      if (found) left += std::string(left.empty() ? "" : ", ") + what + " (" + tag + ")";
    }
    if (!left.empty())
      notice("CIF " + left + " not read: the parameter file holds neutral spherical atoms on local axes of its own");
  }

  // Anisotropic displacements, matched by label: a loop keyed by
  // _atom_site_aniso_label, or, as older files write it, by
  // _atom_site_label, or columns of the atom-site loop itself.
  const Block::Loop* ul = b.loop_with("_atom_site_aniso_label");
  for (const char* t : {"_atom_site_aniso_u_11", "_atom_site_aniso_b_11"})
    if (!ul) ul = b.loop_with(t);
  if (ul) {
    const bool in_sites = ul == &al;
    int c[7] = {-1, -1, -1, -1, -1, -1, -1};
    const char* tags[7] = {"_atom_site_aniso_label", "_atom_site_aniso_u_11", "_atom_site_aniso_u_22", "_atom_site_aniso_u_33",
                           "_atom_site_aniso_u_12", "_atom_site_aniso_u_13", "_atom_site_aniso_u_23"};
    for (size_t k = 0; k < ul->tags.size(); ++k)
      for (int j = 0; j < 7; ++j)
        if (ul->tags[k] == tags[j]) c[j] = static_cast<int>(k);
    for (size_t k = 0; k < ul->tags.size() && c[0] < 0; ++k)
      if (ul->tags[k] == "_atom_site_label") c[0] = static_cast<int>(k);
    if (c[0] < 0)
      errorw(st, 0, "MISSING COLUMN IN THE ANISOTROPIC LOOP OF CIF FILE",
             "file " + rtrim(f.name) + "   line " + std::to_string(ul->line), "expecting _atom_site_aniso_label");
    // The tensor given as B (8 pi^2 U), as some programs write it; a loop
    // may hold both sets, each row giving one and '?' in the other.
    const char* btags[7] = {"", "_atom_site_aniso_b_11", "_atom_site_aniso_b_22", "_atom_site_aniso_b_33",
                            "_atom_site_aniso_b_12", "_atom_site_aniso_b_13", "_atom_site_aniso_b_23"};
    int cb[7] = {c[0], -1, -1, -1, -1, -1, -1};
    for (size_t k = 0; k < ul->tags.size(); ++k)
      for (int j = 1; j < 7; ++j)
        if (ul->tags[k] == btags[j]) cb[j] = static_cast<int>(k);
    const bool have_b = std::all_of(cb + 1, cb + 7, [](int k) { return k >= 0; });
    const bool have_u = std::all_of(c + 1, c + 7, [](int k) { return k >= 0; });
    // The dimensionless beta form is not read: said, as the loop is
    // otherwise whole.
    const bool beta = std::any_of(ul->tags.begin(), ul->tags.end(),
                                  [](const std::string& t) { return starts(t, "_atom_site_aniso_beta_"); });
    if (!have_u && (!have_b || std::any_of(c + 1, c + 7, [](int k) { return k >= 0; })))
      for (int j = 1; j < 7; ++j)
        if (c[j] < 0)
          errorw(st, 0, "MISSING COLUMN IN THE ANISOTROPIC LOOP OF CIF FILE",
                 "file " + rtrim(f.name) + "   line " + std::to_string(ul->line),
                 std::string("expecting ") + tags[j] + " (or all of _atom_site_aniso_b_11 .. _23)" +
                     (beta ? "; the beta form (_atom_site_aniso_beta_11 ..) is not read: give U or B" : ""));
    for (const auto& row : ul->rows) {
      const Token& lab = row[static_cast<size_t>(c[0])];
      if (std::find(dummies.begin(), dummies.end(), lab.text) != dummies.end()) continue;
      ImpAtom* a = nullptr;
      for (size_t k = 0; k < m.atoms.size() && !a; ++k)
        if (labels[k] == lab.text) a = &m.atoms[k];
      if (!a) {
        at_line(lab.line);
        bad_value(st, f, "ANISOTROPIC DISPLACEMENT OF AN UNKNOWN ATOM " + lab.text);
      }
      auto unknown = [&](const int* cols) {
        return std::all_of(cols + 1, cols + 7, [&](int k) { return missing(row[static_cast<size_t>(k)]); });
      };
      // In the atom-site loop an isotropic atom leaves its tensor unknown.
      if (in_sites && (!have_u || unknown(c)) && (!have_b || unknown(cb))) continue;
      const bool as_b = have_b && (!have_u || (unknown(c) && !unknown(cb)));
      const int* cols = as_b ? cb : c;
      double su = 0.0;
      for (int j = 1; j < 7; ++j) {
        double& u = a->u[static_cast<size_t>(j - 1)];
        number(row[static_cast<size_t>(cols[j])], std::string(as_b ? btags[j] : tags[j]) + " OF ATOM " + lab.text, u, su);
        if (as_b) u /= 8.0 * kPi * kPi;
      }
      a->utype = 2;
    }
  }
  // An atom the file calls anisotropic without its row goes on with its
  // Ueq: said, as a lost row is otherwise unseen.
  for (size_t k = 0; k < m.atoms.size(); ++k)
    if (m.atoms[k].utype != 2 && (lower(adp_types[k]) == "uani" || lower(adp_types[k]) == "bani")) {
      st.io.to_log(" WARNING: atom " + labels[k] + ": _atom_site_adp_type " + adp_types[k] +
                   " but no _atom_site_aniso row: isotropic U (the Ueq) written");
      ++st.options.warnings;
    }
  for (const auto& [k, t] : no_u)
    if (m.atoms[k].utype != 2) {
      at_line(t->line);
      bad_value(st, f, "NO DISPLACEMENT FOR ATOM " + m.atoms[k].name + ": U (OR B) IS '" + t->text +
                           "' AND NO _atom_site_aniso ROW: give the value in the file");
    }
  // Left until the atoms have their types: a file without type symbols
  // gets them from the labels.
  CifChecks& later = st.cif_checks;
  later = CifChecks{};
  auto item = [&](const char* tag) {
    const auto it = b.items.find(tag);
    return it == b.items.end() || missing(it->second) ? std::string() : it->second.text;
  };
  later.formula = item("_chemical_formula_sum");
  later.z = item("_cell_formula_units_z");
  later.origin_group = origin_group;
  later.origin_named = origin_named;
  finish_model(st);
}

void cif_typed_checks(ImportState& st) {
  const ImportModel& m = st.model;
  const int origin_group = st.cif_checks.origin_group;
  const std::string& origin_named = st.cif_checks.origin_named;
  if (origin_group > 0) {
    // Atoms closer than 0.6 of their radii sum (1.2 overlap limits) are
    // in no real structure (the closest known, a Cr-Cr quintuple bond, is
    // at 0.65): when one choice brings atoms that close and the other does
    // not, the coordinates are of the other.
    const std::string one = trim(std::string(zlib::spacegroups.spacegrp[static_cast<size_t>(origin_group)])) + " :1";
    const ClosestPair c2 = closest_pair(m.ops, m.cell, m.atoms);
    const ClosestPair c1 = closest_pair(
        zlib::hall_operators(zlib::spacegroups.spacegrp_hall_origin1[static_cast<size_t>(origin_group)]), m.cell,
        m.atoms);
    constexpr double kImpossible = 1.2;
    auto pair_text = [&](const ClosestPair& c) {
      return "atoms " + m.atoms[c.i].name + " and " + m.atoms[c.j].name + " come " + trim(fio::fmt_f(c.d, 8, 3)) +
             " A apart";
    };
    std::string fit;
    if (c2.share < kImpossible && !(c1.share < kImpossible))
      fit = " The coordinates fit origin choice 1: with choice 2, " + pair_text(c2) +
            ", closer than two atoms can be, and with choice 1 no atoms come that close; write the symbol '" + one +
            "'.";
    else if (c1.share < kImpossible && !(c2.share < kImpossible))
      fit = " The coordinates fit choice 2: with origin choice 1, " + pair_text(c1) + ".";
    say_notice(st, origin_named + " names no origin choice: the table's origin choice 2 (inversion centre at the origin) is"
                                  " taken; for origin choice 1 write '" + one + "', give its Hall symbol or list the operators"
                                  " (_space_group_symop_operation_xyz)." + fit);
  }
  if (!check_formula(st)) warn_ambiguous_occupancies(st);
}

}  // namespace zimport
