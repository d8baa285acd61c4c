// The PDB reader: CRYST1 cell and space group, the symmetry of REMARK 290
// (else of the cards and CENTRO remark that Zerna's PDB writer lists, else
// of the symbol), SCALEn when given, ATOM/HETATM positions in
// angstroms made fractional, and ANISOU tensors made crystal-axis U.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "Lib/elements.h"
#include "core/import_errors.h"
#include "core/text_tools.h"
#include "model/symmetry_ops.h"
#include "readers/readers.h"
#include "state/import_state.h"

namespace zimport {

namespace {

using Mat = std::array<std::array<double, 3>, 3>;

// The PDB frame: a along x, b in the xy plane.
Mat orthogonalisation(const std::array<double, 6>& c) {
  const double d = kPi / 180.0;
  const double ca = std::cos(c[3] * d), cb = std::cos(c[4] * d), cg = std::cos(c[5] * d), sg = std::sin(c[5] * d);
  const double v = std::sqrt(std::max(0.0, 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg));
  return {{{c[0], c[1] * cg, c[2] * cb}, {0.0, c[1] * sg, c[2] * (ca - cb * cg) / sg}, {0.0, 0.0, c[2] * v / sg}}};
}

Mat inverse(const Mat& a) {
  Mat b{};
  b[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  b[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
  b[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
  b[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  b[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
  b[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
  b[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  b[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
  b[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  const double det = a[0][0] * b[0][0] + a[0][1] * b[1][0] + a[0][2] * b[2][0];
  for (auto& r : b)
    for (double& x : r) x /= det;
  return b;
}

// Reciprocal lengths a*, b*, c*.
std::array<double, 3> reciprocal(const std::array<double, 6>& c) {
  const Mat M = orthogonalisation(c);
  const Mat S = inverse(M);
  std::array<double, 3> r{};
  for (size_t i = 0; i < 3; ++i) r[i] = std::sqrt(S[i][0] * S[i][0] + S[i][1] * S[i][1] + S[i][2] * S[i][2]);
  return r;
}

}  // namespace

void readpdb(ImportState& st) {
  InputFile& f = st.input;
  ImportModel& m = st.model;
  st.io.to_log("Start SUBROUTINE READPDB");
  st.io.to_console("now reading atom coordinates in PDB file...");
  std::string line;
  Mat S{};
  std::array<double, 3> T{};
  int scale_rows = 0;
  std::vector<SymOp> remark_ops;
  std::vector<int> remark_lines, card_lines;
  // Zerna's writer: "REMARK SYMMETRY OPERATORS FOR SPACE GROUP: ...", one
  // "REMARK      2     555   -X , Y,  1/2-Z" line per card, "REMARK  CENTRO";
  // the lattice letter is that of the CRYST1 symbol.
  std::vector<SymOp> card_ops;
  bool card_block = false, centro = false;
  bool zerna_file = false;  // written by Zerna: "REMARK  Zerna File :" first
  int cryst1_line = 0;
  f.rewind();
  // Header: cell, symbol, scale rows, REMARK 290 operators.
  while (f.next(line)) {
    if (m.wavelength == 0.0 && contains(line, "WAVELENGTH") && line.find(':') != std::string::npos) {
      const std::vector<std::string> w = words(line.substr(line.find(':') + 1));
      if (w.empty() || !plain_number(w[0], m.wavelength)) m.wavelength = 0.0;
    }
    if (f.lineno() == 1 && starts(line, "REMARK  Zerna File :")) zerna_file = true;
    if (starts(line, "CRYST1")) {
      const char* what[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
      const size_t col[7] = {7, 16, 25, 34, 41, 48, 55};
      for (size_t k = 0; k < 6; ++k) {
        if (!plain_number(cols(line, col[k], col[k + 1] - 1), m.cell[k]))
          bad_value(st, f, std::string("CANNOT READ CELL ") + what[k] + " IN COLUMNS " + std::to_string(col[k]) + "-" +
                               std::to_string(col[k + 1] - 1) + " OF CRYST1");
      }
      m.have_cell = true;
      m.sgsymbol = trim(cols(line, 56, 66));
      // The PDB writes an R group on hexagonal axes with the letter H
      // ("H 3", "H 3 2", "H -3 c"): the table's own setting.
      if (m.sgsymbol.size() > 1 && (m.sgsymbol[0] == 'H' || m.sgsymbol[0] == 'h') && m.sgsymbol[1] == ' ') {
        const int n = table_number("R" + m.sgsymbol.substr(1));
        if (zlib::is_rhombohedral(n)) m.sgsymbol = "R" + m.sgsymbol.substr(1);
      }
      // Written as the table's symbol, so that Zerna finds the group's number.
      if (const int n = table_number(m.sgsymbol)) m.sgsymbol = trim(std::string(zlib::spacegroups.spacegrp[static_cast<size_t>(n)]));
      cryst1_line = f.lineno();
    } else if (starts(line, "SCALE") && line.size() > 5 && line[5] >= '1' && line[5] <= '3') {
      const size_t r = static_cast<size_t>(line[5] - '1');
      const std::vector<std::string> w = words(from_col(line, 7));
      if (w.size() < 3) bad_value(st, f, "ERROR READIND SCALE: expecting 3 real numbers:  SCALE#  M#1  M#2 M#3");
      for (size_t k = 0; k < 3; ++k)
        if (!plain_number(w[k], S[r][k])) bad_value(st, f, "ERROR READIND SCALE: expecting 3 real numbers");
      T[r] = 0.0;
      if (w.size() >= 4 && !plain_number(w[3], T[r])) bad_value(st, f, "ERROR READIND SCALE: unreadable translation");
      ++scale_rows;
    } else if (starts(line, "REMARK SYMMETRY OPERATORS FOR SPACE GROUP")) {
      card_block = true;
    } else if (card_block && starts(line, "REMARK") && !starts(line, "REMARK 290") && contains(line, " 555 ")) {
      SymOp op{};
      std::string why;
      const std::string text = line.substr(line.find(" 555 ") + 5);
      if (!parse_triplet(text, op, why)) bad_value(st, f, "CANNOT READ SYMMETRY OPERATOR '" + trim(text) + "': " + why);
      card_ops.push_back(op);
      card_lines.push_back(f.lineno());
    } else if (card_block && starts(line, "REMARK") && trim(line.substr(6)) == "CENTRO") {
      centro = true;
    } else if (starts(line, "REMARK 290") && contains(line, "555 ")) {
      // "REMARK 290     2555   -X,Y+1/2,-Z"
      const std::vector<std::string> w = words(from_col(line, 11));
      if (w.size() >= 2 && w[0].size() >= 4 && w[0].substr(w[0].size() - 3) == "555") {
        SymOp op{};
        std::string why;
        if (!parse_triplet(w[1], op, why)) bad_value(st, f, "CANNOT READ SYMMETRY OPERATOR '" + w[1] + "': " + why);
        remark_ops.push_back(op);
        remark_lines.push_back(f.lineno());
      }
    }
  }
  // A model without a crystal (no CRYST1, or the 1 A cell that marks one)
  // goes into a cubic P1 box, as an XYZ molecule does: in a 1 A cell every
  // atom would overlap its own lattice copies.
  const bool unit_cell = m.have_cell && m.cell[0] == 1.0 && m.cell[1] == 1.0 && m.cell[2] == 1.0 && m.cell[3] == 90.0 &&
                         m.cell[4] == 90.0 && m.cell[5] == 90.0 && remark_ops.empty() &&
                         (m.sgsymbol.empty() || no_blanks(m.sgsymbol) == "P1");
  const bool boxed = (!m.have_cell || unit_cell) && scale_rows < 3;
  if (!m.have_cell || unit_cell) {
    st.io.to_log(unit_cell ? " Warning !!!   CRYST1 gives the 1 A cell of a structure that is no crystal"
                           : " Warning !!!   neither CRYST1 (CELL) nor SCALE is specified in PDB file");
    if (!boxed) st.io.to_log(" assuming an arbitrary unit cell ");
    m.cell = {1.0, 1.0, 1.0, 90.0, 90.0, 90.0};
    m.have_cell = true;
    m.sgsymbol.clear();
    ++st.options.warnings;
  }
  // Operators checked against the cell of CRYST1 (the box of a file
  // without one takes any).
  if (cryst1_line > 0 && !unit_cell) {
    check_listed_ops(st, f, remark_ops, remark_lines);
    check_listed_ops(st, f, card_ops, card_lines);
  }
  if (!remark_ops.empty()) {
    m.ops = remark_ops;
    notice_completed_group(st, m.ops, "REMARK 290");
  } else if (!card_ops.empty()) {
    // The model's own operators: a setting the table lacks (P 1 21/n 1)
    // reads back as written.
    m.ops = card_ops;
    // An R group on rhombohedral axes (Zerna's own file of such a model)
    // lists every operator: the hexagonal centrings are not its lattice's.
    char lattice = m.sgsymbol.empty() ? 'P' : m.sgsymbol[0];
    if (lattice == 'R' && !ops_fit_cell(ops_from_symbol(m.sgsymbol), m.cell)) lattice = 'P';
    for (const SymOp& c : centring_ops(lattice)) m.ops.push_back(c);
    if (centro) m.ops.push_back(SymOp{{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}, {0, 0, 0}});
  } else if (!m.sgsymbol.empty()) {
    m.ops = ops_from_symbol(m.sgsymbol);
    // A setting the table lacks ("P 1 21/n 1", "I 1 2 1"): the operators of
    // its Hall symbol.
    if (m.ops.empty())
      if (const zlib::OtherSetting* other = other_setting_named(m.sgsymbol)) {
        m.ops = zlib::hall_operators(other->hall);
        m.sgsymbol = std::string(other->hm);
        st.io.to_log(" Operators of " + m.sgsymbol + " from its Hall symbol " + std::string(other->hall) +
                     " in the table of other settings");
      }
    if (m.ops.empty()) {
      // Imported as P1 the structure would lose its symmetry.
      f.pos = static_cast<size_t>(cryst1_line);
      bad_value(st, f, "SPACE GROUP '" + m.sgsymbol + "' OF CRYST1 IS NOT IN THE TABLE OF STANDARD SETTINGS: "
                       "write its symbol as in the International Tables or add the operators as REMARK 290 lines");
    }
    // The table has the R groups on hexagonal axes only.
    if (!ops_fit_cell(m.ops, m.cell)) {
      // An R group on a cell of rhombohedral axes: CRYST1 can name that
      // setting, or hold the hexagonal cell ("H") the table's operators fit.
      std::string other_ways;
      if (zlib::is_rhombohedral(zlib::standard_number(m.ops))) {
        const std::string on_r = m.sgsymbol + " :R";
        const zlib::OtherSetting* r = other_setting_named(on_r);
        if (r != nullptr && on_r.size() <= 11 && ops_fit_cell(zlib::hall_operators(r->hall), m.cell))
          other_ways = "write the symbol '" + on_r + "' (rhombohedral axes) in columns 56-66 of CRYST1, or 'H" +
                       m.sgsymbol.substr(1) + "' with the cell and coordinates on hexagonal axes, or ";
      }
      f.pos = static_cast<size_t>(cryst1_line);
      bad_value(st, f, "THE OPERATORS OF SPACE GROUP '" + m.sgsymbol + "' IN THE TABLE OF STANDARD SETTINGS"
                       " (HEXAGONAL AXES FOR THE R GROUPS) DO NOT FIT THE CELL OF CRYST1: " + other_ways +
                       "add the operators as REMARK 290 lines");
    }
  }
  // The SCALEn rows define the frame when all three are given; else the
  // PDB convention.
  if (scale_rows < 3) {
    S = inverse(orthogonalisation(m.cell));
    T = {0.0, 0.0, 0.0};
  } else {
    // SCALEn carry six decimals: rows that are the cell's own matrix to that
    // rounding would scale the positions by up to a few parts in 1e5 (some
    // thousandths of an angstrom across a long axis), so the exact matrix
    // of the cell is taken; another frame keeps its rows.
    const Mat C = inverse(orthogonalisation(m.cell));
    bool same = true;
    for (size_t i = 0; i < 3; ++i) {
      if (std::fabs(T[i]) > 1e-5) same = false;
      for (size_t j = 0; j < 3; ++j)
        if (!(std::fabs(S[i][j] - C[i][j]) <= 1e-5)) same = false;
    }
    if (same) {
      S = C;
      T = {0.0, 0.0, 0.0};
    }
  }
  const std::array<double, 3> rs = reciprocal(m.cell);

  f.rewind();
  const size_t first_atom = m.atoms.size();
  // An ANISOU record repeats columns 7-27 of its atom's record: the serial
  // finds the atom, name, altloc and residue must agree. By serial, since
  // a file may list its ANISOU records after the atoms.
  std::vector<std::string> ids;                        // columns 13-27 of each atom, fields trimmed
  std::map<std::string, std::vector<size_t>> serials;  // columns 7-11 to the atoms, in file order
  auto id_of = [](const std::string& l) {
    return trim(cols(l, 13, 16)) + "|" + trim(cols(l, 17, 17)) + "|" + trim(cols(l, 18, 20)) + "|" +
           trim(cols(l, 22, 22)) + "|" + trim(cols(l, 23, 26)) + "|" + trim(cols(l, 27, 27));
  };
  int later_models = 0;     // MODEL records after the first model's end
  std::vector<char> chain;  // column 22 of each atom
  std::vector<char> icode;  // column 27: insertion code
  int unread_resnum = 0, first_unread = 0;  // blank or not a number (A000 past 9999)
  std::vector<std::string> charged;         // atom and its charge (columns 79-80)
  std::vector<std::string> blank_occ;       // atoms with columns 55-60 blank
  while (f.next(line)) {
    if (starts(line, "ATOM") || starts(line, "HETATM")) {
      ImpAtom a;
      a.line = f.lineno();
      chain.push_back(line.size() >= 22 ? line[21] : ' ');
      icode.push_back(line.size() >= 27 ? line[26] : ' ');
      a.name = trim(cols(line, 13, 16));
      if (a.name.empty()) bad_value(st, f, "ERROR IN  READING ATOM_NAME in COL(13:17)");
      // Zerna writes a four-character name ending in A to J digit first
      // ("H8AA" as "1H8A", J as ":"): its own file gives the name back.
      if (zerna_file && a.name.size() == 4 && ((a.name[0] >= '1' && a.name[0] <= '9') || a.name[0] == ':'))
        a.name = a.name.substr(1) + static_cast<char>('A' + (a.name[0] - '1'));
      a.resname = pad(trim(cols(line, 18, 20)), 3);
      int rn = 0;
      if (int_number(cols(line, 23, 26), -999, 9999, rn))
        a.resnum = rn;
      else if (unread_resnum++ == 0)
        first_unread = f.lineno();
      {
        const std::string alt = cols(line, 17, 17);
        const char c = alt.empty() ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(alt[0])));
        // Every alternate location is a part of its own: A to D take the
        // letters a to d, later ones (E, ...) and digits a free letter or
        // a warning when the names are made, never a bond to the others.
        a.disorder = (c >= 'a' && c <= 'z') ? c - 'a' + 1 : (c >= '1' && c <= '9') ? c - '0' : 0;
      }
      std::array<double, 3> xc{};
      // A line that ends inside the coordinates was cut: what is left of a
      // field would read as another number.
      const size_t end = rtrim(line).size();
      if (end > 30 && end < 54)
        bad_value(st, f, "ERROR IN  READING XYZ in COL(31:54): the line ends at column " + std::to_string(end) +
                             ", inside the coordinates (cut?)");
      for (size_t k = 0; k < 3; ++k)
        if (!plain_number(cols(line, 31 + 8 * k, 38 + 8 * k), xc[k])) bad_value(st, f, "ERROR IN  READING XYZ in COL(31:54)");
      // A blank occupancy reads as 0 (F6.3), which the user has to be told.
      a.occ = 0.0;
      if (is_blank(cols(line, 55, 60)))
        blank_occ.push_back(a.name + " (line " + std::to_string(a.line) + ")");
      else if (!plain_number(cols(line, 55, 60), a.occ))
        bad_value(st, f, "ERROR IN  READING OCC in COL(55:60)");
      double b = 0.0;
      if (!is_blank(cols(line, 61, 66)) && !plain_number(cols(line, 61, 66), b))
        bad_value(st, f, "ERROR IN  READING B in COL(61:66)");
      a.utype = 1;
      a.u[0] = b / (8.0 * kPi * kPi);
      for (size_t i = 0; i < 3; ++i) {
        a.xyz[i] = T[i];
        for (size_t j = 0; j < 3; ++j) a.xyz[i] += S[i][j] * xc[j];
      }
      std::string el = trim(cols(line, 77, 78));
      if (!el.empty()) {
        a.chem = el.size() == 2 ? std::string(1, el[0]) + static_cast<char>(std::tolower(static_cast<unsigned char>(el[1]))) : el;
      } else {
        // No element column: the type comes from the name (a digit in
        // column 13 or a leading H is hydrogen). The names hold the element
        // right-justified in columns 13-14: with column 13 blank it is the
        // one letter in 14 (" CA " the alpha carbon, "CA  " calcium).
        const char c13 = line.size() >= 13 ? line[12] : ' ';
        const char c14 = line.size() >= 14 ? line[13] : ' ';
        // So "HG  " of a HETATM is mercury: a hydrogen's name starts in
        // column 14 (" HG ") or fills all four ("HG11"). Left to the name,
        // whose H check (a bond's length to another atom) still makes a
        // hydrogen of a name so misplaced, with a warning.
        const bool h_element = starts(line, "HETATM") && c13 == 'H' && std::isalpha(static_cast<unsigned char>(c14)) &&
                               is_blank(cols(line, 15, 16)) &&
                               zlib::zatomic(std::string("H") + static_cast<char>(std::tolower(static_cast<unsigned char>(c14)))) > 0;
        if ((c13 >= '1' && c13 <= '9') || (starts(a.name, "H") && !h_element))
          a.chem = "H";
        else if (c13 == ' ' && std::isalpha(static_cast<unsigned char>(c14)) &&
                 zlib::zatomic(std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c14)))) + " ") > 0)
          a.chem = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c14))));
        else
          a.chem = "";
      }
      const std::string charge = trim(cols(line, 79, 80));
      if (!charge.empty()) charged.push_back(a.name + " " + charge);
      serials[trim(cols(line, 7, 11))].push_back(ids.size());
      ids.push_back(id_of(line));
      st.model.atoms.push_back(a);
    } else if (starts(line, "ANISOU")) {
      if (ids.empty()) bad_value(st, f, "ANISOU BEFORE ANY ATOM");
      const std::string serial = trim(cols(line, 7, 11)), id = id_of(line);
      const auto same = serials.find(serial);
      size_t at = ids.size();
      if (same != serials.end())
        for (auto k = same->second.rbegin(); k != same->second.rend() && at == ids.size(); ++k)
          if (ids[*k] == id) at = *k;
      if (at == ids.size()) {
        const std::string named = trim(cols(line, 13, 27));
        if (same == serials.end())
          bad_value(st, f, "ANISOU OF SERIAL '" + serial + "' (" + named +
                               "): NO ATOM OR HETATM RECORD BEFORE IT HAS THIS SERIAL IN COL(7:11)");
        const ImpAtom& other = m.atoms[first_atom + same->second.back()];
        bad_value(st, f, "ANISOU OF SERIAL '" + serial + "' (" + named +
                             ") DOES NOT AGREE IN COL(13:27) WITH THE ATOM OF THIS SERIAL, " + other.name + " AT LINE " +
                             std::to_string(other.line));
      }
      ImpAtom& target = m.atoms[first_atom + at];
      const std::vector<std::string> w = words(cols(line, 29, 70));
      if (w.size() < 6) bad_value(st, f, "ERROR IN READING ANISOU: expecting six integers in COL(29:70)");
      double uc[3][3];
      const int idx[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
      for (size_t k = 0; k < 6; ++k) {
        double v = 0.0;
        if (!plain_number(w[k], v)) bad_value(st, f, "ERROR IN READING ANISOU: expecting six integers in COL(29:70)");
        uc[idx[k][0]][idx[k][1]] = uc[idx[k][1]][idx[k][0]] = v * 1e-4;
      }
      // U in the crystal axes: S Uc S^T over a*_i a*_j.
      for (size_t k = 0; k < 6; ++k) {
        const size_t i = static_cast<size_t>(idx[k][0]), j = static_cast<size_t>(idx[k][1]);
        double t = 0.0;
        for (size_t p = 0; p < 3; ++p)
          for (size_t q = 0; q < 3; ++q) t += S[i][p] * uc[p][q] * S[j][q];
        target.u[k] = t / (rs[i] * rs[j]);
      }
      target.utype = 2;
    } else if (starts(line, "ENDMDL")) {
      // One model: the first. The others are counted, to be told.
      for (size_t k = f.pos; k < f.lines.size(); ++k)
        if (starts(f.lines[k], "MODEL")) ++later_models;
      break;
    }
  }
  if (later_models > 0) {
    const std::string text = "the PDB file holds " + std::to_string(later_models + 1) +
                             " models: the first is read, the " + std::to_string(later_models) + " after it " +
                             (later_models > 1 ? "are" : "is") + " not read";
    say_notice(st, text);
  }
  st.io.to_log("Nb of atoms in  PDB  file: " + std::to_string(m.atoms.size()));
  if (unread_resnum > 0) {
    const std::string l = " WARNING: the residue number (columns 23-26) of " + std::to_string(unread_resnum) +
                          " atom(s) is blank or no number from -999 to 9999, first at line " +
                          std::to_string(first_unread) + ": taken as 1";
    st.io.to_log(l);
    st.io.to_console(l);
    ++st.options.warnings;
  }
  // The populations are those of the neutral atoms.
  warn_not_used(st, "occupancy (columns 55-60) blank, taken as 0", blank_occ);
  warn_not_used(st, "formal charges of the PDB file (columns 79-80) are not used, the atoms are imported neutral", charged);
  if (boxed && !m.atoms.empty()) {
    // Cartesian so far (the 1 A cell); the U of a cubic cell are the
    // Cartesian ones.
    double ext = 0.0;
    for (size_t k = 0; k < 3; ++k) {
      double lo = 1e300, hi = -1e300;
      for (const ImpAtom& a : m.atoms) {
        lo = std::min(lo, a.xyz[k]);
        hi = std::max(hi, a.xyz[k]);
      }
      ext = std::max(ext, hi - lo);
    }
    const double L = std::ceil(ext + 20.0);
    if (!(L < 1e5)) errorw(st, 0, "MOLECULE TOO LARGE FOR A BOX", "file " + rtrim(f.name), "extent over 100000 A");
    m.cell = {L, L, L, 90.0, 90.0, 90.0};
    for (ImpAtom& a : m.atoms)
      for (double& x : a.xyz) x /= L;
    m.ops = {SymOp{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}}};
    st.io.to_log(" cubic box of " + std::to_string(static_cast<int>(L)) + " A assumed, P1");
  }
  // The model knows an atom by its name and residue number: chains that
  // number their residues alike, or residues told apart by an insertion
  // code alone, would give two atoms one identity.
  {
    std::string letters;
    for (char c : chain)
      if (c != ' ' && letters.find(c) == std::string::npos) letters += c;
    if (letters.size() > 1) {
      st.io.to_log(" NOTICE: chains " + letters + " in the PDB file: chain letters are not read, the atoms are told apart by name and residue number");
      ++st.options.notices;
    }
    std::map<std::string, size_t> first;
    for (size_t i = 0; i < m.atoms.size(); ++i) {
      const ImpAtom& a = m.atoms[i];
      const std::string key = a.name + "\n" + std::to_string(a.resnum) + "\n" + std::to_string(a.disorder);
      const auto it = first.emplace(key, i).first;
      const size_t j = it->second;
      if (j == i) continue;
      const ImpAtom& b = m.atoms[j];
      if (chain[j] == chain[i]) {
        // Residues 10 and 10A: the insertion code is not read either.
        if (icode[j] == icode[i]) continue;
        auto numbered = [&](size_t k) { return std::to_string(m.atoms[k].resnum) + (icode[k] == ' ' ? "" : std::string(1, icode[k])); };
        errorw(st, 0,
               "RESIDUES " + numbered(j) + " AND " + numbered(i) + " OF THE PDB FILE DIFFER BY THEIR INSERTION CODE ONLY: atom " +
                   a.name + " on lines " + std::to_string(b.line) + " and " + std::to_string(a.line),
               "insertion codes (column 27) are not read: an atom is known by its name and residue number only",
               "renumber the residues so that each has a number of its own");
      }
      errorw(st, 0,
             "CHAINS " + std::string(1, chain[j]) + " AND " + std::string(1, chain[i]) + " OF THE PDB FILE NUMBER THEIR RESIDUES ALIKE: atom " +
                 a.name + " of residue " + std::to_string(a.resnum) + " on lines " + std::to_string(b.line) + " and " +
                 std::to_string(a.line),
             "chain letters (column 22) are not read: an atom is known by its name and residue number only",
             "give each chain residue numbers of its own (for example chain " + std::string(1, chain[i]) +
                 " from 1001 on), or import one chain at a time");
    }
  }
  finish_model(st);
}

}  // namespace zimport
