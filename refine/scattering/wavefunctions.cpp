// Reader of the Slater-type wave-function files.
#include "scattering/wavefunctions.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string_view>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "core/run_inputs.h"
#include "core/input_checks.h"
#include "scattering/scat_util.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Exponents (1/bohr) and coefficients of real Slater expansions stay far
// below these.
using zlib::kLargestWaveExponent;
using zlib::kLargestWaveCoefficient;

using scat::pad;
using scat::trim;

using WaveText = ScaFacts::WaveText;

// A wave-function file read under its declared name, else under the
// working directory followed by the name.
bool load_wave(ZernaState& st, const WaveFile& f, WaveText& t) {
  // The directory and the name are joined without a separator, so workdir has to end in its own.
  for (const std::string& name : {f.name, trim(f.workdir) + trim(f.name)}) {
    const std::unique_ptr<std::istream> in = open_input(st, name);
    if (!*in) continue;
    note_input(st, "wave functions", name);
    t.loaded = true;
    // The declared name and directory are stored as the key wave_text compares; the name that
    // really opened is kept apart, for the input note.
    t.name = f.name;
    t.workdir = f.workdir;
    t.opened = name;
    t.lines.clear();
    // The indices are appended in file order and therefore ascend, which the binary search in
    // skip_to_atom depends on.
    t.atom_lines.clear();
    t.lines = zlib::stream_lines(*in);
    for (size_t i = 0; i < t.lines.size(); ++i)
      if (std::string_view(t.lines[i]).substr(0, 120).find("ATOM") != std::string_view::npos)
        t.atom_lines.push_back(static_cast<int>(i));
    return true;
  }
  return false;
}

// The file's text: the one readtab holds when it is that of `f`, else read
// into `local`; nullptr when the file opens under neither name.
const WaveText* wave_text(ZernaState& st, const WaveFile& f, WaveText& local) {
  WaveText& held = st.scafacts.wave_text;
  // Without the held flag nothing is shared: the text goes into the caller's local and lives as
  // long as that does.
  if (!held.held) return load_wave(st, f, local) ? &local : nullptr;
  if (held.loaded && held.name == f.name && held.workdir == f.workdir) {
    note_input(st, "wave functions", held.opened);
    return &held;
  }
  // Loading into a separate object leaves the held text intact when the new file does not open.
  // The flag is set on it because the move replaces the whole record, and a false flag would
  // switch sharing off for later calls.
  WaveText fresh;
  fresh.held = true;
  if (!load_wave(st, f, fresh)) return nullptr;
  held = std::move(fresh);
  // The pointer refers to the shared record, so a later call for another file changes the text
  // behind it.
  return &held;
}

// The lines of a wave-function file one after the other.
struct WaveStream {
  // Points either to the shared text or to this object's own local. A copied stream could
  // therefore still point into the original, and open must succeed before next or skip_to_atom is
  // called.
  const WaveText* text = nullptr;
  WaveText local;
  int lineno = 0;  // lines taken so far
  bool open(ZernaState& st, const WaveFile& f) {
    text = wave_text(st, f, local);
    return text != nullptr;
  }
  // Next line cut to `width` characters; false at the end of the file.
  bool next(std::string& line, size_t width) {
    if (static_cast<size_t>(lineno) >= text->lines.size()) return false;
    const std::string& l = text->lines[static_cast<size_t>(lineno++)];
    line.assign(l, 0, std::min(l.size(), width));
    return true;
  }
  // Passes over the lines without "ATOM" in their first 120 characters.
  void skip_to_atom() {
    const auto& a = text->atom_lines;
    auto it = std::lower_bound(a.begin(), a.end(), lineno);
    lineno = it == a.end() ? static_cast<int>(text->lines.size()) : *it;
  }
};

// Takes its argument by value because charemovenoleft edits in place, while read_block still needs
// the raw line for echoing and word counting.
std::string cleaned(std::string line) {
  zlib::charemovenoleft(line);
  return line;
}

// The three header words of a line: first word, chemical type, shell field
// (3 characters for the relativistic layout, 1 otherwise). Returns the
// number of words found (0 .. 3).
int header_words(const std::string& ln, bool relativ, std::string& w1, std::string& type,
                 std::string& shell) {
  // This form has fixed columns, so blanks inside a field do not shift the others. It always
  // reports three words, even if a field is blank.
  if (ln.compare(0, 5, "-ATOM") == 0) {
    w1 = "ATOM";
    type = pad(scat::from_col(ln, 6), 4);
    shell = relativ ? pad(scat::from_col(ln, 10), 3) : pad(scat::from_col(ln, 11), 1);
    return 3;
  }
  fio::ListReader r(ln);
  // Cleared first, so that words not found come back empty when the count is below 3.
  w1.clear();
  type.clear();
  shell.clear();
  if (!(r >> w1)) return 0;
  if (!(r >> type)) return 1;
  if (!(r >> shell)) return 2;
  // Padding to four characters matches the width of search_type, since the caller compares the two
  // strings for equality.
  type = pad(type, 4);
  shell = pad(shell, relativ ? 3 : 1);
  return 3;
}

// Reads n from a label such as 1S or 10S: right-justified in four columns,
// last character dropped.
bool label_to_n(const std::string& word, int& n) {
  // For example, 1S becomes "  1S", then "  1", and gives 1; 10S becomes " 10S", then " 10", and
  // gives 10. Longer words are cut to four characters first.
  std::string w = word.substr(0, std::min<size_t>(4, word.size()));
  std::string rj = std::string(4 - w.size(), ' ') + w;
  return fio::read_list(rj.substr(0, 3), n);
}

// First blank- or comma-separated word of a text and the rest after it.
void split_first(const std::string& s, std::string& first, std::string& rest) {
  size_t b = s.find_first_not_of(" ,");
  if (b == std::string::npos) {
    first.clear();
    rest.clear();
    return;
  }
  // The rest keeps its leading separator: "1S 5.2 0.9" splits into "1S" and " 5.2 0.9". A word
  // that ends the text leaves an empty rest.
  size_t e = s.find_first_of(" ,", b);
  first = s.substr(b, e == std::string::npos ? std::string::npos : e - b);
  rest = e == std::string::npos ? std::string() : s.substr(e);
}

// Blanks everything from the underscore on but keeps the width of four: Fe_2 is looked up as "Fe
// ". Types that differ only in such a suffix thus share one block.
std::string search_type(const std::string& chem) {
  std::string t = pad(chem, 4);
  size_t u = t.find('_');
  if (u != std::string::npos)
    for (size_t i = u; i < t.size(); ++i) t[i] = ' ';
  return t;
}

// Never returns, so code after a failed limit check can rely on the value being within its bound.
[[noreturn]] void overflow(ZernaState& st, const std::string& line, const std::string& what,
                           const WaveFile& f, int lineno) {
  errorw(st, 0, line, what,
         "Wave Functions file: " + trim(f.name) + "  line " + std::to_string(lineno));
}

// Works in three steps: find the header that matches clem.chem and clem.shell, read the size line
// behind it, then read nsto function lines. The plain layout is written straight into clem; the
// relativistic one is collected per line and expanded at the end, because there each orbital has
// its own exponents.
void read_block(ZernaState& st, const WaveFile& f, Clementi& clem, bool relativ) {
  const std::string chem = pad(clem.chem, 4);
  const std::string sh(1, clem.shell);
  const std::string file = trim(f.name);
  st.io.to_check(fio::free_line({(relativ ? "entering read_wavefct_relativ " : "entering read_wavefct ") +
                                 chem + " " + sh}));
  WaveStream ws;
  if (!ws.open(st, f))
    errorw(st, 0, "WAVE FUNCTIONS File not found:", f.name, "( Default File = 'WAVEF' )");

  const std::string type = search_type(chem);
  if (chem.find('_') != std::string::npos)
    st.io.to_check(fio::free_line({"searching for chem type: " + chem + " -> " + type}));

  std::string raw, ln;
  // Search the header of the requested type and shell: a line without
  // "ATOM" is no header and raises no error.
  for (;;) {
    // next consumes the line found here, so a rejected header is not met again and the search
    // always advances.
    ws.skip_to_atom();
    if (!ws.next(raw, 120)) {
      if (relativ)
        errorw(st, 0, "searching lines :  ATOM " + type + " " + sh + " ",
               "unexpected end of Wave Functions FILE: " + file,
               "ATOM: " + type + "  shell: " + sh + "  was not found");
      errorw(st, 0, "searching lines starting with:  ATOM " + chem + " " + sh + " ",
             "unexpected end of Wave Functions FILE: " + file,
             "while searching ATOM: " + chem + "  shell: " + sh);
    }
    ln = cleaned(raw);
    if (zlib::is_blank_text(ln)) continue;
    std::string w1, htype, hshell;
    int nw = header_words(ln, relativ, w1, htype, hshell);
    // skip_to_atom accepts ATOM anywhere in the line; only a line whose first word starts with it
    // is a header.
    if (w1.compare(0, 4, "ATOM") != 0 || w1.size() < 4) continue;
    // This check precedes the type comparison, so an incomplete header is fatal even if it belongs
    // to another type.
    if (nw < 3) {
      if (relativ)
        errorw(st, 0, ln, "searching ATOM  type " + type + "  shell" + sh + " in WAVE Functions file: " + file,
               "expecting 3 character_chains :  ATOM chem shell");
      errorw(st, 0, ln, "searching : ATOM " + chem + "  " + sh + " in WAVE Functions file: " + file,
             "expecting 3 character_chains :  ATOM chem shell");
    }
    // Comparing the type before the shell means that an unknown shell letter stops the run only
    // for the requested type.
    if (htype != type) continue;
    if (!relativ) {
      st.io.to_check(" WAVEF : " + trim(ln));
      // The file may use either case, but the comparison below needs clem.shell in lower case.
      char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(hshell[0])));
      if (letter != 's' && letter != 'p' && letter != 'd' && letter != 'f')
        errorw(st, 0, ln, " ATOM " + chem + "  " + hshell + "     in WAVE Functions file: " + file,
               "expecting  s/p/d/f  shell  after ATOM & CHEM_TYPE");
      if (letter != clem.shell) continue;
    } else {
      // Dashes count as blanks, so a field such as "-S-" becomes "s" after trimming and lowering.
      std::string fld = hshell;
      for (char& c : fld)
        if (c == '-') c = ' ';
      fld = scat::lower(trim(fld));
      if (fld != "s" && fld != "p" && fld != "d" && fld != "f")
        errorw(st, 0, ln, " ATOM " + type + "  " + hshell + "     in WAVE Functions file: " + file,
               "Expecting  s/p/d/f  shell  after ATOM & CHEM_TYPE");
      if (fld[0] != clem.shell) continue;
      st.io.to_check(" WAVEF_Su_Coppens_relativistic: " + trim(ln));
    }
    // The first matching header wins, and the stream now stands on the size line.
    break;
  }

  // l, nsto, nao.
  if (!ws.next(raw, 120)) {
    if (relativ)
      errorw(st, 0, "ATOM " + type + " shell " + sh, "",
             "Unexpected end of WAVEF_Su_Coppens_relativistic FILE");
    errw(st, 0, "Unexpected end of WAVEF FILE");
  }
  ln = cleaned(raw);
  st.io.to_check(" WAVEF : " + trim(ln));
  int l = 0, nsto = 0, nao = 0;
  if (!fio::read_list(ln, l, nsto, nao) || nsto < 1 || nao < 1)
    errorw(st, 0, ln, chem + "     expecting 3 Numbers  l nsto nao",
           "error while reading WAVEF Wave Functions in file: " + file);
  // These limits are tested before the vectors below are sized by nsto * nao, so an absurd count
  // in the file ends in a message and not in a huge allocation.
  if (nsto > kMaxSlaterPerBlock)
    overflow(st, ln, chem + "  more than " + std::to_string(kMaxSlaterPerBlock) +
                         " Slater functions in one block", f, ws.lineno);
  if (nao > zlib::kMaxOrbitalsPerBlock)
    overflow(st, ln, chem + "  more than " + std::to_string(zlib::kMaxOrbitalsPerBlock) +
                         " atomic orbitals in one block", f, ws.lineno);
  if (l > 3)
    errorw(st, 0, "", "Cannot go beyond  spdf   :  l = 3",
           "error while reading Wave Functions in file: " + file);

  clem.l = l;
  clem.nao = nao;
  // Per-line storage for the relativistic layout, with orbital j of line i at i * nao + j. The
  // zeros matter: a line may list fewer pairs than nao, and the missing ones must read as
  // coefficient 0.
  std::vector<int> wn(nsto, 0);
  std::vector<float> wz(static_cast<size_t>(nsto) * nao, 0.0f), wc(static_cast<size_t>(nsto) * nao, 0.0f);
  if (!relativ) {
    clem.nsto = nsto;
    clem.n.assign(nsto, 0);
    clem.zeta.assign(nsto, 0.0f);
    clem.coef.assign(static_cast<size_t>(nsto) * nao, 0.0f);
    clem.rn.assign(nsto, 0.0f);
  }

  // Exactly nsto consecutive lines are taken; blank lines are not skipped here.
  for (int i = 0; i < nsto; ++i) {
    if (!ws.next(raw, 120)) errw(st, 0, chem + "  Unexpected End of WAVE FILE: " + file);
    ln = cleaned(raw);
    st.io.to_check(" WAVEF : " + trim(relativ ? ln : raw));
    int n = 0;
    if (!relativ) {
      float z = 0.0f;
      std::vector<float> c(nao, 0.0f);
      fio::ListReader r(ln);
      r >> n >> z;
      for (int j = 0; j < nao; ++j) r >> c[j];
      // The line is first read with a bare integer in front. If that fails, the first word is
      // taken as a label such as 1S and all numbers are read again from the rest, overwriting what
      // the first attempt left.
      if (!r) {
        std::string first, rest;
        split_first(ln, first, rest);
        if (!label_to_n(first, n))
          errorw(st, 0, ln, chem + " Cannot read integer in shell (e.g. 1S )",
                 "error while reading Wave Functions File " + file);
        fio::ListReader r2(rest);
        r2 >> z;
        for (int j = 0; j < nao; ++j) r2 >> c[j];
        if (!r2)
          errorw(st, 0, "line: " + trim(ln),
                 "chemical: " + chem + " expecting Shell, Zeta and  " + fio::fmt_i(nao, 4) + " real numbers",
                 "error while reading Wave Functions File " + file);
      }
      // slater_norm needs n of at least 1, since its loop would not run at all for 0.
      if (n < 1)
        errorw(st, n, chem + "    expecting  a positive integer number", ln,
               "error while reading Wave Functions File " + file);
      if (n > kMaxSlaterN)
        overflow(st, ln, chem + "  principal number above " + std::to_string(kMaxSlaterN), f, ws.lineno);
      check_positive(st, z, kLargestWaveExponent, NumberSource{file, ws.lineno, ln}, chem + " exponent zeta");
      for (int j = 0; j < nao; ++j)
        check_number(st, c[j], -kLargestWaveCoefficient, kLargestWaveCoefficient,
                     NumberSource{file, ws.lineno, ln}, chem + " orbital coefficient");
      clem.n[i] = n;
      clem.zeta[i] = z;
      // Same layout as Clementi::c(j, i): with nao = 3, function 2 in orbital 1 is element 2 * 3 +
      // 1 = 7.
      for (int j = 0; j < nao; ++j) clem.coef[static_cast<size_t>(i) * nao + j] = c[j];
      clem.rn[i] = slater_norm(n, z);
    } else {
      // One word is the principal number and the rest are pairs, so 5 words give 2 pairs. Unlike
      // the plain layout, the coefficient comes before its exponent.
      const int npairs = (zlib::nbwords(raw) - 1) / 2;
      // Pair j belongs to orbital j by position, so more pairs than nao would run into the next
      // line's elements of wc and wz.
      if (npairs > nao)
        overflow(st, ln, chem + "  more coefficient/exponent pairs than the " + std::to_string(nao) +
                             " atomic orbitals of the block", f, ws.lineno);
      std::vector<float> c(std::max(npairs, 0), 0.0f), z(std::max(npairs, 0), 0.0f);
      fio::ListReader r(ln);
      r >> n;
      for (int j = 0; j < npairs; ++j) r >> c[j] >> z[j];
      if (!r) {
        std::string first, rest;
        split_first(ln, first, rest);
        // The result is kept and tested together with the numbers, so a bad label and a bad number
        // end in the same message.
        bool ok = label_to_n(first, n);
        fio::ListReader r2(rest);
        for (int j = 0; j < npairs; ++j) r2 >> c[j] >> z[j];
        if (!ok || !r2)
          errorw(st, nao + 2, chem + "  expecting  numbers  :", ln,
                 "error while reading Wave Functions File " + file);
      }
      if (n < 1)
        errorw(st, n, chem + "    expecting  a positive integer number", ln,
               "error while reading Wave Functions File " + file);
      if (n > kMaxSlaterN)
        overflow(st, ln, chem + "  principal number above " + std::to_string(kMaxSlaterN), f, ws.lineno);
      wn[i] = n;
      for (int j = 0; j < npairs; ++j) {
        check_number(st, c[j], -kLargestWaveCoefficient, kLargestWaveCoefficient,
                     NumberSource{file, ws.lineno, ln}, chem + " orbital coefficient");
        // A pair that takes part in its orbital needs a normalisable function;
        // an empty pair (coefficient 0) may keep exponent 0.
        if (c[j] != 0.0f)
          check_positive(st, z[j], kLargestWaveExponent, NumberSource{file, ws.lineno, ln}, chem + " exponent zeta");
        else
          check_number(st, z[j], 0.0, kLargestWaveExponent, NumberSource{file, ws.lineno, ln}, chem + " exponent zeta");
        wc[static_cast<size_t>(i) * nao + j] = c[j];
        wz[static_cast<size_t>(i) * nao + j] = z[j];
      }
    }
  }

  if (relativ) {
    // Each orbital carries its own exponents: one record function per
    // (orbital, line), coefficients only in its own orbital.
    const int ns = nao * nsto;
    clem.nsto = ns;
    clem.n.assign(ns, 0);
    clem.zeta.assign(ns, 0.0f);
    clem.coef.assign(static_cast<size_t>(ns) * nao, 0.0f);
    clem.rn.assign(ns, 0.0f);
    for (int j = 0; j < nao; ++j) {
      for (int i = 0; i < nsto; ++i) {
        const int m = j * nsto + i;
        clem.n[m] = wn[i];
        clem.zeta[m] = wz[static_cast<size_t>(i) * nao + j];
        clem.coef[static_cast<size_t>(m) * nao + j] = wc[static_cast<size_t>(i) * nao + j];
        // An empty pair with exponent 0 gets norm 0, which makes gensca skip its products.
        clem.rn[m] = slater_norm(clem.n[m], clem.zeta[m]);
      }
    }
  }
}

}  // namespace

// Builds the power and the factorial together, two factors a pass, which keeps the intermediate
// values far smaller than forming each alone. For n = 2 the value goes from x to x^3/2 and then
// x^5/24, which is x^(2n+1)/(2n)!, before the root is taken.
float slater_norm(int n, float zeta_bohr) {
  const float x = 2.0f * zeta_bohr * 1.8897268f;
  float t = x;
  for (int k = 1; k <= 2 * n - 1; k += 2) t = t * x / static_cast<float>(k) * x / static_cast<float>(k + 1);
  return std::sqrt(t);
}

// For files with one exponent per function line, shared by all orbitals. The caller picks between
// the two readers with choose_wavef, as the layouts cannot be read interchangeably.
void read_wavefct(ZernaState& st, const WaveFile& file, Clementi& clem) {
  read_block(st, file, clem, false);
}

void read_wavefct_relativ(ZernaState& st, const WaveFile& file, Clementi& clem) {
  read_block(st, file, clem, true);
}

void write_wavefct(ZernaState& st, const Clementi& c) {
  st.io.to_check("");
  st.io.to_check(fio::fmt("(A,A,A,A1,A,I1)", {"Wavefunction of atom type : ", pad(c.chem, 4), " -- shell : ",
                                               std::string(1, c.shell), " -- l = ", c.l}));
  st.io.to_check("");
  for (int i = 0; i < c.nsto; ++i) {
    st.io.to_check(fio::fmt("(A,I2,A,I2,A,F8.5)", {"Slater Type Orbital No ", i + 1, " -- nl = ", c.n[i],
                                                    " -- zeta = ", c.zeta[i]}));
    // The printed orbital number is the position within the shell counted from 1, and a
    // relativistic record also lists the zero coefficients of the other orbitals.
    for (int j = 0; j < c.nao; ++j)
      st.io.to_check(fio::fmt("(4X,A,I2,A,F8.5)", {"Atomic orbital n = ", j + 1, " coefficient = ", c.c(j, i)}));
  }
}

int choose_wavef(ZernaState& st, const WaveFile& file) {
  if (zlib::is_blank_text(file.name)) errorw(st, 0, "", "", "Wave Functions file was not declared yet");
  // The name alone decides here, before the file is opened.
  if (file.name.find("Su_Coppens") != std::string::npos) return 1;
  // A stream of its own starts at the first line, so this look at the file does not move the
  // position of any other reader.
  WaveStream ws;
  if (!ws.open(st, file)) errorw(st, 0, "WAVE FUNCTIONS File not found:", file.name, "( Default File = 'WAVEF' )");
  std::string line;
  for (;;) {
    if (!ws.next(line, 200)) errorw(st, 0, "Unable to read Wave-Functions File :", file.name, " ");
    // Blank lines are passed over, and a line with an exclamation mark anywhere counts as a
    // comment. The first other line settles the answer as 0, so the relativistic tables must be
    // named before it, with both words on one line. A file that ends before either case is a fatal
    // error.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (line.find('!') == std::string::npos) return 0;
    if (line.find("Su") != std::string::npos && line.find("Coppens") != std::string::npos) return 1;
  }
}

}  // namespace zerna
