/*
 * Moves the later atom of each counted pair by every operator, measures its distance to the
 * earlier one, and keeps for each atom the best-ranked among itself and its partners. Only one
 * atom of a pair is moved, so the operators must form the whole group, identity included. With no
 * operators each atom holds its own site.
 */
#include "Lib/shared_sites.h"

#include <cmath>

namespace zlib {

bool may_share_site(float occ_a, float occ_b, int part_a, int part_b, double d) {
  if (d > kSharedSite) return false;
  // Part 0 goes with any part; 1 and 2 exclude each other.
  if (part_a != part_b && part_a != 0 && part_b != 0) return false;
  // 0.6 + 0.4 passes, 0.6 + 0.5 does not.
  return occ_a + occ_b <= 1.0f + kSharedOcc;
}

std::vector<int> shared_site_holders(const std::vector<SiteAtom>& atoms, const std::vector<SiteOp>& ops,
                                     const std::array<std::array<double, 3>, 3>& G) {
  const int n = static_cast<int>(atoms.size());
  std::vector<int> best(atoms.size());
  for (int i = 0; i < n; ++i) best[static_cast<size_t>(i)] = i;
  if (n <= 1) return best;
  // Larger occupancy first, then the lower number.
  auto holds = [&](int x, int y) {
    const float ox = atoms[static_cast<size_t>(x)].occ, oy = atoms[static_cast<size_t>(y)].occ;
    // The tie rule makes the result independent of the order of visits.
    return ox != oy ? ox > oy : x < y;
  };
  for (const SiteOp& g : ops)
    for (int j = 0; j < n; ++j) {
      const SiteAtom& b = atoms[static_cast<size_t>(j)];
      if (!b.counted) continue;
      std::array<double, 3> y{};
      for (size_t r = 0; r < 3; ++r) {
        y[r] = g.t[r];
        for (size_t k = 0; k < 3; ++k) y[r] += g.R[r][k] * b.xyz[k];
      }
      for (int i = 0; i < j; ++i) {
        const SiteAtom& a = atoms[static_cast<size_t>(i)];
        if (!a.counted) continue;
        std::array<double, 3> f{};
        bool near_cell = true;
        for (size_t r = 0; r < 3; ++r) {
          const double v = y[r] - a.xyz[r];
          // Also false for NaN, and stays false for the remaining axes.
          near_cell = near_cell && std::fabs(v) < 1e6;
          // Nearest lattice image: 0.998 becomes -0.002, 0.02 A on a 10 A edge.
          f[r] = near_cell ? v - std::round(v) : 0.0;
        }
        if (!near_cell) continue;  // a coordinate no cell shift can bring back
        double s = 0.0;
        for (size_t r = 0; r < 3; ++r)
          for (size_t k = 0; k < 3; ++k) s += f[r] * G[r][k] * f[k];
        // Rounding can leave s just below zero, where sqrt would give NaN.
        if (s < 0.0 || !may_share_site(a.occ, b.occ, a.part, b.part, std::sqrt(s))) continue;
        // Sharing a site goes both ways: j's image on i is i's image on j.
        int& bi = best[static_cast<size_t>(i)];
        if (holds(j, bi)) bi = j;
        int& bj = best[static_cast<size_t>(j)];
        if (holds(i, bj)) bj = i;
      }
    }
  return best;
}

}  // namespace zlib
