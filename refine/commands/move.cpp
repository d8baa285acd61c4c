// MOVE, TRAN, ROTA, SWAP and SYMM: moving, renumbering, rotating and
// transforming the model.
#include <cmath>
#include <vector>

#include "Lib/matrix3.h"
#include "commands/cmd_text.h"
#include "commands/command_io.h"
#include "commands/dispatcher.h"
#include "core/errors.h"
#include "Lib/ortep_code.h"
#include "localaxes/local_frames.h"
#include "model/axes_view.h"
#include "sitesymmetry/site_symmetry.h"
#include "commands/handlers.h"
#include "commands/model_edit.h"
#include "model/atom_lookup.h"
#include "model/cell.h"
#include "model/symmetry.h"
#include "model/symmetry_print.h"

namespace zerna {

using namespace cmdtext;

namespace {

using Mat3d = std::array<std::array<double, 3>, 3>;

// Symmetric 3x3 matrix of an anisotropic atom's stored values: the diagonal
// holds beta11..beta33, the off-diagonal elements half of beta12..beta23, so
// that the temperature factor is exp(-h^T B h).
Mat3d beta_matrix(const AtomRec& a) {
  const auto& b = a.UIJ;
  return {{{b[0], 0.5 * b[3], 0.5 * b[4]}, {0.5 * b[3], b[1], 0.5 * b[5]}, {0.5 * b[4], 0.5 * b[5], b[2]}}};
}

using Vec3f = std::array<float, 3>;

bool integral(const Vec3f& v) {
  for (float c : v)
    if (std::fabs(c - std::round(c)) > 1.0e-3f) return false;
  return true;
}

Vec3f minus(const Vec3f& a, const Vec3f& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// Operator of card n (1-based): x' = R x + t.
void card(const SymmModule& s, int n, Mat3f& R, Vec3f& t) {
  const Mat3f& rot = s.ROT_SYM[static_cast<size_t>(n - 1)];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[i][j] = rot[j][i];
  t = s.TRAN_SYM[static_cast<size_t>(n - 1)];
}

// (I - R) s - t: the translation of operator (R, t) of the structure x
// seen in the structure s - x.
Vec3f conjugate(const Mat3f& R, const Vec3f& t, const Vec3f& s) {
  Vec3f u{};
  for (int i = 0; i < 3; ++i) u[i] = s[i] - (R[i][0] * s[0] + R[i][1] * s[1] + R[i][2] * s[2]) - t[i];
  return u;
}

// The lattice vector (centring included) that takes t to the translation
// of a card with rotation R: the card number, 0 when none.
int matching_card(const SymmModule& s, const Mat3f& R, const Vec3f& t, Vec3f& cell, int& centring) {
  for (int n = 1; n <= s.NSYM; ++n) {
    Mat3f Rn{};
    Vec3f tn{};
    card(s, n, Rn, tn);
    if (Rn != R) continue;
    for (int l = 0; l < std::max(s.NLAT, 1); ++l) {
      const Vec3f d = minus(minus(t, tn), l == 0 ? Vec3f{} : s.LATT[static_cast<size_t>(l)]);
      if (!integral(d)) continue;
      for (int k = 0; k < 3; ++k) cell[k] = std::round(d[k]);
      centring = l;
      return n;
    }
  }
  return 0;
}

// The shortest origin shift s (eighths of the cell edges) for which x -> s - x
// maps the operators onto themselves; false when none does.
bool inversion_shift(const ZernaState& st, Vec3f& best) {
  const SymmModule& s = st.symmmodule;
  const Mat3f& G = st.cellmodule.GDIRECT;
  float shortest = -1.0f;
  // Of two shifts as short, the positive one.
  static const int kEighths[] = {0, 1, 2, 3, 4, -1, -2, -3};
  for (int a : kEighths)
    for (int b : kEighths)
      for (int c : kEighths) {
        const Vec3f v{a / 8.0f, b / 8.0f, c / 8.0f};
        float len = 0.0f;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) len += v[i] * G[i][j] * v[j];
        if (shortest >= 0.0f && len >= shortest - 1.0e-6f) continue;
        bool all = true;
        for (int n = 1; n <= s.NSYM && all; ++n) {
          Mat3f R{};
          Vec3f t{}, cell{};
          int l = 0;
          card(s, n, R, t);
          all = matching_card(s, R, conjugate(R, t, v), cell, l) != 0;
        }
        if (!all) continue;
        shortest = len;
        best = v;
      }
  return shortest >= 0.0f;
}

// The code, in the inverted model, of the image an axis atom was taken at.
std::string inverted_code(ZernaState& st, const std::string& code, const Vec3f& shift) {
  Mat3f R{};
  Vec3f t{}, cell{};
  int status = 0, l = 0;
  decodesym(st, code, R, t, status);
  const int n = matching_card(st.symmmodule, R, conjugate(R, t, shift), cell, l);
  static const struct {
    Vec3f v;
    const char* text;
  } kSuffix[] = {{{0.0f, 0.5f, 0.5f}, "+A"}, {{0.5f, 0.0f, 0.5f}, "+B"}, {{0.5f, 0.5f, 0.0f}, "+C"},
                 {{0.5f, 0.5f, 0.5f}, "+I"}, {{0.6666667f, 0.3333333f, 0.3333333f}, "+R1"},
                 {{0.3333333f, 0.6666667f, 0.6666667f}, "+R2"}};
  std::string suffix;
  bool found = n != 0;
  if (found && l > 0) {
    found = false;
    for (const auto& e : kSuffix) {
      // A centring vector equal to a suffix's up to whole cells.
      Vec3f d = minus(st.symmmodule.LATT[static_cast<size_t>(l)], e.v);
      if (!integral(d)) continue;
      for (int k = 0; k < 3; ++k) cell[k] += std::round(d[k]);
      suffix = e.text;
      found = true;
      break;
    }
  }
  for (float c : cell)
    if (std::fabs(c) > 4.0f) found = false;
  if (!found)
    errorw(st, 0, "ENAN: no symmetry code for the inverted image of code " + code,
           "an axis atom taken as that image cannot be placed in the inverted model", "");
  std::string out;
  for (float c : cell) out += static_cast<char>('5' + static_cast<int>(c));
  out += static_cast<char>('0' + n / 10);
  out += static_cast<char>('0' + n % 10);
  return out + suffix;
}

void set_beta(AtomRec& a, const Mat3d& m) {
  a.UIJ = {static_cast<float>(m[0][0]), static_cast<float>(m[1][1]), static_cast<float>(m[2][2]),
           static_cast<float>(2.0 * m[0][1]), static_cast<float>(2.0 * m[0][2]), static_cast<float>(2.0 * m[1][2])};
}

// R M R^T.
Mat3d congruent(const Mat3d& r, const Mat3d& m) {
  Mat3d t{}, out{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) t[i][j] += r[i][k] * m[k][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) out[i][j] += t[i][k] * r[j][k];
  return out;
}

void common_end(ZernaState& st) {
  write_model(st);
  update_vector(st);
  lower_loop_mode(st);
}

}  // namespace

void move_xyz(ZernaState& st, const std::string& text) {
  chk(st, "");
  chk(st, "Starting Subroutine MOVE_XYZ : ");
  chk(st, rtrim(text));
  const std::string line = clean_line(text);
  std::vector<std::string> it = items(line);
  int nres = 0;
  float shift = 0.0f;
  if (it.size() < 5 || !parse_int(it[2], nres) || !parse_float(it[4], shift))
    errorw(st, 0, line, "reading error", "expecting:  MOVE  ATOM NR  X  shift");
  std::string name = head(it[1], 5);
  std::string comp = upper(head(it[3], 4));
  int n = findnatom(st, name, nres);
  if (n < 1 || n > st.params.NATOM) return;
  AtomRec& a = st.params.ATOME[n - 1];
  const std::string label = atom_label(st, n);
  static const char* uij[6] = {"U11", "U22", "U33", "U12", "U13", "U23"};
  if (comp == "X" || comp == "Y" || comp == "Z") {
    int k = comp[0] - 'X';
    float old = a.XYZ[k];
    a.XYZ[k] = old + shift;
    lst(st, "ATOM MOVED: " + label + pad(comp, 4) + fio::fmt_f(old, 9, 6) + " =>" + fio::fmt_f(a.XYZ[k], 9, 6));
    lst(st, "shift = " + fio::fmt_f(shift, 9, 6));
  } else {
    int k = -1;
    for (int j = 0; j < 6; ++j)
      if (comp == uij[j]) k = j;
    if (k < 0) return;
    float f = st.cellmodule.UIJFAC[k];
    float old = a.UIJ[k];
    a.UIJ[k] = old + shift * f;
    float uo = f != 0.0f ? old / f : 0.0f, un = f != 0.0f ? a.UIJ[k] / f : 0.0f;
    lst(st, "ATOM UIJ CHANGED: " + label + pad(comp, 4) + fio::fmt_f(uo, 9, 6) + " =>" + fio::fmt_f(un, 9, 6));
    lst(st, "shift = " + fio::fmt_f(shift, 9, 6));
  }
  update_vector(st);
  lower_loop_mode(st);
  chk(st, "done Subroutine MOVE_XYZ  ");
}

void translate(ZernaState& st, const std::string& line) {
  chk(st, "Starting Subroutine TRANSLATE ATOMS");
  chk(st, line);
  std::string u = upper(head(line, 99));
  for (char& c : u)
    if (c == ',') c = '.';
  std::string unit = "FRACT UNIT";
  std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
  const auto& abc = st.cellmodule.ABC;
  auto word_at = [&](size_t p) {
    size_t e = u.find(' ', p);
    return head(u.substr(p, e == std::string::npos ? std::string::npos : e - p), 10);
  };
  size_t p = u.find("BOHR");
  if (p != std::string::npos) {
    for (int k = 0; k < 3; ++k) scale[k] = abc[k] != 0.0f ? 0.529177f / abc[k] : 0.0f;
    unit = word_at(p);
    for (size_t i = p; i < p + 4; ++i) u[i] = ' ';
  }
  p = u.find("ANG");
  if (p != std::string::npos) {
    for (int k = 0; k < 3; ++k) scale[k] = abc[k] != 0.0f ? 1.0f / abc[k] : 0.0f;
    unit = word_at(p);
    u = u.substr(0, p) + unit;
  }
  p = u.find("SEQ");
  if (p != std::string::npos) {
    int n = 0;
    std::vector<std::string> it = items(u.substr(p + 3));
    if (it.empty() || !parse_int(it[0], n)) n = 0;
    // The parameter file holds residue numbers from -999 to 9999 (below
    // -999 the number joins the residue name before it): a file beyond
    // them could not be read back.
    for (const AtomRec& a : st.params.ATOME) {
      const long long to = static_cast<long long>(a.NRES) + n;
      if (to > 9999 || to < -999) {
        warning(st, UNIT_LISTING, "", "TRAN SEQ: residue " + std::to_string(a.NRES) + " would become " +
                                          std::to_string(to) +
                                          (to > 9999 ? ", above the 9999" : ", below the -999") +
                                          " a parameter file holds", line);
        lst(st, " TRAN ignored: the model is left unchanged");
        return;
      }
    }
    increment_lines(st, "upon application of TRAN instruction");
    lst(st, "");
    lst(st, "TRANSLATE SEQUENCE (residue number) by :" + fio::fmt_i(n, 5));
    Params& pm = st.params;
    // Axis atoms named with their residue get the new one; the text keeps
    // the axis sign and the symmetry code (the reader takes both from it).
    for (int i = 0; i < pm.NATOM; ++i) {
      AtomRec& a = pm.ATOME[i];
      const int naxes = rtrim(a.AXSPEC[2]).empty() ? 2 : 3;
      for (int j = 0; j < naxes; ++j) {
        int ax = std::abs(a.AXAT[j]);
        if (ax < 1 || ax > pm.NATOM) continue;
        const AtomRec& b = pm.ATOME[ax - 1];
        const std::string t = trim(a.AXSPEC[j]);
        const size_t sym = upper(t).find("_SYM");
        const std::string ref = t.substr(0, sym);
        int num = 0;
        const bool qualified = ref.find('_') != std::string::npos;
        if (!qualified && !ref.empty() && ref[0] != 'F' && ref[0] != 'f' && parse_int(ref, num)) continue;
        if (b.NRES == a.NRES && !qualified) continue;
        const std::string tail = sym == std::string::npos ? std::string() : t.substr(sym);
        a.AXSPEC[j] = head((a.AXAT[j] < 0 ? "-" : "") + rtrim(b.NAME) + "_" + std::to_string(b.NRES + n) + tail, 24);
      }
    }
    for (int i = 0; i < pm.NATOM; ++i) pm.ATOME[i].NRES += n;
    common_end(st);
    chk(st, "done Subroutine TRANSLATE " + unit);
    return;
  }
  // Three numbers must be read; a line without them changes nothing.
  std::vector<std::string> it = items(u.size() > 4 ? u.substr(4) : std::string());
  std::array<float, 3> t{};
  if (it.size() < 3 || !parse_float(it[0], t[0]) || !parse_float(it[1], t[1]) || !parse_float(it[2], t[2])) {
    warning(st, UNIT_LISTING, "", "TRAN: cannot read the three translation components  tX tY tZ", line);
    lst(st, " TRAN ignored: the model is left unchanged");
    return;
  }
  increment_lines(st, "upon application of TRAN instruction");
  lst(st, "");
  lst(st, "TRANSLATE ATOMS by tX tY tZ =" + fio::fmt_f(t[0], 9, 5) + fio::fmt_f(t[1], 9, 5) + fio::fmt_f(t[2], 9, 5) +
              "    " + unit);
  for (auto& a : st.params.ATOME)
    for (int k = 0; k < 3; ++k) a.XYZ[k] += t[k] * scale[k];
  common_end(st);
  chk(st, "done Subroutine TRANSLATE " + unit);
}

void rotate(ZernaState& st, const std::string& line) {
  chk(st, "Starting Subroutine ROTATE MOLECULE");
  chk(st, line);
  std::vector<std::string> it = items(line.size() > 4 ? line.substr(4) : std::string());
  int axis = 0;
  float angle = 0.0f;
  if (it.size() < 2 || !parse_int(it[0], axis) || !parse_float(it[1], angle) || axis < 1 || axis > 3) {
    warning(st, UNIT_LISTING, "", "ROTA: expecting  ROTA axis angle  with axis 1, 2 or 3", line);
    lst(st, " ROTA ignored: the model is left unchanged");
    return;
  }
  lst(st, "");
  lst(st, "ROTATE ATOMS along axis # " + fio::fmt_i(axis, 3) + "  by angle:" + fio::fmt_f(angle, 8, 2));
  lst(st, "");
  lst(st, "Notice: rotated molecule is in orthogonal coordinates  with unit cell = 1. 1. 1. 90. 90. 90 ");
  const double theta = static_cast<double>(angle) * 0.0174533;
  Mat3d r{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  int i = axis - 1, j = (i + 1) % 3, k = (j + 1) % 3;
  r[j][j] = r[k][k] = std::cos(theta);
  r[j][k] = -std::sin(theta);
  r[k][j] = std::sin(theta);

  CellModule& c = st.cellmodule;
  double cell[3] = {c.ABC[0], c.ABC[1], c.ABC[2]};
  double cosines[3] = {c.COSABG[0], c.COSABG[1], c.COSABG[2]};
  double mflat[9];
  zlib::orth_matr(cell, cosines, mflat);
  Mat3d m{};
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) m[a][b] = mflat[b * 3 + a];
  Mat3d rm{};
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int q = 0; q < 3; ++q) rm[a][b] += r[a][q] * m[q][b];

  // From here on the metric is the unit cube's, which the rotated
  // coordinates and displacement factors are stored for.
  set_orthogonal_cell(st);
  // Symmetry-related bonds of the table were found in the old frame.
  st.bondsmol.bonds_built = 0;
  for (auto& at : st.params.ATOME) {
    std::array<double, 3> x{};
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) x[a] += rm[a][b] * at.XYZ[b];
    for (int a = 0; a < 3; ++a) at.XYZ[a] = static_cast<float>(x[a]);
    if (at.UTYPE == 2) {
      // Fractional covariance B / (2 pi^2) -> Cartesian, rotated, then stored
      // with the unit cube's factors: the Cartesian Uij the file reads back.
      Mat3d cov = congruent(rm, beta_matrix(at));
      const double two_pi2 = 19.7392088;
      std::array<double, 6> u = {cov[0][0] / two_pi2, cov[1][1] / two_pi2, cov[2][2] / two_pi2,
                                 cov[0][1] / two_pi2, cov[0][2] / two_pi2, cov[1][2] / two_pi2};
      for (int q = 0; q < 6; ++q) at.UIJ[q] = static_cast<float>(u[q] * c.UIJFAC[q]);
    }
  }
  common_end(st);
  chk(st, "done Subroutine ROTATE " + fio::fmt_i(axis, 3) + fio::fmt_f(angle, 8, 2));
  chk(st, "");
}

void swap_xyz(ZernaState& st, const std::string& line) {
  chk(st, "Starting Subroutine SWAP_XYZ");
  chk(st, line);
  std::string w = trim(upper(line.size() > 4 ? line.substr(4) : std::string()));
  int a = -1, b = -1;
  if (w == "XZ" || w == "ZX") a = 2, b = 0;
  else if (w == "YZ" || w == "ZY") a = 2, b = 1;
  else if (w == "XY" || w == "YX") a = 0, b = 1;
  if (a < 0) {
    warning(st, UNIT_LISTING, "", "SWAP: expecting one of  XY YX XZ ZX YZ ZY", line);
    lst(st, " SWAP ignored: the model is left unchanged");
    return;
  }
  increment_lines(st, "upon application of SWAP coordinates instruction");
  for (auto& at : st.params.ATOME) std::swap(at.XYZ[a], at.XYZ[b]);
  common_end(st);
  chk(st, "done Subroutine SWAP  " + head(line, 99));
}

void symolecule(ZernaState& st, const std::string& line) {
  chk(st, "Starting Subroutine SYMOLECULE: " + rtrim(line));
  if (st.currentstatus.IPARREAD <= 0) errkwd(st, "PARA");
  if (nbwords(line) < 2) {
    warning(st, UNIT_LISTING, "", "", "expecting ORTEP symmetry after SYMM");
    return;
  }
  std::vector<std::string> it = items(line.size() > 4 ? line.substr(4) : std::string());
  std::string code = it.empty() ? std::string() : head(it[0], 9);
  bool ok = !code.empty() && code.find_first_not_of("0123456789-+.") == std::string::npos;
  Mat3f R{};
  std::array<float, 3> t{};
  if (ok) {
    int status = 0;
    decodesym(st, code, R, t, status);
    ok = status == 0;
  }
  if (!ok) {
    warning(st, UNIT_LISTING, "", "cannot decode ORTEP symmetry after SYMM", line);
    return;
  }
  lst(st, " Apply SYMMetry " + pad(code, 9) + "     " + printop(t, R, 25) + " to molecule");
  lst(st, std::string(9, ' ') + " Rotation           Translation ");
  for (int i = 0; i < 3; ++i)
    lst(st, " L" + std::to_string(i + 1) + " : " + fio::fmt_f(R[0][i], 6, 0) + fio::fmt_f(R[1][i], 6, 0) +
                fio::fmt_f(R[2][i], 6, 0) + fio::fmt_f(t[i], 9, 2));
  Mat3d rd{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rd[i][j] = R[i][j];
  for (auto& a : st.params.ATOME) {
    std::array<float, 3> x{};
    for (int i = 0; i < 3; ++i) x[i] = R[i][0] * a.XYZ[0] + R[i][1] * a.XYZ[1] + R[i][2] * a.XYZ[2] + t[i];
    a.XYZ = x;
    // The displacement tensor follows the operator: B' = R B R^T.
    if (a.UTYPE == 2) set_beta(a, congruent(rd, beta_matrix(a)));
  }
  common_end(st);
  chk(st, "Done Subroutine SYMOLECULE ");
}

// The model's mirror image: x -> s - x with the origin shift s that keeps
// the space group; every local frame built from inverted axis atoms is
// turned through its handedness mark, so the density inverts with the
// atoms: rho_new(s - r) = rho_old(r).
void enantiomorph(ZernaState& st, const std::string& line) {
  chk(st, "Starting Subroutine ENANTIOMORPH: " + rtrim(line));
  if (st.currentstatus.IPARREAD <= 0) errkwd(st, "PARA");
  const SymmModule& sy = st.symmmodule;
  if (sy.ISCENTRO != 0 || sy.CENTRO != 0 || sy.NCENT == 2) {
    warning(st, UNIT_LISTING, "", "ENAN: the space group is centrosymmetric, the model is its own enantiomorph",
            line);
    lst(st, " ENAN ignored: the model is left unchanged");
    return;
  }
  Vec3f shift{};
  if (!inversion_shift(st, shift))
    errorw(st, 0, "ENAN: no origin maps the inverted operators onto the model's",
           "the inverted structure needs the enantiomorphic space group:",
           "give its operators (SYMM cards) in the parameter file and invert the coordinates there");
  increment_lines(st, "upon application of ENAN instruction");
  Params& p = st.params;
  for (AtomRec& a : p.ATOME)
    for (int k = 0; k < 3; ++k) a.XYZ[k] = shift[k] - a.XYZ[k];
  for (auto& x : p.DUMXYZ)
    for (int k = 0; k < 3; ++k) x[k] = shift[k] - x[k];
  // Odd Gram-Charlier orders change sign: the 3rd (10 terms) and the 5th (21, after the 4th's 15).
  ParamAnh& h = st.param_anh;
  for (auto& c : h.ANCOEF)
    for (size_t k = 0; k < c.size(); ++k)
      if (k < 10 || (k >= 25 && k < 46)) c[k] = -c[k];
  ZernaAxes ax(st, false);
  int turned = 0, mirrored = 0;
  for (int i = 1; i <= p.NATOM; ++i) {
    AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
    if (a.CHIRAL == "+") a.CHIRAL = "-";
    else if (a.CHIRAL == "-") a.CHIRAL = "+";
    const int naxes = a.AXTYPE.size() >= 3 && a.AXTYPE[0] == '3' ? 3 : 2;
    for (int j = 0; j < naxes; ++j) {
      std::string& code = a.AXSYM[static_cast<size_t>(j)];
      if (zlib::copy_code(code).empty()) continue;
      const std::string now = inverted_code(st, code, shift);
      std::string& entry = a.AXSPEC[static_cast<size_t>(j)];
      const size_t at = upper(entry).find("_SYM");
      if (at != std::string::npos) entry = rtrim(entry.substr(0, at)) + "_SYM" + now;
      code = now;
    }
    if (a.MLEVEL < 2) continue;
    // The inverted axis atoms give each frame's first two axes reversed and
    // its third kept: the handedness mark reverses the third too, which
    // makes the frame the inverted one and keeps the populations.
    const std::string before = a.AXTYPE;
    interchange_axes(ax.cx(), i);
    if (a.AXTYPE != before) {
      ++turned;
      continue;
    }
    // A frame without that mark (three-atom frames): the density mirrored
    // through the plane normal to the kept axis.
    std::string t = before;
    if (t.size() < 3) t.insert(0, 3 - t.size(), ' ');
    std::string u = upper(t);
    const int kept = u == "3ZX" || u == "3ZB" ? 2 : u == "3BZ" ? 3 : 6 - decodax(t[1]) - decodax(t[2]);
    reverse_axis_populations(a, kept);
    ++mirrored;
  }
  lst(st, "");
  lst(st, "ENANtiomorph: the model is inverted, x -> s - x with s =" + fio::fmt_f(shift[0], 8, 4) +
              fio::fmt_f(shift[1], 8, 4) + fio::fmt_f(shift[2], 8, 4));
  lst(st, " local frames turned with the axis atoms:" + fio::fmt_i(turned, 6) +
              "   populations mirrored:" + fio::fmt_i(mirrored, 6) +
              "   odd anharmonic terms reversed on" + fio::fmt_i(h.NANH, 5) + " atoms");
  lst(st, " Uij and FMULT unchanged");
  end_model_edit(st);
  chk(st, "Done Subroutine ENANTIOMORPH ");
}

}  // namespace zerna
