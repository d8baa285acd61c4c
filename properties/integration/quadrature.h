// Radial and angular rules of the atom-centred integration: 100 mapped
// Chebyshev radial points scaled to the element's size and the 1202-point
// Lebedev-Laikov sphere. The integral of f around a centre c is
// 4 pi sum_j sum_k W(j) w(k) f(c + r(j) u(k)).
#pragma once

#include <array>
#include <string>
#include <vector>

namespace vzerna {

constexpr int kRadialPoints = 100;
constexpr int kAngularPoints = 1202;

// Radial scale factor (bohr) of a 4-character chemical type; 1 when the
// type is not exactly one of the element symbols H to Kr.
double radial_scale_factor(const std::string& chemat);
// Radii r (A, outermost first) and weights W (A^3, holding r^2 and the
// Jacobian) for the chemical type t.
void radial_weighting_scheme(const std::string& t, std::array<double, kRadialPoints>& r,
                             std::array<double, kRadialPoints>& W);

// The angular grid: unit vectors (x, y, z per point) and weights summing to 1.
struct AngularGrid {
  std::vector<std::array<double, 3>> u;
  std::vector<double> w;
};
void spherical_weighting_scheme(AngularGrid& g);

}  // namespace vzerna
