// The XYZ and SDF readers: Cartesian molecules. Without a cell the molecule
// is put in a cubic P1 box 20 A wider than its extent, so that no copy
// under a lattice translation comes near it; a CELL line of an XYZ file
// gives the cell, coordinates then in angstroms along the PDB frame's axes
// when the cell is not orthogonal.
#include <algorithm>
#include <cmath>

#include "core/import_errors.h"
#include "core/text_tools.h"
#include "model/symmetry_ops.h"
#include "readers/readers.h"
#include "state/import_state.h"

namespace zimport {

namespace {

// The element of a name: its first two letters at most, in the suite's case.
std::string element_of(const std::string& name) {
  size_t n = 0;
  while (n < name.size() && n < 2 && std::isalpha(static_cast<unsigned char>(name[n]))) ++n;
  return element_case(name.substr(0, n));
}

std::string signed_int(int v) { return (v > 0 ? "+" : "") + std::to_string(v); }

// Unique names: the element and the atom's number (C3, Br12).
std::string numbered(const std::string& el, size_t i) { return head(el + std::to_string(i), 5); }

// Cartesian positions (in xyz) to fractional in a box or the given cell.
void place(ImportState& st) {
  ImportModel& m = st.model;
  if (!m.have_cell) {
    double ext = 0.0;
    for (int k = 0; k < 3; ++k) {
      double lo = 1e300, hi = -1e300;
      for (const ImpAtom& a : m.atoms) {
        lo = std::min(lo, a.xyz[static_cast<size_t>(k)]);
        hi = std::max(hi, a.xyz[static_cast<size_t>(k)]);
      }
      ext = std::max(ext, hi - lo);
    }
    const double L = std::ceil(ext + 20.0);
    if (!(L < 1e5)) errorw(st, 0, "MOLECULE TOO LARGE FOR A BOX", "file " + rtrim(st.input.name), "extent over 100000 A");
    m.cell = {L, L, L, 90.0, 90.0, 90.0};
    m.have_cell = true;
    // A molecule in a box: P1 and a wavelength are part of the box, not
    // something the file left out.
    m.ops = {SymOp{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}}};
    std::string wave;
    if (!(m.wavelength > 0.0)) {
      m.wavelength = 0.71073;
      wave = ", wavelength 0.71073 A";
    }
    st.io.to_log("Notice:  CELL a b c alpha beta gamma  LINE not found: cubic box of " + std::to_string(static_cast<int>(L)) +
                 " A assumed, P1" + wave);
  }
  const double d = kPi / 180.0;
  const auto& c = m.cell;
  const double ca = std::cos(c[3] * d), cb = std::cos(c[4] * d), cg = std::cos(c[5] * d), sg = std::sin(c[5] * d);
  const double v = std::sqrt(std::max(1e-12, 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg));
  // Inverse of the upper-triangular orthogonalisation matrix.
  const double m11 = c[0], m12 = c[1] * cg, m13 = c[2] * cb, m22 = c[1] * sg, m23 = c[2] * (ca - cb * cg) / sg,
               m33 = c[2] * v / sg;
  for (ImpAtom& a : m.atoms) {
    const double z = a.xyz[2] / m33;
    const double y = (a.xyz[1] - m23 * z) / m22;
    const double x = (a.xyz[0] - m12 * y - m13 * z) / m11;
    a.xyz = {x, y, z};
  }
}

}  // namespace

void readxyz(ImportState& st) {
  InputFile& f = st.input;
  ImportModel& m = st.model;
  st.io.to_log("Start SUBROUTINE READXYZ");
  f.rewind();
  std::string line;
  int resnum = 1;
  bool standard = false;
  size_t declared = 0;
  // The usual layout: a count line, a title line, then the atoms.
  if (!f.lines.empty()) {
    const auto w = words(f.lines[0]);
    double n = 0;
    if (w.size() == 1 && plain_number(w[0], n) && n >= 1 && n <= 1e7 && n == std::floor(n)) {
      standard = true;
      declared = static_cast<size_t>(n);
      f.next(line);
    }
  }
  bool title = standard;
  while (f.next(line)) {
    const std::string c = clean(line);
    const auto w = words(c);
    if (!w.empty() && upper(w[0]) == "CELL") {
      if (w.size() < 7) bad_value(st, f, "EXPECTING  CELL a b c alpha beta gamma");
      for (size_t k = 0; k < 6; ++k)
        if (!plain_number(w[k + 1], m.cell[k])) bad_value(st, f, "CANNOT READ CELL VALUE '" + w[k + 1] + "'");
      m.have_cell = true;
      title = false;
      continue;
    }
    if (title) {
      title = false;
      continue;
    }
    if (w.empty()) {
      ++resnum;
      continue;
    }
    if (w.size() != 4 && w.size() != 6) bad_value(st, f, "EXPECTING  atom_name X Y Z  [residue_name residue_number]");
    ImpAtom a;
    a.line = f.lineno();
    const std::string el = element_of(w[0]);
    if (el.empty()) bad_value(st, f, "ATOM NAME '" + w[0] + "' DOES NOT START WITH AN ELEMENT");
    for (size_t k = 0; k < 3; ++k)
      if (!plain_number(w[k + 1], a.xyz[k])) bad_value(st, f, "CANNOT READ COORDINATE '" + w[k + 1] + "'");
    a.resname = "xyz";
    a.resnum = resnum;
    // A bare element symbol names no atom: numbered, of that element. A
    // label ("HO6", "HN1A", "CB") leaves the type blank, so that it is
    // found from the label as for a CIF without type symbols.
    if (upper(w[0]) == upper(el)) {
      a.name = numbered(el, m.atoms.size() + 1);
      a.chem = el;
    } else {
      a.name = head(w[0], 5);
    }
    if (w.size() == 6) {
      a.resname = head(w[4], 3);
      if (!int_number(w[5], -999, 9999, a.resnum)) bad_value(st, f, "CANNOT READ RESIDUE NUMBER '" + w[5] + "'");
    }
    m.atoms.push_back(a);
  }
  if (standard && declared != m.atoms.size())
    errorw(st, 0, "WRONG ATOM COUNT IN XYZ FILE", where(f),
           "the first line says " + std::to_string(declared) + " atoms, the file holds " + std::to_string(m.atoms.size()));
  st.io.to_log("number of atoms found : " + std::to_string(m.atoms.size()));
  place(st);
  finish_model(st);
}

void read_sdf(ImportState& st) {
  InputFile& f = st.input;
  ImportModel& m = st.model;
  st.io.to_log("Start SUBROUTINE READ_SDF");
  // No wavelength in a molecule file: the box gets the default one, said.
  m.wavelength = 0.0;
  f.rewind();
  std::string line;
  for (int k = 0; k < 4; ++k)
    if (!f.next(line)) bad_value(st, f, "SDF FILE CUT BEFORE ITS COUNTS LINE");
  if (!contains(line, "V2000")) bad_value(st, f, "ONLY V2000 MOLECULE BLOCKS ARE READ: no V2000 on the counts line");
  int na = 0, nb = 0;
  std::vector<std::string> block_chg, block_iso, chg, iso;
  if (!int_number(cols(line, 1, 3), 1, 999, na) || !int_number(cols(line, 4, 6), 0, 999, nb))
    bad_value(st, f, "CANNOT READ THE ATOM AND BOND COUNTS IN COLUMNS 1-3 AND 4-6");
  for (int i = 1; i <= na; ++i) {
    if (!f.next(line)) bad_value(st, f, "SDF FILE CUT: " + std::to_string(na) + " ATOMS ANNOUNCED, " +
                                            std::to_string(i - 1) + " READ");
    ImpAtom a;
    a.line = f.lineno();
    for (size_t k = 0; k < 3; ++k)
      if (!plain_number(cols(line, 1 + 10 * k, 10 + 10 * k), a.xyz[k]))
        bad_value(st, f, "CANNOT READ COORDINATE IN COLUMNS " + std::to_string(1 + 10 * k) + "-" + std::to_string(10 + 10 * k));
    const std::string el = element_of(trim(cols(line, 32, 34)));
    if (el.empty()) bad_value(st, f, "NO ELEMENT SYMBOL IN COLUMNS 32-34");
    a.chem = el;
    a.name = numbered(el, static_cast<size_t>(i));
    a.resname = "MOL";
    // The atom block's mass difference (columns 35-36) and charge code
    // (37-39: 1 to 7 for +3 .. -3, 4 a radical), unless M  ISO / M  CHG
    // lines give them.
    int dd = 0, ccc = 0;
    if (int_number(cols(line, 35, 36), -3, 4, dd) && dd != 0) block_iso.push_back(a.name + " mass difference " + signed_int(dd));
    if (int_number(cols(line, 37, 39), 0, 7, ccc) && ccc != 0 && ccc != 4) block_chg.push_back(a.name + " " + signed_int(4 - ccc));
    m.atoms.push_back(a);
  }
  for (int b = 1; b <= nb; ++b) {
    if (!f.next(line)) bad_value(st, f, "SDF FILE CUT IN ITS BOND BLOCK");
    int x = 0, y = 0;
    if (!int_number(cols(line, 1, 3), 1, na, x) || !int_number(cols(line, 4, 6), 1, na, y))
      bad_value(st, f, "BOND OF ATOMS OUTSIDE 1 TO " + std::to_string(na));
  }
  m.bonds_read = nb;
  // The properties block up to M  END: charges and isotopes by atom number.
  bool chg_lines = false, iso_lines = false;
  for (size_t k = f.pos; k < f.lines.size(); ++k) {
    const std::string& l = f.lines[k];
    if (starts(l, "M  END") || trim(l) == "$$$$") break;
    const bool c = starts(l, "M  CHG"), i = starts(l, "M  ISO");
    if (!c && !i) continue;
    (c ? chg_lines : iso_lines) = true;
    const std::vector<std::string> w = words(l.substr(6));
    for (size_t j = 1; j + 1 < w.size(); j += 2) {
      int at = 0, v = 0;
      if (!int_number(w[j], 1, na, at) || !int_number(w[j + 1], -999, 999, v)) continue;
      const std::string& name = m.atoms[static_cast<size_t>(at - 1)].name;
      if (c && v != 0) chg.push_back(name + " " + signed_int(v));
      if (i) iso.push_back(name + " mass " + std::to_string(v));
    }
  }
  std::vector<std::string> unused = chg_lines ? chg : block_chg;
  for (const std::string& t : iso_lines ? iso : block_iso) unused.push_back(t);
  // Each atom gets the element's neutral populations and scattering.
  warn_not_used(st, "formal charges and isotopes of the SDF file are not used, the atoms are imported neutral, of the element's scattering",
                unused);
  // Records after the first ("$$$$" ends one) are not read: said, not
  // dropped in silence.
  size_t more = 0;
  bool ended = false;
  for (size_t k = f.pos; k < f.lines.size(); ++k) {
    const std::string t = trim(f.lines[k]);
    if (t == "$$$$") {
      ended = true;
    } else if (ended && !t.empty()) {
      ++more;
      ended = false;
    }
  }
  if (more > 0) {
    const std::string text = "SDF file of " + std::to_string(more + 1) +
                             " molecule records: the first is read, the " + std::to_string(more) + " after it " +
                             (more > 1 ? "are" : "is") + " not read (to import another, give a file holding that record alone)";
    say_notice(st, text);
  }
  st.io.to_log("number of atoms found : " + std::to_string(m.atoms.size()));
  place(st);
  finish_model(st);
}

}  // namespace zimport
