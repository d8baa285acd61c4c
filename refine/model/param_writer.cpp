#include "model/param_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "Lib/text.h"
#include "Lib/whole_file.h"
#include "core/errors.h"
#include "core/input_checks.h"
#include "core/run_inputs.h"
#include "core/run_locks.h"
#include "model/anharmonic.h"
#include "model/atom_lookup.h"
#include "model/atoms.h"
#include "model/model_finite.h"
#include "model/model_services.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// One Gram-Charlier coefficient in its nine columns (read as E9.2): 1PE9.2
// when that gives the value back, else the form of those nine columns that
// comes closest to it, so that a refined coefficient is not rounded to
// three digits, far more than its uncertainty.
std::string anh_field(float v) {
  const std::string e = fio::fmt_e(v, 9, 2, 0, 1);
  double back = 0.0;
  if (!fio::read_real_field(e, 2, back)) return e;
  double err = std::fabs(back - v);
  if (err <= 1e-6 * std::fabs(v)) return e;
  std::string best = e;
  for (int d = 6; d >= 1; --d) {
    const std::string t = fio::fmt_f(v, 9, d);
    double tv = 0.0;
    if (t.find('*') != std::string::npos || !fio::read_real_field(t, 2, tv)) continue;
    if (std::fabs(tv - v) < err) best = t;
    break;
  }
  return best;
}

constexpr float kInv8pi2 = 0.012665148f;  // 1/(8 pi^2)
constexpr float k8pi2 = 78.956833f;       // the reader's factor

std::string rtrim(std::string_view s) { return std::string(zlib::trim_right(s)); }

std::string ltrim(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return std::string(s.substr(i));
}

std::string upper(std::string s) {
  zlib::lc2uc(s);
  return s;
}

std::string pad(std::string_view s, size_t w) { return zlib::fit_width(s, w); }

bool blank(std::string_view s) { return zlib::is_blank_text(s); }

// The width the readers of the suite read a line with.
constexpr size_t kEquivWidth = 199;

// Integer as text without leading blanks.
std::string itext(long long v) { return ltrim(fio::fmt_i(v, 12)); }

std::string f(double v, int w, int d) { return fio::fmt_f(v, w, d); }
std::string i(long long v, int w) { return fio::fmt_i(v, w); }

// The file's text grows in one buffer, written out once: a file is written
// after every constraint pass and every cycle, and a stream insert or a
// joined temporary per piece would cost more than the formatting.
struct Out {
  std::string& text;
  void line(std::string_view s) {
    text += s;
    text += '\n';
  }
  void empty() { text += '\n'; }
  // The line's pieces one after the other.
  template <class... Pieces>
  void put(const Pieces&... pieces) {
    (text.append(std::string_view(pieces)), ...);
    text += '\n';
  }
  // Cut or padded to 100 columns.
  void record100(std::string_view s) {
    zlib::append_fit(text, s, 100);
    text += '\n';
  }
};

std::string weighting_line(const WsigOptions& w) {
  const std::string comment = "   ! weighting scheme ";
  const std::string scheme = pad(w.wsig_scheme, 4);
  if (scheme == "GOF2") return "WSIG" + f(w.wsig_a, 13, 5) + f(w.wsig_b, 13, 5) + comment + scheme;
  if (scheme == "GOF3")
    return "WSIG " + scheme + f(w.wsig_a, 13, 5) + f(w.wsig_b, 13, 5) + f(w.wsig_c, 13, 5) + comment;
  if (scheme == "SHEL")
    return "WSIG  SHEL" + f(w.shel_a, 13, 5) + f(w.shel_b, 13, 5) + comment + " SHELX";
  if (scheme == "UNIT") return "WSIG UNIT" + comment;
  if (scheme == "EBS2") return "WSIG EBS2" + f(w.wsig_bdw, 7, 2);
  if (w.wsig_c != 0.0f)
    return "WSIG" + f(w.wsig_a, 13, 5) + f(w.wsig_b, 13, 5) + f(w.wsig_c, 13, 5) + comment + " FIXD";
  if (w.wsig_b == 0.0f) return "WSIG" + f(w.wsig_a, 13, 5) + comment;
  return "WSIG" + f(w.wsig_a, 13, 5) + f(w.wsig_b, 13, 5) + comment;
}

// Extinction line. A model that never had an EXTIN line is written as the
// isotropic default an EXTIN line without words gives, so that the file
// reads back to the same model.
std::string extinction_line(const ZernaState& st) {
  const Params& p = st.params;
  // F9.5 keeps a blank before values below 100; a larger one (strong
  // mosaic extinction, a domain size) would run into the keyword or the
  // value before it, and the file could not be read back.
  auto value = [](float v) { return fio::fmt_f_apart(v, 9, 5); };
  const std::string model = blank(p.EXTMODEL) ? std::string("ISOTropic") : p.EXTMODEL;
  const std::string mode = pad(model, 4);
  const std::string mode_uc = upper(mode);
  int type = p.EXTTYPE;
  if (mode_uc == "ISOT" && type == 0) type = 1;
  if (mode_uc == "ANIS" && (type < 1 || type > 3)) {
    // The anisotropic type also lives in the extinction code (2, 3, 4).
    const int code = st.neighbours.extinmodule.CODE;
    type = code >= 2 && code <= 4 ? code - 1 : 0;
  }
  std::string formula(7, ' ');
  if (mode_uc != "ISOT" && type != 2) formula = p.EXTFORM == 0 ? "COPPens" : "NELMes ";
  const std::string dist = p.EXTDIST == 2 ? "LORENTZIAN " : "GAUSSIAN   ";
  static const char* const kType[] = {"NONE", "TYP1", "TYP2", "T1+2"};
  const std::string tword = type >= 0 && type <= 3 ? kType[type] : "NONE";

  // The general model has seven coefficients like the anisotropic one. The
  // reader takes the words from the whole line; the model and type words,
  // which decide the extinction code, still come first, within 80 columns,
  // so that a reader of the first 80 columns gets the same model.
  if (mode_uc == "ANIS" || mode_uc == "GENE") {
    std::string s = "EXTIN";
    for (float v : p.EXTINC) s += value(v);
    return rtrim(s + " " + mode + " " + tword + " " + dist + " " + rtrim(formula));
  }
  // The isotropic general case has the domain size r as its second value.
  const std::string r = mode_uc == "ISOT" && type == 3 ? value(p.EXTINC[1]) : "";
  return "EXTIN" + value(p.EXTINC[0]) + r + "   " + dist + "   " + mode + "   " + tword + "   " +
         rtrim(formula) + "   " + "!  G*10^4";
}

// Atoms of the table being written by name and residue, the first of
// equal keys, as the reader looks them up.
class WrittenNames {
 public:
  WrittenNames(const std::vector<AtomRec>& atoms, int natom) : atoms_(atoms), natom_(natom) {
    for (int k = 0; k < natom && k < static_cast<int>(atoms.size()); ++k)
      index_.emplace(key(atoms[static_cast<size_t>(k)].NAME, atoms[static_cast<size_t>(k)].NRES), k + 1);
  }
  int find(const std::string& name, int nres) const {
    auto it = index_.find(key(name, nres));
    return it == index_.end() ? 0 : it->second;
  }
  int natom() const { return natom_; }
  const AtomRec& atom(int n) const { return atoms_[static_cast<size_t>(n - 1)]; }

 private:
  static std::string key(const std::string& name, int nres) { return rtrim(name) + '\x1f' + std::to_string(nres); }
  const std::vector<AtomRec>& atoms_;
  int natom_;
  std::unordered_map<std::string, int> index_;
};

// A bare axis name is read back in the atom's own residue, else in
// residue 0. Where that finds another atom of the axis atom's name (equal
// names in several residues), the name goes out as NRES_NAME; every other
// text is written as it was read. The qualified form cannot name an atom
// of a negative residue (the reader takes a minus before the residue for
// the axis sign: "-3_O1" is -O1 of residue 3), so such an atom, named with
// a residue or needing one, goes out by its signed atom number.
std::string qualified_axis_name(const std::string& text, const AtomRec& a, int axat, const WrittenNames& names) {
  const int n = std::abs(axat);
  if (text.empty() || n < 1 || n > names.natom()) return text;
  const int res = names.atom(n).NRES;
  if (text.find('_') != std::string::npos) return res < 0 ? std::to_string(axat) : text;
  const bool minus = text[0] == '-';
  std::string name = minus ? text.substr(1) : text;
  if (name.empty() || name.find_first_not_of("+-0123456789") == std::string::npos) return text;
  if (name.size() > 5) name.resize(5);
  name = rtrim(name);
  int found = names.find(name, a.NRES);
  if (found == 0) found = names.find(name, 0);
  const AtomRec& b = names.atom(n);
  // A text naming another atom than the axis atom was set on purpose.
  if (found == n || rtrim(ltrim(b.NAME)) != name) return text;
  if (res < 0) return std::to_string(axat);
  return (minus ? "-" : "") + std::to_string(b.NRES) + "_" + rtrim(ltrim(b.NAME));
}

// Axis-atom text of the axes line: the text as read (its name qualified
// with the residue where a bare name would read back as another atom),
// with its symmetry code appended when the text does not carry one.
// Written whole (up to the 24 characters the reader keeps and resolves),
// so that a long reference keeps the centring suffix of its code ("+R1"
// makes codes eight long).
std::string axis_text(const AtomRec& a, int k, const WrittenNames& names) {
  std::string t = rtrim(ltrim(a.AXSPEC[static_cast<size_t>(k)]));
  const size_t at = upper(t).find("_SYM");
  const std::string tail = at == std::string::npos ? std::string() : t.substr(at);
  t = qualified_axis_name(t.substr(0, at == std::string::npos ? t.size() : at), a, a.AXAT[static_cast<size_t>(k)], names) + tail;
  const std::string& sym = a.AXSYM[static_cast<size_t>(k)];
  if (!blank(sym) && upper(t).find("SYM") == std::string::npos) t = rtrim(t) + "_SYM" + rtrim(ltrim(sym));
  t = rtrim(ltrim(t));
  if (t.size() > 24) t.resize(24);
  return t;
}

std::string axes_line(const ZernaState& st, const AtomRec& a, int i, const WrittenNames& names) {
  const Params& p = st.params;
  const std::string type = pad(a.AXTYPE, 3);
  std::string s;
  s.reserve(120);
  s += type;
  s += "  ";
  for (int k = 0; k < 2; ++k) {
    std::string t = axis_text(a, k, names);
    s += t.size() <= 9 ? pad(t, 9) : t;
    s += " ";
  }
  const std::string third = axis_text(a, 2, names);
  if (!third.empty() && type[0] == '3') s += third;
  s += " ";
  static const char kLevels[] = "CORMONDIPQUAOCTHEX32P";
  const int lev = std::clamp(a.MLEVEL, 0, 6);
  s += "  " + std::string(kLevels + 3 * lev, 3);
  std::string kw = "K" + itext(a.KAPSET);
  s += "  " + pad(kw, 6);
  const size_t ia = static_cast<size_t>(i - 1);
  std::string words;
  auto add = [&words](const std::vector<std::string>& v, size_t n) {
    std::string w = n < v.size() ? rtrim(ltrim(v[n])) : std::string();
    if (!words.empty()) words += "   ";
    words += w;
  };
  add(p.CONPVA, ia);
  add(p.CONMUL, ia);
  add(p.CONOCC, ia);
  if (words.size() > 36) words.resize(36);
  s += "  " + words;
  return s;
}

// Layout of the first population line: F8.5, F7.3, 1X, 3F7.3, 1X, 5F7.3.
void first_population_line(const std::array<float, 37>& v, int n, std::string& s) {
  s.clear();
  for (int k = 0; k < n; ++k) {
    if (k == 2 || k == 5) s += ' ';
    if (k == 0)
      fio::append_f(s, v[0], 8, 5);
    else
      fio::append_f(s, v[static_cast<size_t>(k)], 7, 3);
  }
}

void population_line(const std::array<float, 37>& v, int from, int n, std::string& s) {
  s.clear();
  for (int k = 0; k < n; ++k) fio::append_f(s, v[static_cast<size_t>(from + k)], 7, 3);
}

// The first field of asterisks outside the comments of a written file, or
// the first field of an atom's records that fills its columns against the
// field before it: the reader would take the two for one number.
struct WideField {
  int line = 0;    // 1-based; 0 when none
  int column = 0;  // 1-based
  std::string text;
};

// Columns (0-based) where a field starts with no blank before it: the atom
// number, residue number, x, y, z and multiplicity of an ATOM line, the six
// U of a UANI or UISO line, the populations after the first of its line.
constexpr size_t kAtomStarts[] = {4, 21, 26, 37, 48, 67};
constexpr size_t kUStarts[] = {4, 14, 24, 34, 44, 54};
constexpr size_t kFirstPopulationStarts[] = {8, 23, 30, 45, 52, 59, 66};
constexpr size_t kPopulationStarts[] = {7, 14, 21, 28, 35, 42, 49, 56, 63};

template <size_t N>
size_t touching(std::string_view data, const size_t (&starts)[N]) {
  for (size_t at : starts)
    if (at < data.size() && data[at] != ' ' && data[at - 1] != ' ') return at;
  return std::string_view::npos;
}

bool population_line_text(std::string_view data) {
  return !zlib::is_blank_text(data) && data.find_first_not_of(" 0123456789.+-") == std::string_view::npos;
}

WideField wide_field(std::string_view file) {
  WideField w;
  size_t b = 0;
  int record = 0;  // 1: in an atom's records, 2: after its U line, 3: after its first population line
  for (int n = 1; b < file.size(); ++n) {
    size_t e = file.find('\n', b);
    if (e == std::string_view::npos) e = file.size();
    const std::string_view line = file.substr(b, e - b);
    const std::string_view data = line.substr(0, std::min(line.size(), line.find('!')));
    // A numeric field of three or more columns overflows into stars only.
    size_t at = data.find("***");
    if (at == std::string_view::npos) {
      if (data.substr(0, 4) == "ATOM" && (data.size() < 5 || data[4] != 'S')) {
        at = touching(data, kAtomStarts);
        record = 1;
      } else if (record >= 1 && (data.substr(0, 4) == "UANI" || data.substr(0, 4) == "UISO")) {
        at = touching(data, kUStarts);
        record = 2;
      } else if (record >= 2 && population_line_text(data)) {
        at = record == 2 ? touching(data, kFirstPopulationStarts) : touching(data, kPopulationStarts);
        record = 3;
      } else if (record >= 2) {
        record = 0;
      }
    }
    if (at != std::string_view::npos) {
      w.line = n;
      w.column = static_cast<int>(at) + 1;
      w.text = rtrim(line);
      return w;
    }
    b = e + 1;
  }
  return w;
}

}  // namespace

std::string cell_field(float v) {
  std::string s = fio::fmt_f(v, 9, 4);
  const size_t dot = s.find('.');
  if (dot != std::string::npos && dot >= 1 && s[dot - 1] == '0' &&
      (dot == 1 || s[dot - 2] == ' ' || s[dot - 2] == '-')) {
    s.erase(dot - 1, 1);
    s.insert(0, " ");
  }
  return s;
}

std::string sigma_field(float v) { return fio::fmt_f(v, 9, 4); }

std::string clearzero(std::string_view line, int flag) {
  std::string w;
  clearzero_into(line, flag, w);
  return w;
}

void clearzero_into(std::string_view line, int flag, std::string& w) {
  size_t n = zlib::trimmed_length(line);
  if (n > 79) n = 79;
  w.assign(line.substr(0, n));
  w.resize(100, ' ');
  // Each pass sees the replacements of the passes before it; every
  // replacement keeps the length, so the text is changed in place.
  char* const c = w.data();
  auto at = [c](size_t k, const char* pat, size_t len) { return std::memcmp(c + k, pat, len) == 0; };
  for (size_t k = 0; k + 8 <= n; ++k)
    if (c[k] == ' ' && c[k + 1] == '0' && at(k, " 0.000000", 9)) std::memcpy(c + k, " 0.      ", 9);  // the next field's sign stays
  for (size_t k = 0; k + 6 <= n; ++k)
    if (c[k] == ' ' && c[k + 1] == '0' && at(k, " 0.000 ", 7)) std::memcpy(c + k, " 0.    ", 7);
  if (flag == 1)
    for (size_t k = 0; k + 2 <= n; ++k)
      if (c[k] == '-' && c[k + 1] == '0' && c[k + 2] == '.') std::memcpy(c + k, " -.", 3);
}

namespace {

// The lines of one atom after another, appended to `text`.
struct AtomLines {
  const ZernaState& st;
  const WrittenNames& names;
  const float* uf;  // the six UIJFAC
  std::string& text;
  std::string u, pops, cleared;  // reused from atom to atom

  void atom(const AtomRec& a, int n) {
    Out out{text};
    out.empty();
    text += "ATOM";
    fio::append_i(text, n, 6);
    text += "  ";
    zlib::append_fit(text, a.NAME, 5);
    text += ' ';
    zlib::append_fit(text, a.RESNAM, 3);
    fio::append_i(text, a.NRES, 5);
    for (float x : a.XYZ) fio::append_f(text, x, 11, 6);
    text += ' ';
    fio::append_f(text, a.OCC, 7, 4);
    fio::append_i(text, static_cast<long long>(std::trunc(a.MULT)), 4);
    text += ' ';
    zlib::append_fit(text, a.CHEM, 4);
    text += '\n';

    out.line(axes_line(st, a, n, names));

    if (a.UTYPE == 2) {
      u = "UANI";
      for (size_t k = 0; k < 6; ++k) fio::append_f(u, uf[k] != 0.0f ? a.UIJ[k] / uf[k] : 0.0f, 10, 6);
    } else {
      u = "UISO";
      fio::append_f(u, a.UTYPE == 1 ? a.UIJ[0] * kInv8pi2 : a.UIJ[0], 10, 6);
    }
    clearzero_into(u, 1, cleared);
    out.record100(cleared);

    // Populations back to their file scaling: held multiplied by OCC / MULT,
    // or kept per unit occupancy where OCC is too small to carry them.
    std::array<float, 37> pop{};
    const auto& units = st.param_ref.POPUNIT;
    const size_t ia = static_cast<size_t>(n - 1);
    if (!occupancy_holds_populations(a.OCC) && ia < units.size() && ia < st.params.ATOME.size() &&
        &a == &st.params.ATOME[ia]) {
      for (size_t k = 0; k < 37; ++k) pop[k] = units[ia][k] * a.MULT;
    } else {
      const float d = a.OCC > 0.001f || occupancy_holds_populations(a.OCC) ? a.OCC : 0.001f;
      const float fac = a.MULT / d;
      pop[0] = a.PVAL * fac;
      for (size_t k = 0; k < 36; ++k) pop[k + 1] = a.PLM[k] * fac;
    }
    // A core-only atom's line is read like a quadrupolar atom's: ten values.
    const int n1 = a.MLEVEL == 1 ? 2 : a.MLEVEL == 2 ? 5 : 10;
    first_population_line(pop, n1, pops);
    clearzero_into(pops, 1, cleared);
    out.record100(cleared);
    static constexpr int kRows[3][3] = {{4, 10, 7}, {5, 17, 9}, {6, 26, 11}};  // level, first, count
    for (const auto& r : kRows) {
      if (a.MLEVEL < r[0]) break;
      population_line(pop, r[1], r[2], pops);
      clearzero_into(pops, 1, cleared);
      out.record100(cleared);
    }
  }
};

// The text of the parameter file, appended to `text` (see writepar).
void parameter_text(ZernaState& st, std::string& text, int unit, int natom, const std::vector<AtomRec>& atoms,
                    const std::array<float, 6>& cellpar, const std::array<float, 6>& cellsig) {
  st.io.to_check(fio::free_line({"Starting Subroutine WRITEPAR  in unit=", unit}));
  if (st.io.listing.is_open()) st.io.listing.flush();
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");

  const Params& p = st.params;
  const SymmModule& sy = st.symmmodule;
  const ModelWrite& mw = st.modelwrite;
  text.reserve(text.size() + 4096 + 640 * static_cast<size_t>(std::max(natom, 0)));
  Out out{text};
  const std::string date = zlib::printdatim();

  // Header.
  out.line("! " + pad(st.runfiles.VERSION, 15) + pad(date, 23) + "     " + rtrim(st.filenames.PARNEXT));
  std::string tag;
  if (mw.RF > 0.0f) tag = "refin. vs. F^" + fio::fmt_i(st.wsig.fpower, 1);
  out.line("! reflections hkl file : " + rtrim(st.runfiles.DATAFILE) + "     " + tag);
  if (!blank(st.runfiles.TABLFILE)) out.line("! atomic table file   : " + rtrim(st.runfiles.TABLFILE));
  if (!blank(st.runfiles.WAVEFILE)) out.line("! wave functions file : " + rtrim(st.runfiles.WAVEFILE));
  if (!blank(st.filenames.CONSFILE)) out.line("! Constraints file :    " + rtrim(st.filenames.CONSFILE));
  if (!blank(st.filenames.RESTFILE)) out.line("! Restraints file :     " + rtrim(st.filenames.RESTFILE));
  if (!blank(st.neighbours.printflag.databank))
    out.line("! Charge density was transfered from database: " + rtrim(st.neighbours.printflag.databank));
  out.line("!  RF  factor =" + f(100.0f * mw.RF, 7, 3) + "  %" + "     " + "   RI  factor =" +
           f(100.0f * mw.RI, 7, 3) + "%  ");
  out.line("! wR2F factor =" + f(100.0f * mw.WR2F, 7, 3) + "  %" + "     " + "  wR2I factor =" +
           f(100.0f * mw.WR2I, 7, 3) + "%");
  if (mw.NFREE > 0)
    out.line("! wR2F_free   =" + f(100.0f * mw.WR2F_FREE, 7, 3) + "  %" + "     " + "    RF_free   =" +
             f(100.0f * mw.RF_FREE, 7, 3) + "%");
  out.line("! g.o.f.(F**" + fio::fmt_i(st.wsig.fpower, 1) + ") =" + f(mw.GOF, 8, 3) + " Nvar=" +
           i(st.refinement.NVAR, 5) + "  Nref=" + i(mw.NREF, 8) + "  Nfree=" + i(mw.NFREE, 7) +
           f(mw.SMIN, 8, 2) + "<sinT/l<" + f(mw.SMAX, 5, 2));

  // Weighting and space group.
  out.empty();
  out.line(weighting_line(st.wsig));
  const std::string lat = pad(sy.LATTICE, 1);
  if (!blank(sy.SGSYMBOL) && !zlib::text_equal(sy.SGSYMBOL, lat + " ?"))
    out.line("! SPACE GROUP " + pad(sy.SGSYMBOL, 15));
  else
    out.line(fio::free_line({"! SPACE GROUP ", lat, " ? "}));
  if (st.cellmodule.TEMPERATURE > 0.0f) out.line("! TEMPERATURE " + f(st.cellmodule.TEMPERATURE, 9, 2) + " K");
  out.line(" ");

  // Cell and its uncertainties.
  {
    std::string s = "CELL  ";
    for (float v : cellpar) s += cell_field(v);
    s += f(st.cellmodule.WAVELENGTH, 9, 5);
    out.record100(s);
    std::string z = "ZERR  ";
    for (float v : cellsig) z += sigma_field(v);
    out.record100(z);
    out.empty();
  }

  // Symmetry.
  out.line("SYMM " + i(sy.NSYM, 5) + "   " + lat + "   " + (sy.CENTRO != 0 ? "CENTRO" : "      "));
  for (const std::string& card : sy.SYMLIN) out.line(pad(card, 70));
  if (sy.NEQSYM > 0) {
    out.empty();
    std::vector<fio::Value> codes;
    for (int k = 0; k < sy.NEQSYM && k < static_cast<int>(sy.EQUIV_ORTEP_SYM.size()); ++k)
      codes.emplace_back(rtrim(ltrim(sy.EQUIV_ORTEP_SYM[static_cast<size_t>(k)])) + "  ");
    std::string eq = "EQUIV   " + fio::free_line(codes);
    // Read back 199 characters wide: a longer list is written one blank
    // apart, as short as any line it could have been read from.
    if (rtrim(eq).size() > kEquivWidth) {
      eq = "EQUIV";
      for (int k = 0; k < sy.NEQSYM && k < static_cast<int>(sy.EQUIV_ORTEP_SYM.size()); ++k)
        eq += " " + rtrim(ltrim(sy.EQUIV_ORTEP_SYM[static_cast<size_t>(k)]));
    }
    out.line(eq);
  }

  // Global sections.
  out.empty();
  {
    const int nq = p.NSCALE - 1;
    std::string s = pad("SCALE", 5) + i(nq, 3);
    // A scale of 1000 or more (raw counts) fills F11.6.
    for (int k = 0; k < nq && k < static_cast<int>(p.SCALEF.size()); ++k)
      s += fio::fmt_f_apart(p.SCALEF[static_cast<size_t>(k)], 11, 6);
    // POLI applies even one factor with the half power: its word must stay.
    if (p.NSCALE > 2 || pad(p.SCALEMODE, 4) == "POLI") s = rtrim(s) + "     " + pad(p.SCALEMODE, 4);
    out.line(rtrim(s));
  }
  out.empty();
  const float fmult = p.NSCALE >= 1 && p.NSCALE <= static_cast<int>(p.SCALEF.size())
                          ? p.SCALEF[static_cast<size_t>(p.NSCALE - 1)]
                          : 1.0f;
  out.line("FMULT" + f(fmult, 12, 5));
  // The UOVER line undoes the reader's conversion step by step, in the
  // reverse order and with the same factors: isotropic OVERU = U * 8 pi^2,
  // anisotropic OVERU = (U * UIJFAC) * 8 pi^2.
  if (p.UOVERMODE == 1) {
    out.empty();
    out.line("UOVER" + f(p.OVERU[0] / k8pi2, 12, 5) + "   ISO ");
  } else if (p.UOVERMODE == 2) {
    out.empty();
    std::string s = "UOVER";
    for (size_t k = 0; k < 6; ++k) {
      const float fac = st.cellmodule.UIJFAC[k];
      s += f(fac != 0.0f ? p.OVERU[k] / k8pi2 / fac : 0.0f, 9, 5);
    }
    out.line(s + "   ANI ");
  }
  // A model without any solvent model carries no SOLVT line: a line with
  // both values zero would read back as the exponential model with Bsol 50.
  if (st.checkpars.SBULK != 0) {
    std::string folder, name = st.runfiles.SOLVFILE;
    zlib::dirget(name, folder);
    const std::string shown = zlib::text_equal(folder, st.filenames.DIR) ? name : st.runfiles.SOLVFILE;
    out.empty();
    out.line("SOLVT  FILE" + f(p.KSOL, 12, 5) + " " + f(p.BSOL, 12, 5) + " " + "      ! " + rtrim(ltrim(shown)));
  } else if (st.checkpars.SOLVT != 0) {
    out.empty();
    out.line("SOLVT" + f(p.KSOL, 12, 5) + f(p.BSOL, 12, 5));
  }

  out.empty();
  out.line(extinction_line(st));
  out.empty();

  // Dummy atoms. The label follows "#" outside any comment: the reader
  // takes the number and the label from after the "#" of the cleaned line.
  out.empty();
  out.line(pad("DUMMY", 5) + i(p.NDUM, 7));
  for (int k = 0; k < p.NDUM; ++k) {
    const size_t r = static_cast<size_t>(natom + k);
    const std::array<float, 3> x = r < atoms.size() ? atoms[r].XYZ : std::array<float, 3>{};
    const std::string nm = static_cast<size_t>(k) < p.DUMATO.size() ? p.DUMATO[static_cast<size_t>(k)] : "";
    const std::string tx = static_cast<size_t>(k) < p.DUMTXT.size() ? p.DUMTXT[static_cast<size_t>(k)] : "";
    // Six decimals, as the atoms: a dummy atom 1 A from its atom orients a
    // local frame, and five would turn it by up to 1e-4 rad.
    out.line("DUMY " + f(x[0], 10, 6) + f(x[1], 10, 6) + f(x[2], 10, 6) + "     " + pad(nm, 5) + "  0" +
             "    " + "  atom #" + i(natom + k + 1, 5) + "   " + pad(tx, 15));
  }

  // Kappa sets; the first atom of every set in one pass over the atoms.
  const bool level = pad(p.KAPPA_MODE, 5) == "LEVEL";
  if (level) {
    out.line(fio::free_line({"KAPPA", p.NKAPPA, " LEVEL"}));
    st.io.to_check(fio::free_line({" WRITE  KAPPA", p.NKAPPA, " LEVEL"}));
  } else {
    out.empty();
    out.line(pad("KAPPA", 5) + i(p.NKAPPA, 7));
    st.io.to_check(fio::free_line({" WRITE  KAPPA", p.NKAPPA}));
  }
  {
    std::vector<int> first(static_cast<size_t>(std::max(p.NKAPPA, 0)), 0);
    for (int a = 1; a <= p.NATOM && a <= static_cast<int>(p.ATOME.size()); ++a) {
      const int k = p.ATOME[static_cast<size_t>(a - 1)].KAPSET;
      if (k >= 1 && k <= p.NKAPPA && first[static_cast<size_t>(k - 1)] == 0) first[static_cast<size_t>(k - 1)] = a;
    }
    for (int k = 1; k <= p.NKAPPA; ++k) {
      const size_t ks = static_cast<size_t>(k - 1);
      const int a = first[ks];
      const std::array<float, 6> k1 = ks < p.KAPA1.size() ? p.KAPA1[ks] : std::array<float, 6>{};
      const std::array<float, 7> k2 = ks < p.KAPA2.size() ? p.KAPA2[ks] : std::array<float, 7>{};
      if (ks < p.KAPEL.size() && p.KAPEL[ks] == 'E') {
        // Six components and the set's kappa': one, or one per multipole
        // order in LEVEL mode.
        std::string s = "E";
        for (float v : k1) s += f(v, 8, 5);
        for (int j = 0; j < std::clamp(p.NKP2, 1, 7); ++j) s += f(k2[static_cast<size_t>(j)], 8, 5);
        // A negative off-diagonal component keeps a blank before it.
        for (size_t c : {25u, 33u, 41u})
          if (s.compare(c, 2, "-0") == 0) s.replace(c, 2, " -");
        std::string name;
        int nres = 0;
        if (a > 0) {
          name = p.ATOME[static_cast<size_t>(a - 1)].NAME;
          nres = p.ATOME[static_cast<size_t>(a - 1)].NRES;
        }
        out.line(s + std::string(9, ' ') + "!#" + i(k, 3) + " " + pad(name, 5) + i(nres, 3));
      } else {
        std::string s = f(k1[0], 11, 6);
        for (int j = 0; j < p.NKP2 && j < 7; ++j) s += f(k2[static_cast<size_t>(j)], 11, 6);
        const std::string label = a > 0 ? fullatom(st, a) : std::string(14, ' ');
        const int count = ks < p.KATOMS.size() ? p.KATOMS[ks] : 0;
        out.line(s + std::string(8, ' ') + "!  # " + i(k, 3) + "    " + pad(label, 14) + i(count, 6) + "x");
      }
    }
  }

  // Atoms.
  par_axes_cons(st);
  const WrittenNames names(atoms, natom);
  int tx = 0, ty = 0, tz = 0;
  out.empty();
  out.line(pad("ATOMS", 5) + i(natom, 7));
  const float uf[6] = {st.cellmodule.UIJFAC[0], st.cellmodule.UIJFAC[1], st.cellmodule.UIJFAC[2],
                       st.cellmodule.UIJFAC[3], st.cellmodule.UIJFAC[4], st.cellmodule.UIJFAC[5]};
  const int nat = std::min(natom, static_cast<int>(atoms.size()));
  AtomLines lines{st, names, uf, text, {}, {}, {}};
  for (int n = 1; n <= nat; ++n) {
    const AtomRec& a = atoms[static_cast<size_t>(n - 1)];
    lines.atom(a, n);
    auto flag = [](float v, int& t) {
      if (v > 2.0f) t = -1;
      if (v < -2.0f) t = 1;
    };
    flag(a.XYZ[0], tx);
    flag(a.XYZ[1], ty);
    flag(a.XYZ[2], tz);
  }

  // Translation hint, once per run.
  if (st.modelwrite.translation_hint_given == 0 && (tx != 0 || ty != 0 || tz != 0) &&
      cellpar[0] * cellpar[1] * cellpar[2] > 1.1f) {
    warning(st, UNIT_LISTING, "the molecule is located out of unit cell",
            "a global translation is recommended (modifications):",
            "  TRAN  " + i(tx, 4) + i(ty, 4) + i(tz, 4) + "  FRAC ");
    st.modelwrite.translation_hint_given = 1;
  }

  // Anharmonic terms.
  const ParamAnh& h = st.param_anh;
  const std::string anh_comment = "    ! number_of_anharmonic_atoms  max_order ";
  out.empty();
  if (h.ANHSWITCH == 0) {
    out.line(pad("ANHAR", 5) + i(0, 5) + i(h.MAXO, 5) + anh_comment);
    out.line("! 1         ! atom number  ");
    std::string z8 = "!", z2 = "!";
    for (int k = 0; k < 8; ++k) z8 += fio::fmt_e(0.0, 9, 2, 0, 1);
    for (int k = 0; k < 2; ++k) z2 += fio::fmt_e(0.0, 9, 2, 0, 1);
    out.line(z8);
    out.line(z2);
  } else {
    out.line("ANHAR" + i(h.NANH, 5) + i(h.MAXO, 5) + anh_comment);
    static const int kLines[4][4] = {{8, 2, 0, 0}, {8, 7, 0, 0}, {8, 8, 5, 0}, {8, 8, 8, 4}};
    for (int ia = 1; ia <= h.NANH && ia <= static_cast<int>(h.NATNO.size()); ++ia) {
      const int atom = h.NATNO[static_cast<size_t>(ia - 1)];
      std::string name;
      int nres = 0;
      if (atom >= 1 && atom <= static_cast<int>(p.ATOME.size())) {
        name = rtrim(p.ATOME[static_cast<size_t>(atom - 1)].NAME);
        nres = p.ATOME[static_cast<size_t>(atom - 1)].NRES;
      }
      out.line(fio::free_line({atom, "  !  ", name, nres, "   ! atom_number "}));
      // The stored coefficients stay in the internal scaling: a copy is
      // converted to the printed scaling.
      std::vector<float> c = static_cast<size_t>(ia - 1) < h.ANCOEF.size() ? h.ANCOEF[static_cast<size_t>(ia - 1)]
                                                                            : std::vector<float>();
      c.resize(static_cast<size_t>(std::max(h.MAXANH, 0)), 0.0f);
      renormanh(st, c, -1, ia);
      size_t pos = 0;
      for (int order = 3; order <= h.MAXO && order <= 6; ++order)
        for (int l = 0; l < 4 && kLines[order - 3][l] > 0; ++l) {
          std::string s;
          for (int v = 0; v < kLines[order - 3][l] && pos < c.size(); ++v) s += anh_field(c[pos++]);
          out.line(s);
        }
    }
  }

  // Site-symmetry ties of the anharmonic coefficients, in the layout the
  // GRAMC reader takes back: header, then per definition the anharmonic atom
  // (I5) and four blocks of rows (I5, then divisor F4.0 and index I3 per
  // pair), each block closed by a row holding 0.
  const PointsymAnh& g = st.pointsym_anh;
  if (g.NSYMANH > 0) {
    out.empty();
    out.line(pad("GRAMC", 5) + i(g.NSYMANH, 5));
    auto block = [&](const auto& ia, const auto& ja, const auto& aa) {
      const size_t r = ia.size();
      for (size_t k = 0; k < r && ia[k] != 0; ++k) {
        size_t last = 0;
        for (size_t j = 0; j < r; ++j)
          if (ja[k][j] != 0 || aa[k][j] != 0) last = j + 1;
        std::string s = i(ia[k], 5);
        for (size_t j = 0; j < last; ++j) s += f(static_cast<double>(aa[k][j]), 4, 0) + i(ja[k][j], 3);
        out.line(s);
      }
      out.line(i(0, 5));
    };
    for (int s = 0; s < g.NSYMANH; ++s) {
      const size_t ss = static_cast<size_t>(s);
      if (ss >= g.IANHC.size() || ss >= g.IA3.size() || ss >= g.IA4.size() || ss >= g.IA5.size() ||
          ss >= g.IA6.size())
        break;
      out.line(i(g.IANHC[ss], 5));
      block(g.IA3[ss], g.JA3[ss], g.AA3[ss]);
      block(g.IA4[ss], g.JA4[ss], g.AA4[ss]);
      block(g.IA5[ss], g.JA5[ss], g.AA5[ss]);
      block(g.IA6[ss], g.JA6[ss], g.AA6[ss]);
    }
  }

  out.empty();
  out.empty();
  out.line("STOP ");
  st.io.to_check(fio::free_line({"Finished Subroutine WRITEPAR, unit=", unit}));
}

}  // namespace

bool writepar(ZernaState& st, std::ostream& os, int unit, int natom, const std::vector<AtomRec>& atoms,
              const std::array<float, 6>& cellpar, const std::array<float, 6>& cellsig) {
  os.flush();
  std::string text;
  parameter_text(st, text, unit, natom, atoms, cellpar, cellsig);
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
  os.flush();
  return static_cast<bool>(os);
}

std::string parameter_file_text(ZernaState& st, const std::string& path, int unit, int natom,
                                const std::vector<AtomRec>& atoms, const std::array<float, 6>& cellpar,
                                const std::array<float, 6>& cellsig) {
  // Written by a refinement cycle, the model was sound before its shifts.
  const std::string cause =
      st.cycle.shift_fault.empty() ? "the refinement diverged or an input value is impossible" : st.cycle.shift_fault;
  std::string fault = model_value_fault(st, true, HUGE_VAL);
  if (fault.empty()) fault = atom_values_fault(st, atoms, natom, HUGE_VAL);
  for (size_t k = 0; k < 6 && fault.empty(); ++k)
    if (!std::isfinite(cellpar[k]) || !std::isfinite(cellsig[k])) fault = "CELL #" + std::to_string(k + 1);
  if (!fault.empty())
    errorw(st, 0, "NON-FINITE VALUE IN THE MODEL : " + fault,
           "MOLECULAR PARAMETERS FILE NOT WRITTEN : " + path,
           cause);
  // A file the reader would refuse is no result: the reader's limit holds here.
  fault = model_value_fault(st, true, kLargestInput);
  if (fault.empty()) fault = atom_values_fault(st, atoms, natom, kLargestInput);
  if (!fault.empty())
    errorw(st, 0, "IMPOSSIBLE VALUE IN THE MODEL : " + fault, "MOLECULAR PARAMETERS FILE NOT WRITTEN : " + path,
           cause + "; the parameter-file reader takes magnitudes up to " + fio::free_item(kLargestInput));

  // Formatted in memory: nothing can fail before the file is written.
  std::string file;
  parameter_text(st, file, unit, natom, atoms, cellpar, cellsig);
  // A value too wide for its field would be written as asterisks, which the
  // reader refuses: the file is not written and the last one stays the newest.
  if (const WideField w = wide_field(file); w.line > 0)
    errorw(st, 0, "VALUE TOO WIDE FOR ITS FIELD IN THE MODEL : line " + std::to_string(w.line) + ", column " +
                      std::to_string(w.column) + " : " + w.text,
           "MOLECULAR PARAMETERS FILE NOT WRITTEN : " + path,
           cause + "; the last file written stays the newest");
  // An EQUIV line the reader would cut would name other codes.
  for (size_t b = 0; b < file.size();) {
    size_t e = file.find('\n', b);
    if (e == std::string::npos) e = file.size();
    if (file.compare(b, 5, "EQUIV") == 0 && rtrim(std::string_view(file).substr(b, e - b)).size() > kEquivWidth)
      errorw(st, 0, "TOO MANY EQUIV SYMMETRY CODES : " + std::to_string(st.symmmodule.NEQSYM) + " codes",
             "MOLECULAR PARAMETERS FILE NOT WRITTEN : " + path,
             "parameter-file lines are read " + std::to_string(kEquivWidth) +
                 " characters wide: fewer symmetry codes must be given");
    b = e + 1;
  }
  return file;
}

void save_parameter_file(ZernaState& st, const std::string& path, int unit, int natom,
                         const std::vector<AtomRec>& atoms, const std::array<float, 6>& cellpar,
                         const std::array<float, 6>& cellsig) {
  claim_output(st, path);
  const std::string s = parameter_file_text(st, path, unit, natom, atoms, cellpar, cellsig);
  zlib::WholeFile whole;
  // A cycle's model is replaced by the next cycle's within moments: the
  // cycles do not wait for the disk, their end does (sync_versions).
  const bool later = st.locks.sync_later;
  if (later) whole.sync_later();
  // Written whole through the temporary's descriptor: no stream to open.
  bool ok = whole.begin(path);
  if (ok) {
    whole.write(s);
    // Another run writing the same version keeps it: this one stops.
    refuse_version_of_other_run(st, path);
  }
  int kept = -1;
  if (!ok || !whole.commit_closed(&kept)) errorw(st, 0, "CANNOT WRITE MOLECULAR PARAMETERS FILE : ", path, whole.why());
  hold_version(st, path, kept);
  std::vector<std::string>& unsynced = st.locks.unsynced;
  const auto at = std::find(unsynced.begin(), unsynced.end(), path);
  if (later && at == unsynced.end()) unsynced.push_back(path);
  if (!later && at != unsynced.end()) unsynced.erase(at);
}

}  // namespace zerna
