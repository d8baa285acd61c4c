// Rigid-bond quantities of a bonded pair of atoms: the mean-square
// displacements along the bond (Hirshfeld's test) and the covariances
// between the displacement along the bond and two perpendicular
// directions, from the current parameter vector. The rigid-bond listings
// print them; the RIGIDB and RIGUIJ restraints use them every cycle.
#pragma once

#include <string>

#include "geometry/geom_model.h"

namespace zerna {

struct ZernaState;
using zgeom::Mat3;
using zgeom::Vec3;

// Displacement tensor U (A^2, crystal axes) of an atom from the parameter
// vector (positions 5..10 of its block, stored coefficients divided by the
// cell's conversion factors).
Mat3 uij_tensor(const ZernaState& st, int atom);

// z1 = l^T U(i) l, z2 = l^T U(j) l, dz2 = z1 - z2; l(k) = a*(k) (G d)(k) for
// the unit bond direction d from j to i. With a code on j its position and
// tensor are those of the image: U(j) -> T U(j) T^T, T = N^-1 R N with
// N = diag(a*, b*, c*), and Tt = T^T (left alone without a code).
void rigidb(ZernaState& st, int i, int j, float& dz2, float& z1, float& z2, Vec3& l, Mat3& Tt,
            const std::string& code);

// C = l^T U(i) q1, D = l^T U(i) q2, E = l^T U(j) q1, F = l^T U(j) q2,
// A = C - E, B = D - F, for two unit directions q1, q2 perpendicular to the
// bond (returned in p1, p2 as projection vectors). Bonds shorter than
// 0.1 A give zeros and leave the vectors alone.
void rigid_uij(ZernaState& st, int i, int j, float& A, float& B, float& C, float& D, float& E, float& F,
               Vec3& l, Vec3& p1, Vec3& p2, const std::string& code);

}  // namespace zerna
