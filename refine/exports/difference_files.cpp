// DIFF: the difference of two reflection files written earlier, reflection
// by reflection: Fourier-coefficient files give the coefficients of a
// dynamic or model deformation map or of a phase-change map, FCAL files the
// difference of their real and imaginary parts. Works on the two files
// alone; the model is not touched.
#include <cmath>
#include <fstream>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "Lib/input_checks.h"
#include "Lib/text.h"
#include "commands/cmd_text.h"
#include "core/errors.h"
#include "core/input_checks.h"
#include "core/run_inputs.h"
#include "exports/export_common.h"
#include "exports/export_file.h"
#include "exports/exports.h"
#include "sfloops/sfloops.h"
#include "state/zerna_state.h"

namespace zerna {

using namespace exportx;

namespace {

// Control enters at diffour, which parses the command line and passes FCAL requests on to diffcal
// before a file is opened. Both then follow the same path: resolve the two names, open the inputs,
// open the output and write its header, gather the data lines, compare the counts, parse both
// files completely into arrays, and subtract entry i of one from entry i of the other. Bad counts
// or fields therefore stop the run before the first data row, while differing indices are found as
// rows are written. The helpers keep no state between calls, and their error paths rely on errorw
// not returning.
struct DiffLine {
  std::string word, kind, name1, name2;
};

[[noreturn]] void bad_line(ZernaState& st) {
  errorw(st, 0, "expecting after DIFF :   1 keyword & 2 filenames", " DIFF keyword FILE1 FILE2",
         " keyword  =  FO-FC  FC-FC  PH-PH  FCAL  or  FO1P1-FC2P2");
}

// The second count protects the accesses w[0] to w[3], because items() may split the line
// differently from nbwords(). File names keep their case; the keyword does not.
DiffLine read_line(ZernaState& st, const std::string& line) {
  if (cmdtext::nbwords(line) < 4) bad_line(st);
  const std::vector<std::string> w = items(line);
  if (w.size() < 4) bad_line(st);
  DiffLine d;
  d.word = w[0].substr(0, 4);
  // Eleven characters is the length of the longest keys in kKinds, such as FO1P1-FC2P2, so a
  // longer word is judged by its first eleven.
  d.kind = upper(trim(w[1].substr(0, 11)));
  d.name1 = w[2].substr(0, 299);
  d.name2 = w[3].substr(0, 299);
  return d;
}

// A bare name lies in the working directory; a name with a folder is used as typed.
std::string input_path(const ZernaState& st, const std::string& name) {
  // The folder test works on a cleaned copy. A bare name returns that copy behind DIR, joined
  // without a separator, so DIR has to end with its own; a name with a folder returns the typed
  // text, merely trimmed.
  std::string path = name, folder;
  zlib::charemoveleft(path);
  path = rtrim(path);
  zlib::dirget(path, folder);
  if (trim(folder).empty()) return rtrim(st.filenames.DIR) + trim(path);
  return trim(name);
}

// Lines of a file that are not blank once cleaned of comments, with their
// 1-based numbers in the file.
struct DataLine {
  int number = 0;
  std::string text;
};
// Reads from the stream's current position and numbers from 1 there, so the stream must stand at
// its start for the numbers to match the file. Skipped lines are counted too. Whatever survives
// the cleaning is later parsed as a reflection.
std::vector<DataLine> data_lines(std::ifstream& in) {
  std::vector<DataLine> out;
  std::string l;
  int n = 0;
  while (std::getline(in, l)) {
    ++n;
    zlib::charemoveleft(l);
    if (!zlib::is_blank_text(l)) out.push_back({n, l});
  }
  return out;
}

// The meaning of v follows the field list given to reflection(): s, Fobs, Fcalc, phase, sigma for
// diffour, and s, FA, FB for diffcal. A list may name at most five fields, as the array is filled
// by position. The zeros are what an absent optional field reads as.
struct Refl {
  int h = 0, k = 0, l = 0;
  float v[5] = {0, 0, 0, 0, 0};
};

// One reflection line: h k l as integers and the numbers named by `fields`
// (of which the last `optional` may be absent); a missing, unreadable or
// impossible field is a fatal error naming the file, the line and the field
// (a damaged line read as 0 would make a map of other coefficients).
Refl reflection(ZernaState& st, const DataLine& line, const std::string& path,
                std::initializer_list<const char*> fields, size_t optional) {
  static const char* const kIndex[3] = {"MILLER INDEX h", "MILLER INDEX k", "MILLER INDEX l"};
  const std::vector<std::string> w = items(line.text);
  const NumberSource src{path, line.number, line.text};
  Refl r;
  int* hkl[3] = {&r.h, &r.k, &r.l};
  for (size_t i = 0; i < 3; ++i) {
    if (i >= w.size())
      errorw(st, 0, std::string("MISSING ") + kIndex[i] + " OF A REFLECTION", zlib::place_text(src),
             "expecting  H K L  and the numbers of the file");
    int v = 0;
    // An index that reads as an integer is range-checked, stored, and the loop moves on. Below
    // this block nothing is stored: the second reading as a double just picks the message,
    // "unreadable" for a word like abc, or a refusal quoting the permitted range for 1.5.
    if (fio::read_list(w[i], v)) {
      check_number(st, v, -zlib::kLargestMillerIndex, zlib::kLargestMillerIndex, src, kIndex[i]);
      *hkl[i] = v;
      continue;
    }
    double x = 0.0;
    if (!fio::read_list(w[i], x))
      errorw(st, 0, std::string("UNREADABLE ") + kIndex[i] + " \"" + w[i] + "\" OF A REFLECTION",
             zlib::place_text(src), "expecting an integer");
    // A number that is no integer index: 1.5, nan, -99999999999.
    const zlib::Refusal no = zlib::refusal(
        x, "an integer from -" + std::to_string(zlib::kLargestMillerIndex) + " to " + std::to_string(zlib::kLargestMillerIndex),
        src, kIndex[i]);
    errorw(st, 0, no.what, no.where, no.expected);
  }
  size_t c = 0;
  for (const char* f : fields) {
    const size_t at = 3 + c;
    if (at >= w.size()) {
      // With five fields and one optional, a missing sigma has c = 4 and 4 + 1 >= 5 ends the loop
      // quietly, while a missing phase has c = 3 and is an error. With optional 0 the test cannot
      // hold, so each field is required.
      if (c + optional >= fields.size()) break;
      errorw(st, 0, std::string("MISSING ") + f + " OF A REFLECTION", zlib::place_text(src),
             "expecting  H K L  and the numbers of the file");
    }
    double x = 0.0;
    if (!fio::read_list(w[at], x))
      errorw(st, 0, std::string("UNREADABLE ") + f + " \"" + w[at] + "\" OF A REFLECTION", zlib::place_text(src),
             "expecting a number");
    // The limit is tested on the double, before the narrowing to float, so the check sees the
    // value as it was read.
    check_number(st, x, -kLargestInput, kLargestInput, src, f);
    r.v[c] = static_cast<float>(x);
    ++c;
  }
  return r;
}

// The two files are subtracted line by line: files of other reflection
// counts or of other indices at one place cannot be, and a difference file
// left with its header only or cut at that place must not pass for the
// result.
[[noreturn]] void count_error(ZernaState& st, const std::string& p1, size_t n1, const std::string& p2, size_t n2,
                              const char* hint) {
  errorw(st, 0, "Nhkl1 /= Nhkl2 : DIFF needs two files of the same reflections in the same order",
         " File1 : " + p1 + " holds" + fio::fmt_i(static_cast<long long>(n1), 7) + " reflections,  File2 : " + p2 +
             " holds" + fio::fmt_i(static_cast<long long>(n2), 7),
         hint);
}

[[noreturn]] void hkl_error(ZernaState& st, const Refl& a, const DataLine& la, const std::string& p1, const Refl& b,
                            const DataLine& lb, const std::string& p2) {
  // Entry i can lie on different lines of the two files, since skipped lines may differ in number,
  // so both line numbers are printed.
  errorw(st, 0,
         "HKL1 /= HKL2 : reflections are different:" + fio::fmt("(3I4)", {a.h, a.k, a.l}) + "  &  " +
             fio::fmt("(3I4)", {b.h, b.k, b.l}),
         " File1 : " + p1 + "   line " + std::to_string(la.number) + ",  File2 : " + p2 + "   line " +
             std::to_string(lb.number),
         "DIFF needs two files of the same reflections in the same order");
}

struct Kind {
  const char* key;
  // Number of leading characters of the typed keyword that must equal key; it has to be the length
  // of key, or the comparison fails.
  size_t compared;
  const char* out;
  const char* lst1;
  const char* lst2;
  const char* columns;
};

// The order of the rows is part of the logic: diffour picks its formula from the row number (0 and
// 1, then 2, then 3, and the rest), so a row inserted or moved here needs the same change there.
// Rows 0 and 1 are two spellings of one calculation and share an output name.
const Kind kKinds[] = {
    {"FO-FC", 5, "Fo1P1-Fc2P2.FOUR", "(FObs(1),PHas(1) - FCal(2),PHas(2) ", " DYNAMIC DEFORMATION DENSITY  ",
     " FO1P1-FC2P2 0 PHAS(FO1P1-FC2P2) sigFo                 "},
    {"FO1P1-FC2P2", 11, "Fo1P1-Fc2P2.FOUR", "(FObs(1),PHas(1) - FCal(2),PHas(2) ", " DYNAMIC DEFORMATION DENSITY  ",
     " FO1P1-FC2P2 0 PHAS(FO1P1-FC2P2) sigFo                 "},
    {"FC-FC", 5, "Fc1P1-Fc2P2.FOUR", "FC(1)*exp[i*PHas(1)] - FC(2)*exp[i*PHas(2)] ", " MODEL  DEFORMATION DENSITY  ",
     " Fc1P1-Fc2P2  0      PHAS    sigFo                     "},
    {"PH-PH", 5, "Fo1P1-Fo1P2.FOUR", " FObs(1) [exp(i*PHas(1)) - exp(i*PHas(2)) ] ", " DIFFERENCE PHASE DENSITY  ",
     " Fo1(expiP1-expiP2) 0 PH(expip1-expiP2) sigFo          "},
    {"FC2P1-FC2P2", 11, "Fc2P1-Fc2P2.FOUR", " Fcal(2) [exp(i*PHas(1)) - exp(i*PHas(2)) ] ", " DIFFERENCE PHASE DENSITY  ",
     " Fc2(eiP1-eiP2) 0 PH(eip1-eiP2) sigFo                  "},
};

std::ifstream open_input(ZernaState& st, const std::string& path, const std::string& typed, int which,
                         const char* trace, bool fcal) {
  // Traced before the attempt, so the path searched is on record even when opening fails; the
  // error itself quotes the name as typed.
  st.io.to_check(fio::free_line({std::string(trace) + (which == 1 ? "file1 " : "file2 "), path}));
  std::ifstream in(path);
  if (in) note_input(st, "Fourier file", path);
  if (!in) {
    const std::string t1 = (which == 1 ? " File1 : " : " File2 : ") + rtrim(typed) + " not correct";
    if (which == 1 && !fcal)
      errorw(st, 0, t1, " Verify if file exists or add quotes around name ",
             "after DIFF: 1 keyword & 2 filenames are expected");
    errorw(st, 0, t1, " Verify if file exists or add quotes around it !",
           " Don't forget after DIFF :   1 keyword & 2 filenames");
  }
  return in;
}

// The first two lines of a Fourier file name its nature: " Yo" means intensities.
bool holds_intensities(std::ifstream& in, bool& short_file) {
  // Consumes the two lines it inspects, so the caller has to rewind before reading data. If the
  // first read fails the second is not tried, and both strings are still valid to search.
  std::string a, b;
  short_file = !std::getline(in, a) || !std::getline(in, b);
  auto yo = [](std::string s) { return zlib::fit_width(s, 80).find(" Yo") != std::string::npos; };
  return yo(a) || yo(b);
}

// Clamping sets a negative value to zero; root turns an intensity into an amplitude and floors at
// zero by itself, so the square root never gets a negative number. For example 25 with root gives
// 5, -4 with clamp gives 0, and -4 with neither stays -4.
float prepared(float x, bool clamp, bool root) {
  if (clamp && x <= 0.0f) x = 0.0f;
  if (root) x = std::sqrt(std::max(x, 0.0f));
  return x;
}

}  // namespace

void diffour(ZernaState& st, const std::string& line) {
  st.io.to_check(fio::free_line({"Starting Subroutine DIFFOUR "}));
  st.io.to_listing(fio::free_line({"difference between two  Fourier hkl files"}));
  const DiffLine dl = read_line(st, line);
  // A prefix test: any keyword starting with FCAL goes this way. The raw line is passed because
  // diffcal parses it again.
  if (dl.kind.compare(0, 4, "FCAL") == 0) {
    diffcal(st, line);
    return;
  }
  st.io.to_listing(fio::free_line({"reads   H K L  S   FObs FCalc PHIcalc  "}));
  st.io.to_listing(fio::free_line({"DIFFOUR  ", cmdtext::pad(dl.kind, 11)}));
  const Kind* kind = nullptr;
  // The first matching row wins. A five-character key accepts a longer word, so FO-FCX selects row
  // 0, whereas the eleven-character keys must match in full.
  for (const Kind& k : kKinds)
    if (dl.kind.compare(0, k.compared, k.key) == 0 && dl.kind.size() >= k.compared) {
      kind = &k;
      break;
    }
  // An unknown keyword gives a warning and a normal return, with no file opened; a line with too
  // few words is fatal in read_line.
  if (!kind) {
    warning(st, UNIT_LISTING, "DIFF", line);
    return;
  }
  st.io.to_listing(fio::free_line({kind->lst1}));
  st.io.to_listing(fio::free_line({kind->lst2}));
  const std::string p1 = input_path(st, dl.name1), p2 = input_path(st, dl.name2);
  std::ifstream in1 = open_input(st, p1, dl.name1, 1, "DIFF Fourier::: Opening ", false);
  std::ifstream in2 = open_input(st, p2, dl.name2, 2, "DIFF Fourier::: Opening ", false);
  const std::string po = rtrim(st.filenames.DIR) + kind->out;
  st.io.to_check(fio::free_line({"DIFF Fourier::: Opening dif_file ", po}));
  // Opened after both inputs, so a mistyped input name ends the run before the output is touched.
  ExportFile f(st, po, " File : " + po + " not opened", "", "");
  st.io.to_listing(fio::free_line({dl.kind.substr(0, 5), "  OUTPUT DIFFERENCE FOUR FILE: ", po}));
  bool short1 = false, short2 = false;
  const bool int1 = holds_intensities(in1, short1), int2 = holds_intensities(in2, short2);
  const char* kF = "  Structure Factors  F        ";
  const char* kI = "  Intensities        I        ";
  // An empty or cut file is no Fourier file: an empty difference file with
  // a normal end would pass for one.
  if (short1 || short2)
    errorw(st, 0, std::string(short1 ? " File1 : " : " File2 : ") + (short1 ? p1 : p2) + " ends before its two header lines",
           "Fourier file not given", " Don't forget after DIFF :   1 keyword & 2 filenames");
  st.io.to_listing(fio::free_line({"File 1 contains", int1 ? kI : kF}));
  st.io.to_listing(fio::free_line({"File 2 contains", int2 ? kI : kF}));
  if (int1 && dl.kind.compare(0, 5, "FO-FC") == 0)
    st.io.to_listing(fio::free_line({"Negative Intensities set to zero"}));
  f.line(zlib::fit_width("!  H   K   L    S", 25) + kind->columns);
  f.line("!  " + p1 + " - " + p2);
  // Back to the top after the header test, so that data_lines numbers lines as the file does. The
  // flags are cleared first because a seek does nothing on a failed stream.
  in1.clear();
  in1.seekg(0);
  in2.clear();
  in2.seekg(0);
  const std::vector<DataLine> l1 = data_lines(in1), l2 = data_lines(in2);
  // Equal counts are what allow the loop below to use one index for both files.
  if (l1.size() != l2.size())
    count_error(st, p1, l1.size(), p2, l2.size(), "Maybe be due to DELF too low : take e.g.:  DELF 9999.");
  st.io.to_listing(fio::free_line({"Number  reflections =", static_cast<long long>(l1.size())}));
  auto load = [&](const std::vector<DataLine>& lines, const std::string& path) {
    std::vector<Refl> r(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
      r[i] = reflection(st, lines[i], path, {"sin(theta)/lambda", "Fobs", "Fcalc", "phase", "sigma"}, 1);
    return r;
  };
  const std::vector<Refl> r1 = load(l1, p1), r2 = load(l2, p2);
  // The position in the table, from the pointer difference, selects the formula.
  const long row = kind - kKinds;
  const bool fo_fc = row <= 1, fc_fc = row == 2, ph_ph = row == 3;
  for (size_t i = 0; i < r1.size(); ++i) {
    const Refl &a = r1[i], &b = r2[i];
    if (a.h != b.h || a.k != b.k || a.l != b.l) hkl_error(st, a, l1[i], p1, b, l2[i], p2);
    // Columns: s, Fo, Fc, phase (degrees), sigma.
    const float rad = 0.01745329424738884f;
    // Cosine and sine of each file's phase, converted from degrees, so that an amplitude times (c,
    // s) gives its real and imaginary parts.
    const float c1 = std::cos(a.v[3] * rad), s1 = std::sin(a.v[3] * rad);
    const float c2 = std::cos(b.v[3] * rad), s2 = std::sin(b.v[3] * rad);
    float A = 0.0f, B = 0.0f;
    if (fo_fc) {
      // Fobs comes from file 1 and Fcalc from file 2, and each is rooted by its own file's flag,
      // so an intensity file can be paired with an amplitude file. Amplitudes 10 at 0 degrees and
      // 4 at 180 degrees give A = 10 + 4 = 14 and B near 0.
      const float x = prepared(a.v[1], true, int1), y = prepared(b.v[2], true, int2);
      A = x * c1 - y * c2;
      B = x * s1 - y * s2;
    } else if (fc_fc) {
      // Fcalc of both files. An amplitude keeps its sign here, since clamping is tied to the
      // intensity flag: -3 stays -3 in an amplitude file but becomes 0 in an intensity file.
      const float x = prepared(a.v[2], int1, int1), y = prepared(b.v[2], int2, int2);
      A = x * c1 - y * c2;
      B = x * s1 - y * s2;
    } else if (ph_ph) {
      // One amplitude, Fobs of file 1, serves both phases, so equal phases give zero. With 10 at 0
      // and 90 degrees, A is 10 and B is -10, a modulus of about 14.14.
      const float x = prepared(a.v[1], true, int1);
      A = x * (c1 - c2);
      B = x * (s1 - s2);
    } else {
      // The same phase difference, weighted by Fcalc of file 2.
      const float y = prepared(b.v[2], true, int2);
      A = y * (c1 - c2);
      B = y * (s1 - s2);
    }
    // phase() fills both by reference, the angle in radians, hence the factor on output. The row
    // keeps the input column order, with the modulus in the Fobs place and 0 for Fcalc; s and
    // sigma are those of file 1.
    float mod = 0.0f, ph = 0.0f;
    phase(A, B, mod, ph);
    // Read by words: an index or value too wide for its columns keeps a
    // blank before it.
    f.line(fio::fmt_i_lead(a.h, 4) + fio::fmt_i_apart(a.k, 4) + fio::fmt_i_apart(a.l, 4) + fio::fmt_f_apart(a.v[0], 7, 3) +
           fio::fmt_f_apart(mod, 12, 3) + fio::fmt_f(0.0, 12, 3) + fio::fmt_f_apart(ph * 57.2957763671875f, 8, 2) +
           fio::fmt_f_apart(a.v[4], 8, 2));
  }
  f.close();
  st.io.to_check(fio::free_line({"Done     Subroutine DIFFOUR "}));
}

// FA and FB are already real and imaginary parts, so they are subtracted directly, with no phases,
// clamping or test for intensities.
void diffcal(ZernaState& st, const std::string& line) {
  st.io.to_check(fio::free_line({"Starting Subroutine DIFFCAL "}));
  st.io.to_listing(fio::free_line({"reading two  Zerna  FCAL  files"}));
  st.io.to_listing(fio::free_line({"reads    H K L  S  FA      FB "}));
  st.io.to_listing(fio::free_line({"writes   H K L  S  FA1-FA2 FB1-FB2 "}));
  const DiffLine dl = read_line(st, line);
  st.io.to_listing(fio::free_line({"(FCal(1),PHas(1) - FCal(2),PHas(2) "}));
  const std::string p1 = input_path(st, dl.name1), p2 = input_path(st, dl.name2);
  std::ifstream in1 = open_input(st, p1, dl.name1, 1, "DIFF FCAL::: Opening ", true);
  std::ifstream in2 = open_input(st, p2, dl.name2, 2, "DIFF FCAL::: Opening ", true);
  // The name is fixed, unlike in diffour, where it depends on the keyword.
  const std::string po = rtrim(st.filenames.DIR) + "DIFF.FCAL";
  st.io.to_check(fio::free_line({"DIFF FCAL::: Opening output diff_file ", po}));
  ExportFile f(st, po, " File : " + po + " not opened", "", "");
  st.io.to_listing(fio::free_line({" OUTPUT DIFFERENCE FILE : ", po}));
  f.line("! Zerna :    DIFF FCAL   " + zlib::printdatim());
  f.line("!  " + p1 + " - " + p2);
  f.line(fio::free_line({"  H    K    L   S           FA          FB  "}));
  // The streams are freshly opened and nothing has been read from them, so no rewind is needed for
  // correct line numbers.
  const std::vector<DataLine> l1 = data_lines(in1), l2 = data_lines(in2);
  if (l1.size() != l2.size())
    count_error(st, p1, l1.size(), p2, l2.size(), "write both FCAL files over the same range (RESO or SINT)");
  st.io.to_listing(fio::free_line({"Number  reflections =", static_cast<long long>(l1.size())}));
  auto load = [&](const std::vector<DataLine>& lines, const std::string& path) {
    std::vector<Refl> r(lines.size());
    // No field is optional here: a line needs at least six words, h k l s FA FB.
    for (size_t i = 0; i < lines.size(); ++i) r[i] = reflection(st, lines[i], path, {"sin(theta)/lambda", "FA", "FB"}, 0);
    return r;
  };
  const std::vector<Refl> r1 = load(l1, p1), r2 = load(l2, p2);
  for (size_t i = 0; i < r1.size(); ++i) {
    const Refl &a = r1[i], &b = r2[i];
    if (a.h != b.h || a.k != b.k || a.l != b.l) hkl_error(st, a, l1[i], p1, b, l2[i], p2);
    // s is taken from file 1. FA of 12.5 and 10.0 is written as 2.500. The k and l columns are
    // five wide, against four in diffour.
    f.line(fio::fmt_i_lead(a.h, 4) + fio::fmt_i_apart(a.k, 5) + fio::fmt_i_apart(a.l, 5) + fio::fmt_f_apart(a.v[0], 7, 3) +
           fio::fmt_f_apart(a.v[1] - b.v[1], 12, 3) + fio::fmt_f_apart(a.v[2] - b.v[2], 12, 3));
  }
  f.close();
  st.io.to_check(fio::free_line({"Done     Subroutine DIFFCAL "}));
}

}  // namespace zerna
