// ORTEP symmetry codes to operators, and images of atoms.
#include "modelview/symmetry_codes.h"

#include "Lib/fortran_io.h"
#include "Lib/ortep_code.h"
#include "Lib/text.h"
#include "modelview/model_view.h"

namespace zerna {

namespace {

std::string i3(int v) { return fio::fmt_i(v, 3); }

std::string rtrim(const std::string& s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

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
bool no_such_card(const SymmModule& s, const std::string& code, int n, const std::string& parfile,
                  SymCodeError& err) {
  err = {n, " Found wrong symmetry code : " + code,
         " symmetry card number > number of symmetry cards NSYM =" + i3(s.NSYM) +
             (s.NCENT == 2 ? " (inverted cards up to " + i3(2 * s.NSYM) + ")" : std::string()),
         " check the symmetry codes in the molecular parameters file " + rtrim(parfile)};
  return false;
}

}  // namespace

int ortep_card(const SymmModule& s, int n, bool& inverted) {
  if (n >= 1 && n <= s.NSYM) return n;
  if (!inverted && s.NCENT == 2 && n > s.NSYM && n <= 2 * s.NSYM) {
    inverted = true;
    return n - s.NSYM;
  }
  return 0;
}

std::string clean_code(const std::string& code) {
  std::string c = code;
  zlib::charemoveleft(c);
  return rtrim(c);
}

bool decode_ortep(const SymmModule& s, const std::string& code, const std::string& parfile, Mat3f& R,
                  std::array<float, 3>& t, SymCodeError& err) {
  R = Mat3f{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  t = {0.0f, 0.0f, 0.0f};
  if (code.empty() || code == ".") return true;
  float sign = 1.0f;
  int n = 1;
  const int limit = s.NSYM * s.NLAT * s.NCENT;
  if (code.size() <= 2) {
    if (!fio::read_list(code, n)) {
      err = {0, "CANNOT READ SYMMETRY number ", code, ""};
      return false;
    }
    if (n == 0) n = 1;
    if (n < 0) {
      sign = -1.0f;
      n = -n;
    }
    if (n > limit) {
      err = {0, "sym# > NSYM*NLAT*NCENTSymmetry # > number of symmetries in crystal ",
             "Wrong symmetry code : " + code, "  " + i3(n) + "  " + " > " + i3(limit) + "  "};
      return false;
    }
    bool inverted = sign < 0.0f;
    const int card = ortep_card(s, n, inverted);
    if (card == 0) return no_such_card(s, code, n, parfile, err);
    card_operator(s, card, inverted ? -1.0f : 1.0f, R, t);
    return true;
  }
  std::array<float, 3> d{};
  for (int k = 0; k < 3; ++k) {
    const char ch = code[static_cast<size_t>(k)];
    if ((ch < '0' || ch > '9') && ch != ' ') {
      err = {0, "CANNOT READ TRANSLATION IN ORTEP SYMMETRY CODE ", code.substr(0, 3), "ORTEP code = " + code};
      return false;
    }
  }
  {
    zlib::OrtepDigits dg;
    if (!zlib::read_ortep_digits(code, dg)) {
      std::string nn = code.size() > 3 ? code.substr(3, 2) : std::string();
      nn.resize(2, ' ');
      err = {0, " CANNOT READ SYMMETRY NUMBER  IN ORTEP CODE ", " symmetry number : " + nn,
             " ORTEP  symmetry code = " + code};
      return false;
    }
    for (int k = 0; k < 3; ++k) d[static_cast<size_t>(k)] = static_cast<float>(dg.shift[static_cast<size_t>(k)]);
    n = dg.number;
  }
  if (n >= 50) {
    n -= 50;
    sign = -1.0f;
  }
  if (n == 0) n = 1;
  if (n > limit) {
    err = {0,
           s.NCENT == 2 ? " symmetry # > number of  symmetries in crystal NSYM*NLAT*NCENT   (NCENT=2 for centro)"
                        : " symmetry # > number of  symmetries in crystal NSYM*NLAT*NCENT  ",
           " Found wrong symmetry code : " + code, i3(n) + "  " + " > " + i3(limit) + "  "};
    return false;
  }
  bool inverted = sign < 0.0f;
  const int card = ortep_card(s, n, inverted);
  if (card == 0) return no_such_card(s, code, n, parfile, err);
  card_operator(s, card, inverted ? -1.0f : 1.0f, R, t);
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
  return true;
}

void decodesym(AxesContext& cx, const std::string& code, Mat3f& R, std::array<float, 3>& t) {
  SymCodeError err;
  if (!decode_ortep(cx.symm, clean_code(code), cx.parfile, R, t, err))
    axes_fatal(cx.sink, err.number, err.t1, err.t2, err.t3);
}

bool symatom(AxesContext& cx, int atom, const std::string& code_in, std::array<float, 3>& x) {
  const Params& p = cx.params;
  if (atom <= 0 || atom > p.NATOM + p.NDUM || static_cast<size_t>(atom) > p.ATOME.size()) {
    cx.sink.warning("", "Improper atom for application of SYM", "");
    return false;
  }
  const auto& a = p.ATOME[static_cast<size_t>(atom - 1)].XYZ;
  const std::string code = clean_code(code_in);
  if (code.empty()) {
    x = a;
    return true;
  }
  Mat3f R{};
  std::array<float, 3> t{};
  if (code.size() >= 5) {
    decodesym(cx, code, R, t);
  } else {
    int n = 0;
    // Only a card number 1..NSYM has an operator in the short form here.
    if (!fio::read_list(code, n) || n < 1 || n > cx.symm.NSYM) {
      cx.sink.warning("", "cannot read symmetry number in:  \"" + code + "\"", "");
      return false;
    }
    const Mat3f& rot = cx.symm.ROT_SYM[static_cast<size_t>(n - 1)];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) R[i][j] = rot[j][i];
    t = cx.symm.TRAN_SYM[static_cast<size_t>(n - 1)];
  }
  for (int i = 0; i < 3; ++i)
    x[static_cast<size_t>(i)] = R[i][0] * a[0] + R[i][1] * a[1] + R[i][2] * a[2] + t[static_cast<size_t>(i)];
  return true;
}

}  // namespace zerna
