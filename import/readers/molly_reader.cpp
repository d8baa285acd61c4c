// The MOLLY reader: scale factors, kappa sets and the atom blocks (fixed
// columns for the atom card, touching signed numbers on the displacement
// and population lines), the extinction record found anywhere. MOLLY files
// carry no cell and no symmetry: the output's head holds placeholders the
// user completes.
#include <algorithm>
#include <cmath>

#include "Lib/fortran_io.h"
#include "core/import_errors.h"
#include "core/text_tools.h"
#include "readers/readers.h"
#include "state/import_state.h"

namespace zimport {

namespace {

// n numbers from the start of a text; false when they are not all there.
bool numbers(const std::string& text, size_t n, std::vector<double>& v) {
  const std::vector<std::string> w = free_words(text);
  if (w.size() < n) return false;
  v.assign(n, 0.0);
  for (size_t k = 0; k < n; ++k)
    if (!plain_number(w[k], v[k])) return false;
  return true;
}

// n fields of 9 columns, nine to a line: the fixed layout of the scale line.
bool fixed_f9(const std::string& line, size_t n, std::vector<double>& v) {
  if (n > 9) return false;
  v.assign(n, 0.0);
  for (size_t k = 0; k < n; ++k) {
    const std::string fld = cols(line, 9 * k + 1, 9 * k + 9);
    if (is_blank(fld) || !plain_number(fld, v[k])) return false;
  }
  return true;
}

std::string need_line(ImportState& st, InputFile& f, const std::string& what) {
  std::string l;
  if (!f.next(l)) bad_value(st, f, "MOLLY FILE ENDS BEFORE " + what);
  return l;
}

// One number of the atom card, read within its own columns.
double field(ImportState& st, const InputFile& f, const std::string& card, size_t from, size_t to,
             const std::string& what) {
  double v = 0.0;
  if (!plain_number(cols(card, from, to), v))
    bad_line(st, f, card, "CANNOT READ " + what + " (COLUMNS " + std::to_string(from) + "-" + std::to_string(to) + ")");
  return v;
}

// Finds the next line starting with `key`; the end of the file is fatal.
void find_key(ImportState& st, InputFile& f, const std::string& key, const std::string& message, bool log) {
  std::string l, last;
  while (f.next(l)) {
    if (log) st.io.to_log(rtrim(head(l, 72)));
    if (starts(l, key)) return;
    last = l;
  }
  errorw(st, 0, message, "file " + rtrim(f.name) + "   line " + std::to_string(f.lineno()), rtrim(last));
}

// A blank before every "-" between the eighth and the ninth-last position,
// so that signed numbers that touch come apart.
std::string split_touching(const std::string& line) {
  std::string s = rtrim(line);
  const long n = static_cast<long>(s.size());
  for (long k = n - 8; k >= 8; --k)
    if (s[static_cast<size_t>(k - 1)] == '-') s.insert(static_cast<size_t>(k - 1), 1, ' ');
  return s;
}

std::string spaced_minus(const std::string& line) {
  std::string s;
  for (char c : line) {
    if (c == '-') s += ' ';
    s += c;
  }
  return s;
}

// The Gram-Charlier block after the POINT records, as Zerna's MOLLY
// export writes it: the number of atoms and the highest order, then for
// each atom its number and name, and the coefficients of orders 3 to 6 in
// the printed scaling of the parameter file's ANHAR section, each order
// from a new line, eight fields of nine columns to a line (the fields
// touch). The orders above the highest may be left out. A file without a
// POINT line or without the block has none.
void read_anharmonic(ImportState& st, InputFile& f, std::vector<ImpAtom>& atoms) {
  std::string l;
  while (f.next(l) && !starts(head(l, 72), "POINT")) {
  }
  if (!starts(head(l, 72), "POINT")) return;
  const std::vector<std::string> pw = words(l);
  int npoint = 0;
  if (pw.size() < 2 || !int_number(pw[1], 0, 1000000, npoint))
    bad_line(st, f, l, "CANNOT READ THE NUMBER OF POINT RECORDS");
  for (int k = 0; k < 4 * npoint; ++k) need_line(st, f, "THE POINT RECORDS");
  if (!f.next(l)) return;
  const std::vector<std::string> hw = words(l);
  int nanh = 0, maxo = 0;
  if (hw.size() < 2 || !int_number(hw[0], 0, 1000000, nanh) || !int_number(hw[1], 0, 99, maxo)) {
    --f.pos;  // the constraints' title: no Gram-Charlier terms
    return;
  }
  if (nanh == 0) return;
  const int natom = static_cast<int>(atoms.size());
  if (nanh > natom) bad_line(st, f, l, "MORE ATOMS WITH GRAM-CHARLIER TERMS THAN ATOMS");
  if (maxo < 3 || maxo > 6) bad_line(st, f, l, "HIGHEST GRAM-CHARLIER ORDER " + std::to_string(maxo) + " NOT READ (3 TO 6)");
  st.io.to_log(rtrim(l));
  const size_t counts[4] = {10, 15, 21, 28};
  for (int k = 1; k <= nanh; ++k) {
    l = need_line(st, f, "GRAM-CHARLIER ATOM " + std::to_string(k));
    st.io.to_log(rtrim(l));
    const std::vector<std::string> aw = words(l);
    int no = 0;
    if (aw.empty() || !int_number(aw[0], 1, natom, no))
      bad_line(st, f, l, "CANNOT READ THE NUMBER OF GRAM-CHARLIER ATOM " + std::to_string(k));
    ImpAtom& a = atoms[static_cast<size_t>(no - 1)];
    if (aw.size() > 1 && head(aw[1], 5) != a.name)
      bad_line(st, f, l, "ATOM " + std::to_string(no) + " IS " + a.name + ", NOT " + aw[1]);
    a.anh.clear();
    std::vector<double> v;
    bool rest = true;  // the lines of the next order are there
    for (int order = 3; order <= 6 && rest; ++order)
      for (size_t done = 0; done < counts[order - 3] && rest;) {
        const size_t n = std::min<size_t>(8, counts[order - 3] - done);
        const std::string what = "GRAM-CHARLIER COEFFICIENTS OF ORDER " + std::to_string(order) + " OF ATOM " + a.name;
        if (order <= maxo) {
          l = need_line(st, f, "THE " + what);
          if (!fixed_f9(l, n, v)) bad_line(st, f, l, "CANNOT READ " + what);
          a.anh.insert(a.anh.end(), v.begin(), v.end());
        } else if (!f.next(l)) {
          rest = false;
        } else if (!fixed_f9(l, n, v)) {
          --f.pos;
          rest = false;
        }
        done += n;
      }
    a.anh_order = maxo;
  }
  st.io.to_log(" Gram-Charlier terms of " + std::to_string(nanh) + " atoms read (highest order " + std::to_string(maxo) + ")");
}

}  // namespace

double getextinct(ImportState& st, InputFile& f) {
  f.rewind();
  std::string l;
  while (f.next(l)) {
    if (!starts(head(l, 72), "EXTIN")) continue;
    std::string v;
    double value = 0.0;
    if (!f.next(v)) return 0.0;
    std::vector<double> x;
    if (numbers(v, 1, x)) value = x[0];
    st.io.to_log(rtrim(head(l, 72)) + "  " + fio::free_line({value}));
    return value;
  }
  return 0.0;
}

void readmolly(ImportState& st) {
  InputFile& f = st.input;
  ImportModel& m = st.model;
  m.multipole = true;
  std::string h = "! imported from molly  parameters file : " + rtrim(st.files.input) + "\n";
  h += "\nCELL  a b c al be ga lambda   !! to complete \n";
  h += "\nSYMM    1  P   \n  X   ,   Y  ,   Z   \n!! complete CELL & SYMM  from  'molly.tab'  \n";
  m.extinction = getextinct(st, f);
  h += "\nEXTIN" + fio::fmt_f(m.extinction, 10, 5) + "\n";

  f.rewind();
  find_key(st, f, "SCALE", " SCALE keyword not found in input parameters file", false);
  st.io.to_log(rtrim(f.lines[f.pos - 1]));
  std::string l = need_line(st, f, "THE NUMBER OF SCALE FACTORS");
  st.io.to_log(rtrim(l));
  std::vector<double> v;
  int nscale = 0;
  if (!numbers(l, 1, v) || v[0] != std::floor(v[0]) || v[0] < 0 || v[0] > 1000)
    bad_line(st, f, l, "cannot read number of scale factors");
  nscale = static_cast<int>(v[0]);
  l = need_line(st, f, "THE SCALE FACTORS");
  st.io.to_log(rtrim(l));
  if (!fixed_f9(l, static_cast<size_t>(nscale), m.scales) && !numbers(l, static_cast<size_t>(nscale), m.scales))
    bad_line(st, f, l, "cannot read  scale factors neither in free nor in F9.6 format");
  m.scales.resize(static_cast<size_t>(nscale));
  m.scale_mode = scale_mode_after(l, static_cast<size_t>(nscale));
  h += "\nSCALE " + fio::fmt_i(nscale, 4);
  for (double s : m.scales) h += fio::fmt_f(s, 12, 5);
  if (!m.scale_mode.empty()) h += "   " + m.scale_mode;
  h += "\n\nFMULT   1. \n\nUOVER   0.   ISO \n\nSOLVT   0.   0.   \n\nDUMMY   0     \n";

  find_key(st, f, "KAPPA", "NO KAPPA keyword found", false);
  st.io.to_log(rtrim(f.lines[f.pos - 1]));
  l = need_line(st, f, "THE NUMBER OF KAPPA SETS");
  st.io.to_log(rtrim(l));
  if (!numbers(l, 1, v) || v[0] != std::floor(v[0]) || v[0] < 1 || v[0] > 100000)
    bad_line(st, f, l, "cannot read number of kappa1 kappa2 sets");
  const int nkappa = static_cast<int>(v[0]);
  h += "\nKAPPA" + fio::fmt_i(nkappa, 7) + "\n";
  m.kappas.clear();
  for (int k = 1; k <= nkappa; ++k) {
    l = need_line(st, f, "kappa number " + std::to_string(k) + ": EXPECTING KP1 KP2  in line ");
    st.io.to_log(rtrim(l));
    if (!numbers(l, 3, v)) bad_line(st, f, l, "cannot read Scatter_Facter_number KAPPA1  KAPPA2");
    m.kappas.emplace_back(v[1], v[2]);
    h += fio::fmt_f(v[1], 10, 6) + fio::fmt_f(v[2], 10, 6) + "\n";
  }
  m.head = h;

  find_key(st, f, "ATOMS", "end of file reached before finding 'ATOMS' in input MOLLY file", true);
  l = need_line(st, f, "THE NUMBER OF ATOMS");
  const std::vector<std::string> nw = words(l);
  st.io.to_log(nw.empty() ? std::string() : nw[0]);
  int natom = 0;
  if (nw.empty() || !int_number(nw[0], 1, 1000000, natom)) bad_line(st, f, l, "ERROR  EXPECTING Number of ATOMS:");

  m.atoms.assign(static_cast<size_t>(natom), ImpAtom{});
  for (int i = 1; i <= natom; ++i) {
    ImpAtom& a = m.atoms[static_cast<size_t>(i - 1)];
    const std::string what = "ATOM " + std::to_string(i);
    const std::string card = head(need_line(st, f, what), 72);
    a.line = f.lineno();
    st.io.to_log(card);
    a.name = trim(cols(card, 1, 5));
    if (a.name.empty()) bad_line(st, f, card, "NO NAME FOR " + what);
    a.resname = "MOL";
    a.resnum = 1;
    // Right-justified: trailing blanks moved to the front.
    const std::string ax = rtrim(cols(card, 7, 9));
    a.axtype = std::string(3 - ax.size(), ' ') + ax;
    auto whole = [&](size_t from, size_t to, const std::string& name) {
      return static_cast<int>(std::trunc(field(st, f, card, from, to, name)));
    };
    a.ax1 = whole(10, 12, "FIRST AXIS ATOM");
    a.ax2 = whole(16, 18, "SECOND AXIS ATOM");
    whole(19, 21, "TYPE NUMBER");
    a.kapset = whole(22, 24, "KAPPA SET");
    a.level = whole(25, 27, "MULTIPOLE LEVEL");
    if (a.level < 0 || a.level > 6) bad_line(st, f, card, "MULTIPOLE LEVEL OUT OF RANGE 0 TO 6");
    for (size_t k = 0; k < 3; ++k) a.xyz[k] = field(st, f, card, 28 + 9 * k, 36 + 9 * k, "COORDINATE");
    a.occ = field(st, f, card, 55, 63, "OCCUPANCY");
    a.mult = whole(64, 68, "MULTIPLICITY");
    if (a.mult < 1) bad_line(st, f, card, "MULTIPLICITY BELOW 1");
    const std::string q = trim(cols(card, 70, 72));
    if (!q.empty() && !int_number(q, -natom, natom, a.qlink)) bad_line(st, f, card, "CANNOT READ OCCUPANCY LINK (COLUMNS 70-72)");
    st.io.to_log(fio::free_line({a.name, a.axtype, a.ax1, i, a.ax2}));

    l = need_line(st, f, "THE DISPLACEMENTS OF " + what);
    st.io.to_log(rtrim(l));
    const std::string us = split_touching(l);
    const std::vector<std::string> uw = free_words(us);
    a.u.fill(0.0);
    a.utype = uw.size() <= 2 ? 1 : 2;
    if (!numbers(us, a.utype == 1 ? 1 : 6, v))
      bad_line(st, f, l, a.name + " atom " + std::to_string(i) + " while reading  Uij temperature factors 6F9.6");
    for (size_t k = 0; k < v.size(); ++k) a.u[k] = v[k];

    a.pop.fill(0.0);
    const size_t counts[3] = {10, 7, 9};
    const char* names[3] = {"first 10 multipoles", "multipoles 11 to 17", "multipoles 18 to 26"};
    size_t at = 0;
    for (size_t r = 0; r < 3; ++r) {
      l = need_line(st, f, "THE POPULATIONS OF " + what);
      st.io.to_log(rtrim(l));
      if (!numbers(spaced_minus(l), counts[r], v))
        bad_line(st, f, l, std::string("cannot read ") + names[r] + " of atom no. " + std::to_string(i) + " " + a.name);
      for (double p : v) a.pop[at++] = p;
      if (r == 2) {
        const std::string tail = from_col(l, 56);
        if (!is_blank(tail) && !int_number(trim(tail), 0, natom, a.mlink))
          bad_line(st, f, l, "CANNOT READ MULTIPOLE LINK (FROM COLUMN 56)");
      }
    }
    // Level 6 has a fourth line, the eleven 32-poles.
    if (a.level == 6) {
      l = need_line(st, f, "THE 32-POLE POPULATIONS OF " + what);
      st.io.to_log(rtrim(l));
      if (!numbers(spaced_minus(l), 11, v))
        bad_line(st, f, l, "cannot read multipoles 27 to 37 (32-poles) of atom no. " + std::to_string(i) + " " + a.name);
      for (double p : v) a.pop[at++] = p;
    }
  }
  const size_t after_atoms = f.pos;
  read_anharmonic(st, f, m.atoms);
  {
    int nanh = 0, maxo = 0;
    for (const ImpAtom& a : m.atoms)
      if (a.anh_order >= 3) ++nanh, maxo = std::max(maxo, a.anh_order);
    if (nanh > 0)
      m.head.insert(m.head.find('\n') + 1, "! Gram-Charlier terms of " + std::to_string(nanh) + " atoms imported (highest order " +
                                               std::to_string(maxo) + ").\n");
  }
  // Populations per whole atom on a special position; occupancies of 0.01
  // and below count as 0.01.
  for (ImpAtom& a : m.atoms) {
    const double fac = a.mult / std::max(a.occ, 0.01);
    for (double& p : a.pop) p *= fac;
    a.pval = a.pop[0];
  }
  // The dummy atoms the axes point at, numbered on from the atoms: the
  // section after the line "Dummy atoms information", its count on the
  // first line of one number, then one line of coordinates per dummy.
  f.pos = after_atoms;
  m.dummies.clear();
  std::string rest;
  while (f.next(rest)) {
    if (!starts(upper(trim(rest)), "DUMMY ATOMS INFORMATION")) continue;
    st.io.to_log(rtrim(rest));
    int ndum = -1;
    while (ndum < 0 && f.next(rest)) {
      const std::vector<std::string> w = words(rest);
      if (w.size() == 1 && int_number(w[0], 0, 1000000, ndum)) break;
      ndum = -1;
      double x = 0.0;
      if (!w.empty() && plain_number(w[0], x))
        bad_line(st, f, rest, "EXPECTING THE NUMBER OF DUMMY ATOMS ALONE ON ITS LINE");
    }
    if (ndum < 0) bad_value(st, f, "MOLLY FILE ENDS BEFORE THE NUMBER OF DUMMY ATOMS");
    st.io.to_log(" number of dummy atoms: " + std::to_string(ndum));
    for (int k = 1; k <= ndum; ++k) {
      l = need_line(st, f, "THE COORDINATES OF DUMMY ATOM " + std::to_string(k));
      if (!numbers(l, 3, v)) bad_line(st, f, l, "CANNOT READ THE COORDINATES OF DUMMY ATOM " + std::to_string(k));
      m.dummies.push_back({v[0], v[1], v[2]});
    }
    break;
  }
  f.pos = after_atoms;
  while (f.next(rest)) {
    if (starts(clean(rest), "ATOM ")) {
      st.io.to_console(fio::free_line({" WARNING : more than", natom, " atoms present in parameters file"}));
      st.io.to_console(rtrim(rest));
      break;
    }
  }
}

}  // namespace zimport
