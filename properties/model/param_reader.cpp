// The parameter-file reader of the properties program: header lines, the
// dummy, kappa and symmetry blocks, and the building of the model record.
#include "properties/model/param_reader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "Lib/input_checks.h"
#include "Lib/text.h"
#include "properties/core/outputs.h"
#include "properties/core/errors.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/model/cell.h"
#include "properties/model/symmetry.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace fs = std::filesystem;

namespace {

// Serves three cases: the file ending in the header loop, the file ending inside the symmetry
// cards, and a DU or SY line with nothing after its keyword. The text therefore speaks of ATOM in
// each of them, and `last` is the header line shown to the user.
[[noreturn]] void unexpected_end(VZernaState& st, const std::string& last) {
  errorw(st, 0, "UNEXPECTED END OF RECORD IN PARAMETERS FILE", last, "ATOM keyword not found ");
}

// Works on its own copy, so the caller's string keeps the text as read from the file; the trailing
// scan in readpar still prints that text in its error.
std::string cleaned(std::string s) {
  zlib::charemoveleft(s);
  return s;
}

// Opens the parameter file named with "%" (the command-line case).
std::string open_percent_name(VZernaState& st, std::string name) {
  // With an error_code the filesystem tests answer false on a failure instead of throwing, so the
  // search goes on to the next candidate. The name as given wins over the same name in the working
  // directory.
  std::error_code ec;
  if (fs::is_regular_file(name, ec)) return name;
  const std::string joined = in_workdir(st, name);
  if (fs::is_regular_file(joined, ec)) return joined;
  // A folder of that name is named as such, not as a file that cannot be opened.
  for (const std::string& n : {name, joined})
    if (zlib::is_directory(n))
      errorw(st, 0, "CANNOT OPEN INPUT MOLECULAR PARAMETERS FILE", name,
             " input molecular parameters file is a directory, not a file: " + n);
  errorw(st, 0, "CANNOT OPEN INPUT MOLECULAR PARAMETERS FILE", name);
}

// "SCALE n k1 .. kn [mode]": the factors are not used here, but the line
// the refinement program refuses is refused here too.
void check_scale_line(VZernaState& st, const std::string& line, const zlib::NumberSource& src) {
  fio::ListReader r(line);
  std::string kw;
  int n = 0;
  r >> kw >> n;
  // The clamp bounds the allocation whatever the line claims: "SCALE 12 ..." reads the first eight
  // factors, and a negative n gives an empty vector, to be refused by the n < 0 test below.
  std::vector<double> v(static_cast<size_t>(std::clamp(n, 0, 8)));
  for (double& x : v) r >> x;
  if (!r || n < 0)
    errorw(st, 0, "CANNOT READ THE SCALE FACTORS OF THE PARAMETERS FILE", zlib::place_text(src),
           "expecting  SCALE n  k1 ... kn");
  for (size_t k = 0; k < v.size(); ++k)
    check_number(st, v[k], -zlib::kLargestInput, zlib::kLargestInput, src, "SCALE FACTOR #" + std::to_string(k + 1));
}

}  // namespace

// Refuses a zero card count, then a blank letter, then an unknown letter, so that a missing letter
// gets its own message and not the one for a wrong letter.
int get_lattice_nsym_tot(VZernaState& st, int ncards, bool centro, char mode) {
  if (ncards == 0) errorw(st, 0, "INCORRECT NUMBER OF SYMMETRY OPERATORS");
  if (mode == ' ')
    errorw(st, 0, " NO LATTICE MODE SPECIFIED IN \"SYMM\" line ", " expecting  SYMM   P A B C I F or R ",
           " check your molecular parameters file ");
  const int L = lattice_translations(mode);
  if (L == 0)
    errorw(st, 0, " UNKNOWN LATTICE MODE AFTER SYMM : " + std::string(1, mode), " expecting   SYMM    P A B C I F or R ",
           " please correct your molecular parameters file");
  // With 4 cards, a letter for which lattice_translations gives 2, and a centre, the total is 2 *
  // 4 * 2 = 16.
  return L * ncards * (centro ? 2 : 1);
}

// Fills in only the fields still at 0, so a value given in the file stays and a second call
// changes nothing. The loop stops at the shorter of natm and the vector.
void checkpar(std::vector<AtomType>& atoms, int natm) {
  for (int i = 0; i < natm && i < static_cast<int>(atoms.size()); ++i) {
    AtomType& a = atoms[static_cast<size_t>(i)];
    if (a.jtf == 0) a.jtf = (a.beta[1] + a.beta[2] + a.beta[3] + a.beta[4] != 0.0) ? 2 : 1;
    if (a.amu == 0.0) a.amu = 1.0;
    if (a.nfk == 0) a.nfk = 1;
    if (a.nsf == 0) a.nsf = 1;
  }
}

void readparkap(VZernaState& st, TextFile& in, int& nline, std::vector<KappaType>& kap, int nkap, bool level) {
  chk(st, "Starting Subroutine READPARKAP ");
  chk(st, "Reading " + fio::fmt_i(nkap, 6) + " K1 K2 values");
  // Starts from fresh sets, so a second kappa block replaces the first. The max keeps a negative
  // count from turning into a huge unsigned size.
  kap.assign(static_cast<size_t>(std::max(nkap, 0)), KappaType());
  for (int i = 1; i <= nkap; ++i) {
    std::string line;
    // Read whole: a LEVEL set as the refinement program writes it (kappa and
    // seven kappa' in 11 columns each) runs past column 80.
    if (!in.next(line, 199)) errorw(st, i, "ERROR READING KAPPA no ", line);
    // The version is only logged; the parsing below goes by the word count of each line. Four
    // words on the first set give 3, two give 4, anything else 0. Text from "!" on is cut first so
    // that its words are not counted.
    if (i == 1) {
      std::string t = line;
      const size_t b = t.find('!');
      if (b != std::string::npos) t.resize(b);
      const int nw = zlib::nbwords(t);
      const int version = nw == 4 ? 3 : nw == 2 ? 4 : 0;
      chk(st, "Zerna Format Version " + fio::fmt_i(version, 3));
    }
    std::string c = line;
    zlib::charemovenoleft(c);
    const int nw = zlib::nbwords(c);
    KappaType& k = kap[static_cast<size_t>(i - 1)];
    if (!c.empty() && c[0] == 'E') {
      // Elliptical set, as the refinement program reads it: "E", the six
      // tensor components 11 22 33 12 13 23, then one kappa' or one per
      // order (P00 first); in LEVEL mode the orders not given keep 1.
      c[0] = ' ';
      fio::ListReader e(c);
      k.ell = true;
      for (double& v : k.kel) e >> v;
      // nw was counted with the "E" still in place, so the seven words before the first kappa' are
      // the letter and the six components: 8 words give nk = 1, 14 give 7, and further values are
      // ignored.
      const int nk = std::min(nw - 7, 7);
      if (nk < 1) errorw(st, i, "ERROR READING KAPPA no", line, "expecting: E K11 K22 K33 K12 K13 K23 kappa'");
      for (int q = 0; q < nk; ++q) e >> k.kap2[static_cast<size_t>(q)];
      // With nk = 1, LEVEL mode leaves P00 as read and sets the other six to 1; without it all
      // seven take the single value. Since nk is at least 1 here, the index nk - 1 is valid.
      for (int q = nk; q < 7; ++q) k.kap2[static_cast<size_t>(q)] = level ? 1.0 : k.kap2[static_cast<size_t>(nk - 1)];
      k.kap_num = i;
      if (!e) errorw(st, i, "ERROR READING KAPPA no", line, "expecting: E K11 K22 K33 K12 K13 K23 kappa'");
      const zlib::NumberSource src = source_of(in, line);
      // Tensor components may be negative or zero, off-diagonal ones in particular, so they get a
      // range test; the kappa' values must be positive.
      for (int q = 0; q < 6; ++q)
        check_number(st, k.kel[static_cast<size_t>(q)], -zlib::kLargestKappa, zlib::kLargestKappa, src,
                     "ELLIPTICAL KAPPA #" + std::to_string(q + 1) + " OF SET " + std::to_string(i));
      for (double k2 : k.kap2) check_positive(st, k2, zlib::kLargestKappa, src, "KAPPA' OF SET " + std::to_string(i));
      const double det = det3(kappa_tensor(k));
      // A singular tensor squeezes the valence shell into a plane or a line:
      // no density.
      if (!(std::fabs(det) > 1e-6))
        errorw(st, i, "SINGULAR ELLIPTICAL KAPPA SET no", line, "the determinant of the kappa tensor is 0");
      // An elliptical set still needs one scalar kappa: the cube root of the determinant keeps the
      // volume scaling. A diagonal tensor of 1.1, 1.1, 1.1 has determinant 1.331 and gives 1.1.
      // The absolute value keeps it positive for a tensor that inverts.
      k.kap1 = std::cbrt(std::fabs(det));
      ++nline;
      continue;
    }
    fio::ListReader r(c);
    // A short line uses its first two numbers only: "1.02 0.95" gives kappa 1.02 and 0.95 for all
    // seven kappa'. Further numbers on a line of three to five words are not read.
    if (nw < 6) {
      double k2 = 0.0;
      r >> k.kap1 >> k2;
      k.kap2.fill(k2);
    } else {
      // A LEVEL set holds kappa and seven kappa' (P00, then orders 1..6);
      // every value the line holds is read, as the refinement program
      // reads it, a missing last one repeating the one before.
      r >> k.kap1;
      // At least six words are present here, so nk is 5 or more. A line of 7 words gives six
      // kappa', and the seventh repeats the sixth.
      const int nk = std::min(nw - 1, 7);
      for (int q = 0; q < nk; ++q) r >> k.kap2[static_cast<size_t>(q)];
      for (int q = nk; q < 7; ++q) k.kap2[static_cast<size_t>(q)] = k.kap2[static_cast<size_t>(nk - 1)];
    }
    k.kap_num = i;
    if (!r) errorw(st, i, "ERROR READING KAPPA no", line);
    const zlib::NumberSource src = source_of(in, line);
    check_positive(st, k.kap1, zlib::kLargestKappa, src, "KAPPA OF SET " + std::to_string(i));
    for (double k2 : k.kap2) check_positive(st, k2, zlib::kLargestKappa, src, "KAPPA' OF SET " + std::to_string(i));
    ++nline;
  }
  chk(st, "end of reading kappa");
}

// `k` advances only when an atom has been stored, so blank lines and lines left empty by vt::clean
// may stand between the records without using up the declared count.
void readpardum(VZernaState& st, TextFile& in, int& nline, std::vector<DummyType>& dum, int ndum) {
  chk(st, "start readpardum" + fio::fmt_i(ndum, 4));
  dum.assign(static_cast<size_t>(std::max(ndum, 0)), DummyType());
  int k = 0;
  while (k < ndum) {
    std::string line;
    if (!in.next(line, 100)) errorw(st, k + 1, "END OF FILE WHILE READING DUMMY ATOm number");
    if (vt::blank(line)) continue;
    ++nline;
    std::string c = vt::clean(line);
    if (c.empty()) continue;
    if (vt::head(c, 3) == "DUM") {
      // Blanks the keyword so that the list reads below start at the first number. For "DUMY 0.1
      // 0.2 0.3" the first five characters trim to four, and four are blanked.
      const size_t e = std::min<size_t>(5, vt::rtrim(vt::head(c, 5)).size());
      for (size_t p = 0; p < e; ++p) c[p] = ' ';
    }
    DummyType& d = dum[static_cast<size_t>(k)];
    std::string name;
    double x = 0, y = 0, z = 0;
    // The longer form is tried first; read the other way round, the three-number form would
    // succeed on a line with a name and the name would be lost. A name is cut to five characters.
    if (fio::read_list(c, x, y, z, name)) {
      d.name = vt::head(name, 5);
    } else if (fio::read_list(c, x, y, z)) {
      // The prefix shortens at 100 to hold the name to five characters up to atom 999: the 99th is
      // "DUM99", the 100th "DU100".
      d.name = k + 1 < 100 ? "DUM" + std::to_string(k + 1) : "DU" + std::to_string(k + 1);
    } else {
      errorw(st, k + 1, "CANNOT READ DUMMY ATOM", line, "EXPECTING: X Y Z   or   DUMY X Y Z   or   DUMY X Y Z Name");
    }
    const zlib::NumberSource src = source_of(in, line);
    const std::string who = " OF DUMMY ATOM " + std::to_string(k + 1);
    for (double v : {x, y, z}) check_number(st, v, -zlib::kLargestCoordinate, zlib::kLargestCoordinate, src, "XYZ" + who);
    d.xyz = {x, y, z};
    d.number = k + 1;
    write_dummy(d, stream_of(st, Stream::check));
    ++k;
  }
  chk_free(st, {" done readpardum "});
}

// Works in stages: settle the file name, load the text, gather the header records in local
// variables, size and fill the molecule once ATOM is reached, read the atoms, then set defaults
// and numbering. The model cannot be sized earlier, because the header records may come in any
// order.
void readpar(VZernaState& st, bool ask) {
  FileModule& fm = st.filemodule;
  const bool interactive = !fm.inpexist;
  chk(st, "start readpar ");
  chk_free(st, {"inpexist: ", fm.inpexist, "  opened: ", st.run.recorded.is_open()});
  // Must come before the name is obtained, since that answer is itself recorded.
  if (interactive && !st.run.recorded.is_open() && fm.newinpfile.empty()) begin_recording(st);

  std::string name;
  if (!fm.paramfil.empty() && fm.paramfil[0] == '%') {
    const std::string given = vt::trim(fm.paramfil.substr(1));
    {
      std::string b = vt::pad(given, given.size() + 1);
      zlib::diremove(b);
      fm.paramfilsav = vt::trim(b);
    }
    name = open_percent_name(st, given);
    // The "%" is gone from the stored name from here on, so a later call takes the question branch
    // unless a new "%" name is set.
    fm.paramfil = name;
    prt(st, " opening molecular parameters file : " + given);
    record(st, given);
  } else {
    std::fstream f;
    name = fm.paramfil;
    const std::string q = ask ? "---> INPUT Zerna MOLECULAR parameters file ? : "
                              : "---> INPUT Zerna MOLECULAR PARAMETERS FILE ? : ";
    const bool opened = ask ? askopenfile(st, 1, f, name, q, "old", fm.paramread)
                            : askopenfile(st, 1, f, name, q, "old", fm.paramread, std::string("blank"));
    // Without a file the function ends here, before the molecule is touched; the empty record
    // keeps the blank answer in the recorded run.
    if (!opened) {
      record(st, "");
      return;
    }
    fm.paramfil = name;
  }

  TextFile in;
  if (!open_text_file(st, in, name, "molecular parameters file")) errorw(st, 0, "CANNOT OPEN INPUT MOLECULAR PARAMETERS FILE", name);
  {
    zlib::DecimalComma d;
    // The whole file is searched before any number is parsed, as a list read could take a decimal
    // comma for a separator. The result counts lines from 1, and 0 means none was found.
    if (const size_t n = zlib::first_decimal_comma_line(in.lines, d)) {
      const zlib::Refusal r = zlib::decimal_comma_refusal(d, zlib::NumberSource{name, static_cast<int>(n), in.lines[n - 1]});
      errorw(st, 0, r.what, r.where, r.expected);
    }
  }
  note_run_input(st, name);
  chk(st, "");
  chk(st, " reading parameter file " + name);
  int nline = 0;
  st.atomtypemodule.atotypread = false;

  // One slot per kind of line: SC, FM, UO, SO or SB, and EX, in that order. A repeated line
  // overwrites the earlier one, and set_global_coef_mol receives the array by position.
  std::array<std::string, 5> sclines;
  std::string equiv, equivplace, cellline, kapword;
  std::vector<DummyType> dummies;
  std::vector<KappaType> kappas;
  std::vector<std::string> cards;
  int ndum = 0, nkap = 0, ncards = 0, natm = 0, nsym = 0;
  zlib::NumberSource cellsrc{name, 0, ""};
  // A count beyond the lines of the file describes nothing it holds.
  const double most = static_cast<double>(in.lines.size());
  char mode = ' ';
  bool centro = false, symm_seen = false;
  std::string line, last;

  auto count_after = [&](const std::string& l, size_t from, int& n) {
    // Padding first makes the cut at `from` valid on a line shorter than that.
    const std::string rest = vt::from(vt::pad(l, 199), from);
    if (vt::blank(rest)) unexpected_end(st, l);
    if (!fio::read_list(rest, n)) errorw(st, nline, "READING  ERROR  IN PARAMETERS FILE", l);
    check_number(st, n, 0.0, most, source_of(in, l), "NUMBER OF DUMMY ATOMS");
  };

  // Records are told apart by their first two characters, and unknown ones are passed over. The
  // DU, SY and KA branches consume their own block from `in`, so the next turn starts after it.
  // Only an AT line ends the loop normally.
  for (;;) {
    if (!in.next(line, 199)) unexpected_end(st, last);
    line = cleaned(line);
    last = line;
    ++nline;
    if (!vt::blank(line)) chk(st, vt::rtrim(line));
    const std::string p2 = vt::head(line, 2);
    if (p2 == "SC") {
      sclines[0] = line;
      check_scale_line(st, line, source_of(in, line));
    } else if (p2 == "FM") {
      sclines[1] = line;
    } else if (p2 == "UO") {
      sclines[2] = line;
    } else if (p2 == "SO" || p2 == "SB") {
      sclines[3] = line;
    } else if (p2 == "EX") {
      sclines[4] = line;
    } else if (p2 == "CE") {
      cellline = vt::rtrim(line);
      // Noted now because readcell runs after the loop, when `in` has moved far beyond this line.
      cellsrc = source_of(in, cellline);
    } else if (p2 == "EQ") {
      // A code cut at the line width would be read as another one.
      const std::string& whole = in.lines[in.pos - 1];
      equivplace = zlib::place_text(zlib::NumberSource{name, static_cast<int>(in.pos), ""});
      if (vt::rtrim(whole.substr(0, whole.find('!'))).size() > 199)
        errorw(st, 0, "EQUIV LINE LONGER THAN 199 CHARACTERS IN PARAMETERS FILE", equivplace,
               "lines are read 199 characters wide: fewer symmetry codes must be given");
      equiv = vt::trim(vt::from(line, 6));
    } else if (p2 == "DU") {
      count_after(line, 6, ndum);
      // Cleared even for a count of 0, so the last DU line decides and `dummies` always agrees
      // with ndum.
      dummies.clear();
      if (ndum > 0) readpardum(st, in, nline, dummies, ndum);
      else ndum = 0;
    } else if (p2 == "SY") {
      const std::string rest = vt::from(vt::pad(line, 199), 5);
      if (vt::blank(rest)) unexpected_end(st, line);
      fio::ListReader r(rest);
      std::string letter;
      if (!(r >> ncards)) errorw(st, nline, "READING  ERROR  IN PARAMETERS FILE", line);
      check_number(st, ncards, 1.0, std::min(192.0, most), source_of(in, line), "NUMBER OF SYMMETRY CARDS");
      // A missing letter is not refused here: it becomes a blank mode, which get_lattice_nsym_tot
      // reports after the cards are read.
      if (!(r >> letter)) letter.clear();
      mode = letter.empty() ? ' ' : letter[0];
      std::string odd;
      // Negative means a word that is not accepted, returned in `odd`; 0 means no centre, and a
      // positive value a centrosymmetric crystal.
      const int centre = zlib::centre_word(rest, "CENT", &odd);
      if (centre < 0)
        errorw(st, 0, "SYMMETRY HEADER WORD " + odd + " IN PARAMETERS FILE",
               source_of(in, line).file + "   line " + std::to_string(nline) + " : " + vt::rtrim(line),
               "write CENTRO for a centrosymmetric crystal (the inverted cards implied), nothing after the "
               "lattice letter for one without a centre");
      centro = centre > 0;
      cards.clear();
      // Exactly ncards lines are taken, blank ones included, so a header count that is too high
      // swallows the records that follow the cards.
      for (int c = 1; c <= ncards; ++c) {
        std::string card;
        if (!in.next(card, 199)) unexpected_end(st, last);
        zlib::charemoveleft(card);
        zlib::removequotes(card);
        card = vt::rtrim(card);
        chk(st, fio::fmt_i(c, 5) + "   " + card);
        cards.push_back(card);
        ++nline;
      }
      nsym = get_lattice_nsym_tot(st, ncards, centro, mode);
      symm_seen = true;
    } else if (p2 == "KA") {
      const std::string rest = vt::from(vt::pad(line, 199), 6);
      kapword.clear();
      fio::ListReader r(rest);
      // The count includes the keyword, so "KAPPA 5 LEVEL" has three words and the third is read
      // as the mode. With any other number of words only the count is read, and the sets are not
      // in LEVEL mode.
      if (zlib::nbwords(line) == 3) {
        r >> nkap >> kapword;
        kapword = vt::head(kapword, 5);
      } else {
        r >> nkap;
      }
      if (!r) errorw(st, nline, "READING  ERROR  IN PARAMETERS FILE", line, "cannot read the number of kappa sets");
      check_number(st, nkap, 0.0, std::min(zlib::kMostKappaSets, most), source_of(in, line), "NUMBER OF KAPPA SETS");
      readparkap(st, in, nline, kappas, nkap, vt::upper(kapword) == "LEVEL");
    } else if (p2 == "AT") {
      con_free(st, {vt::rtrim(line)});
      // Breaking out right after the count leaves `in` on the first atom record, where
      // readparatomv goes on with the same reader and line counter.
      if (!fio::read_list(vt::from(vt::pad(line, 199), 6), natm))
        errorw(st, 0, vt::rtrim(line), "cannot read number of atoms after \"ATOM\"");
      // Each atom takes at least four lines.
      check_number(st, natm, 1.0, std::max(1.0, most / 4.0), source_of(in, line), "NUMBER OF ATOMS");
      break;
    }
  }
  if (!symm_seen) {
    // A file without symmetry describes the content of one cell: P 1.
    chk(st, " no SYMM line: lattice P, operator X, Y, Z");
    mode = 'P';
    ncards = 1;
    cards = {"X, Y, Z"};
    nsym = 1;
  }

  Molecule& m = st.params.dens_molecul;
  // nsym is the full operator count with lattice translations and centre, while set_symmetry_line
  // below gets ncards, the cards actually written in the file.
  create_molecule(m, natm, nkap, nsym, ndum);
  m.dummy = dummies;
  m.kappa = kappas;
  m.kappa.resize(static_cast<size_t>(nkap));
  // The word in any case, as the refinement program takes it.
  if (vt::upper(kapword) == "LEVEL") m.kap2level = 5;
  set_global_coef_mol(m, sclines);
  st.cellmodule.cellline = cellline;
  readcell(st, cellline, m, cellsrc);
  crystal(st);
  set_symmetry_line(m, cards, ncards);
  m.centro = centro;
  m.cell_mode = mode;
  set_equiv_symm_ortep(st, m, equiv);
  set_symmetry_mol(st, m);

  lst(st, " Zerna Format Version #3  ");
  readparatomv(st, in, nline);
  // An atom record past the declared count would be lost without a word.
  for (std::string rest; in.next(rest, 199);) {
    // Only the first word matters: STOP ends the scan, ATOM is refused, and other trailing lines
    // are ignored.
    const std::string w = vt::upper(vt::first_word(cleaned(rest)));
    if (vt::head(w, 4) == "STOP") break;
    if (vt::head(w, 4) == "ATOM")
      errorw(st, m.natm, " No. of DECLARED ATOMS :", "SOME ADDITIONAL ATOMS WERE FOUND IN PARAMETERS FILE " + name,
             "line " + std::to_string(in.pos) + " : " + vt::trim(rest));
  }

  std::fill(m.maskatom.begin(), m.maskatom.end(), 1);
  std::fill(m.maskdum.begin(), m.maskdum.end(), 1);
  // Done before the copy, so atomread and atom both carry the defaults.
  checkpar(m.atomread, m.natm);
  m.atom = m.atomread;
  // Starting from the lowest int gives the true maximum even when all residue numbers are
  // negative.
  int nresmax = std::numeric_limits<int>::min();
  for (const AtomType& a : m.atom) nresmax = std::max(nresmax, a.nres);
  st.params.nresmax = nresmax;
  lst(st, " max residue number :" + fio::fmt_i(nresmax, 5));
  for (int k = 0; k < m.ndum; ++k) {
    // Dummy atoms are numbered after the real ones, counting from 1: with 20 atoms the third dummy
    // has position 23.
    m.dummy[static_cast<size_t>(k)].position = m.natm + k + 1;
    m.dummy[static_cast<size_t>(k)].number = k + 1;
  }
  chk(st, " DUMMY ATOMS :  number=" + fio::fmt_i(m.ndum, 5));
  write_molecule(m, stream_of(st, Stream::check));
  // Set only once the model is complete.
  fm.paramread = true;
  chk(st, "finished reading parameter file (readpar)");
}

}  // namespace vzerna
