// Mean planes. The plane is fitted to Cartesian coordinates: a fit to
// fractional coordinates weighs the cell edges unequally and tilts the
// normal in oblique or elongated cells. The normal is then given in
// reciprocal-axis components, so that plane equations and distances stay
// in fractional coordinates.
#include "geometry/planes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/matrix3.h"
#include "Lib/ortep_code.h"
#include "geometry/atom_words.h"
#include "geometry/eigen3.h"
#include "geometry/geom_common.h"
#include "geometry/geom_state.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "model/symmetry.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

std::string xyz_field(const Vec3& x) { return fio::fmt("(3F10.6)", {x[0], x[1], x[2]}); }

std::string atom_row(ZernaState& st, int atom, const Vec3& x) {
  return fullatom(st, atom) + std::string(12, ' ') + "  XYZ=" + xyz_field(x) + "       #" + fio::fmt_i(atom, 5);
}

float normerg3(const ZernaState& st, const Vec3& v) { return zgeom::normeg(st.cellmodule.GRECIP, v); }

}  // namespace

bool planmatr(ZernaState& st, const std::vector<int>& atoms, const std::string& code, float wH, const Vec3& s,
              Mat3& M, Vec3& centre, std::vector<Vec3>& d, float& sumw, const std::string& line) {
  st.io.to_check(fio::free_line({" compute PLAN_MATRIX "}));
  const int top = st.params.NATOM + st.params.NDUM;
  for (int a : atoms)
    if (a < 1 || a > top) {
      warning(st, UNIT_LISTING, fullatom(st, a), "Undefined atom in following line", line);
      return false;
    }
  const size_t n = atoms.size();
  std::vector<float> w(n);
  std::vector<Vec3> x(n);
  sumw = 0.0f;
  for (size_t k = 0; k < n; ++k) {
    w[k] = is_hydrogen(st, atoms[k]) ? wH : 1.0f;
    sumw += w[k];
    x[k] = st.params.ATOME[static_cast<size_t>(atoms[k] - 1)].XYZ;
  }
  if (n > 0 && !zlib::is_identity_code(code)) symatoxyz(st, code, atoms[n - 1], x[n - 1]);
  centre = {0.0f, 0.0f, 0.0f};
  for (size_t k = 0; k < n; ++k)
    for (int c = 0; c < 3; ++c) centre[c] += w[k] * x[k][c];
  for (float& c : centre) c /= sumw > 0.0f ? sumw : 1.0f;
  d.assign(n, Vec3{});
  M = Mat3{};
  for (size_t k = 0; k < n; ++k) {
    for (int c = 0; c < 3; ++c) d[k][c] = (x[k][c] - centre[c]) * s[c];
    const float w2 = w[k] * w[k];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) M[i][j] += w2 * d[k][i] * d[k][j];
  }
  return true;
}

bool plancalc(const GeomOut& out, const std::vector<int>& atoms, const std::string& code, Vec3& N, Vec3& centre,
              std::vector<float>& dev, const std::string& line) {
  ZernaState& st = out.st();
  const int n = static_cast<int>(atoms.size());
  st.io.to_check(fio::free_line({"Subroutine PLANCALC ", n}));
  const bool sym = n > 0 && !zlib::is_identity_code(code);
  Vec3 image{};
  if (sym) symatoxyz(st, code, atoms[static_cast<size_t>(n - 1)], image);

  constexpr float kWeightH = 0.2f;
  Mat3 Mf{};
  std::vector<Vec3> d;
  float sumw = 0.0f;
  if (!planmatr(st, atoms, code, kWeightH, {1.0f, 1.0f, 1.0f}, Mf, centre, d, sumw, line)) return false;
  // Moments of the Cartesian deviations, in double about a centroid taken
  // again in double: for a nearly flat set the smallest eigenvalue is some
  // 1e-8 of a trace of several square angstroms, below float resolution.
  const Mat3 O = orth_matrix(st);
  std::vector<double> wk(d.size());
  double sw = 0.0;
  std::array<double, 3> dbar{};
  for (size_t k = 0; k < d.size(); ++k) {
    wk[k] = is_hydrogen(st, atoms[k]) ? kWeightH : 1.0f;
    sw += wk[k];
    for (int c = 0; c < 3; ++c) dbar[static_cast<size_t>(c)] += wk[k] * d[k][c];
  }
  for (double& v : dbar) v /= sw > 0.0 ? sw : 1.0;
  Mat3d Md{};
  for (size_t k = 0; k < d.size(); ++k) {
    std::array<double, 3> dc{};
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j) dc[i] += static_cast<double>(O[i][j]) * (d[k][j] - dbar[j]);
    const double w2 = wk[k] * wk[k];
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j) Md[i][j] += w2 * dc[i] * dc[j];
  }
  std::array<double, 3> ev{};
  Mat3d vec{};
  const bool converged = sym_eigen3(Md, ev, vec);
  // Ascending: smallest, intermediate, largest; rounding may leave the
  // smallest a little below zero.
  for (double& v : ev) v = std::max(v, 0.0);
  Mat3 M{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) M[i][j] = static_cast<float>(Md[static_cast<size_t>(i)][static_cast<size_t>(j)]);
  const double t = std::max(Md[0][0] + Md[1][1] + Md[2][2], 1.0e-7);
  const float p = static_cast<float>(std::sqrt(27.0 * ev[0] * ev[1] * ev[2] / (t * t * t)));
  const float L1 = static_cast<float>(std::sqrt(ev[0])), L2 = static_cast<float>(std::sqrt(ev[1])),
              L3 = static_cast<float>(std::sqrt(ev[2]));
  // Normal: the Cartesian unit vector of the smallest eigenvalue carried to
  // reciprocal-axis components.
  const Vec3 e2 = {static_cast<float>(vec[0][0]), static_cast<float>(vec[1][0]), static_cast<float>(vec[2][0])};
  Vec3 Nr{};
  for (int j = 0; j < 3; ++j) Nr[j] = O[0][j] * e2[0] + O[1][j] * e2[1] + O[2][j] * e2[2];
  const float len = std::max(normerg3(st, Nr), 1.0e-15f);
  for (int j = 0; j < 3; ++j) N[j] = Nr[j] / len;
  const float d0 = dot(N, centre);
  const Vec3 Nd = mat_vec(st.cellmodule.GRECIP, N);
  dev.assign(static_cast<size_t>(n), 0.0f);
  float ss = 0.0f;
  for (int k = 0; k < n; ++k) {
    dev[static_cast<size_t>(k)] = dot(N, d[static_cast<size_t>(k)]);
    ss += dev[static_cast<size_t>(k)] * dev[static_cast<size_t>(k)];
  }
  const float rms = n > 0 ? std::sqrt(ss / static_cast<float>(n)) : 0.0f;

  out.line("");
  out.line(fio::fmt("(A,I4,A,26X,A)", {"ANALYSIS of PLANE Formed by", n, "  ATOMS", "atom_number"}));
  for (int k = 0; k < n; ++k) {
    const int a = atoms[static_cast<size_t>(k)];
    const Vec3 x = st.params.ATOME[static_cast<size_t>(a - 1)].XYZ;
    if (k == n - 1 && sym) {
      out.line(fio::free_line({"APPLYING SYMMETRY ", ptext::trim(code), " TO ATOME ", st.params.ATOME[static_cast<size_t>(a - 1)].NAME}));
      out.line(atom_row(st, a, x));
      out.line("after symmetry application  XYZ=" + xyz_field(image));
    } else {
      out.line(atom_row(st, a, x));
    }
  }
  out.line("");
  out.line(fio::fmt("(A,F6.3)", {"HYDROGEN ATOMS ARE GIVEN A WEIGHT OF", kWeightH}));
  out.line("");
  out.line(" orthogonal coordinates used (Angstrom) ");
  out.line(fio::free_line({" <X**2>   <Y**2>   <Z**2>    <X*Y>    <X*Z>   <Y*Z>"}));
  out.line(fio::fmt("(6F9.5)", {M[0][0], M[1][1], M[2][2], M[0][1], M[0][2], M[1][2]}));
  out.line("");
  out.line("Analyse  3*3 matrix  tensor   ");
  out.line("Aij =  sum_over_atoms wa*wb*(Xia-<Xi>)*(Xjb-<Xj>)");
  out.line(" X1=x  X2=y  X3=z  a&b atoms ");
  out.line(" wa=1. except for hydrogen atom : w(H)=0.2");
  if (!converged) out.warn("PLANE", "eigenvalues of the plane matrix not converged in 50 Jacobi sweeps");
  out.line(fio::fmt("(A,3F9.5)", {"L1 L2 L3 = SQRT(Matrix_Eigenvalues) :", L1, L2, L3}));
  out.line(fio::fmt("(A,F12.9)", {"p = L1*L2*L3/<L>**3=", p}));
  out.line("0 <= p <= 1    Atoms form a plane when  p << 1");
  // Atoms on a line (or on one point) leave two eigenvalues at zero and the
  // normal anywhere about the line. The bound is the spread of three evenly
  // spaced atoms whose angle is 1 degree from linear: rms offset across
  // the line / rms spread along it = sin(0.5 deg) / sqrt(3).
  constexpr float kLineSpread = 0.00504f;
  if (L2 <= kLineSpread * L3) {
    out.warn("WRIT PLAN", " plane cannot be defined  ", " the atoms lie on a line  ");
    return false;
  }
  out.line("");
  out.line(fio::fmt("(A,3F12.5)", {"Vector Normal to plane in (a*,b*,c*) basis:", N[0], N[1], N[2]}));
  out.line(fio::fmt("(A,F9.5)", {"Equation Of Plane : <X.N>=", d0}));
  out.line(fio::fmt("(F11.5,A,F11.5,A,F11.5,A,F11.5)", {N[0], " * X + (", N[1], ") * Y + (", N[2], ") * Z =", d0}));
  out.line(" X,Y,Z fractional coordinates");
  out.line("");
  out.line(fio::fmt("(A,3F12.5)", {"Vector Normal to plane in (a,b,c) basis) :", Nd[0], Nd[1], Nd[2]}));
  out.line("");
  out.line(fio::fmt("(A,3F9.5)", {"Centre of Coordinates", centre[0], centre[1], centre[2]}));
  out.line(fio::free_line({"Algebric Distance of ATOMs to plane: ", " di=<GMi.VECN>  (Angstrom) "}));
  for (int k = 0; k < n; ++k)
    out.line(fullatom(st, atoms[static_cast<size_t>(k)]) + fio::fmt_f(dev[static_cast<size_t>(k)], 12, 5));
  out.line(fio::fmt("(A,F8.5)", {"rms deviation from mean plane:", rms}));
  return true;
}

void plananal(ZernaState& st, const std::vector<int>& atoms, const std::string& code, const Vec3& N,
              const Vec3& centre, const std::string& line) {
  const int m = static_cast<int>(atoms.size());
  const int top = st.params.NATOM + st.params.NDUM;
  for (int a : atoms)
    if (a < 1 || a > top) {
      warning(st, UNIT_LISTING, fullatom(st, a), "Undefined atom in following line", line);
      return;
    }
  const bool sym = m > 0 && !zlib::is_identity_code(code);
  std::vector<Vec3> x(static_cast<size_t>(m));
  for (int k = 0; k < m; ++k) x[static_cast<size_t>(k)] = st.params.ATOME[static_cast<size_t>(atoms[static_cast<size_t>(k)] - 1)].XYZ;
  if (sym) symatoxyz(st, code, atoms[static_cast<size_t>(m - 1)], x[static_cast<size_t>(m - 1)]);
  GeomOut out(st);
  out.line("");
  out.line("Position of supplementary atoms vs plane1 ");
  out.line("");
  out.line("Algebric Distance of ATOMs to plane1: di=<GMi.VEC> (Angstrom)");
  for (int k = 0; k < m; ++k) {
    const Vec3& p = x[static_cast<size_t>(k)];
    const float d = N[0] * (p[0] - centre[0]) + N[1] * (p[1] - centre[1]) + N[2] * (p[2] - centre[2]);
    out.line(fullatom(st, atoms[static_cast<size_t>(k)]) + fio::fmt_f(d, 12, 5));
  }
  if (m > 1) {
    out.line("");
    out.line("Angle (degrees)  Segments between  supplementary atoms  &  plane");
    out.line("   Atom #1      Atom #2 Vector_Normalized(Atom1,Atom2) ");
    out.line("   Atom #1      Atom #2  angle_to_normal   angle_to_plane");
    for (int i = 0; i < m; ++i)
      for (int j = i + 1; j < m; ++j) {
        const Vec3 seg = {x[static_cast<size_t>(j)][0] - x[static_cast<size_t>(i)][0],
                          x[static_cast<size_t>(j)][1] - x[static_cast<size_t>(i)][1],
                          x[static_cast<size_t>(j)][2] - x[static_cast<size_t>(i)][2]};
        const float L = zgeom::normeg(st.cellmodule.GDIRECT, seg);
        Vec3 u{};
        for (int c = 0; c < 3; ++c) u[c] = seg[c] / std::max(L, 1.0e-6f);
        const float c = std::min(1.0f, std::max(-1.0f, dot(N, u)));
        float ang = static_cast<float>(57.29578 * std::acos(static_cast<double>(c)));
        if (ang > 90.0f) ang = 180.0f - ang;
        const std::string labels = fullatom(st, atoms[static_cast<size_t>(i)]) + " " + fullatom(st, atoms[static_cast<size_t>(j)]);
        out.line(labels + fio::fmt("(3F8.4,A,F8.3)", {u[0], u[1], u[2], " distance:", L}));
        out.line(labels + fio::fmt("(2F10.4)", {ang, 90.0f - ang}));
      }
  }
  if (m < 3) {
    out.line(fio::free_line({}));
    out.line("");
    out.line("Supplementary atoms:");
    for (int k = 0; k < m; ++k) {
      const int a = atoms[static_cast<size_t>(k)];
      out.line(atom_row(st, a, st.params.ATOME[static_cast<size_t>(a - 1)].XYZ));
      if (k == m - 1 && sym) out.line("after symmetry application  XYZ=" + xyz_field(x[static_cast<size_t>(k)]));
    }
    return;
  }
  Vec3 N2{}, c2{};
  std::vector<float> dev;
  if (!plancalc(out, atoms, code, N2, c2, dev, line)) return;
  const float c = std::min(1.0f, std::max(-1.0f, dot(N, mat_vec(st.cellmodule.GRECIP, N2))));
  float ang = static_cast<float>(57.29578 * std::acos(static_cast<double>(c)));
  if (ang > 90.0f) ang = 180.0f - ang;
  out.line("");
  out.line("");
  out.line("Vectors Normal to the 2 Planes (a*,b*,c* basis)");
  out.line(fio::fmt("(A,3F9.3)", {"vector normal 1 : ", N[0], N[1], N[2]}));
  out.line(fio::fmt("(A,3F9.3)", {"vector normal 2 : ", N2[0], N2[1], N2[2]}));
  out.line(fio::fmt("(A,F9.3,A)", {"Angle  between the 2 Planes= ", ang, "   degrees"}));
}

}  // namespace zerna

namespace zerna {

void showplan(ZernaState& st, const std::string& line_in) {
  if (st.currentstatus.IPARREAD <= 0) errkwd(st, "PARA");
  const std::string line = line_in.substr(0, std::min<size_t>(132, line_in.size()));
  std::string plane = line, supp;
  const size_t hash = line.find("###");
  if (hash != std::string::npos) {
    plane = line.substr(0, hash);
    // A count written right after ### reads as if separated.
    const std::string rest = line.substr(hash + 3);
    supp = "###" + (rest.empty() || rest[0] == ' ' ? rest : " " + rest);
  }
  std::array<std::string, 20> pcodes, scodes;
  getsymch(plane, pcodes);
  if (!supp.empty()) getsymch(supp, scodes);
  GeomOut out(st);
  std::vector<std::vector<int>> sup;
  int nsup = 0;
  bool supp_bad = false;
  if (!supp.empty()) {
    sup = read_plane_atoms(st, supp, 2, nsup);
    if (nsup == 0) st.io.to_console(fio::free_line({"Sup atoms: "}));
    st.io.to_check(fio::free_line({"presence of supplementary atoms after ### : ", nsup}));
  }
  int n = 0;
  const std::vector<std::vector<int>> planes = read_plane_atoms(st, plane, 3, n);
  out.line(fio::free_line({"number of atoms defining plane: ", n}));
  st.io.to_check(fio::free_line({"NUMAT ATRES ", n, static_cast<int>(planes.size())}));
  if (n < 0) {
    warning(st, UNIT_LISTING, "WRIT PLAN", " Number of atoms not indicated");
    return;
  }
  if (planes.empty()) {
    warning(st, UNIT_LISTING, "WRIT PLAN", " The atoms specification is incorrect ", " or one of the atoms does not exist ");
    for (const char* e : {"Exemples: ", "WRIT PLAN  4  C1 1 C2 1 C3 1 C1 2  ", "WRIT PLAN  5  1  C1 C2 C3 N4 N5 ",
                          "WRIT PLAN  3  1  C1 C2 C3 ### 1  N6 2 ", "WRIT PLAN  3  1  C1 C2 C3 ### 2  N6 2 H1 1",
                          "WRIT PLAN  4  1  C1 C2 C3 N4 ### 2  2 N6 N7"})
      out.line(fio::free_line({e}));
    return;
  }
  if (n < 3) {
    warning(st, UNIT_LISTING, "WRIT PLAN", " plane cannot be defined  ", " 3 atoms are needed at least  ");
    return;
  }
  if (!supp.empty()) {
    if (nsup < 0) {
      warning(st, UNIT_LISTING, ptext::pad("WRIT PLAN:", 16) + ptext::trim(supp), "Expecting:  ### Natoms Atoms_description",
              "Number of supplementary atoms is not indicated or is zero");
      supp_bad = true;
    } else if (nsup > 0 && sup.empty()) {
      warning(st, UNIT_LISTING, ptext::pad("WRIT PLAN", 13) + ptext::trim(supp), "The supplementary atoms specification is incorrect",
              "or one of the supplementary atoms does not exist");
      supp_bad = true;
    } else if (nsup > 0) {
      out.line("");
      out.line("Analyse Supplementary atoms: " + ptext::trim(supp));
    }
  }
  for (const std::vector<int>& atoms : planes) {
    Vec3 N{}, centre{};
    std::vector<float> dev;
    if (!plancalc(out, atoms, pcodes[0], N, centre, dev, line)) continue;
    if (supp_bad) return;  // the first plane is listed, then the command ends
    for (const std::vector<int>& s : sup) {
      if (planes.size() > 1 && sup.size() > 1 &&
          atom_rec(st, s.front()).NRES != atom_rec(st, atoms.front()).NRES)
        continue;
      plananal(st, s, scodes[0], N, centre, line);
    }
  }
}

}  // namespace zerna
