// ORTEP symmetry codes: decoding, images of atoms, atom lists with codes and
// the EQUIV line.
#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "model/line_tools.h"
#include "model/symmetry.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;

namespace {

std::string i3(int v) { return fio::fmt_i(v, 3); }

// Operator of card n (1-based) times s: R[i][j] = s * coefficient of
// coordinate j in component i.
void card_operator(const SymmModule& s, int n, float sign, Mat3f& R, std::array<float, 3>& t) {
  const Mat3f& rot = s.ROT_SYM[static_cast<size_t>(n - 1)];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[i][j] = sign * rot[j][i];
  t = s.TRAN_SYM[static_cast<size_t>(n - 1)];
}

// A code whose operator number passes the limit but names no card (centred
// lattices admit numbers above NSYM): no operator exists for it.
[[noreturn]] void no_such_card(ZernaState& st, const std::string& code, int n) {
  errorw(st, n, " Found wrong symmetry code : " + code,
         " symmetry card number > number of symmetry cards NSYM =" + i3(st.symmmodule.NSYM),
         " check the symmetry codes in the molecular parameters file " +
             rtrim(st.filenames.PARFILE_BARE));
}

}  // namespace

void decodesym(ZernaState& st, const std::string& code_in, Mat3f& R, std::array<float, 3>& t,
               int& status) {
  const SymmModule& s = st.symmmodule;
  const std::string code = ptext::clean_left(code_in);
  R = Mat3f{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  t = {0.0f, 0.0f, 0.0f};
  status = 0;
  if (code.empty() || code == ".") return;
  float sign = 1.0f;
  int n = 1;
  const int limit = s.NSYM * s.NLAT * s.NCENT;
  if (code.size() <= 2) {
    if (!fio::read_list(code, n)) errorw(st, 0, "CANNOT READ SYMMETRY number ", code);
    if (n == 0) n = 1;
    if (n < 0) {
      sign = -1.0f;
      n = -n;
    }
    if (n > limit)
      errorw(st, 0,
             "sym# > NSYM*NLAT*NCENTSymmetry # > number of symmetries in crystal ",
             "Wrong symmetry code : " + code, "  " + i3(n) + "  " + " > " + i3(limit) + "  ");
    if (n > s.NSYM) {
      n -= s.NSYM;
      sign = -1.0f;
    }
    if (n > s.NSYM) no_such_card(st, code, n);
    card_operator(s, n, sign, R, t);
    return;
  }
  std::array<float, 3> d{};
  for (int k = 0; k < 3; ++k) {
    long long v = 0;
    const char ch = code[static_cast<size_t>(k)];
    if ((ch < '0' || ch > '9') && ch != ' ')
      errorw(st, 0, "CANNOT READ TRANSLATION IN ORTEP SYMMETRY CODE ", code.substr(0, 3),
             "ORTEP code = " + code);
    fio::read_int_field(std::string(1, ch), v);
    d[static_cast<size_t>(k)] = v > 0 ? static_cast<float>(v - 5) : 0.0f;
  }
  {
    std::string nn = ptext::pad(code.size() > 3 ? code.substr(3, 2) : std::string(), 2);
    long long v = 0;
    bool ok = (nn[0] == ' ' || (nn[0] >= '0' && nn[0] <= '9')) &&
              (nn[1] == ' ' || (nn[1] >= '0' && nn[1] <= '9')) && fio::read_int_field(nn, v);
    if (!ok)
      errorw(st, 0, " CANNOT READ SYMMETRY NUMBER  IN ORTEP CODE ", " symmetry number : " + nn,
             " ORTEP  symmetry code = " + code);
    n = static_cast<int>(v);
  }
  if (n >= 50) {
    n -= 50;
    sign = -1.0f;
  }
  if (n == 0) n = 1;
  if (n > limit)
    errorw(st, 0,
           s.NCENT == 2
               ? " symmetry # > number of  symmetries in crystal NSYM*NLAT*NCENT   (NCENT=2 for centro)"
               : " symmetry # > number of  symmetries in crystal NSYM*NLAT*NCENT  ",
           " Found wrong symmetry code : " + code, i3(n) + "  " + " > " + i3(limit) + "  ");
  if (n > s.NSYM) no_such_card(st, code, n);
  card_operator(s, n, sign, R, t);
  for (int k = 0; k < 3; ++k) t[static_cast<size_t>(k)] += d[static_cast<size_t>(k)];
  if (code.size() > 5) {
    const std::string suf = rtrim(code.substr(5));
    static const struct {
      const char* text;
      std::array<float, 3> v;
    } kSuffix[] = {{"+A", {0.0f, 0.5f, 0.5f}},
                   {"+B", {0.5f, 0.0f, 0.5f}},
                   {"+C", {0.5f, 0.5f, 0.0f}},
                   {"+I", {0.5f, 0.5f, 0.5f}},
                   {"+R1", {0.6666667f, 0.3333333f, 0.3333333f}},
                   {"+R2", {0.3333333f, 0.6666667f, 0.6666667f}},
                   {"-A", {-0.0f, -0.5f, -0.5f}},
                   {"-B", {-0.5f, -0.0f, -0.5f}},
                   {"-C", {-0.5f, -0.5f, -0.0f}},
                   {"-I", {-0.5f, -0.5f, -0.5f}}};
    for (const auto& e : kSuffix) {
      if (suf == e.text) {
        for (int k = 0; k < 3; ++k) t[static_cast<size_t>(k)] += e.v[static_cast<size_t>(k)];
        break;
      }
    }
  }
}

bool ortep_code_valid(const ZernaState& st, const std::string& code_in, std::string& why) {
  const SymmModule& s = st.symmmodule;
  const std::string code = ptext::clean_left(code_in);
  if (code.empty() || code == ".") return true;
  const int limit = s.NSYM * s.NLAT * s.NCENT;
  int n = 1;
  if (code.size() <= 2) {
    if (!fio::read_list(code, n)) {
      why = "cannot read the symmetry number";
      return false;
    }
    if (n == 0) n = 1;
    if (n < 0) n = -n;
    if (n > limit) {
      why = "symmetry number > NSYM*NLAT*NCENT =" + i3(limit);
      return false;
    }
    if (n > s.NSYM) n -= s.NSYM;
  } else {
    for (int k = 0; k < 5 && k < static_cast<int>(code.size()); ++k) {
      const char ch = code[static_cast<size_t>(k)];
      if ((ch < '0' || ch > '9') && ch != ' ') {
        why = "expecting digits: 3 translations and a 2-digit card number";
        return false;
      }
    }
    long long v = 0;
    fio::read_int_field(ptext::pad(code.size() > 3 ? code.substr(3, 2) : std::string(), 2), v);
    n = static_cast<int>(v);
    if (n >= 50) n -= 50;
    if (n == 0) n = 1;
    if (n > limit) {
      why = "symmetry number > NSYM*NLAT*NCENT =" + i3(limit);
      return false;
    }
  }
  if (n > s.NSYM) {
    why = "symmetry card number > number of symmetry cards NSYM =" + i3(s.NSYM);
    return false;
  }
  return true;
}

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
  const Params& p = st.params;
  if (atom <= 0 || atom > p.NATOM + p.NDUM) {
    warning(st, UNIT_LISTING, "", "Improper atom for application of SYM");
    return false;
  }
  const auto& a = p.ATOME[static_cast<size_t>(atom - 1)].XYZ;
  const std::string code = ptext::clean_left(code_in);
  if (code.empty()) {
    x = a;
    return true;
  }
  Mat3f R{};
  std::array<float, 3> t{};
  if (code.size() >= 5) {
    int status = 0;
    decodesym(st, code, R, t, status);
  } else {
    int n = 0;
    // Only a card number 1..NSYM has an operator in the short form here.
    if (!fio::read_list(code, n) || n < 1 || n > st.symmmodule.NSYM) {
      warning(st, UNIT_LISTING, "", "cannot read symmetry number in:  \"" + code + "\"");
      return false;
    }
    const Mat3f& rot = st.symmmodule.ROT_SYM[static_cast<size_t>(n - 1)];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) R[i][j] = rot[j][i];
    t = st.symmmodule.TRAN_SYM[static_cast<size_t>(n - 1)];
  }
  for (int i = 0; i < 3; ++i)
    x[static_cast<size_t>(i)] = R[i][0] * a[0] + R[i][1] * a[1] + R[i][2] * a[2] + t[static_cast<size_t>(i)];
  return true;
}

void getsymch(std::string& text, std::array<std::string, 20>& codes) {
  std::string t = rtrim(text.substr(0, std::min<size_t>(132, text.size())));
  const size_t p = ptext::upper(t).find("SYM");
  if (p == std::string::npos) {
    codes[0] = "55501";
    return;
  }
  std::string ctext = p + 4 < t.size() ? ptext::trim(t.substr(p + 4)) : std::string();
  text = rtrim(t.substr(0, p));
  for (auto& c : codes) c.clear();
  std::vector<std::string> w = ptext::words(ctext);
  if (w.empty()) {
    codes[0] = "55501";
    return;
  }
  for (size_t k = 0; k < w.size() && k < codes.size(); ++k) codes[k] = w[k].substr(0, 9);
}

void check_ortepsym(ZernaState& st, const std::string& line, int nline) {
  st.io.to_check("");
  st.io.to_check(" Starting subroutine CHECK_ORTEPSYM ");
  st.io.to_check(" CHECKING ORTEP SYMMMETRY CODES ");
  std::vector<std::string> w = ptext::words(line);
  std::vector<std::string> codes;
  for (size_t k = 1; k < w.size(); ++k) {
    std::string c = w[k].substr(0, 8);
    bool seen = false;
    for (const auto& e : codes) seen = seen || e == c;
    if (!seen) codes.push_back(c);
  }
  for (size_t k = 0; k < codes.size(); ++k)
    if (codes[k] == "55501") {
      codes.erase(codes.begin() + static_cast<std::ptrdiff_t>(k));
      break;
    }
  if (!codes.empty()) {
    readsymm(st);
    for (const auto& c : codes) {
      std::string why;
      if (nline > 0 && !ortep_code_valid(st, c, why))
        errorw(st, nline, "WRONG SYMMETRY CODE " + c + " IN MOLECULAR PARAMETERS FILE, LINE:",
               why, "file: " + rtrim(st.filenames.PARFILE));
      Mat3f R{};
      std::array<float, 3> t{};
      int status = 0;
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
