// Distances, angles and torsions on fractional coordinates and the metric
// tensor: no Cartesian frame is needed, and every routine reaches the model
// only through the plain view it is given.
#include "geometry/geom_primitives.h"

#include <algorithm>
#include <cmath>

#include "Lib/ortep_code.h"

namespace zgeom {

namespace {

// An all-blank text comes back empty, so a blank code and an empty one compare equal in same_code.
std::string rtrimmed(const std::string& s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

// Text is compared, not operators: trailing blanks are ignored, but two spellings of one operator
// count as different.
bool same_code(const std::string& a, const std::string& b) { return rtrimmed(a) == rtrimmed(b); }

// Dummies are numbered straight after the atoms: with 20 atoms and 2 dummies this accepts 1 to 22,
// while valid_atom stops at 20.
bool valid_atom_or_dummy(const GeomModel& m, int a) { return a >= 1 && a <= m.natoms + m.ndummy; }
bool valid_atom(const GeomModel& m, int a) { return a >= 1 && a <= m.natoms; }

Vec3 diff(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// Image under a code of an atom only, as the coordinate service that
// refuses dummy atoms does.
Vec3 atom_image(const GeomModel& m, int atom, const std::string& code) {
  // The fatal callback does not return, so position() is not reached with a number outside the
  // atoms.
  if (atom < 1 || atom > m.natoms)
    m.fatal(atom, "atom not defined in symatoxyz", "atom number > number of atoms  in molecule");
  Mat3 R{};
  Vec3 t{};
  m.decode(code, R, t);
  const Vec3 x = m.position(atom);
  Vec3 y{};
  for (int i = 0; i < 3; ++i) y[i] = R[i][0] * x[0] + R[i][1] * x[1] + R[i][2] * x[2] + t[i];
  return y;
}

// u^T G w in double precision.
double quad_gd(const Mat3& G, const Vec3& u, const Vec3& w) {
  // The cast stands on the first factor so that the whole left-to-right product is formed in
  // double, not just the sum.
  double s = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += static_cast<double>(u[i]) * G[i][j] * w[j];
  return s;
}

}  // namespace

bool identity_code(const std::string& code) { return zlib::is_identity_code(code); }

// Summed in single precision, so a nearly null vector can come out slightly negative; normeg and
// distsym clamp that before the root.
float quad_g(const Mat3& G, const Vec3& v) {
  float s = 0.0f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += v[i] * G[i][j] * v[j];
  return s;
}

// The clamp keeps a rounding error below zero from turning the length into NaN.
float normeg(const Mat3& G, const Vec3& v) { return std::sqrt(std::max(quad_g(G, v), 0.0f)); }

float dot_g(const Mat3& G, const Vec3& u, const Vec3& w) {
  float s = 0.0f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += u[i] * G[i][j] * w[j];
  return s;
}

// Unlike atom_image, dummies are accepted here. The identity shortcut returns before decode, so a
// blank code never has to be decoded.
Vec3 image(const GeomModel& m, int a, const std::string& code) {
  const Vec3 x = m.position(a);
  if (identity_code(code)) return x;
  Mat3 R{};
  Vec3 t{};
  m.decode(code, R, t);
  Vec3 y{};
  for (int i = 0; i < 3; ++i) y[i] = R[i][0] * x[0] + R[i][1] * x[1] + R[i][2] * x[2] + t[i];
  return y;
}

namespace {

// Common body of dist and dist_text; a null `text` selects the fixed warning in place of the
// quoted one.
float dist_reduced(const GeomModel& m, const std::string* text, int a, int b) {
  a = std::abs(a);
  b = std::abs(b);
  if (a == 0 || b == 0) {
    // The callback may be unset in a model, and calling an empty std::function would throw.
    if (m.warn) {
      if (text) m.warn("zero atom number in distance computing", *text);
      else m.warn("DIST0A", "");
    }
    return 0.0f;
  }
  // A number above the table gives a silent 0, before position() could be asked for it.
  if (a > m.natoms + m.ndummy || b > m.natoms + m.ndummy) return 0.0f;
  const Vec3 xa = m.position(a), xb = m.position(b);
  Vec3 d{};
  for (int k = 0; k < 3; ++k) {
    // Truncation keeps the sign of the remainder: -1.3 becomes -0.3, where rounding down would
    // leave 0.7.
    const float v = xa[k] - xb[k];
    d[k] = v - std::trunc(v);  // whole cells removed toward zero, no nearest image
  }
  return normeg(m.G, d);
}

}  // namespace

float dist_text(const GeomModel& m, const std::string& text, int a, int b) {
  return dist_reduced(m, &text, a, b);
}

float dist(const GeomModel& m, int a, int b) { return dist_reduced(m, nullptr, a, b); }

float dist_sym(const GeomModel& m, int a, const std::string& code_a, int b,
               const std::string& code_b) {
  // An atom with itself is passed over only when the codes agree too; under different codes the
  // result is the distance between two images of one atom.
  if (a == b && same_code(code_a, code_b)) return 0.0f;
  if (!valid_atom_or_dummy(m, a) || !valid_atom_or_dummy(m, b)) return 0.0f;
  return normeg(m.G, diff(image(m, a, code_a), image(m, b, code_b)));
}

// The vector runs from the stored a to the moved b. Callers must initialise v and d, since an
// invalid number returns before either is set.
void distsym(const GeomModel& m, int a, int b, const std::string& code_b, Vec3& v, float& d) {
  if (!valid_atom_or_dummy(m, a) || !valid_atom_or_dummy(m, b)) return;
  // The range test above admits a dummy as b, but atom_image ends the run on one; a may be a
  // dummy.
  v = diff(atom_image(m, b, code_b), m.position(a));
  const float s = quad_g(m.G, v);
  d = s < 0.0f ? 0.0f : std::sqrt(s);
}

float dist_nowarn(const GeomModel& m, int i, int j) {
  const int top = m.natoms_ext + m.ndummy;
  if (i < 1 || j < 1 || i > top || j > top || i == j) return 0.0f;
  // Entries past natoms_ext pass the first range test as dummies but have no element in equiv or
  // ibcent, so this return has to come before the array reads.
  if (i > m.natoms_ext || j > m.natoms_ext) return 0.0f;  // no atom behind the entry
  return dist_sym(m, m.equiv[i - 1], m.ibcent[i - 1], m.equiv[j - 1], m.ibcent[j - 1]);
}

// The vectors need not share an origin. In a cubic cell of 10 A, (0.1,0,0) and (0,0.1,0) have
// squared lengths 1 and product 0, so the cosine is 0 and the angle 90.
float ang_vec(const Mat3& G, const Vec3& r1, const Vec3& r2) {
  // Sums in double: near 0 and 180 degrees a single-precision cosine would
  // cost hundredths of a degree.
  const double s1 = std::max(quad_gd(G, r1, r1), 1.0e-9);
  const double s2 = std::max(quad_gd(G, r2, r2), 1.0e-9);
  // Rounding can push the cosine of parallel vectors just past 1, where acos would give NaN; hence
  // the clamp on both sides.
  const double c = std::min(1.0, std::max(-1.0, quad_gd(G, r1, r2) / std::sqrt(s1) / std::sqrt(s2)));
  return static_cast<float>(57.29578 * std::acos(c));
}

float angle(const GeomModel& m, int a, int b, int c) {
  if (a == b || a == c || b == c) return 0.0f;
  a = std::abs(a);
  b = std::abs(b);
  c = std::abs(c);
  // Callers pass valid numbers; an invalid one gives 0 rather than a read
  // outside the tables.
  if (!valid_atom_or_dummy(m, a) || !valid_atom_or_dummy(m, b) || !valid_atom_or_dummy(m, c))
    return 0.0f;
  // Both arms start at the vertex b, which makes the result the inner angle and not its
  // supplement.
  const Vec3 xb = m.position(b);
  return ang_vec(m.G, diff(m.position(a), xb), diff(m.position(c), xb));
}

float angle_sym(const GeomModel& m, int a, const std::string& code_a, int b,
                const std::string& code_b, int c, const std::string& code_c) {
  // One atom may occur twice if its codes differ, as in an angle between an atom, a centre and the
  // atom's own image.
  if ((a == b && same_code(code_a, code_b)) || (a == c && same_code(code_a, code_c)) ||
      (b == c && same_code(code_b, code_c)))
    return 0.0f;
  if (!valid_atom_or_dummy(m, a) || !valid_atom_or_dummy(m, b) || !valid_atom_or_dummy(m, c))
    return 0.0f;
  const Vec3 xb = image(m, b, code_b);
  return ang_vec(m.G, diff(image(m, a, code_a), xb), diff(image(m, c, code_c), xb));
}

float angle_nowarn(const GeomModel& m, int i, int j, int k) {
  const int top = m.natoms_ext + m.ndummy;
  for (int e : {i, j, k})
    if (e < 1 || e > top) return 0.0f;
  if (i == j || i == k || j == k) return 0.0f;
  if (i > m.natoms_ext || j > m.natoms_ext || k > m.natoms_ext) return 0.0f;
  return angle_sym(m, m.equiv[i - 1], m.ibcent[i - 1], m.equiv[j - 1], m.ibcent[j - 1],
                   m.equiv[k - 1], m.ibcent[k - 1]);
}

// The arm to a uses stored positions and the arm to c comes from distsym, whose length is not
// needed. Checking for atoms first keeps dummies away from the fatal error in atom_image.
void anglsym(const GeomModel& m, int a, int b, int c, const std::string& code_c, Vec3& r1,
             Vec3& r2, float& ang) {
  ang = 0.0f;
  if (!valid_atom(m, a) || !valid_atom(m, b) || !valid_atom(m, c)) return;
  r1 = diff(m.position(a), m.position(b));
  float d = 0.0f;
  distsym(m, b, c, code_c, r2, d);
  ang = ang_vec(m.G, r1, r2);
}

// Both arms are built by distsym from the stored b, so r1 and r2 point away from the vertex as in
// anglsym.
void angl_2sym(const GeomModel& m, int a, int b, int c, const std::string& code_a,
               const std::string& code_c, Vec3& r1, Vec3& r2, float& ang) {
  ang = 0.0f;
  if (!valid_atom(m, a) || !valid_atom(m, b) || !valid_atom(m, c)) return;
  float d = 0.0f;
  distsym(m, b, a, code_a, r1, d);
  distsym(m, b, c, code_c, r2, d);
  ang = ang_vec(m.G, r1, r2);
}

Vec3 crosuv(const Vec3& u, const Vec3& v) {
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

// The outer bonds u and w are projected onto the plane normal to the central bond v; the angle
// between the projections is the size of the torsion and the triple product its sign. With a unit
// metric and points (1,0,0), (0,0,0), (0,0,1), (0,1,1), u=(1,0,0), v=(0,0,-1), w=(0,1,0): the
// triple product is 1, the cosine 0 and the result +90.
float get_dihe_xyz(const Mat3& G, const Vec3& x1, const Vec3& x2, const Vec3& x3,
                   const Vec3& x4) {
  const Vec3 u = diff(x1, x2), v = diff(x2, x3), w = diff(x4, x3);
  const double L2 = std::max(quad_gd(G, v, v), 1.0e-12);  // length floored at 1e-6
  const Vec3 vw = crosuv(v, w);
  // The metric can be left out because, in a right-handed cell, the Cartesian triple product is
  // this one times the cell volume, so the sign is the same.
  const float s = u[0] * vw[0] + u[1] * vw[1] + u[2] * vw[2];
  const double sigma = s > 0.0f ? 1.0 : (s < 0.0f ? -1.0 : 0.0);
  // Share of v contained in each outer bond: u=(1,0,2) with v=(0,0,-1) gives fu=-2, and
  // u+2v=(1,0,0) is left as the projection.
  const double fu = quad_gd(G, u, v) / L2, fw = quad_gd(G, v, w) / L2;
  // Projections onto the plane normal to v, in double for the same reason
  // as the bond angle.
  double p[3], q[3];
  for (int k = 0; k < 3; ++k) {
    p[k] = u[k] - fu * v[k];
    q[k] = w[k] - fw * v[k];
  }
  double P = 0.0, Q = 0.0, PQ = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      P += p[i] * G[i][j] * p[j];
      Q += q[i] * G[i][j] * q[j];
      PQ += p[i] * G[i][j] * q[j];
    }
  // An outer bond along the axis projects to nothing; the floor avoids dividing by zero but gives
  // no meaningful angle, so callers test near_linear first.
  P = std::max(P, 1.0e-6);
  Q = std::max(Q, 1.0e-6);
  const double c = std::min(1.0, std::max(-1.0, PQ / std::sqrt(P) / std::sqrt(Q)));
  // Four coplanar points have no sign, and multiplying by a zero sigma would turn a trans chain
  // into 0; the cosine decides between 0 and 180.
  if (sigma == 0.0) return c >= 0.0 ? 0.0f : 180.0f;
  return static_cast<float>(sigma * 57.29578 * std::acos(c));
}

float get_dihe(const GeomModel& m, int a, int b, int c, int d) {
  for (int e : {a, b, c, d})
    if (!valid_atom_or_dummy(m, e)) return 0.0f;
  return get_dihe_xyz(m.G, m.position(a), m.position(b), m.position(c), m.position(d));
}

}  // namespace zgeom
