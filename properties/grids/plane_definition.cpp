// The plane frame of a grid: three points and a plane kind give an
// orthonormal frame (origin, first in-plane axis, second in-plane axis and
// the normal, ordered by the kind), and the question that asks each point
// as an atom, an atom number or coordinates.
#include <algorithm>
#include <cmath>

#include "Lib/fortran_io.h"
#include "properties/core/angles.h"
#include "properties/core/errors.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/selection.h"
#include "properties/core/vtext.h"
#include "properties/grids/grids.h"
#include "properties/model/cell.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

double gdot(const Mat3& g, const Vec3& u, const Vec3& v) {
  double s = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += u[i] * g[i][j] * v[j];
  return s;
}

void normalise_or_die(VZernaState& st, const Mat3& g, Vec3& v, const char* message) {
  const double n = gdot(g, v, v);
  if (n < 1.0e-20) errorw(st, 0, message);
  const double r = std::sqrt(n);
  for (double& x : v) x /= r;
}

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Points good to about 0.001 A and 1.5 A apart: an angle at the origin
// within 1 degree of 0 or 180 leaves the plane's tilt about their line
// uncertain by some 2 degrees (0.1 A at the 3 A a map reaches); an axis
// point closer than 0.01 A gives a direction as uncertain.
constexpr double kShortestAxis = 0.01;  // A
constexpr double kLeastAngle = 1.0;     // degrees

std::string point_name(const PlanModule& pm, int k) {
  const std::string& n = pm.point_names[static_cast<size_t>(k)];
  if (!n.empty()) return n;
  const Vec3& p = k == 0 ? pm.tvx : pm.ux1[static_cast<size_t>(k - 1)];
  return "(" + vt::trim(fio::fmt_f(p[0], 10, 5)) + " " + vt::trim(fio::fmt_f(p[1], 10, 5)) + " " +
         vt::trim(fio::fmt_f(p[2], 10, 5)) + ")";
}

// A direction from the origin to one axis point, normalised; too short a
// vector is fatal, naming both points.
void axis_or_die(VZernaState& st, const Mat3& g, Vec3& v, int k, const char* message) {
  const PlanModule& pm = st.planmodule;
  const double n = gdot(g, v, v);
  if (n < kShortestAxis * kShortestAxis)
    errorw(st, 0, message,
           " points " + point_name(pm, 0) + " and " + point_name(pm, k) + " are " +
               vt::trim(fio::fmt_f(std::sqrt(n), 10, 4)) + " A apart",
           " (closer than " + vt::trim(fio::fmt_f(kShortestAxis, 6, 2)) + " A they give no direction)");
  const double r = std::sqrt(n);
  for (double& x : v) x /= r;
}

void print_matrix(VZernaState& st, const std::string& text, const Mat3& m) {
  std::vector<fio::Value> v{text};
  for (double x : storage_order(m)) v.emplace_back(x);
  chk(st, fio::fmt("(A,3(/3F9.5))", v));
}

}  // namespace

void planrot(VZernaState& st) {
  PlanModule& pm = st.planmodule;
  const std::string k = vt::pad(st.calcul_option.xipm, 3);
  chk(st, fio::fmt("(2A)", {" INTERCHANGE VECTORS ACCORDING TO XIPM: ", k}));
  Mat3 P{};
  if (k == "ZX " || k == "bZX") {
    P[0][2] = P[1][0] = P[2][1] = 1.0;
  } else if (k == "YZ " || k == "bYZ") {
    P[0][1] = P[1][2] = P[2][0] = 1.0;
  } else {
    P[0][0] = P[1][1] = P[2][2] = 1.0;
  }
  pm.vecplrot = mat_mul(P, pm.vecpl);
  std::vector<fio::Value> v{"done PLANROT"};
  for (double x : storage_order(P)) v.emplace_back(x);
  chk(st, fio::fmt("(A,9F6.2)", v));
}

void planvec(VZernaState& st) {
  PlanModule& pm = st.planmodule;
  const Molecule& m = st.params.dens_molecul;
  const Mat3 G = get_direct_tensor(m.cell_abc, m.cell_abg);
  Vec3 v1{}, v2{};
  for (int i = 0; i < 3; ++i) {
    v1[i] = pm.ux1[0][i] - pm.tvx[i];
    v2[i] = pm.ux1[1][i] - pm.tvx[i];
  }
  axis_or_die(st, G, v1, 1, "ERROR IN PLANE DEFINITION: VECTOR V1 = 0");
  axis_or_die(st, G, v2, 2, "ERROR IN PLANE DEFINITION: VECTOR V2 = 0");
  const double angle = arccos(std::clamp(gdot(G, v1, v2), -1.0, 1.0));
  const char c0 = st.calcul_option.xipm.empty() ? ' ' : st.calcul_option.xipm[0];
  if (c0 == 'b' || c0 == 'm') {
    const Vec3 s{v1[0] + v2[0], v1[1] + v2[1], v1[2] + v2[2]};
    const Vec3 d{v2[0] - v1[0], v2[1] - v1[1], v2[2] - v1[2]};
    v1 = s;
    v2 = d;
    normalise_or_die(st, G, v1, "ERROR IN PLANE DEFINITION: VECTOR V1m= 0");
    normalise_or_die(st, G, v2, "ERROR IN PLANE DEFINITION: VECTOR V2m= 0");
  }
  // Also for the bisecting kinds: their axes come from the same two
  // directions.
  if (angle < kLeastAngle || angle > 180.0 - kLeastAngle)
    errorw(st, 0, "ERROR IN PLANE DEFINITION:",
           " zero vectorial product: V1 X V2 = 0 (angle within " + vt::trim(fio::fmt_f(kLeastAngle, 6, 1)) +
               " deg of 0 or 180)",
           " angle " + point_name(pm, 1) + " - " + point_name(pm, 0) + " - " + point_name(pm, 2) + " = " +
               vt::trim(fio::fmt_f(angle, 10, 3)) + " deg: the three points define no plane");
  const double p = gdot(G, v1, v2);
  for (int i = 0; i < 3; ++i) v2[i] -= p * v1[i];
  if (gdot(G, v2, v2) < 1.0e-20)
    errorw(st, 0, "ERROR IN PLANE DEFINITION:", " zero vectorial product: V1 X V2 = 0");
  normalise_or_die(st, G, v2, "ERROR IN PLANE DEFINITION:");
  const Mat3& mxo = st.cellmodule.mxo;
  Vec3 u1 = mat_vec(mxo, v1), u2 = mat_vec(mxo, v2);
  const double n1 = dot(u1, u1), n2 = dot(u2, u2);
  if (n1 < 1.0e-20) errorw(st, 0, "ERROR IN PLANE DEFINITION : VECTOR U1=0");
  if (n2 < 1.0e-20) errorw(st, 0, "ERROR IN PLANE DEFINITION : VECTOR U2=0");
  Mat3 e{};
  for (int i = 0; i < 3; ++i) {
    e[0][i] = u1[i] / std::sqrt(n1);
    e[1][i] = u2[i] / std::sqrt(n2);
  }
  Vec3 r3{};
  crosuv(e[0], e[1], r3);
  double n3 = dot(r3, r3);
  if (n3 < 1.0e-20) errorw(st, 0, "ERROR in PLANE DEFINITION : VECTOR V3 = 0");
  for (int i = 0; i < 3; ++i) e[2][i] = r3[i] / std::sqrt(n3);
  Vec3 r2{};
  crosuv(e[2], e[0], r2);
  const double m2 = dot(r2, r2);
  if (m2 < 1.0e-20) errorw(st, 0, "ERROR IN PLANE DEFINITION : VECTOR V2 = 0");
  for (int i = 0; i < 3; ++i) e[1][i] = r2[i] / std::sqrt(m2);
  pm.vecpl = e;
  planrot(st);
  pm.vecpl = mat_mul(pm.vecplrot, mxo);
  print_matrix(st, "planvec  VECPL ", pm.vecpl);
  print_matrix(st, "planvec  VECPLROT ", pm.vecplrot);
  print_matrix(st, "planvec  MOX ", st.cellmodule.mox);
  print_matrix(st, "planvec  MXO ", mxo);
  const Mat3& mox = st.cellmodule.mox;
  pm.vox = mat_vec(mox, pm.vecplrot[0]);
  pm.voy = mat_vec(mox, pm.vecplrot[1]);
  pm.voz = mat_vec(mox, pm.vecplrot[2]);
  chk_free(st, {"3 vector directions (fract coord in unit cell axes)"});
  chk(st, fio::fmt("(A,3F9.5)", {"plan VOX ", pm.vox[0], pm.vox[1], pm.vox[2]}));
  chk(st, fio::fmt("(A,3F9.5)", {"plan VOY ", pm.voy[0], pm.voy[1], pm.voy[2]}));
  chk(st, fio::fmt("(A,3F9.5)", {"plan VOZ ", pm.voz[0], pm.voz[1], pm.voz[2]}));
  inverse_matrice3_3(st, pm.vecpl, pm.vx);
  std::vector<fio::Value> v{"Vector VX:"};
  for (double x : storage_order(pm.vx)) v.emplace_back(x);
  chk(st, fio::fmt("(A,3(/9X,3F9.5))", v));
  chk(st, "done PLANVEC");
  chk(st, "");
}

void atomdirection(VZernaState& st, Vec3& point, int role) {
  const Stream msg = st.filemodule.inpexist ? Stream::listing : Stream::console;
  static const char* const kRole[3] = {"origin ", "axis #1", "axis #2"};
  const std::string rname = kRole[std::clamp(role, 0, 2)];
  int result = 0;
  for (;;) {
    point = Vec3{};
    const std::string q = role == 0 ? " Atom for origin : " : " Atom for " + rname + " : ";
    std::string answer;
    askanswer_char(st, answer, 80, "", false, q, "");
    int natom = 0, nres = 0;
    std::string name;
    decodebuff(st, answer, point, natom, name, nres, result);
    chk(st, fio::fmt("(A,I9,3F9.3)", {"Atomfound if > 0", result, point[0], point[1], point[2]}));
    if (result != 0) break;
    stream_of(st, msg) << fio::free_line({" ----Atom not found! ----"}) << '\n';
    // A command file goes on with the answers to the next questions: asking
    // again would take those for this point (a residue number for an atom
    // number) and build the plane on other atoms.
    if (st.filemodule.inpexist)
      errorw(st, 0, " ----Atom not found! ----", "no atom or point for the plane " + vt::trim(rname) + ": " + vt::trim(answer),
             " the command file's answer names none");
    // Without a further line every new answer is empty: asking again
    // would never end.
    if (dialogue_at_end(st))
      errorw(st, 0, " ----Atom not found! ----", "no atom or point for the plane " + vt::trim(rname),
             " the input has no further line");
  }
  std::string& label = st.planmodule.point_names[static_cast<size_t>(std::clamp(role, 0, 2))];
  label.clear();
  if (result == -1) {
    lst(st, fio::fmt("(3F9.5/)", {point[0], point[1], point[2]}));
    return;
  }
  label = vt::trim(fullatom(st, result));
  const std::string line = "-----> Atom " + rname + " = " + fullatom(st, result);
  if (!st.filemodule.inpexist) con(st, line);
  lst(st, line);
  lst(st, fio::fmt("(3F9.5/)", {point[0], point[1], point[2]}));
  chk(st, line);
  chk(st, fio::fmt("(3F9.5/)", {point[0], point[1], point[2]}));
}

}  // namespace vzerna
