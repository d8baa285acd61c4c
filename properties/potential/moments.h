// Electric moments of an atom selection (WRIT DIPO, QUAD), its
// neutralisation, the helix axis of a C-alpha stretch (WRIT AXIS) and the
// PDB-style files the viewer draws them from.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "properties/model/molecule.h"

namespace vzerna {

struct VZernaState;
struct HomPoly;

// Integral of x^a y^b z^c over the unit sphere, and of that monomial times
// a homogeneous polynomial.
double sphere_monomial(int a, int b, int c);
double sphere_product(const HomPoly& p, int a, int b, int c);

// One selected atom's share of the moments, in the cell-fixed Cartesian
// frame (x along a, y along b*, z along a x b*), e, e A, e A^2.
struct AtomMoments {
  int atom = 0;          // 1-based
  Vec3 pos{};            // nucleus, A
  double w = 0.0;        // occupancy over multiplicity
  double q = 0.0;        // net charge of the monopoles
  Vec3 mu{};             // atomic dipole (the dipole level of its density)
  std::array<double, 6> theta{};  // atomic traceless quadrupole xx yy zz xy xz yz
};

// Frame matrices: M turns fractional coordinates into the frame, T = M^-1.
void moment_frame(VZernaState& st, Mat3& M, Mat3& T);
// The moments of every selected atom of the model, from the density's own
// populations in the frame (the rows the density code rotates).
std::vector<AtomMoments> selected_atom_moments(VZernaState& st);
// Origin of the selection: "MASS" or "COOR"; fatal when the weights sum to 0.
Vec3 moment_origin(VZernaState& st, const std::vector<AtomMoments>& atoms, const std::string& kind);
// Dipole and traceless quadrupole (xx yy zz xy xz yz) about an origin.
void total_moments(const std::vector<AtomMoments>& atoms, const Vec3& origin, Vec3& dq, Vec3& da,
                   std::array<double, 6>& theta, double& charge);

void write_property(VZernaState& st);
void neut(VZernaState& st, Molecule& mol);
void write_dipo(VZernaState& st, Molecule& mol, Vec3& dipole, Vec3& origin);
void write_quad(VZernaState& st, Molecule& mol);
void write_helixaxis(VZernaState& st, Molecule& mol, std::array<float, 3>& a1, std::array<float, 3>& b2);

// Cyclic Jacobi on a packed upper triangle (single precision).
void sjacob3(std::vector<float>& a, int n, std::vector<float>& d, std::vector<float>& v, int& nrot);
void sortquad(std::array<float, 3>& e);
// Unit bisector of the angle X-Y-Z at Y.
std::array<float, 3> bissec(VZernaState& st, const std::array<float, 3>& x, const std::array<float, 3>& y,
                            const std::array<float, 3>& z);

}  // namespace vzerna
