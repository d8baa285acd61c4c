// Atoms that share one site: a mixed site, two or more elements within
// kSharedSite of each other (or of a symmetry image of each other), their
// occupancies summing to 1 at most, not of two disorder parts. One atom
// holds the site, the one of the larger occupancy (the lower number on a
// tie): it is the site's one partner to its neighbours, and the others take
// its bonds.
#pragma once

#include <array>
#include <vector>

namespace zlib {

inline constexpr float kSharedSite = 0.05f;  // A
inline constexpr float kSharedOcc = 1e-3f;   // occupancies of one site sum to 1 within it

// One atom as the rule sees it: fractional position, occupancy, disorder
// part (0 none) and whether it is an atom at all (bond charges, lone pairs
// and core parts of split atoms are not).
struct SiteAtom {
  std::array<double, 3> xyz{};
  float occ = 1.0f;
  int part = 0;
  bool counted = true;
};

// An operator x' = R x + t of the group, centrings and inversion included.
struct SiteOp {
  std::array<std::array<double, 3>, 3> R{};
  std::array<double, 3> t{};
};

// Two atoms at d A may share one site: their occupancies fill it at most
// and they are not of two parts (more is two atoms on one another).
bool may_share_site(float occ_a, float occ_b, int part_a, int part_b, double d);

// Element [a] is the atom (0-based) that holds atom a's site, a itself when
// a holds its own. G is the cell's metric tensor (A^2).
std::vector<int> shared_site_holders(const std::vector<SiteAtom>& atoms, const std::vector<SiteOp>& ops,
                                     const std::array<std::array<double, 3>, 3>& G);

}  // namespace zlib
