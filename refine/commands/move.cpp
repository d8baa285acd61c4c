// MOVE, TRAN, ROTA, SWAP and SYMM: moving, renumbering, rotating and
// transforming the model.
#include <cmath>

#include "Lib/matrix3.h"
#include "commands/cmd_text.h"
#include "commands/command_io.h"
#include "commands/dispatcher.h"
#include "core/errors.h"
#include "commands/handlers.h"
#include "commands/model_edit.h"
#include "model/atom_lookup.h"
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

  for (auto& at : st.params.ATOME) {
    std::array<double, 3> x{};
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) x[a] += rm[a][b] * at.XYZ[b];
    for (int a = 0; a < 3; ++a) at.XYZ[a] = static_cast<float>(x[a]);
    if (at.UTYPE == 2) {
      // Fractional covariance B / (2 pi^2) -> Cartesian, rotated, then stored
      // with the factors of the cell in use, so that the writer's conversion
      // gives the Cartesian Uij that the unit cell written reads back.
      Mat3d cov = congruent(rm, beta_matrix(at));
      const double two_pi2 = 19.7392088;
      std::array<double, 6> u = {cov[0][0] / two_pi2, cov[1][1] / two_pi2, cov[2][2] / two_pi2,
                                 cov[0][1] / two_pi2, cov[0][2] / two_pi2, cov[1][2] / two_pi2};
      for (int q = 0; q < 6; ++q) at.UIJ[q] = static_cast<float>(u[q] * c.UIJFAC[q]);
    }
  }
  c.CELLPAR = {1.0f, 1.0f, 1.0f, 90.0f, 90.0f, 90.0f};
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

}  // namespace zerna
