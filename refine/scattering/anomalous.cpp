// Anomalous dispersion terms of the chemical types.
#include "scattering/anomalous.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "core/run_inputs.h"
#include "scattering/atomic_tables.h"
#include "scattering/scat_util.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

using scat::pad;
using scat::trim;

// An element symbol without padding, with f' and f'' in electrons.
struct MoEntry {
  const char* el;
  float fp, fpp;
};

// International Tables values at lambda = 0.71073 A.
constexpr MoEntry kMoKalpha[] = {
    {"C", 0.0033f, 0.0016f},  {"N", 0.0061f, 0.0033f},   {"O", 0.0106f, 0.0060f},
    {"F", 0.0171f, 0.0103f},  {"Na", 0.0362f, 0.0249f},  {"P", 0.1023f, 0.0942f},
    {"S", 0.1246f, 0.1234f},  {"Cl", 0.1484f, 0.1585f},  {"Br", -0.2901f, 2.4595f},
    {"I", -0.4742f, 1.8119f},
};

// Blanks from the first occurrence of c on.
void cut_at(std::string& e, char c) {
  // The tail is blanked and not erased, so the text keeps its length of four and the later
  // comparisons by position still hold.
  size_t p = e.find(c);
  if (p != std::string::npos)
    for (size_t i = p; i < e.size(); ++i) e[i] = ' ';
}

void closing_lines(ZernaState& st, const std::string& message, const std::string& e, float lambda,
                   const AnomPair& f) {
  st.io.to_listing(message.empty() ? std::string() : fio::free_line({message}));
  st.io.to_check(fio::fmt("(A,A,3F8.4)", {" .... Done get_anom ", e, lambda, f[0], f[1]}));
}

// Numbers of one data line: energy, -f'', unused, f', unused.
bool read_data_line(const std::string& line, double& E, double& c, double& fp) {
  double u1 = 0.0, u2 = 0.0;
  // All five numbers have to be there, though two are thrown away; a shorter line returns false.
  // The third argument comes back with its sign as in the table, and the caller turns it round.
  return fio::read_list(line, E, c, u1, fp, u2);
}

}  // namespace

// Leaves `pair` untouched when the element is not in the short list above.
bool mo_kalpha_anom(const std::string& e, AnomPair& pair) {
  for (const auto& m : kMoKalpha) {
    if (zlib::text_equal(pad(e, 4), m.el)) {
      pair = {m.fp, m.fpp};
      return true;
    }
  }
  return false;
}

// Reads the text behind an ANOM keyword, either two numbers or "=" and the name of another type.
// Returns -1 when the values were read, the index of the named type for a reference, and -2 when
// neither gave a result. "0.01 0.02" gives -1; "=C" gives the place of C in the list.
int read_anom(ZernaState& st, int t, const std::string& text, AnomPair& pair, const std::string& name,
              const std::string& table_file) {
  // Stays zero for a reference, whose terms are not known yet.
  pair = {0.0f, 0.0f};
  st.io.to_check(fio::free_line({"entering read_anom:  read f' f'' in zerna.tab"}));
  int alias = -2;
  float fp = 0.0f, fpp = 0.0f;
  if (fio::read_list(text, fp, fpp)) {
    pair = {fp, fpp};
    alias = -1;
  } else {
    std::string tx = text;
    // Moves the text to the left so that "=" can be looked for in the first place.
    zlib::charemoveleft(tx);
    bool ok = false;
    if (!tx.empty() && tx[0] == '=') {
      std::string ref;
      if (fio::read_list(tx.substr(1), ref) && !ref.empty()) {
        // The form is right once a name follows "=". A name that no type of the model has raises
        // no error here, and the result stays -2.
        ok = true;
        ref = trim(pad(ref, 4));
        // Every type of the model may be named, whatever its place in the
        // list; the terms are copied once all types have been read.
        const auto& ct = st.chemtypes;
        for (int i = 0; i < ct.NCHEMTYP && i < ChemTypes::kMaxChem; ++i) {
          if (zlib::is_blank_text(ct.CHEMTYP[i])) continue;
          if (trim(ct.CHEMTYP[i]) == ref) {
            // The reference is kept by name for type t, and its index is returned as well.
            st.scafacts.chemalias[t] = trim(ct.CHEMTYP[i]);
            alias = i;
            break;
          }
        }
      }
    }
    if (!ok)
      error_readtab(st, 1, "ANOM  " + text, "ANOM: expecting f' & f'' values", table_file);
  }
  st.io.to_listing("");
  st.io.to_listing(" [" + trim(name) + "] Anomalous scattering amplitudes " + " f' = " +
                   fio::fmt_f(pair[0], 6, 3) + "(e)  f'' = " + fio::fmt_f(pair[1], 6, 3) + "(e)");
  return alias;
}

// Reduces a type to the text looked up in the table. A lone trailing underscore goes first, then
// everything from a sign or from the digits 2 and 3: "Fe3+" becomes "Fe3 " and then "Fe  ".
// Suffixes such as "_c" and "_v" stay, because get_anom decides by them.
std::string anom_element(const std::string& type) {
  std::string e = pad(type, 4);
  if (e.compare(1, 3, "_  ") == 0) e.replace(1, 3, "   ");
  if (e.compare(2, 2, "_ ") == 0) e.replace(2, 2, "  ");
  cut_at(e, '+');
  cut_at(e, '-');
  cut_at(e, '2');
  cut_at(e, '3');
  return e;
}

// Fills the wavelengths from index `first` on. Entries before it came from an ANOM line and are
// kept; with `first` at or beyond the number of wavelengths nothing is done or listed.
void lookup_anom(ZernaState& st, const std::string& type, std::vector<AnomPair>& anom, int first) {
  const int nl = st.scafacts.nlambda;
  if (first >= nl) return;
  st.io.to_listing("");
  if (first == 0)
    st.io.to_listing(fio::free_line(
        {"No 'ANOM' keyword found in Atomic Table file for chemical [" + trim(type) + "]"}));
  else
    st.io.to_listing(" [" + trim(type) + "] 'ANOM' gives f' and f'' of the first wavelength only:" +
                     " those of the other wavelengths are looked up");
  const std::string e = anom_element(type);
  // The vector only grows: the terms already there survive and new places start at zero.
  if (static_cast<int>(anom.size()) < nl) anom.resize(nl, AnomPair{0.0f, 0.0f});
  for (int k = first; k < nl; ++k) {
    anom[k] = get_anom(st, e, k);
    const float lam = k < static_cast<int>(st.scafacts.LAMBDA.size()) ? st.scafacts.LAMBDA[k] : 0.0f;
    st.io.to_check(fio::free_line({"anom  " + e, lam, anom[k][0], anom[k][1]}));
    st.io.to_listing(" [" + trim(type) + "] Anomalous Scattering Amplitudes " + "lambda=" +
                     fio::fmt_f(lam, 7, 4) + "(A)  f' = " + fio::fmt_f(anom[k][0], 7, 4) +
                     "(e)  f'' = " + fio::fmt_f(anom[k][1], 7, 4) + "(e)");
  }
}

// Settles first whether the type scatters anomalously at all, then finds the element in the table
// and interpolates at the photon energy of wavelength k. At the Mo K alpha wavelength the built-in
// values replace the interpolated ones. The exits before the interpolation return zero for both
// terms.
AnomPair get_anom(ZernaState& st, const std::string& e_in, int k) {
  const std::string e = pad(e_in, 4);
  st.io.to_check(fio::free_line({" Entering function get_anom  for chem: " + e}));
  AnomPair f{0.0f, 0.0f};
  std::string message;
  std::string w = e;
  // Length without the trailing blanks; the suffix tests below count back from it.
  const int L = static_cast<int>(zlib::trimmed_length(e));
  const std::string zero = "  => Anomalous scattering is zero";

  if (e.find("_v") != std::string::npos) {
    st.io.to_listing(fio::free_line({w + zero + " for valence_only atoms types _v"}));
    return f;
  }
  // One more character behind "_c", as in "C_c1", makes the amplitudes zero.
  if (L >= 4 && e.compare(L - 3, 2, "_c") == 0) {
    st.io.to_listing(fio::free_line({w + zero + " except for '_c' atoms types"}));
    return f;
  }
  if (L >= 3) {
    if (e.compare(L - 2, 2, "_c") == 0) {
      // "Fe_c" is looked up as "Fe  ". From here on w names the element and e the type as given,
      // which the log lines show.
      w = pad(e.substr(0, L - 2), 4);
      st.io.to_listing(fio::free_line({w + "  => Taking Anomalous scattering of " + w}));
    }
    // After the replacement above w has a blank in this place, so a "_c" type passes; "C_1" still
    // has its underscore and gets zero.
    if (w[L - 2] == '_' && w[L - 1] != 'c') {
      st.io.to_listing(fio::free_line({w + zero + " except for '_c' atoms types"}));
      return f;
    }
  }

  // A wavelength that is not given counts as 0, which ends in zero amplitudes below.
  const float lambda = k < static_cast<int>(st.scafacts.LAMBDA.size()) ? st.scafacts.LAMBDA[k] : 0.0f;
  const std::string& file = st.runfiles.ANOMFILE;
  if (zlib::is_blank_text(file)) {
    // Neither FILE ANOM nor the suite's own table (data/asf_Kissel.dat
    // beside the program) is there: say so, the amplitudes stay zero.
    if (lambda > 0.0f)
      warning(st, UNIT_LISTING, "FILE ANOM", "No anomalous scattering file is declared and the suite's asf_Kissel.dat was not found",
              " : f' and f'' of " + trim(e) + " set to zero");
    st.io.to_check("");
    st.io.to_check(" ask_Kissel anom_chem: " + e.substr(0, 2));
    closing_lines(st, message, e, lambda, f);
    return f;
  }

  // Without a wavelength there is no photon energy to look up.
  if (!(lambda > 0.0f)) {
    closing_lines(st, message, e, lambda, f);
    return f;
  }

  // The table's lines: those the reading of the tables holds when they are
  // of this file, else read now (and held for the next element).
  ScaFacts::AnomText& held = st.scafacts.anom_text;
  // Held text is used only when it was loaded from this very file; after a change of file the
  // table is read again.
  const bool have = held.held && held.loaded && held.name == file;
  std::ifstream in;
  if (have) {
    // The table is recorded as an input of the run even when its text is already held and the file
    // is not opened.
    note_input(st, "anomalous scattering table", file);
  } else {
    in.open(file);
    if (in) note_input(st, "anomalous scattering table", file);
  }
  if (!have && !in) {
    // Without the table the amplitudes are zero in any case; the warning appears only if some atom
    // has a first UIJ term above 0.0001.
    float umax = 0.0f;
    for (int i = 0; i < st.params.NATOM && i < static_cast<int>(st.params.ATOME.size()); ++i)
      umax = std::max(umax, st.params.ATOME[i].UIJ[0]);
    if (umax > 0.0001f)
      warning(st, UNIT_LISTING, trim(file), " ANOM file tabulating anomalous scattering was not found",
              " : setting f' and f'' to zero");
    return f;
  }

  // Photon energy in keV from a wavelength in Angstrom: 0.71073 A gives about 17.445 keV.
  const double E = 12.3985 / static_cast<double>(lambda);
  st.io.to_check("");
  st.io.to_check(" ask_Kissel anom_chem: " + e.substr(0, 2));

  // Search the element's header; echo the headers passed.
  ScaFacts::AnomText own;
  if (!have) {
    // Without holding, the lines go into `own`, which lasts for this call only.
    ScaFacts::AnomText& t = held.held ? held : own;
    t.lines.clear();
    t.elements.clear();
    const std::vector<std::string_view> views = zlib::stream_line_views(in, t.text);
    t.lines.reserve(views.size());
    for (std::string_view v : views) {
      if (v.size() > 200) v = v.substr(0, 200);
      // Taken before the line is added, the size is the index this header line will have.
      if (v.find("#S") != std::string_view::npos) t.elements.push_back(t.lines.size());
      // Lines are kept as offset and length into the text, so the text has to stay with them
      // unchanged.
      t.lines.emplace_back(static_cast<size_t>(v.data() - t.text.data()), v.size());
    }
    if (held.held) {
      held.loaded = true;
      held.name = file;
    }
  }
  // Chosen after the loading, because `held` may have been filled just above.
  const ScaFacts::AnomText& table = held.held && held.loaded && held.name == file ? held : own;
  const size_t nlines = table.lines.size();
  auto line_at = [&table](size_t j) { return std::string(table.line(j)); };
  auto header = [&table](size_t j) { return !table.line(j).empty() && table.line(j)[0] == '#'; };
  size_t i = 0;
  std::string echo;
  bool found = false;
  for (const size_t h : table.elements) {
    const std::string ln = line_at(h);
    echo += pad(scat::from_col(ln, 7), 2) + " ";
    // Three characters are compared, so that "C  " does not match the header of "Cl ".
    if (pad(scat::from_col(ln, 7), 3) == w.substr(0, 3)) {
      found = true;
      i = h + 1;
      break;
    }
  }
  if (!echo.empty()) st.io.to_check(echo);
  if (!found) {
    st.io.to_listing("");
    st.io.to_listing(" --> Element [" + w + "] not found in asf_Kissel database");
    return f;
  }
  while (i < nlines && header(i)) ++i;

  // Linear interpolation in energy, from zero at zero energy below the
  // first line. Past the element's block the energy cannot be served.
  double E0 = 0.0, E1 = 0.0, fp0 = 0.0, fp1 = 0.0, fpp0 = 0.0, c = 0.0;
  // Moves the pair E0, E1 up until E1 reaches E. The old upper line becomes the lower one before
  // the next is read, and c holds -f'', hence the change of sign.
  while (E1 < E) {
    E0 = E1;
    fp0 = fp1;
    fpp0 = -c;
    // The next header ends the block, so values of the following element are never used.
    const bool more = i < nlines && !header(i);
    const std::string ln = more ? line_at(i) : std::string();
    if (!more || !read_data_line(ln, E1, c, fp1)) {
      std::string why = more ? "data line without five numbers: " + trim(ln)
                             : std::string("energy above the last data line of the element");
      if (!more && E0 > 0.0) {
        // The shortest wavelength the element's lines reach, rounded up so
        // that the value named is served. An ANOM line of the atomic table
        // gives the terms of the first wavelength only.
        const double lam_min = std::ceil(12.3985 / E0 * 1.0e5) / 1.0e5;
        why += ", which reaches down to lambda=" + trim(fio::fmt_f(lam_min, 9, 5)) + " A: " +
               (k == 0 ? "below it give f' f'' on an ANOM line of the type in the atomic table (FILE TABL)"
                       : "below it declare a FILE ANOM table that covers this wavelength");
      }
      errorw(st, 0, "anomalous scattering file " + trim(file) + " : element [" + trim(w) + "]",
             "cannot interpolate f' f'' at photon energy " + trim(fio::fmt_f(E, 12, 4)) + " keV (lambda=" +
                 trim(fio::fmt_f(lambda, 9, 5)) + " A)",
             why);
    }
    ++i;
  }
  const double fpp1 = -c;
  // E is positive and the loop ran at least once, so E0 < E <= E1 and the divisor is above zero.
  // Lines at 10 and 20 keV with E = 17.445 give r = 0.7445; an energy on a line gives r = 1 and
  // that line's values.
  const double r = (E - E0) / (E1 - E0);
  f[0] = static_cast<float>(fp0 + (fp1 - fp0) * r);
  f[1] = static_cast<float>(fpp0 + (fpp1 - fpp0) * r);
  st.io.to_check(fio::free_line({"anom f' " + e + " E0 E1=", E0, E1, " f'1 f'2 f'=", fp0, fp1, f[0]}));
  st.io.to_check(fio::free_line({"anom f\" " + e + " E0 E1=", E0, E1, " f\"1 f\"2 f\"=", fpp0, fpp1, f[1]}));
  message = "Using value interpolated from Kissel table (1995)";

  AnomPair mo;
  // Compared within 0.0001 A, and by w, so that a "_c" type takes its element's values. This is
  // reached only for an element the table holds; others have returned zero before.
  if (std::fabs(lambda - 0.71073f) < 0.0001f && mo_kalpha_anom(w, mo)) {
    message = "Mo Ka radiation: taking " + std::string("International Tables anom. values for chem: ") + w;
    f = mo;
  }
  closing_lines(st, message, e, lambda, f);
  return f;
}

}  // namespace zerna
