// The XD reader: the master file (title, cell, wavelength, lattice and
// symmetry) and the parameter file (sizes, dummy atoms, atoms with their
// local axes, displacements and populations, kappa sets, extinction and
// scale factors). Axes, levels and populations come over unchanged.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "Lib/fortran_io.h"
#include "core/import_errors.h"
#include "core/text_tools.h"
#include "model/symmetry_ops.h"
#include "readers/readers.h"
#include "state/import_state.h"

namespace zimport {

namespace {

// The next line of `f`; the end of the file is a fatal error saying what
// was expected.
std::string need_line(ImportState& st, InputFile& f, const std::string& what) {
  std::string l;
  if (!f.next(l)) bad_value(st, f, "XD FILE ENDS BEFORE " + what);
  return l;
}

// n numbers from the start of a record, else a fatal error naming the line.
std::vector<double> need_numbers(ImportState& st, const InputFile& f, const std::string& line, size_t n,
                                 const std::string& what, size_t skip = 0) {
  const std::vector<std::string> w = free_words(line);
  std::vector<double> v(n, 0.0);
  if (w.size() < skip + n) bad_line(st, f, line, "CANNOT READ " + what + ": VALUES MISSING");
  for (size_t k = 0; k < n; ++k)
    if (!plain_number(w[skip + k], v[k])) bad_line(st, f, line, "CANNOT READ " + what + ": " + w[skip + k]);
  return v;
}

int need_int(ImportState& st, const InputFile& f, const std::string& line, const std::string& word, int lo, int hi,
             const std::string& what) {
  int v = 0;
  if (!int_number(word, lo, hi, v)) bad_line(st, f, line, "CANNOT READ " + what + ": " + word);
  return v;
}

std::string joined(const std::vector<std::string>& w, size_t from) {
  std::string s;
  for (size_t k = from; k < w.size(); ++k) s += (s.empty() ? "" : " ") + w[k];
  return s;
}

void warn(ImportState& st, const std::string& l1, const std::string& l2 = "") {
  st.io.to_log(l1);
  if (!l2.empty()) st.io.to_log(" " + l2);
  ++st.options.warnings;
}

// The centring translations of a lattice letter.
std::vector<std::array<int, 3>> centring(char lattice) {
  const int h = zlib::kSymTransDen / 2, t1 = zlib::kSymTransDen / 3, t2 = 2 * t1;
  switch (lattice) {
    case 'A': return {{0, h, h}};
    case 'B': return {{h, 0, h}};
    case 'C': return {{h, h, 0}};
    case 'I': return {{h, h, h}};
    case 'F': return {{0, h, h}, {h, 0, h}, {h, h, 0}};
    case 'R': return {{t2, t1, t1}, {t1, t2, t2}};
    default: return {};
  }
}

// The master file's keys; returns the handedness (R or L) of the local
// frame of each atom of its ATOM table, by XD name.
std::map<std::string, char> read_master(ImportState& st) {
  InputFile& f = st.input2;
  ImportModel& m = st.model;
  st.io.to_log("Reading XD master file: " + rtrim(f.name));
  st.io.to_log("---------------------------");
  f.rewind();
  std::vector<std::string> cards;
  std::vector<int> card_lines;
  bool centro = false;
  char lattice = 'P';
  std::string raw;
  std::map<std::string, char> hands;
  // After BANK or MODULE only the ATOM table is looked at.
  bool keys = true, table = false;
  while (f.next(raw)) {
    const std::vector<std::string> w = words(upper(clean(raw)));
    if (w.empty()) continue;
    const std::string& key = w[0];
    const std::string next = w.size() > 1 ? w[1] : std::string();
    if (key == "BANK" || key == "MODULE") keys = false;
    if (!keys) {
      if (key == "ATOM" && next == "ATOM0") {
        table = true;
      } else if (table && key == "END") {
        table = false;
      } else if (table && w.size() >= 7) {
        // ATOM ATOM0 AX1 ATOM1 ATOM2 AX2 R/L ...
        if (w[6] != "R" && w[6] != "L") bad_line(st, f, raw, "R/L COLUMN OF THE ATOM TABLE NEITHER R NOR L: " + w[6]);
        hands[key] = w[6][0];
      }
      continue;
    }
    if (key == "TITLE") {
      st.io.to_log("Reading TITLE: " + next);
      st.files.outbase = next;
      st.io.to_log("Saving compound PREFIX: " + next);
    } else if (key == "CELL") {
      st.io.to_log("Reading CELL: " + joined(w, 1));
      const std::vector<double> c = need_numbers(st, f, joined(w, 1), 6, "CELL");
      for (size_t k = 0; k < 6; ++k) m.cell[k] = c[k];
      m.have_cell = true;
    } else if (key == "CELLSD") {
      st.io.to_log("Reading CELLSD: " + joined(w, 1));
      const std::vector<double> c = need_numbers(st, f, joined(w, 1), 6, "CELLSD");
      for (size_t k = 0; k < 6; ++k) {
        if (c[k] < 0.0) bad_value(st, f, "CELLSD: A STANDARD UNCERTAINTY CANNOT BE NEGATIVE");
        m.cellsig[k] = c[k];
      }
    } else if (key == "WAVE") {
      st.io.to_log("Reading WAVE: " + next);
      m.wavelength = need_numbers(st, f, next, 1, "WAVE")[0];
    } else if (key == "LATT") {
      st.io.to_log("Reading LATT centro: " + next);
      if (next == "C")
        centro = true;
      else if (next == "A")
        centro = false;
      else
        bad_value(st, f, "CANNOT READ LATT centro (C or A): " + next);
      // "LATT C" alone: the letter comes from the same word.
      const std::string mode = w.size() > 2 ? w[2] : next;
      st.io.to_log("Reading LATT mode: " + mode);
      lattice = mode[0];
      if (std::string("PABCIFR").find(lattice) == std::string::npos) bad_value(st, f, "CANNOT READ LATT mode " + mode);
    } else if (key == "SYMM") {
      const std::string card = joined(w, 1);
      st.io.to_log("Reading SYMM: " + card);
      if (!card.empty()) {
        cards.push_back(card);
        card_lines.push_back(f.lineno());
      }
    }
  }
  if (!m.have_cell) errorw(st, 0, "NO CELL IN XD MASTER FILE", "file " + rtrim(f.name), "the cell lengths and angles are needed");
  // The identity first, once.
  m.ops.clear();
  m.ops.push_back(SymOp{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}});
  std::vector<SymOp> read;
  for (size_t k = 0; k < cards.size(); ++k) {
    SymOp op;
    std::string why;
    if (!parse_triplet(cards[k], op, why)) {
      f.pos = static_cast<size_t>(card_lines[k]);
      bad_value(st, f, "CANNOT READ SYMMETRY OPERATOR: " + why);
    }
    read.push_back(op);
    if (op != m.ops[0]) m.ops.push_back(op);
  }
  check_listed_ops(st, f, read, card_lines);
  for (const auto& t : centring(lattice)) m.ops.push_back(SymOp{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, t});
  if (centro) m.ops.push_back(SymOp{{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}, {0, 0, 0}});
  // The master file names no group: the name is that of the setting the
  // operators make (or of an R group on rhombohedral axes), when they make
  // one.
  m.sgsymbol = group_symbol(m.ops);
  st.io.to_log(m.sgsymbol.empty() ? std::string(" Space group: the operators are of no setting known, no name kept")
                                  : " Space group of the operators: " + m.sgsymbol);
  return hands;
}

// Coefficients of a Gram-Charlier expansion up to each order.
size_t gram_charlier_count(int order) { return order == 3 ? 10 : order == 4 ? 25 : order == 5 ? 46 : 74; }

// Axis letter of an XD axis code.
char invdecodax(int code) { return code == 1 ? 'X' : code == 2 ? 'Y' : code == 3 ? 'Z' : ' '; }

}  // namespace

void read_xd(ImportState& st) {
  InputFile& f = st.input;
  ImportModel& m = st.model;
  st.io.to_log("");
  st.io.to_log("### Starting XD_READ ");
  st.io.to_log("");
  m.multipole = true;
  m.head = "! Imported from XD  parameters files :  " + rtrim(st.files.input) + " , " + rtrim(st.files.input2) + "\n" +
           "! The XD databank containing WAVE functions was not imported.\n"
           "! Please select or modify, accordingly the equivalent files coming with Zerna: \n"
           "! WAVEF  -  contains wave functions for  calculating the spherical atomic form factors.\n"
           "! zerna.tab  -  contains 'best' zeta coefficients for calculating the valence deformation atomic form factors.\n";
  // A TITLE line sets the compound prefix (blank when it has no word);
  // without one the dialogue's base name stays.
  const std::map<std::string, char> hands = read_master(st);

  st.io.to_log("");
  st.io.to_log("Reading XD input file: " + rtrim(f.name));
  st.io.to_log("-------------------------- ");
  f.rewind();
  int natom = 0, nkappa = 0, nscale = 0, ndum = 0;
  bool usage = false;
  std::string raw;
  while (f.next(raw)) {
    const std::vector<std::string> w = words(upper(clean(raw)));
    if (w.empty()) continue;
    if (w[0] == "XDPARFILE" && w.size() > 2 && w[1] == "VERSION") {
      const std::string v = head(w[2], 3);
      st.io.to_log(" Reading XDPARFILE VERSION: " + v);
      if (v != "2") {
        warn(st, " !!! WARNING XDPARFILE VERSION different then assumed:  2 ", " !!! File may not be imported correctly ");
        m.head += "!!! WARNING XDPARFILE VERSION different then assumed:  2 \n!!! File may not be imported correctly \n";
      }
    } else if (w[0] == "USAGE") {
      st.io.to_log("Reading USAGE: " + joined(w, 1));
      if (w.size() < 15) bad_line(st, f, raw, "CANNOT READ USAGE LINE: 14 VALUES EXPECTED");
      natom = need_int(st, f, raw, w[1], 1, 1000000, "NUMBER OF ATOMS");
      nkappa = need_int(st, f, raw, w[4], 1, 1000000, "NUMBER OF KAPPA SETS");
      nscale = need_int(st, f, raw, w[6], 0, 1000, "NUMBER OF SCALE FACTORS");
      ndum = need_int(st, f, raw, w[14], 0, 1000000, "NUMBER OF DUMMY ATOMS");
      usage = true;
      break;
    }
  }
  if (!usage) errorw(st, 0, "NO USAGE LINE IN XD PARAMETER FILE", "file " + rtrim(f.name), "the numbers of atoms and kappa sets are needed");
  need_line(st, f, "THE ATOMS");
  need_line(st, f, "THE ATOMS");

  m.dummies.clear();
  if (ndum > 0) st.io.to_log(" Reading DUMMY coordinates: ");
  for (int k = 1; k <= ndum; ++k) {
    const std::string l = need_line(st, f, "DUMMY ATOM " + std::to_string(k));
    const std::vector<double> x = need_numbers(st, f, l, 3, "DUMMY ATOM " + std::to_string(k) + " COORDINATES");
    m.dummies.push_back({x[0], x[1], x[2]});
  }

  m.atoms.assign(static_cast<size_t>(natom), ImpAtom{});
  const std::string prefix = trim(st.files.outbase);
  st.io.to_log(" Reading ATOM lines: ");
  for (int i = 1; i <= natom; ++i) {
    ImpAtom& a = m.atoms[static_cast<size_t>(i - 1)];
    const std::string what = "ATOM NUMBER " + std::to_string(i);
    const std::string l = need_line(st, f, what);
    a.line = f.lineno();
    const std::vector<std::string> w = free_words(l);
    if (w.size() < 16) bad_line(st, f, l, "CANNOT READ " + what + " LINE: 16 VALUES EXPECTED");
    const int c1 = need_int(st, f, l, w[1], 1, 3, "FIRST AXIS CODE (1, 2 OR 3)");
    const int c2 = need_int(st, f, l, w[2], 1, 3, "SECOND AXIS CODE (1, 2 OR 3)");
    if (c1 == c2) bad_line(st, f, l, "THE TWO AXIS CODES OF " + what + " ARE THE SAME");
    a.ax1 = need_int(st, f, l, w[3], 0, natom + ndum, "FIRST AXIS ATOM");
    const int atom1 = need_int(st, f, l, w[4], 0, natom + ndum, "ATOM NUMBER");
    const int lmax = need_int(st, f, l, w[9], 0, 4, "HIGHEST MULTIPOLE ORDER");
    // The second axis runs from ATOM1 to ATOM2; the suite's frames start it
    // at the atom itself, so another ATOM1 would give another frame (which
    // only a spherical atom may ignore).
    if (atom1 != i && lmax >= 1)
      bad_line(st, f, l, "THE SECOND AXIS OF " + what + " STARTS AT ATOM " + std::to_string(atom1) +
                             ", NOT AT THE ATOM ITSELF: SUCH AXES ARE NOT READ");
    a.ax2 = need_int(st, f, l, w[5], 0, natom + ndum, "SECOND AXIS ATOM");
    const int tp = need_int(st, f, l, w[6], 0, 99, "DISPLACEMENT KIND");
    if (tp < 1 || tp > 6) bad_line(st, f, l, "DISPLACEMENT KIND " + std::to_string(tp) + " NOT READ (1 TO 6)");
    need_int(st, f, l, w[7], -99999, 99999, "TABLE NUMBER");
    a.kapset = need_int(st, f, l, w[8], 1, nkappa, "KAPPA SET");
    const std::vector<double> xyz = need_numbers(st, f, l, 4, "COORDINATES AND OCCUPANCY", 12);
    const std::string& label = w[0];
    std::string name = label;
    // Digits after the closing parenthesis are the residue number that the
    // suite's XD writer adds where names repeat across residues: C(A)2.
    const size_t close = name.rfind(')');
    if (close != std::string::npos && close + 1 < name.size() && name.find('(') < close &&
        std::all_of(name.begin() + static_cast<long>(close) + 1, name.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }) &&
        name.size() - close - 1 <= 4) {
      a.resnum = std::stoi(name.substr(close + 1));
      name.resize(close + 1);
    }
    const size_t par = name.find('(');
    if (par != std::string::npos) {
      a.chem = head(name.substr(0, par), 4);
    } else {
      // No "(": the letters before the first digit.
      size_t e = 0;
      while (e < name.size() && std::isalpha(static_cast<unsigned char>(name[e]))) ++e;
      a.chem = head(name.substr(0, e), 4);
    }
    std::string bare;
    for (char c : name)
      if (c != '(' && c != ')') bare += c;
    a.name = head(bare, 5);
    if (!prefix.empty()) a.resname = upper(head(prefix, 3));
    a.axtype = std::string(" ") + invdecodax(c1) + invdecodax(c2);
    // A left-handed frame: the third axis reversed.
    const auto hand = hands.find(upper(label));
    if (hand != hands.end() && hand->second == 'L') {
      a.axtype[0] = '-';
      st.io.to_log(" left-handed local axes (L in the master file) of atom " + label);
    }
    a.level = lmax + 1;
    // Kinds 3 to 6: a Gram-Charlier expansion of that order around the
    // harmonic part, anisotropic unless its line holds U alone.
    a.utype = std::min(tp, 2);
    a.xyz = {xyz[0], xyz[1], xyz[2]};
    a.occ = xyz[3];
    const std::string ul = need_line(st, f, "THE DISPLACEMENTS OF ATOM " + a.name);
    const std::vector<double> u = need_numbers(st, f, ul, 6, "UIJ PARAMETERS FOR ATOM " + a.name);
    for (size_t k = 0; k < 6; ++k) a.u[k] = u[k];
    if (tp >= 3 && u[1] == 0.0 && u[2] == 0.0 && u[3] == 0.0 && u[4] == 0.0 && u[5] == 0.0) a.utype = 1;
    if (tp >= 3) {
      // The coefficients of orders 3 to tp, whatever their lines.
      a.anh_order = tp;
      const size_t want = gram_charlier_count(tp);
      const std::string what = "GRAM-CHARLIER COEFFICIENTS OF ATOM " + a.name;
      while (a.anh.size() < want) {
        const std::string cl = need_line(st, f, "THE " + what);
        const size_t have = free_words(cl).size();
        if (have == 0 || a.anh.size() + have > want)
          bad_line(st, f, cl, "CANNOT READ " + what + ": " + std::to_string(want) + " VALUES FOR DISPLACEMENT KIND " +
                                  std::to_string(tp));
        for (double v : need_numbers(st, f, cl, have, what)) a.anh.push_back(v);
      }
    }
    a.pop.fill(0.0);
    const size_t counts[3] = {10, 10, 6};
    size_t at = 0;
    for (size_t n : counts) {
      const std::string pl = need_line(st, f, "THE POPULATIONS OF ATOM " + a.name);
      const std::vector<double> p = need_numbers(st, f, pl, n, "MULTIPOLE POPULATIONS FOR ATOM " + a.name);
      for (double v : p) a.pop[at++] = v;
    }
    a.pval = a.pop[0];
  }

  m.kappas.clear();
  m.kprime.clear();
  st.io.to_log(" Reading kappa parameters: ");
  bool level = false;
  for (int k = 1; k <= nkappa; ++k) {
    const std::string l = need_line(st, f, "KAPPA SET " + std::to_string(k));
    // The set number, kappa and the kappa' of orders 0, 1, ...; an order
    // the line leaves out takes the last one given.
    const size_t nw = free_words(l).size();
    const std::vector<double> v = need_numbers(st, f, l, std::max<size_t>(std::min<size_t>(nw, 9), 3), "KAPPA SET");
    std::array<double, 7> kp{};
    for (size_t j = 0; j < kp.size(); ++j) kp[j] = v[std::min(j + 2, v.size() - 1)];
    for (double x : kp) level = level || x != kp[0];
    m.kappas.emplace_back(v[1], kp[0]);
    m.kprime.push_back(kp);
  }
  if (!level) m.kprime.clear();
  {
    const std::string l = need_line(st, f, "THE EXTINCTION");
    st.io.to_log(" Reading EXTINCTION: " + rtrim(l));
    const size_t nw = free_words(l).size();
    std::vector<double> e = need_numbers(st, f, l, std::max<size_t>(std::min<size_t>(nw, 7), 1), "EXTINCTION");
    m.extinction = e[0];
    e.resize(7, 0.0);
    m.extinctions.clear();
    if (std::any_of(e.begin() + 1, e.end(), [](double x) { return x != 0.0; })) m.extinctions = e;
  }
  need_line(st, f, "THE SCALE FACTORS");
  {
    const std::string l = need_line(st, f, "THE SCALE FACTORS");
    st.io.to_log(" Reading SCALE: " + rtrim(l));
    m.scales = need_numbers(st, f, l, static_cast<size_t>(nscale), "SCALE");
    m.scale_mode = scale_mode_after(l, static_cast<size_t>(nscale));
  }
  // What the model keeps of the file, at the head of the output.
  int nanh = 0, maxo = 0;
  for (const ImpAtom& a : m.atoms)
    if (a.anh_order >= 3) ++nanh, maxo = std::max(maxo, a.anh_order);
  m.head += level ? "! Kappa' of each multipole order imported (LEVEL kappa mode).\n"
                  : "! One kappa' parameter for the multipoles of every kappa set imported.\n";
  m.head += m.extinctions.empty() ? "! One extinction parameter imported (isotropic model).\n"
                          : "! Seven extinction parameters imported (anisotropic model; type, distribution and "
                            "formula by default).\n";
  m.head += nanh == 0 ? std::string("! No anharmonic parameters in the XD file.\n")
                      : "! Gram-Charlier terms of " + std::to_string(nanh) + " atoms imported (highest order " +
                            std::to_string(maxo) + ").\n";
  finish_model(st);
  // The file holds populations times occupancy over the site-symmetry order,
  // as Zerna keeps them: back to the whole atom (an atom on a fourfold site
  // would otherwise come back with a quarter of its electrons). An empty site
  // keeps them as they are.
  for (ImpAtom& a : m.atoms) {
    if (a.occ == 0.0) continue;
    const double fac = a.mult / a.occ;
    for (double& p : a.pop) p *= fac;
    a.pval = a.pop[0];
  }
  st.io.to_log("");
  st.io.to_log("### Finishing XD_READ ");
  st.io.to_log("");
}

}  // namespace zimport
