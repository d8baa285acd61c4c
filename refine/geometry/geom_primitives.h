// Distances, bond angles and torsion angles between atoms of a model and
// their symmetry images, on fractional coordinates with the cell's metric
// tensor. Atoms are named by atom number (dummies after the atoms), by
// entry of the extended atom list, or by atom number with an ORTEP code.
// Results are single precision: distances in A, angles in degrees.
#pragma once

#include <string>

#include "geometry/geom_model.h"

namespace zgeom {

// 180/pi in single precision, the factor of every angle here.
inline constexpr float kRadToDeg = 57.29578f;

// True for a blank code and for every spelling of 55501 ("05501", "5551",
// leading and trailing blanks ignored): the stored position.
bool identity_code(const std::string& code);

// v^T G v and its square root (the length in A of a fractional vector).
float quad_g(const Mat3& G, const Vec3& v);
float normeg(const Mat3& G, const Vec3& v);
// u^T G w.
float dot_g(const Mat3& G, const Vec3& u, const Vec3& w);

// Position of atom or dummy a under a code: the stored one for the identity
// code, else R x + t. The atom number must be valid.
Vec3 image(const GeomModel& m, int a, const std::string& code);

// Distance between two atoms (sign of the numbers ignored). Whole-cell
// differences are removed component-wise toward zero (0.9 stays 0.9, 1.2
// becomes 0.2). A zero number warns "DIST0A" and gives 0; a number above
// the atoms and dummies gives 0.
float dist(const GeomModel& m, int a, int b);
// The same; the warning for a zero number quotes `text`.
float dist_text(const GeomModel& m, const std::string& text, int a, int b);
// Distance between the images of a and b under their codes (no reduction);
// 0 for the same atom with the same code text or a number out of range.
float dist_sym(const GeomModel& m, int a, const std::string& code_a, int b,
               const std::string& code_b);
// v = image of b under code_b minus the stored position of a, d = |v|. Out
// of range numbers leave v and d untouched; a dummy as b is fatal.
void distsym(const GeomModel& m, int a, int b, const std::string& code_b, Vec3& v, float& d);
// Distance between two entries of the extended atom list; 0 for equal or
// out-of-range entries. Never warns.
float dist_nowarn(const GeomModel& m, int i, int j);

// Angle (degrees, 0..180) between two fractional vectors; squared lengths
// floored at 1e-9 (two null vectors give 90).
float ang_vec(const Mat3& G, const Vec3& r1, const Vec3& r2);
// Angle a-b-c at b (stored positions); 0 when two of the numbers are equal.
float angle(const GeomModel& m, int a, int b, int c);
// Angle between the images of a, b, c (vertex b); 0 when two (atom, code)
// pairs are the same or a number is out of range.
float angle_sym(const GeomModel& m, int a, const std::string& code_a, int b,
                const std::string& code_b, int c, const std::string& code_c);
// Angle i-j-k between entries of the extended atom list.
float angle_nowarn(const GeomModel& m, int i, int j, int k);
// Angle a-b-c with c under code_c; r1 = a - b, r2 = image of c - b.
// Atoms only (dummies give 0 and leave r1, r2 alone).
void anglsym(const GeomModel& m, int a, int b, int c, const std::string& code_c, Vec3& r1,
             Vec3& r2, float& ang);
// Angle a-b-c with a under code_a and c under code_c (vertex untransformed).
void angl_2sym(const GeomModel& m, int a, int b, int c, const std::string& code_a,
               const std::string& code_c, Vec3& r1, Vec3& r2, float& ang);

// Torsion a-b-c-d of four stored positions (-180..180; positive when, seen
// along b->c, a turns clockwise onto d).
float get_dihe(const GeomModel& m, int a, int b, int c, int d);
float get_dihe_xyz(const Mat3& G, const Vec3& x1, const Vec3& x2, const Vec3& x3,
                   const Vec3& x4);
// True for an angle within 1 degree of 0 or 180: a torsion about it has no
// defined value (it comes out as 0 or noise).
inline bool near_linear(float angle_deg) { return angle_deg > 179.0f || angle_deg < 1.0f; }
// Plain component-wise vector product (no metric).
Vec3 crosuv(const Vec3& u, const Vec3& v);

}  // namespace zgeom
