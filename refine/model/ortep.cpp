// ORTEP symmetry codes: decoding, images of atoms, atom lists with codes and
// the EQUIV line.
#include "Lib/fortran_io.h"
#include "Lib/ortep_code.h"
#include "core/errors.h"
#include "model/axes_view.h"
#include "model/line_tools.h"
#include "model/symmetry.h"
#include "modelview/symmetry_codes.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;

namespace {

std::string i3(int v) { return fio::fmt_i(v, 3); }

}  // namespace

// The code is cleaned of leading blanks, then decode_ortep fills R and t from the symmetry tables.
// A failure is reported through errorw with the texts gathered in err, not through status, which
// is only set to 0 here.
void decodesym(ZernaState& st, const std::string& code_in, Mat3f& R, std::array<float, 3>& t,
               int& status) {
  status = 0;
  SymCodeError err;
  if (!decode_ortep(st.symmmodule, ptext::clean_left(code_in), st.filenames.PARFILE_BARE, R, t, err))
    errorw(st, err.number, err.t1, err.t2, err.t3);
}

// Tests a code without raising an error: false comes with the reason in `why`, which stays
// untouched on success. An empty code or "." passes at once.
bool ortep_code_valid(const ZernaState& st, const std::string& code_in, std::string& why) {
  const SymmModule& s = st.symmmodule;
  const std::string code = ptext::clean_left(code_in);
  if (code.empty() || code == ".") return true;
  const int limit = s.NSYM * s.NLAT * s.NCENT;
  int n = 1;
  bool inverted = false;
  // One or two characters are a bare symmetry number, where a minus sign asks for the inverted
  // operation: "-3" gives n = 3 with inverted set. Zero counts as 1.
  if (code.size() <= 2) {
    if (!fio::read_list(code, n)) {
      why = "cannot read the symmetry number";
      return false;
    }
    if (n == 0) n = 1;
    if (n < 0) {
      n = -n;
      inverted = true;
    }
    if (n > limit) {
      why = "symmetry number > NSYM*NLAT*NCENT =" + i3(limit);
      return false;
    }
  } else {
    zlib::OrtepDigits dg;
    if (!zlib::read_ortep_digits(code, dg)) {
      why = "expecting digits: 3 translations and a 2-digit card number";
      return false;
    }
    n = dg.number;
    // In the long form inversion is marked by adding 50 to the card number: 52 becomes card 2
    // inverted, and 50 becomes 0, which then counts as card 1 inverted.
    if (n >= 50) {
      n -= 50;
      inverted = true;
    }
    if (n == 0) n = 1;
    if (n > limit) {
      why = "symmetry number > NSYM*NLAT*NCENT =" + i3(limit);
      return false;
    }
  }
  // A number within the limit can still match no card, which ortep_card reports as 0.
  if (ortep_card(s, n, inverted) == 0) {
    why = "symmetry card number > number of symmetry cards NSYM =" + i3(s.NSYM) +
          (s.NCENT == 2 ? " (inverted cards up to " + i3(2 * s.NSYM) + ")" : std::string());
    return false;
  }
  return true;
}

// Computes x = R * XYZ + t for the 1-based atom, in fractional coordinates as stored in the model.
void symatoxyz(ZernaState& st, const std::string& code, int atom, std::array<float, 3>& x) {
  if (atom > st.params.NATOM || atom < 1)
    errorw(st, atom, "", "atom not defined in symatoxyz", "atom number > number of atoms  in molecule");
  Mat3f R{};
  std::array<float, 3> t{};
  int status = 0;
  decodesym(st, code, R, t, status);
  const auto& a = st.params.ATOME[static_cast<size_t>(atom - 1)].XYZ;
  for (int i = 0; i < 3; ++i)
    x[static_cast<size_t>(i)] = R[i][0] * a[0] + R[i][1] * a[1] + R[i][2] * a[2] + t[static_cast<size_t>(i)];
}

bool symatom(ZernaState& st, int atom, const std::string& code_in, std::array<float, 3>& x) {
  ZernaAxes ax(st, false);
  return symatom(ax.cx(), atom, ptext::clean_left(code_in), x);
}

// Splits a line at the first "SYM", in either case: "C1 C2 SYM 55502 65501" leaves "C1 C2" in text
// and puts the two codes in codes[0] and codes[1]. Without "SYM", text is unchanged and only
// codes[0] is set, to the identity 55501.
void getsymch(std::string& text, std::array<std::string, 20>& codes) {
  std::string t = rtrim(text.substr(0, std::min<size_t>(132, text.size())));
  const size_t p = ptext::upper(t).find("SYM");
  if (p == std::string::npos) {
    codes[0] = "55501";
    return;
  }
  // Skips "SYM" and one more character, so both "SYM 55502" and "SYMM 55502" yield the code.
  std::string ctext = p + 4 < t.size() ? ptext::trim(t.substr(p + 4)) : std::string();
  text = rtrim(t.substr(0, p));
  for (auto& c : codes) c.clear();
  std::vector<std::string> w = ptext::words(ctext);
  if (w.empty()) {
    codes[0] = "55501";
    return;
  }
  // Words past the twentieth are dropped, and each code is cut to 9 characters.
  for (size_t k = 0; k < w.size() && k < codes.size(); ++k) codes[k] = w[k].substr(0, 9);
}

void check_ortepsym(ZernaState& st, const std::string& line, int nline) {
  st.io.to_check("");
  st.io.to_check(" Starting subroutine CHECK_ORTEPSYM ");
  st.io.to_check(" CHECKING ORTEP SYMMMETRY CODES ");
  std::vector<std::string> w = ptext::words(line);
  std::vector<std::string> codes;
  // Starts at 1 because the first word of the line is not a code.
  for (size_t k = 1; k < w.size(); ++k) {
    // "05501" is 55501: one spelling, so that the identity is dropped and a
    // copy written twice is kept once.
    std::string c = zlib::canonical_ortep_code(w[k].substr(0, 8));
    bool seen = false;
    for (const auto& e : codes) seen = seen || e == c;
    if (!seen) codes.push_back(c);
  }
  // The codes are already unique, so the identity occurs at most once and the loop can stop after
  // erasing it, before the shifted index matters.
  for (size_t k = 0; k < codes.size(); ++k)
    if (codes[k] == "55501") {
      codes.erase(codes.begin() + static_cast<std::ptrdiff_t>(k));
      break;
    }
  // With nothing left but the identity, the stored EQUIV_ORTEP_SYM and NEQSYM keep their earlier
  // values.
  if (!codes.empty()) {
    readsymm(st);
    for (const auto& c : codes) {
      std::string why;
      // The detailed message needs a file line number; with nline 0 or less, decodesym below is
      // what reports a bad code.
      if (nline > 0 && !ortep_code_valid(st, c, why))
        errorw(st, nline, "WRONG SYMMETRY CODE " + c + " IN MOLECULAR PARAMETERS FILE, LINE:",
               why, "file: " + rtrim(st.filenames.PARFILE));
      Mat3f R{};
      std::array<float, 3> t{};
      int status = 0;
      // R and t are discarded: the call serves only to have errors reported before the list is
      // stored.
      decodesym(st, c, R, t, status);
    }
    st.symmmodule.EQUIV_ORTEP_SYM = codes;
    st.symmmodule.NEQSYM = static_cast<int32_t>(codes.size());
    st.io.to_check("");
    st.io.to_check(" Applying following ORTEP symmetry cards: ");
    std::string list;
    for (const auto& c : codes) list += c + " ";
    st.io.to_check(fio::free_line({list}));
  }
  st.io.to_check("");
  st.io.to_check(" Finishing CHECK_ORTEPSYM ");
}

}  // namespace zerna
