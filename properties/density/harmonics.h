// Angular functions of the multipolar density: the 50 real spherical
// harmonic polynomials of the properties program (program order, with their
// density normalisation), the deformation functions of each multipole as
// the refinement program defines them (so that both programs describe one
// density), and the homogeneous polynomials in which the density code
// carries them: any function of order l is held as a homogeneous polynomial
// of degree l in the direction components, which makes the value, gradient
// and Hessian of a multipole term closed-form and lets a frame change act
// on the coefficients once per set-up.
#pragma once

#include <array>
#include <vector>

#include "properties/model/molecule.h"

namespace vzerna {

// Number of monomials of degree l in three variables.
constexpr int nmono(int l) { return (l + 1) * (l + 2) / 2; }
constexpr int kMaxOrder = 6;

// Monomial exponents of degree l, ordered by x-exponent descending, then
// y-exponent descending: x^l, x^(l-1) y, x^(l-1) z, x^(l-2) y^2 ... z^l.
struct MonoTable {
  std::array<std::array<std::array<int, 3>, 28>, kMaxOrder + 1> exps{};
  MonoTable();
};
const MonoTable& mono_table();
// Position of x^a y^b z^c among the monomials of degree a + b + c.
int mono_index(int a, int b, int c);

// A homogeneous polynomial of degree l: c[k] multiplies monomial k.
struct HomPoly {
  int l = 0;
  std::array<double, 28> c{};
  void add(double coef, int a, int b, int c3);  // adds coef x^a y^b z^c3 (a + b + c3 == l)
  // Adds coef x^a y^b z^c3 of degree l - 2k times (x^2 + y^2 + z^2)^k, so
  // that a polynomial written for unit vectors keeps its values there.
  void add_on_sphere(double coef, int a, int b, int c3);
  double eval(const Vec3& u) const;
};

// Q(v) = P(M v).
HomPoly transform(const HomPoly& p, const Mat3& M);
// dP/dx_i (degree l - 1) and d2P/dx_i dx_j (degree l - 2, pairs xx yy zz xy xz yz).
HomPoly derivative(const HomPoly& p, int i);

// The 50 polynomials of program order, evaluated as written for a unit
// vector (y(1) = 1, y(9) = 3z^2 - 1 ...).
void ylm_function(const Vec3& u, double* y50);
// Density normalisation N(j) of function j (1-based).
double fnorm_plm(int j);
// Function j (1..50) as a homogeneous polynomial of its order.
HomPoly ylm_hom(int j);
// Order and program-order position range of level k (1..7): first..last j.
void level_range(int k, int& first, int& last);

// The deformation function of the population in file position `row`
// (1..2l+1: m = 1+, 1-, 0 for the dipoles, as x, y, z; m = 0, 1+, 1-,
// 2+, 2- ... from the quadrupoles on) of order l (1..6), density
// normalised, as a homogeneous polynomial: the refinement program's
// functions for orders 1 to 5 (its angular table with the phase of its
// structure factors), the properties program's own for order 6.
HomPoly deformation_function(int l, int row);

// Slater radial function c x'^n exp(-zeta x'), x' = max(x, 1e-6).
double slater_radial_fn(double c, int n, double zeta, double x);

}  // namespace vzerna
