// Rigid-bond quantities of two atoms from the current parameter vector.
#include "geometry/rigid_bond.h"

#include <cmath>

#include "geometry/geom_primitives.h"
#include "model/symmetry.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

Vec3 mul(const Mat3& m, const Vec3& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Evaluates a^T U b. With a and b equal it gives the mean-square displacement along that vector;
// with two different vectors it gives the covariance between the two displacements.
float form(const Vec3& a, const Mat3& u, const Vec3& b) {
  const Vec3 ub = mul(u, b);
  return a[0] * ub[0] + a[1] * ub[1] + a[2] * ub[2];
}

// Position of j (under the code, when one is given) and the operator.
Vec3 second_atom(ZernaState& st, int j, const std::string& code, bool& sym, Mat3& R) {
  Vec3 x = st.params.ATOME[static_cast<size_t>(j - 1)].XYZ;
  // A blank code and an identity code both count as no symmetry. The callers use sym to decide
  // whether the tensor of j needs transforming as well, so position and tensor stay on the same
  // copy.
  sym = !zgeom::identity_code(code) && code.find_first_not_of(' ') != std::string::npos;
  R = Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  if (!sym) return x;
  Vec3 t{};
  int status = 0;
  decodesym(st, code, R, t, status);
  return {R[0][0] * x[0] + R[0][1] * x[1] + R[0][2] * x[2] + t[0], R[1][0] * x[0] + R[1][1] * x[1] + R[1][2] * x[2] + t[1],
          R[2][0] * x[0] + R[2][1] * x[1] + R[2][2] * x[2] + t[2]};
}

// The tensor of the image of an atom under the rotation R of fractional
// coordinates: T U T^T with T = N^-1 R N, N = diag(a*, b*, c*) (the
// standard transformation; it keeps an isotropic tensor isotropic also on
// hexagonal axes).
Mat3 image_tensor(const ZernaState& st, const Mat3& u, const Mat3& R, Mat3& T) {
  const auto& ar = st.cellmodule.RCPABC;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) T[a][b] = R[a][b] * ar[b] / ar[a];
  Mat3 out{};
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      float s = 0.0f;
      for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) s += T[a][p] * u[p][q] * T[b][q];
      out[a][b] = s;
    }
  return out;
}

}  // namespace

Mat3 uij_tensor(const ZernaState& st, int atom) {
  const Indices& ix = st.indices;
  const auto& f = st.cellmodule.UIJFAC;
  // The order 11, 22, 33, 12, 13, 23 must match UIJFAC, the atom's UIJ array and the index pattern
  // of the matrix returned at the end.
  const std::vector<int32_t>* pos[6] = {&ix.u11, &ix.u22, &ix.u33, &ix.u12, &ix.u13, &ix.u23};
  std::array<float, 6> u{};
  const auto& parm = st.refinement.PARM;
  for (int k = 0; k < 6; ++k) {
    const std::vector<int32_t>& p = *pos[k];
    float b = 0.0f;
    // Positions are 1-based. A component with no position, or one beyond the end of PARM, is read
    // from the atom record instead.
    if (static_cast<size_t>(atom) <= p.size() && p[static_cast<size_t>(atom - 1)] >= 1 &&
        static_cast<size_t>(p[static_cast<size_t>(atom - 1)]) <= parm.size())
      b = parm[static_cast<size_t>(p[static_cast<size_t>(atom - 1)] - 1)];
    else
      b = st.params.ATOME[static_cast<size_t>(atom - 1)].UIJ[static_cast<size_t>(k)];
    // A zero conversion factor gives a zero component rather than a division by zero.
    u[static_cast<size_t>(k)] = f[static_cast<size_t>(k)] != 0.0f ? b / f[static_cast<size_t>(k)] : 0.0f;
  }
  return Mat3{{{u[0], u[3], u[4]}, {u[3], u[1], u[5]}, {u[4], u[5], u[2]}}};
}

void rigidb(ZernaState& st, int i, int j, float& dz2, float& z1, float& z2, Vec3& l, Mat3& Tt,
            const std::string& code) {
  dz2 = z1 = z2 = 0.0f;
  bool sym = false;
  Mat3 R{};
  const Vec3 x2 = second_atom(st, j, code, sym, R);
  const Vec3& x1 = st.params.ATOME[static_cast<size_t>(i - 1)].XYZ;
  Vec3 d = {x1[0] - x2[0], x1[1] - x2[1], x1[2] - x2[2]};
  const Mat3& G = st.cellmodule.GDIRECT;
  // The floor keeps coincident atoms from dividing by zero: d stays zero, so l, z1, z2 and dz2 all
  // come out zero.
  const float s = std::max(zgeom::quad_g(G, d), 1.0e-9f);
  for (float& v : d) v /= std::sqrt(s);
  const Vec3 gd = mul(G, d);
  // l is scaled to act directly on the tensor components. In a cubic cell with a = 10, a bond
  // along a has d = (0.1, 0, 0), G d = (10, 0, 0) and l = (1, 0, 0), so z1 is simply U11.
  for (int k = 0; k < 3; ++k) l[k] = st.cellmodule.RCPABC[static_cast<size_t>(k)] * gd[k];
  const Mat3 ui = uij_tensor(st, i);
  Mat3 uj = uij_tensor(st, j);
  if (sym) {
    Mat3 T{};
    uj = image_tensor(st, uj, R, T);
    // Tt is written only for a symmetry copy, so a caller that uses it afterwards must set it to
    // the identity beforehand.
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) Tt[a][b] = T[b][a];
  }
  z1 = form(l, ui, l);
  z2 = form(l, uj, l);
  dz2 = z1 - z2;
}

void rigid_uij(ZernaState& st, int i, int j, float& A, float& B, float& C, float& D, float& E, float& F,
               Vec3& l, Vec3& p1, Vec3& p2, const std::string& code) {
  A = B = C = D = E = F = 0.0f;
  bool sym = false;
  Mat3 R{};
  const Vec3 x2 = second_atom(st, j, code, sym, R);
  const Vec3& x1 = st.params.ATOME[static_cast<size_t>(i - 1)].XYZ;
  Vec3 d = {x1[0] - x2[0], x1[1] - x2[1], x1[2] - x2[2]};
  const Mat3& G = st.cellmodule.GDIRECT;
  const float r = zgeom::normeg(G, d);
  if (r < 0.1f) return;
  for (float& v : d) v /= r;
  const auto& ar = st.cellmodule.RCPABC;
  const Vec3 gd = mul(G, d);
  for (int k = 0; k < 3; ++k) l[k] = ar[static_cast<size_t>(k)] * gd[k];
  Vec3 e{};
  const float a1 = std::fabs(d[0]), a2 = std::fabs(d[1]), a3 = std::fabs(d[2]);
  // The helper axis must not be parallel to the bond, or the cross product would vanish. The axis
  // picked in each branch leaves a non-zero component of d on another axis: for d = (0, 0.1, 0),
  // a1 < a2 picks a.
  if (a1 < a2) e = {1, 0, 0};
  else if (a2 < a1) e = {0, 1, 0};
  else e = a3 < a1 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
  const Mat3& Gr = st.cellmodule.GRECIP;
  // Crossing with d leaves components whose sum of products with those of d is zero. They are
  // therefore reciprocal components of a direction perpendicular to the bond, and their length is
  // taken with GRECIP.
  p1 = zgeom::crosuv(d, e);
  const float n1 = std::max(zgeom::normeg(Gr, p1), 1.0e-12f);
  for (float& v : p1) v /= n1;
  p2 = zgeom::crosuv(d, p1);
  const float n2 = std::max(zgeom::normeg(Gr, p2), 1.0e-12f);
  for (float& v : p2) v /= n2;
  for (int k = 0; k < 3; ++k) {
    // The same a* scaling as for l; no product with G is needed because these are already
    // reciprocal components. It has to follow the normalisation and the making of p2, which both
    // use the unscaled p1.
    p1[k] *= ar[static_cast<size_t>(k)];
    p2[k] *= ar[static_cast<size_t>(k)];
  }
  const Mat3 ui = uij_tensor(st, i);
  Mat3 uj = uij_tensor(st, j);
  if (sym) {
    Mat3 T{};
    uj = image_tensor(st, uj, R, T);
  }
  C = form(l, ui, p1);
  D = form(l, ui, p2);
  E = form(l, uj, p1);
  F = form(l, uj, p2);
  A = C - E;
  B = D - F;
}

}  // namespace zerna
