// The crystallographic site of an atom: the operators of the model's space
// group that leave its position unchanged, and the relations they impose on
// its coordinates, its displacement tensor and its multipoles.
//
// Shared by the special-position generator (PREP CONS FIXY), the reset of
// non-positive-definite tensors and the local-symmetry proposals of the
// refinement and of the import.
#pragma once

#include <array>
#include <cmath>
#include <utility>
#include <string>
#include <vector>

#include "model/records.h"

namespace zerna {

using Mat3d = std::array<std::array<double, 3>, 3>;  // [row][column]
using Vec3d = std::array<double, 3>;

// Reduced row echelon form of the rows of m (N columns), pivots taken in
// column order, entries below `zero` taken as 0; returns the pivot
// columns, m keeps the pivot rows.
template <size_t N>
std::vector<size_t> reduced_row_echelon(std::vector<std::array<double, N>>& m, double zero) {
  std::vector<size_t> piv;
  size_t r = 0;
  for (size_t c = 0; c < N && r < m.size(); ++c) {
    size_t best = r;
    for (size_t k = r; k < m.size(); ++k)
      if (std::fabs(m[k][c]) > std::fabs(m[best][c])) best = k;
    if (std::fabs(m[best][c]) < zero) continue;
    std::swap(m[r], m[best]);
    const double p = m[r][c];
    for (double& v : m[r]) v /= p;
    for (size_t k = 0; k < m.size(); ++k) {
      if (k == r) continue;
      const double f = m[k][c];
      if (f == 0.0) continue;
      for (size_t j = 0; j < N; ++j) m[k][j] -= f * m[r][j];
    }
    piv.push_back(c);
    ++r;
  }
  m.resize(r);
  return piv;
}

// One operator acting on fractional coordinates: x' = R x + t.
struct SpaceOp {
  Mat3d R{};
  Vec3d t{};
};

// Every operator of the model's group: each card, with the centre of
// symmetry (-R, -t) when the SYMM line declares CENTRO, and each centring
// translation; translations to the nearest 1/24 (the cards hold halves,
// thirds, quarters and sixths in single precision).
std::vector<SpaceOp> space_group_ops(const SymmModule& s);

// The operators of `ops` that map fractional x onto itself within tol_A
// angstroms, each with the whole-cell translation that makes R x + t equal
// to x (the identity first).
std::vector<SpaceOp> site_operators(const std::vector<SpaceOp>& ops, const Mat3f& gdirect, const Vec3d& x,
                                    double tol_A = 0.01);

// One relation of a site: parameter `dep` = ratio x parameter `kept` +
// offset, or dep = offset when kept is -1. Coordinates are numbered 0..2
// (x, y, z), tensor components 0..5 (U11 U22 U33 U12 U13 U23); a relation
// always makes the later parameter depend on the earlier one. `plain` is
// false when the ratio is none of 1, -1, 2, 1/2 or the dependent takes more
// than one free parameter: no relation word expresses it.
struct SiteRelation {
  int dep = 0;
  int kept = -1;
  double ratio = 0.0;
  double offset = 0.0;
  bool plain = true;
};

struct SiteRelations {
  Vec3d x{};                       // the position brought onto the site
  std::vector<SiteRelation> xyz;   // one per dependent coordinate
  std::vector<SiteRelation> uij;   // one per dependent Uij (ratios of the Uij, not of the held values)
};

// The relations of the site `site` (from site_operators) at x. uijfac: the
// cell factors Fij of the held tensor (held = Uij x Fij), whose ratios turn
// the relations of the held tensor into relations of the Uij.
SiteRelations site_relations(const std::vector<SpaceOp>& site, const Vec3d& x, const std::array<float, 6>& uijfac);

// The held tensor (U11..U23 times their factors, the order of the parameter
// file) averaged over the site operators: the nearest tensor that obeys the
// site (the average of positive-definite tensors stays positive definite).
std::array<double, 6> site_average_beta(const std::vector<SpaceOp>& site, const std::array<double, 6>& beta);

// True when averaging the held tensor over the site moves some Uij
// (held / uijfac) by more than tol_U A^2: a tensor its site does not allow.
bool tensor_off_site(const std::vector<SpaceOp>& site, const std::array<double, 6>& beta,
                     const std::array<float, 6>& uijfac, double tol_U = 1e-4);

// Orthogonalisation matrix of the cell: Cartesian = M x (x along a, y in
// the ab plane).
Mat3d orth_of(const CellModule& c);

// The smallest principal value (A^2) a tensor made positive definite takes.
constexpr double kLeastPrincipalU = 0.0005;

// True when every principal value of the held tensor (U11..U23 times their
// factors) is above zero (also when its eigen-system cannot be had).
bool tensor_positive_definite(const CellModule& c, const std::array<float, 6>& held);

// Brings the held tensor (U11..U23 times their factors) to the nearest
// positive-definite one that obeys the site: the principal values in the
// Cartesian frame raised to kLeastPrincipalU, then the site average. False
// (tensor unchanged) when every principal value is above zero.
bool positive_site_tensor(const std::vector<SpaceOp>& site, const CellModule& c, std::array<float, 6>& held);

// The point group the site operators make, by its short international
// symbol ("-3", "mm2", "4/mmm"): the counts of each kind of rotation tell
// the 32 groups apart. "" when they make none of them.
std::string site_point_group(const std::vector<SpaceOp>& site);

// The site operators as proper or improper rotations of an orthonormal
// local frame: rows of `frame` are the frame's unit axes in Cartesian
// components, `orth` turns fractional into Cartesian coordinates.
std::vector<Mat3d> site_rotations_in_frame(const std::vector<SpaceOp>& site, const Mat3d& orth, const Mat3d& frame);

}  // namespace zerna
