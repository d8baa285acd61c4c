// The reflection file reader and the data preparation of every job that
// needs observed reflections.
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <limits>

#include "Lib/cif_tokens.h"
#include "Lib/text.h"
#include "Lib/thread_team.h"
#include "core/errors.h"
#include "core/run_threads.h"
#include "core/run_inputs.h"
#include "core/input_checks.h"
#include "model/cell.h"
#include "commands/services.h"
#include "reflections/hkl_layouts.h"
#include "reflections/reflections.h"
#include "reflections/refl_util.h"
#include "scattering/atomic_tables.h"

namespace zerna {

using namespace refl;

namespace {

constexpr size_t kLineWidth = 199;
constexpr int kMaxErrors = 30;
using zlib::kLargestWavelength;

// One reflection line as read.
struct HklLine {
  int h = 0, k = 0, l = 0;
  float y = 0.0f, sig = 0.0f;
  std::string flag;
  bool ok = false;  // read without error
};

// Cleans a raw line as every input line of the reader: cut, tabs, NUL and
// the bytes 160, 254 and 255 become blanks.
std::string clean(std::string_view text) {
  std::string raw(text);
  if (!raw.empty() && raw.back() == '\r') raw.pop_back();
  if (raw.size() > kLineWidth) raw.resize(kLineWidth);
  zlib::charemovenoleft(raw);
  zlib::charemovenul(raw);
  return raw;
}

bool is_blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Comment: "!" as the first character (leading blanks allowed).
bool is_comment(const std::string& s) {
  size_t p = s.find_first_not_of(' ');
  return p != std::string::npos && s[p] == '!';
}

void commas_to_points(std::string& s) { std::replace(s.begin(), s.end(), ',', '.'); }

// The sign of an exponent, as in 1.5E-05: part of its number.
bool exponent_sign(const std::string& s, size_t p) {
  if (p < 2 || p + 1 >= s.size()) return false;
  const char e = s[p - 1], m = s[p - 2], d = s[p + 1];
  return (e == 'E' || e == 'e' || e == 'D' || e == 'd') && ((m >= '0' && m <= '9') || m == '.') && d >= '0' && d <= '9';
}

// Free format: one blank before the first "-", so that 12-3 reads as 12 -3.
void split_first_minus(std::string& s) {
  for (size_t p = s.find('-'); p != std::string::npos; p = s.find('-', p + 1)) {
    if (exponent_sign(s, p)) continue;
    s.insert(p, " ");
    return;
  }
}

// "-2", "-13": a batch number written with its sign, not a one-letter flag.
bool negative_whole_number(const std::string& w) {
  return w.size() >= 2 && w[0] == '-' && w.find_first_not_of("0123456789", 1) == std::string::npos;
}

std::string format_text(const ZernaState& st) { return is_blank(st.hklsettings.FORMAT) ? std::string() : rtrim(st.hklsettings.FORMAT); }

// Reads h k l Y sigma (and the flag when asked) in free format.
HklLine read_free(const std::string& line, bool with_flag) {
  HklLine r;
  fio::ListReader rd(line, fio::ListReader::Borrowed{});
  rd >> r.h >> r.k >> r.l >> r.y >> r.sig;
  if (with_flag) rd >> r.flag;
  r.ok = static_cast<bool>(rd);
  return r;
}

HklLine read_declared(const std::string& f, const std::string& line, bool with_flag) {
  HklLine r;
  try {
    if (with_flag)
      r.ok = fio::read_fixed(line, f, {r.h, r.k, r.l, r.y, r.sig, r.flag});
    else
      r.ok = fio::read_fixed(line, f, {r.h, r.k, r.l, r.y, r.sig});
  } catch (const std::invalid_argument&) {
    r.ok = false;  // a format that cannot be applied reads nothing
  }
  return r;
}

std::string values_text(const HklLine& r, const char* f) {
  return fio::fmt(f, {r.h, r.k, r.l, r.y, r.sig});
}

// One reading of a line, kept for the passes: the flag by its first
// letter (upper case), which is all they look at.
struct Reading {
  int h = 0, k = 0, l = 0;
  float y = 0.0f, sig = 0.0f;
  char flag = 0;
  bool ok = false;
};

Reading kept(const HklLine& r) {
  Reading k{r.h, r.k, r.l, r.y, r.sig, 0, r.ok};
  if (!r.flag.empty()) {
    const char c = r.flag[0];
    k.flag = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return k;
}

HklLine as_line(const Reading& k) {
  HklLine r;
  r.h = k.h, r.k = k.k, r.l = k.l, r.y = k.y, r.sig = k.sig, r.ok = k.ok;
  return r;
}

// What the two passes need of a line, found for every line beforehand
// (in parallel): a pure function of the line's text, so that the passes,
// which keep the counts and write every message, stay in file order.
struct LineScan {
  enum Kind : uint8_t { skip, tbar, wavl, data };
  Kind kind = skip;
  // In a file read by the HKLF columns Zerna found (not by a FORMAT
  // given): how a data line stands to them.
  ShelxFit fit = ShelxFit::columns;
  uint8_t words_clean = 0;  // words of the cleaned line (at most 6)
  uint8_t words = 0;        // words as read: commas as points, "-" split (at most 6)
  Reading first;            // the first pass's reading (without the flag)
  Reading second;           // the second pass's reading
  float s_first = 0.0f, s_second = 0.0f;
};

bool starts_with_word(const std::string& s, const char* w) {
  if (s.size() < 4) return false;
  for (int i = 0; i < 4; ++i) {
    char c = s[static_cast<size_t>(i)];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != w[i]) return false;
  }
  return true;
}

// The wavelength of a cleaned WAVL line, after the keyword: free format,
// or a value with its s.u. as a CIF gives it ("1.54184(5)"; the s.u. has
// no use here).
bool wavl_value(const std::string& line, float& w) {
  if (line.size() <= 5) return false;
  const std::string rest = line.substr(5);
  if (fio::read_list(rest, w)) return true;
  const size_t b = rest.find_first_not_of(' ');
  if (b == std::string::npos) return false;
  double v = 0.0, su = 0.0;
  if (!zlib::cif_number(rest.substr(b, rest.find(' ', b) - b), v, su)) return false;
  w = static_cast<float>(v);
  return true;
}

// The wavelength of a WAVL line, or the run stops naming the line.
float checked_wavl(ZernaState& st, const std::string& line, const NumberSource& where) {
  float w = 0.0f;
  if (!wavl_value(line, w))
    errorw(st, 0, "cannot read LAMBDA after WAVL keyword in reflections file", zlib::place_text(where),
           "expecting the wavelength in angstrom: WAVL 1.54184 or WAVL 1.54184(5)");
  check_positive(st, w, kLargestWavelength, where, "WAVELENGTH of WAVL");
  return w;
}

// clean(raw) into a buffer kept from line to line.
void clean_into(std::string& buf, std::string_view raw) {
  buf.assign(raw);
  if (!buf.empty() && buf.back() == '\r') buf.pop_back();
  if (buf.size() > kLineWidth) buf.resize(kLineWidth);
  zlib::charemovenoleft(buf);
  zlib::charemovenul(buf);
}

uint8_t words_upto6(const std::string& s) { return static_cast<uint8_t>(std::min(zlib::nbwords(s), 6)); }

// `odd`: the line is one of the few of an HKLF 4 file out of the columns
// Zerna found (not those of a FORMAT given), read as it stands to them.
void scan_line(std::string_view raw, std::string& line, const std::string& fmt, bool flag_field, bool odd,
               const CellModule& cell, LineScan& out) {
  out = LineScan{};
  clean_into(line, raw);
  if (is_blank(line) || is_comment(line)) return;
  if (starts_with_word(line, "TBAR")) {
    out.kind = LineScan::tbar;
    return;
  }
  if (starts_with_word(line, "WAVL")) {
    out.kind = LineScan::wavl;
    return;
  }
  out.kind = LineScan::data;
  out.words_clean = words_upto6(line);
  if (odd) out.fit = shelx_fit(line);
  commas_to_points(line);
  const bool fixed = !fmt.empty();
  if (out.fit == ShelxFit::other) return;
  if (out.fit == ShelxFit::spaced) {
    // Its words, as a free-format line: the columns would cut its values.
    out.first = out.second = kept(read_free(line, false));
  } else if (fixed) {
    const HklLine five = read_declared(fmt, line, false);
    out.first = kept(five);
    HklLine r;
    if (flag_field) r = read_declared(fmt, line, true);
    out.second = r.ok ? kept(r) : out.first;
  } else {
    split_first_minus(line);
    out.words = words_upto6(line);
    if (out.words >= 5) out.first = kept(read_free(line, false));
    if (out.words >= 6)
      out.second = kept(read_free(line, true));
    else if (out.words == 5)
      out.second = out.first;
  }
  out.s_first = sint_of(cell, static_cast<float>(out.first.h), static_cast<float>(out.first.k),
                        static_cast<float>(out.first.l));
  out.s_second = sint_of(cell, static_cast<float>(out.second.h), static_cast<float>(out.second.k),
                         static_cast<float>(out.second.l));
}

// Lines per task: fixed by the file alone.
constexpr size_t kScanChunk = 1024;

std::vector<LineScan> scan_lines(ZernaState& st, const std::vector<std::string_view>& lines, const std::string& fmt,
                                 bool flag_field, const std::vector<int>& odd) {
  std::vector<LineScan> out(lines.size());
  const int ntasks = static_cast<int>((lines.size() + kScanChunk - 1) / kScanChunk);
  zlib::ThreadTeam* team = ntasks > 1 ? &run_team(st) : nullptr;
  const CellModule& cell = st.cellmodule;
  zlib::run_tasks(team, ntasks, [&](int task, int) {
    const size_t b = static_cast<size_t>(task) * kScanChunk, e = std::min(lines.size(), b + kScanChunk);
    std::string line;
    for (size_t i = b; i < e; ++i) scan_line(lines[i], line, fmt, flag_field, false, cell, out[i]);
  });
  std::string line;
  for (int i : odd) scan_line(lines[static_cast<size_t>(i)], line, fmt, flag_field, true, cell, out[static_cast<size_t>(i)]);
  return out;
}

// The text of a data line as the passes read it: cleaned, commas as
// points, and in free format the first "-" split off.
std::string read_text(std::string_view raw, bool fixed) {
  std::string line = clean(raw);
  commas_to_points(line);
  if (!fixed) split_first_minus(line);
  return line;
}

// The sigma the reflection is kept with: zero and negative ones are
// replaced. The counting pass cuts with it too, so that both passes keep
// the same reflections whatever the I/sigma cut-off.
float kept_sigma(float y, float sig) { return sig == 0.0f || sig < 0.0f ? std::max(0.01f * std::fabs(y), 0.001f) : sig; }

bool omitted(const ZernaState& st, int h, int k, int l) {
  const HklSettings& hs = st.hklsettings;
  for (const auto& o : hs.OMITHKL)
    if (o[0] == h && o[1] == k && o[2] == l) return true;
  return false;
}

void open_error(ZernaState& st, const std::string& name) {
  errorw(st, 0, "CANNOT OPEN REFLECTIONS FILE: " + name);
}

// A file of another program's layout is read as that layout says, or
// refused with the HKLI line that reads it: never read as h k l Y sigma
// lines it is not. May blank or replace lines and set the format; replaced
// lines are held in `rows`. `odd` gets the lines out of the HKLF columns
// when the format set is that of the columns found in the file.
void take_layout(ZernaState& st, const std::string& name, char wanted, std::vector<std::string_view>& lines,
                 std::vector<std::string>& rows, std::string& fmt, std::vector<int>& odd) {
  odd.clear();
  const HklLayout lay = hkl_layout(lines, wanted, lines.size() > 2048 ? &run_team(st) : nullptr);
  const std::string wl(1, wanted), ll(1, lay.letter);
  const std::string q = lay.letter == 'F' ? "F" : "F^2";
  switch (lay.kind) {
    case HklLayout::Kind::plain:
      return;
    case HklLayout::Kind::xd:
      if (fmt.empty())
        errorw(st, 0, "REFLECTION FILE IN XD LAYOUT: " + name,
               "first line '" + lay.header_text + "', then h k l, a batch number, " + q +
                   ", sigma ...: read in free format, the batch number would be taken for " + q,
               lay.format.empty() ? "its columns are not aligned, so that no HKLI FORMAT reads it: write h k l " + q +
                                        " sigma without the batch number into a file of their own"
                                  : "read it with   HKLI " + ll + " FORMAT " + lay.format);
      if (lay.letter != wanted)
        errorw(st, 0, "XD REFLECTION FILE OF " + q + " READ AS " + (wanted == 'F' ? "F" : "F^2") + ": " + name,
               "its first line says " + q + ": '" + lay.header_text + "'",
               "give   HKLI " + ll + " FORMAT " + (lay.format.empty() ? fmt : lay.format));
      lst(st, "XD reflection file: its first line '" + lay.header_text + "' names the layout and is not read");
      lines[static_cast<size_t>(lay.header)] = std::string_view();
      return;
    case HklLayout::Kind::shelx5:
      errorw(st, 0, "REFLECTION FILE IN SHELX HKLF 5 LAYOUT: " + name,
             "line " + std::to_string(lay.twin_line) +
                 ": a negative batch number (columns 29-32) marks a reflection of overlapping twin components",
             "Zerna refines no twin: give the HKLF 4 file of the component to refine");
    case HklLayout::Kind::shelx:
      if (fmt.empty()) {
        fmt = lay.format;
        odd = lay.out_of_columns;
        lst(st, "reflection file in the SHELX HKLF columns: read as  HKLI " + wl + " FORMAT " + fmt +
                    (lay.batches ? " (the batch numbers of columns 29-32 are not read)" : ""));
        if (!odd.empty())
          lst(st, "  " + std::to_string(odd.size()) + (odd.size() == 1 ? " line is" : " lines are") +
                      " out of these columns: each is named in a warning below");
      }
      if (lay.end >= 0) {
        int after = 0;
        for (size_t i = static_cast<size_t>(lay.end) + 1; i < lines.size(); ++i)
          if (!is_blank(lines[i])) ++after;
        if (after > 0)
          lst(st, "the reflections end at line " + std::to_string(lay.end + 1) + " (h k l = 0 0 0): the " +
                      std::to_string(after) + (after == 1 ? " line after it is" : " lines after it are") + " not read");
        lines.resize(static_cast<size_t>(lay.end));
      }
      return;
    case HklLayout::Kind::cif:
      if (!lay.problem.empty())
        errorw(st, 0, "REFLECTION FILE IN CIF LAYOUT THAT CANNOT BE READ: " + name, lay.problem,
               !lay.advice.empty() ? lay.advice
                                   : "give a loop of _refln_index_h _k _l with _refln_F_squared_meas and _sigma (or "
                                     "_refln_F_meas and _sigma), or lines of h k l Y sigma");
      if (lay.letter != wanted)
        errorw(st, 0, "CIF REFLECTION FILE OF " + q + " READ AS " + (wanted == 'F' ? "F" : "F^2") + ": " + name,
               "its loop holds " + lay.columns, "give   HKLI " + ll);
      if (!fmt.empty()) lst(st, "the FORMAT of HKLI does not apply to the CIF reflection loop and is not used");
      fmt.clear();
      lst(st, "reflection file in CIF: " + lay.columns + ", " + std::to_string(lay.lines.size()) + " reflections" +
                  (lay.left_out > 0 ? " (" + std::to_string(lay.left_out) + " rows without a value or of status x left out)"
                                    : std::string()));
      rows = lay.lines;
      lines.assign(rows.begin(), rows.end());
      return;
  }
}

}  // namespace

void readdata_zer(ZernaState& st) {
  chk(st, "Starting Subroutine READDATA_ZER");
  if (st.runstatus.NDATAFILE == 0) return;
  Data& d = st.data;
  Options& o = st.options;
  if (d.reso_default != 0 && d.data_used != st.runstatus.NDATAFILE) {
    // The default range was the last file's: a new file is read with the
    // start-of-run limits and gets its own default.
    o.RESO[0] = 0.0f;
    o.RESO[1] = 2.0f;
    d.reso_given = 0;
    d.reso_default = 0;
  }
  d.data_used = st.runstatus.NDATAFILE;
  const std::string name = rtrim(st.runfiles.DATAFILE);
  chkf(st, {"Opening DATA reflection file ", name});
  chkf(st, {"Format of reflections H K L Y sY Free: ", format_text(st)});

  if (is_directory(name)) errorw(st, 0, "REFLECTIONS FILE IS A DIRECTORY, NOT A FILE: " + name);
  const std::unique_ptr<std::istream> file = open_input(st, name);
  std::istream& in = *file;
  if (!in) open_error(st, name);
  note_input(st, "reflections", name);
  // The lines are views into the text, which outlives them.
  std::string text;
  std::vector<std::string_view> lines = zlib::stream_line_views(in, text);
  zlib::split_bare_returns(lines);
  if (lines.empty())
    errorw(st, 0, "Cannot read lines in reflection file: " + name,
           "check if file is not read protected   or opened by another application");
  std::string fmt = format_text(st);
  std::vector<std::string> cif_rows;
  std::vector<int> odd;
  take_layout(st, name, o.OBSLETTER == 'F' ? 'F' : 'I', lines, cif_rows, fmt, odd);
  const bool fixed = !fmt.empty();
  if (fixed) lstf(st, {"reading hkl Y sY in format: ", fmt});

  d.refl.clear();
  d.refl_as_read.clear();
  d.nvalid = d.nfree = d.nrej_isig = d.nrej_smax = d.nrej_smin = d.nrej_latt = 0;
  d.smax_read = 0.0f;
  d.smax_used = 0.0f;
  d.smin_used = 2.0f;
  d.tbar_mean = 0.02f;
  int nwavl = 1;
  const char kind = o.OBSLETTER == 'F' ? 'F' : 'I';
  const float cutfac = kind == 'F' ? 2.0f : 1.0f;
  if (o.NHKLR == 0) o.NREFMODE = kind == 'F' ? 1 : 2;
  st.wsig.fpower = fpower(st);
  const CellModule& cell = st.cellmodule;
  // Without RESO or SINT the default range is the whole file (set from the
  // top s read, after the reading): theoretical data reach beyond the
  // start-of-run limit, and those reflections are no less the user's.
  const float sintmin = o.RESO[0];
  const float sintmax = d.reso_given == 0 ? std::numeric_limits<float>::max() : o.RESO[1];
  const float isig_cut = o.SIGCUT;

  // ---- first pass: count what will be kept
  int nlines = 0, naccept = 0, nechoed = 0;
  float lambda_now = cell.WAVELENGTH;
  // Each WAVL line and the reflection lines after it, up to the next one.
  std::vector<std::pair<NumberSource, int>> wavl_blocks;
  // Whether a fixed format has a field for the flag at all (a blank line
  // then reads), which spares the second pass a reading of every line that
  // cannot succeed.
  const bool flag_field = fixed && read_declared(fmt, "", true).ok;
  const std::vector<LineScan> scans = scan_lines(st, lines, fmt, flag_field, odd);
  for (std::string_view raw : lines) {
    ++nlines;
    const LineScan& sc = scans[static_cast<size_t>(nlines - 1)];
    if (sc.kind == LineScan::skip) continue;
    if (sc.kind == LineScan::tbar) {
      const std::string line = clean(raw);
      std::string w;
      float t = 0.0f;
      if (!fio::read_list(line, w, t))
        errorw(st, 0, rtrim(line), "Cannot read mean Tbar value ",
               "Expecting in reflections file:  TBAR  TBAR_value");
      check_number(st, t, 0.0, kLargestInput, NumberSource{name, nlines, line}, "mean path length TBAR");
      d.tbar_mean = t;
      chkfmt(st, "(A,F8.4)", {"mean Tbar value was read in reflections file:", t});
      continue;
    }
    if (sc.kind == LineScan::wavl) {
      ++nwavl;
      // The reflections that follow were measured at this wavelength: it
      // is checked before their sin(theta) is.
      const std::string line = clean(raw);
      const NumberSource where{name, nlines, rtrim(line)};
      lambda_now = checked_wavl(st, line, where);
      if (zlib::nbwords(line) > 2)
        warning(st, UNIT_LISTING, "WAVL", " words after the wavelength are ignored: " + zlib::place_text(where),
                " a WAVL line holds one wavelength: WAVL 1.54184 or WAVL 1.54184(5)");
      wavl_blocks.push_back({where, 0});
      continue;
    }
    if ((!fixed && sc.words < 5) || sc.fit == ShelxFit::other) continue;
    if (!wavl_blocks.empty()) ++wavl_blocks.back().second;
    const HklLine r = as_line(sc.first);
    if (nechoed < 8) {
      ++nechoed;
      chk(st, "line" + fio::fmt_i(nlines, 6) + "  :  " + rtrim(read_text(raw, fixed)));
      chk(st, values_text(r, "(3I5,2F12.5)"));
    }
    if (r.h == 0 && r.k == 0 && r.l == 0) continue;
    const float s = sc.s_first;
    if (r.ok) {
      ++d.nvalid;
      d.smax_read = std::max(d.smax_read, s);
    }
    if (std::abs(r.h) > 900 || std::abs(r.k) > 900 || std::abs(r.l) > 900) {
      lst(st, fio::fmt("(3I8,A,I8)", {r.h, r.k, r.l, "   reflection #", d.nvalid}));
      lst(st, zlib::place_text(NumberSource{name, nlines, rtrim(read_text(raw, fixed))}));
      errorw(st, 0, "large hkl index", "HKLI  FORMAT " + fmt,
             "check hkl data reading format (Options menu)");
    }
    if (r.ok && s * lambda_now > 1.0f) {
      lstf(st, {"sin(THeta)>1 for reflection (h,k,l)=", r.h, r.k, r.l});
      lstfmt(st, "(A,F9.4)", {"resolution (Angstrom) d=", 0.5f / std::max(s, 1e-6f)});
      lst(st, "line: " + rtrim(read_text(raw, fixed)));
      lst(st, zlib::place_text(NumberSource{name, nlines, rtrim(read_text(raw, fixed))}));
      lstfmt(st, "(A,F9.5,A)", {"wavelength Lambda = ", lambda_now, " Angstrom "});
      lstfmt(st, "(A,3F9.4,3F9.2)", {"CELL", cell.CELLPAR[0], cell.CELLPAR[1], cell.CELLPAR[2],
                                     cell.CELLPAR[3], cell.CELLPAR[4], cell.CELLPAR[5]});
      lst(st, "Is wavelength correct ? ");
      lst(st, "For theoretical Fhkl data at very high resolution,  diminish the wavelength value");
      lst(st, "Is reading format of hkl file correct ?");
      lst(st, "Check Option:  HKLI I FORMAT " + fmt);
      errorw(st, 0, "SIN(THETA) = " + fio::free_item(s * lambda_now) + " > 1.",
             "S = SIN(Theta)/Lambda =" + fio::free_item(s),
             "check reflections file & unit cell  & wavelength");
    }
    if (s < sintmin || s > sintmax || r.y < isig_cut * cutfac * kept_sigma(r.y, r.sig)) continue;
    ++naccept;
  }
  chkf(st, {"Number of reflexions (1st reading:counting)=", naccept,
            " (after application resolution and sigma cutoff)"});
  const int ncount = naccept;
  if (2 * d.nvalid + 5 < nlines)
    warning(st, UNIT_LISTING, "",
            "1st reading of file to count reflections:   nobs=    " + fio::fmt_i(ncount, 7) + "    /#lines=" +
                fio::fmt_i(nlines, 7) + "   ",
            "less than half of lines in hkl file yield a reflection!");
  if (ncount == 0) warning(st, UNIT_LISTING, "", " NO REFLECTIONS ", "check  RESO SINT limits ; HKLI FORMAT ... ");

  // ---- allocation
  d.refl.assign(static_cast<size_t>(ncount), Reflection{});
  d.refl_as_read.assign(static_cast<size_t>(ncount), {0.0f, 0.0f});
  d.refl_allocated = true;
  for (Reflection& r : d.refl) r.tbar = d.tbar_mean;
  chkfmt(st, "(A,F10.5)", {"mean Tbar value :", d.tbar_mean});
  // A WAVL line with no reflection after it (at the end of the file, or
  // before another WAVL) measures nothing: the reflections meant for it are
  // those before it, at another wavelength.
  for (const auto& [where, count] : wavl_blocks)
    if (count == 0)
      warning(st, UNIT_LISTING, "WAVL", " no reflection follows this WAVL line: " + zlib::place_text(where),
              " the reflections after a WAVL line were measured at its wavelength");
  d.nwavl = nwavl;
  st.scafacts.nlambda = nwavl;
  st.scafacts.LAMBDA.assign(static_cast<size_t>(nwavl), cell.WAVELENGTH);

  // ---- second pass: read, check and convert
  d.nvalid = 0;
  chkf(st, {"number of OMIT ligns in zerna.inp:", st.hklsettings.NOMIT_FILE});
  chkf(st, {"2nd reading of hkl file "});
  int nerr = 0, nneg = 0, nbad = 0, n = 0, iwavl = 1, nisig_shown = 0, lineno = 0;
  // The loops sum the listed operators only and multiply by the number of
  // lattice points, which holds for the reflections the centring allows:
  // the others would get that multiple of a partial sum instead of 0.
  const char lattice = st.symmmodule.LATTICE.empty() ? 'P' : st.symmmodule.LATTICE[0];
  std::array<int, 3> first_absent{0, 0, 0};
  for (std::string_view raw : lines) {
    ++lineno;
    if (nerr > kMaxErrors)
      errorw(st, 0, "there are more than 30 reading errors in hkl file", zlib::place_text(NumberSource{name, 0, ""}));
    const LineScan& sc = scans[static_cast<size_t>(lineno - 1)];
    if (sc.kind == LineScan::skip || sc.kind == LineScan::tbar) continue;
    if (sc.kind == LineScan::wavl) {
      const std::string line = clean(raw);
      ++iwavl;
      st.scafacts.LAMBDA[static_cast<size_t>(iwavl - 1)] = checked_wavl(st, line, NumberSource{name, lineno, rtrim(line)});
      continue;
    }
    HklLine r;
    char flag = 0;
    if (sc.fit != ShelxFit::columns) {
      // Named by its number, as a line of a free-format file is: the user
      // must find it in the file.
      const std::string where = "line " + std::to_string(lineno) + " : '" + rtrim(clean(raw)) + "'";
      if (sc.fit == ShelxFit::other) {
        warning(st, UNIT_LISTING, "", where,
                "incomplete line in reflections file, expecting h k l I sigI in the HKLF 4 columns " + fmt +
                    ": not read");
        ++nerr;
        continue;
      }
      if (sc.fit == ShelxFit::no_sigma)
        warning(st, UNIT_LISTING, "", where,
                "incomplete line in reflections file, expecting h k l I sigI: the blank sigma field of the HKLF 4 "
                "columns " + fmt + " reads as 0");
      else
        warning(st, UNIT_LISTING, "", where,
                "out of the HKLF 4 columns " + fmt + ": its h k l I sigI, separated by blanks, are read as words");
    }
    if (!fixed) {
      if (sc.words_clean < 5) {
        // The line's number too: a value run into its neighbour's column
        // loses the reflection, which the user must find in the file.
        warning(st, UNIT_LISTING, "", "line " + std::to_string(lineno) + " : '" + rtrim(clean(raw)) + "'",
                "incomplete line in reflections file, expecting h k l I sigI");
        ++nerr;
      }
    }
    // The text as read, made only where a message or a check shows it.
    std::string line_text;
    bool have_text = false;
    auto line = [&]() -> const std::string& {
      if (!have_text) line_text = read_text(raw, fixed), have_text = true;
      return line_text;
    };
    if (fixed) {
      r = as_line(sc.second);
      flag = sc.second.flag;
      if (!r.ok) {
        warning(st, UNIT_LISTING, "",
                "problem in reading reflection: h k l I sI read:" + values_text(r, "(3I4,2F11.4)"),
                "reflections reading format: " + fmt);
        lst(st, "line= " + rtrim(line()));
        ++nerr;
        continue;
      }
    } else {
      const int nw = sc.words;
      if (nw >= 6) {
        r = as_line(sc.second);
        flag = sc.second.flag;
        if (r.ok && flag == '-') {
          // "-2" after sigma is the component number of an HKLF 5 twin
          // reflection; its "-" is no free flag.
          const std::string word = read_free(line(), true).flag;
          if (negative_whole_number(word))
            errorw(st, 0, "REFLECTION FILE IN SHELX HKLF 5 LAYOUT: " + name,
                   "line " + std::to_string(lineno) + ": the batch number " + word +
                       " after sigma marks a reflection of overlapping twin components, not a free reflection",
                   "Zerna refines no twin: give the HKLF 4 file of the component to refine");
        }
        if (!r.ok) {
          const HklLine f = read_free(line(), true);
          lst(st, fio::fmt("(A,3I4,2F15.5,A)", {"H K L Y sY Free ", f.h, f.k, f.l, f.y, f.sig, f.flag}));
          errorw(st, 0, "ERROR in 2nd READING of REFLECTIONS", zlib::place_text(NumberSource{name, lineno, rtrim(line())}));
        }
      } else if (nw == 5) {
        r = as_line(sc.second);
        if (!r.ok) {
          ++nbad;
          warning(st, UNIT_LISTING, "", "ERROR READING REFLECTION: " + rtrim(line()));
          lst(st, "read:" + values_text(r, "(3I5,2F12.5)"));
          continue;
        }
      } else {
        HklLine idx;
        fio::ListReader rd(line());
        rd >> idx.h >> idx.k >> idx.l;
        if (std::abs(idx.l) < 999) {
          warning(st, UNIT_CHECK, "", "NOT ENOUGH NUMBERS IN LIGN", rtrim(line()));
        } else {
          warning(st, UNIT_CHECK, "", "LARGE HKL, PROBLEM READING REFLECTION: " + rtrim(line()),
                  " Try to specify reading Format (Options menu), for example:");
          chk(st, " HKLI I  FORMAT (3I4,2F8.2) ");
        }
        continue;
      }
    }
    if (d.nvalid < 4) {
      chkf(st, {"2nd reading of hkls, reflection #", d.nvalid + 1});
      chk(st, rtrim(line()));
      chk(st, values_text(r, "(3I5,2F12.5)"));
    }
    if (!number_within(r.y, -kLargestInput, kLargestInput) || !number_within(r.sig, -kLargestInput, kLargestInput)) {
      // Zero and negative sigmas are mended below; what is not a number is not.
      const NumberSource src{name, lineno, line()};
      check_number(st, r.y, -kLargestInput, kLargestInput, src, kind == 'F' ? "Fobs" : "Iobs");
      check_number(st, r.sig, -kLargestInput, kLargestInput, src, kind == 'F' ? "sigma(Fobs)" : "sigma(Iobs)");
    }
    if (r.h == 0 && r.k == 0 && r.l == 0) continue;
    if (omitted(st, r.h, r.k, r.l)) {
      flag = 'O';
      chk(st, fio::fmt("(A,3I5,2F9.4)", {"OMIT REFLECTION:", r.h, r.k, r.l, r.y, r.sig}));
    }
    if (flag == 'O') continue;
    ++d.nvalid;
    if (r.sig == 0.0f) {
      r.sig = kept_sigma(r.y, r.sig);
      warning(st, UNIT_LISTING, "", rtrim(line()),
              "sigI=0 for reflection: " + fio::fmt("(3I3)", {r.h, r.k, r.l}) + "   sigI set to:" +
                  fio::fmt_f(r.sig, 10, 4));
    } else if (r.sig < 0.0f) {
      ++nneg;
      const float old = r.sig;
      r.sig = kept_sigma(r.y, r.sig);
      warning(st, UNIT_LISTING, "",
              "sigI<0 for reflection " + fio::fmt("(3I4)", {r.h, r.k, r.l}) + "   sigI=" + fio::fmt_f(old, 10, 3) +
                  " set to:" + fio::fmt_f(r.sig, 10, 3),
              rtrim(line()));
      lst(st, "Check the HKLI format that reads the reflections (HKLI I FORMAT (3I4,2F8.2))");
      if (nneg <= 2) lst(st, "used format:  " + fmt);
      if (nneg > kMaxErrors)
        errorw(st, 0, "too many negative sigmas: the reflections are misread ",
               "give their reading format on the HKLI line, e.g.  HKLI I FORMAT (3I4,2F8.2)");
    }
    if (lattice_absent(lattice, r.h, r.k, r.l)) {
      if (d.nrej_latt++ == 0) first_absent = {r.h, r.k, r.l};
      if (d.nrej_latt <= 5) chk(st, rtrim(line()) + " absent by the lattice centring " + std::string(1, lattice));
      continue;
    }
    const float s = sc.s_second;
    if (s < sintmin) {
      ++d.nrej_smin;
      continue;
    }
    if (s > sintmax) {
      ++d.nrej_smax;
      continue;
    }
    if (r.y < isig_cut * cutfac * r.sig) {
      ++d.nrej_isig;
      if (d.nrej_isig == 1)
        chkfmt(st, "(A,F8.2)", {"printing 5 first reflections omitted with I/sigI<", isig_cut});
      if (nisig_shown < 5) {
        ++nisig_shown;
        chk(st, rtrim(line()) + " I/sigma cutoff");
      }
      continue;
    }
    ++n;
    if (n > ncount)
      errorw(st, 0, "# lines= " + fio::free_item(nlines), "1st reading N(hkl)= " + fio::free_item(ncount),
             "2nd reading of hkl file, reaching reflection # " + fio::free_item(n));
    Reflection& rec = d.refl[static_cast<size_t>(n - 1)];
    if (flag == 'F' || flag == '-') {
      ++d.nfree;
      rec.free = 1;
    }
    float y = r.y, sig = r.sig;
    d.refl_as_read[static_cast<size_t>(n - 1)] = {y, sig};
    if (kind == 'I' && fpower(st) == 1) {
      if (y >= sig) {
        sig = std::sqrt(y + 0.5f * sig) - std::sqrt(y - 0.5f * sig);
        y = std::sqrt(y);
      } else {
        if (y / sig < 0.001f) y = 0.001f * sig;
        y = std::sqrt(y);
        sig = std::sqrt(sig);
      }
    } else if (kind == 'F' && fpower(st) == 2) {
      // 2 F sigma(F) is no uncertainty at F = 0 (an unobserved amplitude):
      // there the spread of F^2 is of the order of sigma(F)^2.
      const float s2 = 2.0f * std::fabs(y) * sig;
      sig = s2 > 0.0f ? s2 : sig * sig;
      y = y * y;
    }
    rec.h = static_cast<float>(r.h);
    rec.k = static_cast<float>(r.k);
    rec.l = static_cast<float>(r.l);
    rec.yobs = y;
    rec.sigma_obs = rec.sigma_w = sig;
    rec.sint = s;
    rec.sint_pos = 20.0f * s + 1.0f;
    rec.sint_index = static_cast<int32_t>(rec.sint_pos);
    rec.sint_frac = rec.sint_pos - static_cast<float>(rec.sint_index);
    rec.extinction_y = 1.0f;
    rec.iwavl = iwavl;
  }
  d.refl.resize(static_cast<size_t>(n));
  d.refl_as_read.resize(static_cast<size_t>(n));
  d.nobs = n;
  for (const Reflection& r : d.refl) {
    d.smax_used = std::max(d.smax_used, r.sint);
    d.smin_used = std::min(d.smin_used, r.sint);
  }

  check_data_hkl(st);

  std::array<int, 3> lo{0, 0, 0}, hi{0, 0, 0};
  if (n > 0) {
    lo = {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
    hi = {std::numeric_limits<int>::min(), std::numeric_limits<int>::min(), std::numeric_limits<int>::min()};
    for (const Reflection& r : d.refl) {
      const int v[3] = {static_cast<int>(r.h), static_cast<int>(r.k), static_cast<int>(r.l)};
      for (int c = 0; c < 3; ++c) {
        lo[static_cast<size_t>(c)] = std::min(lo[static_cast<size_t>(c)], v[c]);
        hi[static_cast<size_t>(c)] = std::max(hi[static_cast<size_t>(c)], v[c]);
      }
    }
  }
  d.nref = d.nobs;
  st.currentstatus.IREFLOADED = 1;
  st.runstatus.LOOPMODE = 1;
  if (d.free_set_on == 1) freehkl(st);

  // ---- summary
  lst(st, "");
  lst(st, std::string(61, '='));
  lst(st, "==== Diffraction data from file '" + name + "'");
  lst(st, std::string(61, '='));
  lst(st, "");
  if (fixed) lst(st, "Reading reflections with format : " + fmt);
  lst(st, "  Format of input reflections (I/F)      :      " + std::string(1, kind));
  lst(st, "  Total number of reflections read       :" + fio::fmt_i(d.nvalid, 7));
  lst(st, "  No. reflections marked  FREE in file   :" + fio::fmt_i(d.nfree, 7));
  lst(st, "  I/sigmaI cutoff : " + std::string(21, ' ') + ":" + fio::fmt_f(isig_cut, 7, 3));
  lst(st, "  number of reflections cut by  I/sigmaI :" + fio::fmt_i(d.nrej_isig, 7));
  lst(st, "  number of reflections cut S > SINTMAX  :" + fio::fmt_i(d.nrej_smax, 7));
  lst(st, "  number of reflections cut S < SINTMIN  :" + fio::fmt_i(d.nrej_smin, 7));
  if (d.nrej_latt > 0)
    lst(st, "  number of reflections absent, lattice " + std::string(1, lattice) + ":" + fio::fmt_i(d.nrej_latt, 7));
  lst(st, "  number of reflections effectively used :" + fio::fmt_i(d.nobs, 7));
  if (d.nrej_latt > 0)
    warning(st, UNIT_LISTING, "",
            "reflections absent by the " + std::string(1, lattice) + " lattice centring left out: " +
                std::to_string(d.nrej_latt) + ", the first" +
                fio::fmt("(3I4)", {first_absent[0], first_absent[1], first_absent[2]}),
            "their structure factor is 0: check the lattice letter of SYMM and the reflection indices");
  if (d.nfree == d.nvalid && d.nvalid > 0) {
    warning(st, UNIT_LISTING, "", "all reflections are free", "check reading format & reflections file");
    lst(st, "example: HKLI  I  FORMAT (3I4,9X,2F9.2,1X,A) ");
  } else if (static_cast<float>(d.nfree) / static_cast<float>(d.nvalid + 1) > 0.5f) {
    warning(st, UNIT_LISTING, "", "most reflections are declared FREE", "check reading format & reflections file");
    lst(st, "example:  HKLI I FORMAT (3I4,9X,2F9.2,2X,A) ");
  }
  lstfmt(st, "(A,F7.3,A,F7.3,A)", {"  Overall resolution range used          :", 0.5f / std::max(0.001f, d.smax_used),
                                   " - ", 0.5f / std::max(0.001f, d.smin_used), " Angstrom "});
  lstfmt(st, "(A,F7.3,A,F7.3,A)", {"  Overall  sinTheta/Lambda range used    :", d.smin_used, " - ", d.smax_used, " A-1"});
  lstfmt(st, "(A,I9,2I4,5X,A,I8,2I4)", {"  hkl min & max   :", lo[0], lo[1], lo[2], ":", hi[0], hi[1], hi[2]});
  if (nbad > 0) {
    warning(st, UNIT_LISTING, "", "some reflections were uncorrectly read",
            "give their reading format on the HKLI line of the command file");
    lst(st, "Example:  HKLI  I  FORMAT (3I4,2F8.2,1X,A)");
  }
  st.wsig.weights_set = 0;

  double ysum = 0.0, ssum = 0.0, sdev = 0.0;
  for (const Reflection& r : d.refl) {
    ysum += r.yobs;
    ssum += r.sigma_obs;
    const double dv = r.sigma_obs - d.refl.front().sigma_obs;
    sdev += dv * dv;
  }
  const bool same = sdev < 0.01;
  if (same && n > 0) lst(st, "All sigmas are identical");
  if (ssum > 0.7 * ysum && !same) {
    warning(st, UNIT_LISTING, "", " sum(sigIo) > 0.7 * sum(Iobs) ", "check if reflections file contains h k l Ic Io sigIo");
    lst(st, "In case of problem, try to specify a format, e.g.:  HKLI I FORMAT (3I4,12X,F12.2,F10.2,1X,A)");
  }
  chk(st, fio::fmt("(A,3I7)", {"done  readdata_zer NOOBS NOREF NOFREE", d.nobs, d.nref, d.nfree}));
  chkf(st, {"number of wavelengths: ", nwavl});
  if (!st.scafacts.lambda_tab.empty() && st.scafacts.LAMBDA != st.scafacts.lambda_tab) st.currentstatus.NTABREAD = 0;
  std::vector<fio::Value> lam;
  for (float w : st.scafacts.LAMBDA) lam.emplace_back(w);
  if (nwavl > 1) {
    lst(st, fio::fmt("(A,I3)", {"number of wavelengths=", nwavl}));
    std::vector<fio::Value> v{"lambda="};
    v.insert(v.end(), lam.begin(), lam.end());
    std::string f = "(A," + std::to_string(nwavl) + "F8.5)";
    lst(st, fio::fmt(f, v));
  }
  std::vector<fio::Value> v{"Done  Subroutine READDATA_ZER  LAMBDA's="};
  v.insert(v.end(), lam.begin(), lam.end());
  chk(st, fio::free_line(v));
}

float reflection_wavelength(const ZernaState& st, int iwavl) {
  const std::vector<float>& lam = st.scafacts.LAMBDA;
  return iwavl > 1 && iwavl <= static_cast<int>(lam.size()) ? lam[static_cast<size_t>(iwavl - 1)]
                                                             : st.cellmodule.WAVELENGTH;
}

void prepdata(ZernaState& st) {
  chk(st, "Starting Subroutine PREPDATA");
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  if (st.runstatus.NDATAFILE == 0) errkwd(st, "DATA");
  // The reflections belong to the crystal cell, not to ROTA's unit cube.
  refuse_orthogonal_atoms(st, "reflections");
  Data& d = st.data;
  if (st.runstatus.NDATAFILE != d.data_used) readdata_zer(st);
  if (d.reso_given == 0) {
    chk(st, "NO RESOLUTION RANGE GIVEN => ");
    chk(st, " Default = all resolution  0.01 < s < 5. A-1");
    st.options.RESO[0] = 0.0f;
    st.options.RESO[1] = d.smax_read > 0.0f ? d.smax_read : 2.0f;
    d.reso_given = 1;
    d.reso_default = 1;
  }
  if (st.currentstatus.NTABREAD == 0) readtab(st);
  if (st.checkpars.SBULK != 0 && st.currentstatus.NSOLVFILE == 0)
    errw(st, 0, "MISSING 'SDAT' INSTRUCTION IN INPUT FILE");
  if (st.currentstatus.NSOLVFILE > 0) readsdat(st);
  if (st.wsig.weights_set == 0) weight_set(st);
  st.runstatus.IRESO_OLD = st.runstatus.IRESO;
  st.runstatus.ISIGCUT_OLD = st.runstatus.ISIGCUT;
  chk(st, "Done   Subroutine PREPDATA");
}

}  // namespace zerna
