// Wave functions of the species' occupied shells from the wave-function
// file (normal kind: one basis per shell; relativistic kind, marked
// "Su_Coppens": one basis per orbital, merged into one shared basis), and
// the normalisation of the Slater multipole functions.
#include <cmath>
#include <ostream>

#include "Lib/fortran_io.h"
#include "properties/core/outputs.h"
#include "properties/core/errors.h"
#include "properties/core/init_settings.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/model/library.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// Fills a species' shell tables (exponents, principal numbers, orbital coefficients) from the
// wave-function file and works out the scale factors of its Slater multipole functions.
// set_wavef_parameter_1 goes through the four shells in the order of this array; for a shell in
// use, choose_wavef picks the reader, and the reader opens the file again, searches the atom
// header and fills a temporary Clementi record that is then copied into the ChemicalType. Both
// readers work on st.wavefile, so it is opened, read forward and closed once per shell. Bad input
// goes to errorw, which the code expects not to return.
constexpr char kShellLetter[4] = {'s', 'p', 'd', 'f'};

// Works in double because 13! = 6227020800 already passes the range of a 32-bit int. An n of 0 or
// 1 skips the loop and gives 1.
double factorial(int n) {
  double f = 1.0;
  for (int k = 2; k <= n; ++k) f *= k;
  return f;
}

// Cuts the wave type at its first underscore, so that several species can share one record of the
// file: C_1 and C_2 both search for C. A name without an underscore is searched whole.
std::string searched_type(const std::string& chem) {
  const size_t u = chem.find('_');
  return vt::rtrim(u == std::string::npos ? chem : chem.substr(0, u));
}

// The next line that is not blank after cleaning; false at the end.
bool next_data_line(TextFile& tf, std::string& line, size_t width) {
  std::string l;
  while (tf.next(l, width)) {
    zlib::charemoveleft(l);
    if (!vt::blank(l)) {
      line = vt::rtrim(l);
      return true;
    }
  }
  return false;
}

// Finds the header "ATOM type shell" of clem.chem / clem.shell; leaves the
// file after it.
void find_header(VZernaState& st, Clementi& clem, size_t width, bool relativistic) {
  TextFile& tf = st.wavefile;
  const std::string want = searched_type(clem.chem);
  std::string line;
  for (;;) {
    // The search only goes forward from the current position, so openwavfil must have rewound the
    // file first. Running out of lines means that no header matched both the type and the shell.
    if (!next_data_line(tf, line, width)) {
      if (relativistic)
        errorw(st, 0, " Unexpected End of WAVE Functions FILE", clem.chem + ": While searching atom chemical type :  " + want,
               " chemical species not found in file " + tf.path);
      errorw(st, 0, " Unexpected end of WAVE Functions FILE", clem.chem + ": while searching atom chemical type: " + want,
             " Chemical Species not found in file " + tf.path);
    }
    std::string kw, type, shell, remark;
    // This header form is read by fixed columns. Padding to 12 keeps substr in range on a short
    // line: in "-ATOM C    s" the keyword is at positions 1 to 4, the type at 6 to 9 and the shell
    // at 11, counted from 0.
    if (vt::head(line, 5) == "-ATOM") {
      const std::string l = vt::pad(line, 12);
      kw = l.substr(1, 4);
      type = vt::rtrim(l.substr(6, 4));
      shell = l.substr(11, 1);
    } else {
      if (vt::head(vt::first_word(line), 4) != "ATOM") continue;
      fio::ListReader r(line);
      r >> kw >> type >> shell;
      if (!r)
        errorw(st, 0, line, " expecting in WAVE Functions file :   ATOM  chem-type  shell", " example :   ATOM  C  s ");
      // Read after the test of r, so a header without a remark is still accepted.
      r >> remark;
      kw = vt::head(kw, 4);
      type = vt::head(type, 4);
      shell = vt::head(shell, relativistic ? 3 : 1);
    }
    if (relativistic) {
      // A label with a dash is reduced to its second character: 2p- becomes p and can match the
      // one-letter clem.shell. A label without a dash is compared as it stands, and upper or lower
      // case counts here, unlike in the other branch.
      const size_t dash = shell.find('-');
      if (dash != std::string::npos) shell = shell.size() > 1 ? shell.substr(1, 1) : std::string();
    } else {
      shell = vt::lower(shell);
    }
    if (kw == "ATOM" && type == want && vt::rtrim(shell) == std::string(1, clem.shell)) {
      chk(st, fio::fmt("(5(A,3X))", {"WAVEF :::", kw, type, shell, remark}));
      return;
    }
  }
}

// l, nsto, nao of the record.
void read_counts(VZernaState& st, Clementi& clem, size_t width) {
  // The counts are taken from the first non-blank line after the header, so this call has to
  // follow find_header directly.
  std::string line;
  if (!next_data_line(st.wavefile, line, width)) errorw(st, 0, "end of WAVE file", clem.chem + "  " + clem.shell, "");
  if (!fio::read_list(line, clem.l, clem.nsto, clem.nao)) errorw(st, 0, "read error in WAVE file", line, clem.chem);
  chk(st, fio::fmt("(A,3I3)", {"WAVEF :::", clem.l, clem.nsto, clem.nao}));
  if (clem.l > 3)
    errorw(st, clem.l, "Cannot go beyond  l = 3", " clementi wave functions: s: l=0, p: l=1, d: l=2, f: l=3 ",
           "chem : " + clem.chem);
  // The counts size the tables: only what a shell can hold is taken.
  const zlib::NumberSource src = source_of(st.wavefile, line);
  check_number(st, clem.l, 0.0, 3.0, src, clem.chem + " ANGULAR MOMENTUM l");
  check_number(st, clem.nsto, 1.0, zlib::kMaxSlaterPerBlock, src, clem.chem + " NUMBER OF SLATER FUNCTIONS nsto");
  check_number(st, clem.nao, 1.0, zlib::kMaxOrbitalsPerBlock, src, clem.chem + " NUMBER OF ORBITALS nao");
  chk_free(st, {"clem%l", clem.l, "  clem%nsto", clem.nsto});
}

// Compares the size of a triangular table over m functions, m(m+1)/2, with AtomChem::dima; m = 10
// needs 55 entries. The product is formed in long long so that a large m cannot overflow before
// the comparison. The value in reported only goes into the error: the relativistic reader tests
// its merged basis but reports the record's own nsto.
void limit_check(VZernaState& st, const Clementi& clem, int m, int reported) {
  if (static_cast<long long>(m) * (m + 1) / 2 <= AtomChem::dima) return;
  con_free(st, {" number of Slater functions > max:", m, "  >", AtomChem::dima});
  errorw(st, reported, "warning too many Slater functions (max=70) in WAVEF ",
         "atom  " + clem.chem + " " + clem.shell, " check WAVF file : " + st.wavefile.path);
}

// The principal number of a basis line: the number, or a text such as 2S.
bool basis_n(const std::string& word, int& n, std::string& text) {
  text.clear();
  // A plain number is tried first and leaves text empty. Otherwise the last character is dropped
  // and the rest read, so 2S gives n = 2 and text "2S"; a single letter has no number in it and
  // fails.
  if (fio::read_list(word, n)) return true;
  const std::string w = vt::head(word, 4);
  if (w.size() < 2) return false;
  text = w;
  return fio::read_list(w.substr(0, w.size() - 1), n);
}

// Radial normalisation of a Slater function, sqrt((2z)^(2n+1) / (2n)!). The loop multiplies by 2z
// and divides by m in the same step, so neither the power nor the factorial is built up alone. For
// n = 1 and z = 1 it goes 2, 4, 4, and the root is 2.
double slater_rn(int n, double zeta_inv_a) {
  const double z2 = 2.0 * zeta_inv_a;
  double x = z2;
  for (int m = 1; m <= 2 * n; ++m) x = x * z2 / m;
  return std::sqrt(x);
}

}  // namespace

void openwavfil(VZernaState& st) {
  FileModule& fm = st.filemodule;
  for (int k = 1;; ++k) {
    // Both names are read again in each round, so a change that librvzerna makes to them takes
    // effect at the next try. The name is tried as given and then behind dirfile; no separator is
    // put between the two, so dirfile has to end with its own.
    std::string f = unquoted(fm.wavefil);
    const std::string d = unquoted(fm.dirfile);
    bool ok = !f.empty() && open_text_file(st, st.wavefile, f, "wave-function file");
    if (!ok && !f.empty() && open_text_file(st, st.wavefile, d + f, "wave-function file")) {
      ok = true;
      f = d + f;
    }
    if (ok) {
      chk_free(st, {"OPENED WAVE FILE :  ", f});
      note_run_input(st, f);
      fm.nowavf = false;
      if (st.wavefile.lines.empty()) errorw(st, 0, f, "cannot read in WAVE FILE", "file is empty or protected");
      st.wavefile.rewind();
      // Keeps the name that really opened, with the directory if that was needed, so the next
      // shell finds the file at the first try.
      fm.wavefil = f;
      chk_free(st, {" openwavfil done.  WAVE FILE FOUND ? :", true});
      return;
    }
    fm.nowavf = true;
    con(st, "");
    con(st, " WARNING !!  WAVE FUNCTIONS  FILE not found : " + f);
    con_free(st, {"check  'FILE  WAVF'  declaration in ", "vzerna initialization file:"});
    con(st, vt::trim(fm.zerna_fil_ini));
    con(st, "");
    con(st, "");
    con(st, std::string(" please type command  INIT  ") + " to define  WAVE FUNCTIONS file at first ");
    con(st, "");
    librvzerna(st);
    // Tested after the failed opening, so ten openings are tried before the run is stopped.
    if (k >= 10)
      errorw(st, k, "problem in opening WAVE FUNCTIONs FILE",
             f.empty() ? std::string("no file named: FILE WAVE of zerna.ini names none, and the suite's data/WAVEF "
                                     "was not found beside the program")
                       : f,
             "");
  }
}

bool choose_wavef(VZernaState& st) {
  // A file name that carries the marker decides the kind without opening the file. Otherwise the
  // leading lines are examined below.
  if (st.filemodule.wavefil.find("Su_Coppens") != std::string::npos) return true;
  openwavfil(st);
  TextFile& tf = st.wavefile;
  std::string l;
  while (tf.next(l, 120)) {
    if (vt::blank(l)) continue;
    l = vt::trim(l);
    // Only the comment lines at the top, those with an exclamation mark, can carry the marker. The
    // first non-blank line without one ends the search and means the normal kind.
    if (l.find('!') == std::string::npos) {
      tf.close();
      return false;
    }
    if (l.find("Su") != std::string::npos && l.find("Coppens") != std::string::npos) {
      tf.close();
      return true;
    }
  }
  const std::string path = tf.path;
  tf.close();
  errorw(st, 0, "Unable to read WAVEF File : ", path, " ");
}

void read_wavefct(VZernaState& st, Clementi& clem) {
  chk(st, fio::fmt("(/4(A,2X))", {"entering read_wavefct : ", clem.chem, std::string(1, clem.shell)}));
  chk_free(st, {clem.chem, ": searching for atom type: ", searched_type(clem.chem)});
  openwavfil(st);
  find_header(st, clem, 132, false);
  read_counts(st, clem, 132);
  const int nsto = clem.nsto, nao = clem.nao;
  clem.n.assign(static_cast<size_t>(std::max(nsto, 0)), 0);
  clem.z.assign(static_cast<size_t>(std::max(nsto, 0)), 0.0);
  clem.rn.assign(static_cast<size_t>(std::max(nsto, 0)), 0.0);
  clem.coef.assign(static_cast<size_t>(std::max(nao * nsto, 0)), 0.0);
  // The normal kind has one basis for all orbitals of the shell, so the limit is tested on nsto
  // itself.
  limit_check(st, clem, nsto, nsto);
  for (int k = 0; k < nsto; ++k) {
    const std::string progress = fio::fmt("(A,I5,A,I3)", {"line #", k + 1, "/", nsto});
    chk_free(st, {clem.chem, " ", std::string(1, clem.shell), "  ", progress});
    std::string line;
    if (!next_data_line(st.wavefile, line, 132))
      errorw(st, 0, "end of WAVE file while reading nl zeta & coeffs  for :  " + clem.chem + "  " + clem.shell, progress,
             "file " + st.wavefile.path);
    fio::ListReader r(line);
    std::string first, ntext;
    r >> first;
    int n = 0;
    bool ok = basis_n(first, n, ntext);
    double z = 0.0;
    r >> z;
    std::vector<double> c(static_cast<size_t>(nao));
    for (double& x : c) r >> x;
    // One test covers the whole line: exponent and coefficients are read first, and a line with
    // fewer than nao coefficients leaves r failed. Words after the last coefficient are not looked
    // at.
    if (!ok || !r) errorw(st, nao, "expecting nl zeta coeffs", "read error in WAVE file", line);
    const zlib::NumberSource src = source_of(st.wavefile, line);
    check_number(st, n, 1.0, zlib::kMaxSlaterN, src, clem.chem + " PRINCIPAL NUMBER n");
    check_positive(st, z, zlib::kLargestWaveExponent, src, clem.chem + " EXPONENT zeta");
    for (double x : c)
      check_number(st, x, -zlib::kLargestWaveCoefficient, zlib::kLargestWaveCoefficient, src,
                   clem.chem + " ORBITAL COEFFICIENT");
    clem.n[static_cast<size_t>(k)] = n;
    clem.z[static_cast<size_t>(k)] = z;
    // The file gives one basis function per line with a column per orbital, while the table keeps
    // each orbital's coefficients together. With nsto = 3, function k = 2 of orbital j = 1 goes to
    // index 1 * 3 + 2 = 5.
    for (int j = 0; j < nao; ++j) clem.coef[static_cast<size_t>(j * nsto + k)] = c[static_cast<size_t>(j)];
    std::vector<fio::Value> echo{"WAVEF ::: ", ntext, z};
    for (double x : c) echo.emplace_back(x);
    chk(st, fio::fmt("(2A,F11.6,99F13.7)", echo));
    // Only the argument is multiplied by bohr_inv; clem.z keeps the exponent in the unit of the
    // file.
    clem.rn[static_cast<size_t>(k)] = slater_rn(n, z * constantes::bohr_inv);
  }
  st.wavefile.close();
  chk(st, fio::fmt("(4(A,2X))", {"done read_wavefct : ", clem.chem, std::string(1, clem.shell)}));
}

void read_wavefct_relativ(VZernaState& st, Clementi& clem) {
  chk(st, fio::fmt("(/4(A,2X))", {"entering read_wavefct_relativ : ", clem.chem, std::string(1, clem.shell)}));
  chk_free(st, {clem.chem, " searching for atom type: ", searched_type(clem.chem)});
  openwavfil(st);
  find_header(st, clem, 120, true);
  read_counts(st, clem, 120);
  // M is the size of the merged basis: each of the nao orbitals brings its own nsto functions.
  // With nsto = 3 and nao = 2 there are 6 functions and 12 coefficients.
  const int nsto = clem.nsto, nao = clem.nao, M = nao * nsto;
  limit_check(st, clem, M, nsto);
  clem.n.assign(static_cast<size_t>(std::max(M, 0)), 0);
  clem.z.assign(static_cast<size_t>(std::max(M, 0)), 0.0);
  clem.rn.assign(static_cast<size_t>(std::max(M, 0)), 0.0);
  clem.coef.assign(static_cast<size_t>(std::max(nao * M, 0)), 0.0);
  for (int k = 0; k < nsto; ++k) {
    const std::string progress = fio::fmt("(A,I5,A,I3)", {"line #", k + 1, "/", nsto});
    std::string line;
    if (!next_data_line(st.wavefile, line, 120))
      errorw(st, 0, "end of WAVE file while reading nl zeta & coeffs  for :  " + clem.chem + "  " + clem.shell, progress,
             "file " + st.wavefile.path);
    fio::ListReader r(line);
    std::string first, ntext;
    r >> first;
    int n = 0;
    if (!basis_n(first, n, ntext)) errorw(st, nao, "expecting nl zeta coeffs", "read error in WAVE file", line);
    const zlib::NumberSource src = source_of(st.wavefile, line);
    check_number(st, n, 1.0, zlib::kMaxSlaterN, src, clem.chem + " PRINCIPAL NUMBER n");
    // One (coefficient, exponent) pair per orbital; pairs beyond the
    // record's orbitals have no place and are ignored.
    const int pairs = std::min((zlib::nbwords(line) - 1) / 2, nao);
    std::vector<fio::Value> echo{"WAVEF ::: ", ntext};
    for (int j = 0; j < pairs; ++j) {
      float c = 0.0f, z = 0.0f;
      r >> c >> z;
      if (!r) errorw(st, nao, "expecting nl zeta coeffs", "read error in WAVE file", line);
      check_number(st, c, -zlib::kLargestWaveCoefficient, zlib::kLargestWaveCoefficient, src,
                   clem.chem + " ORBITAL COEFFICIENT");
      // A pair that takes part in its orbital needs a normalisable function;
      // an empty pair (coefficient 0) may keep exponent 0.
      if (c != 0.0f)
        check_positive(st, z, zlib::kLargestWaveExponent, src, clem.chem + " EXPONENT zeta");
      else
        check_number(st, z, 0.0, zlib::kLargestWaveExponent, src, clem.chem + " EXPONENT zeta");
      // Orbital j owns the block of functions from j * nsto on, and its row of coef is filled in
      // that block only; the zeros from assign keep it out of the other blocks. With nsto = 3 and
      // nao = 2, j = 1 and k = 2 give mfun = 5 and coefficient index 1 * 6 + 5 = 11.
      const int mfun = j * nsto + k;
      clem.n[static_cast<size_t>(mfun)] = n;
      clem.z[static_cast<size_t>(mfun)] = z;
      clem.coef[static_cast<size_t>(j * M + mfun)] = c;
      echo.emplace_back(static_cast<double>(c));
      echo.emplace_back(static_cast<double>(z));
    }
    chk(st, fio::fmt("(2A,F11.6,99F13.7)", echo));
  }
  for (int mfun = 0; mfun < M; ++mfun) {
    // The same formula as slater_rn, but rounded in float at each step, so putting that function
    // here would change the last digits. A function whose pair was left out of its line has n = 0
    // and exponent 0, and gets rn = 0.
    const float z2 = static_cast<float>(2.0 * clem.z[static_cast<size_t>(mfun)] * 1.8897268418517126);
    float x = z2;
    for (int q = 1; q <= 2 * clem.n[static_cast<size_t>(mfun)]; ++q) x = x * z2 / static_cast<float>(q);
    clem.rn[static_cast<size_t>(mfun)] = std::sqrt(x);
  }
  // Has to come after the loops, which use nsto as the block length. From here on nsto is the row
  // length of coef, which the caller needs to store the tables properly.
  clem.nsto = M;
  st.wavefile.close();
}

// The shell number orb counts from 1, the tables from 0. Counts below 1 are stored, but the tables
// then keep their former contents.
void initialize_specy_wavefpart(VZernaState& st, ChemicalType& c, int nsto, int norb, int orb) {
  if (orb < 1 || orb > 4)
    errorw(st, orb, "The usage is 1<= orb <= 4, here orb = ", "s,p,d f   ==>  orb = 1,2,3,4 ", "");
  const size_t l = static_cast<size_t>(orb - 1);
  c.nsto[l] = nsto;
  c.norb[l] = norb;
  if (nsto >= 1 && norb >= 1) {
    c.n_l[l].assign(static_cast<size_t>(nsto), 0);
    c.zeta_l[l].assign(static_cast<size_t>(nsto), 0.0);
    c.coef_l[l].assign(static_cast<size_t>(norb * nsto), 0.0);
  }
}

void set_wavef_parameter_1(VZernaState& st, std::vector<ChemicalType>& chem, int nb, std::ostream& outfil) {
  // nb counts species from 1.
  ChemicalType& c = chem[static_cast<size_t>(nb - 1)];
  for (int i = 0; i < 4; ++i) {
    double sum = 0.0;
    for (double p : c.pop[static_cast<size_t>(i)]) sum += p;
    // A shell named only on the MONO ... WAVE line is read too: the P00
    // function is built from it.
    bool mono = false;
    for (const MonoOrbital& o : c.mono_orbitals) mono = mono || (c.mono_wave && o.l == i);
    // A shell without population is passed over without opening the file, and its entries in c
    // stay as they were.
    if (sum == 0.0 && !mono) continue;
    Clementi clem;
    clem.shell = kShellLetter[i];
    clem.chem = c.wavetype.empty() ? c.name : c.wavetype;
    clem.l = 0;
    if (choose_wavef(st))
      read_wavefct_relativ(st, clem);
    else
      read_wavefct(st, clem);
    // Run before the copies below, because it fills the same tables with zeros.
    initialize_specy_wavefpart(st, c, clem.nsto, clem.nao, i + 1);
    c.zeta_l[static_cast<size_t>(i)] = clem.z;
    c.n_l[static_cast<size_t>(i)] = clem.n;
    c.coef_l[static_cast<size_t>(i)] = clem.coef;
  }
  write_specy(chem, nb, outfil);
}

void set_wavef_parameter_2(VZernaState& st, std::vector<ChemicalType>& chem, std::ostream& outfil) {
  for (int nb = 1; nb <= static_cast<int>(chem.size()); ++nb) set_wavef_parameter_1(st, chem, nb, outfil);
}

void set_slater_coef_1(VZernaState& st, std::vector<ChemicalType>& chem, int nb) {
  ChemicalType& c = chem[static_cast<size_t>(nb - 1)];
  for (size_t k = 0; k < 7; ++k) {
    const int n = c.nl_slater[k];
    // Makes the integral of r^2 * r^n * exp(-alpha r) from zero to infinity equal to 1, since that
    // integral is (n+2)! / alpha^(n+3). For n = 2 and alpha = 3 the factor is 243 / 24 = 10.125.
    c.coef_slater[k] = std::pow(c.alpha_slater[k], n + 3) / factorial(n + 2);
  }
  write_specy(chem, nb, stream_of(st, Stream::check));
}

void set_slater_coef_2(VZernaState& st, std::vector<ChemicalType>& chem) {
  for (int nb = 1; nb <= static_cast<int>(chem.size()); ++nb) set_slater_coef_1(st, chem, nb);
}

}  // namespace vzerna
