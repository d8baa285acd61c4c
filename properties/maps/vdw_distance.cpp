// Nearest atoms of grid points by their van der Waals distance value: a
// cell list over the atoms, searched shell by shell until no farther cell
// can hold a smaller value.
#include <algorithm>
#include <cmath>

#include "properties/maps/vdw_mask.h"

namespace vzerna {

// Answers which k atoms have the smallest distance value at a point without visiting the whole
// list. The constructor sorts atom indices into a box of cubic cells by counting: start_ holds
// where a cell's atoms begin in atoms_, and the next element where they end. nearest walks
// outwards from the point's cell in square shells, ranks atoms with value_of, and stops once bound
// shows that farther shells cannot improve the list.
VdwNeighbours::VdwNeighbours(const std::vector<Vec3>& pos, const std::vector<double>& radius, char mode)
    : pos_(pos), r_(radius), mode_(mode) {
  if (pos_.empty()) return;
  Vec3 hi = pos_[0];
  lo_ = pos_[0];
  for (const Vec3& p : pos_)
    for (int c = 0; c < 3; ++c) {
      lo_[static_cast<size_t>(c)] = std::min(lo_[static_cast<size_t>(c)], p[static_cast<size_t>(c)]);
      hi[static_cast<size_t>(c)] = std::max(hi[static_cast<size_t>(c)], p[static_cast<size_t>(c)]);
    }
  for (double r : r_) rmax_ = std::max(rmax_, r);
  // About two atoms per cell for a molecule, never more than 64^3 cells.
  double vol = 1.0;
  for (int c = 0; c < 3; ++c) vol *= std::max(hi[static_cast<size_t>(c)] - lo_[static_cast<size_t>(c)], 1.0);
  // For 100 atoms in a 10 A cube the edge is cbrt(2 * 1000 / 100) = 2.71 A, giving int(10 / 2.71)
  // + 1 = 4 cells per axis.
  h_ = std::max({std::cbrt(2.0 * vol / static_cast<double>(pos_.size())), 1.5,
                 (hi[0] - lo_[0]) / 64.0, (hi[1] - lo_[1]) / 64.0, (hi[2] - lo_[2]) / 64.0});
  for (int c = 0; c < 3; ++c)
    n_[static_cast<size_t>(c)] = static_cast<int>((hi[static_cast<size_t>(c)] - lo_[static_cast<size_t>(c)]) / h_) + 1;
  const size_t ncell = static_cast<size_t>(n_[0]) * static_cast<size_t>(n_[1]) * static_cast<size_t>(n_[2]);
  std::vector<int> cell(pos_.size());
  start_.assign(ncell + 1, 0);
  for (size_t a = 0; a < pos_.size(); ++a) {
    int ci[3];
    for (int c = 0; c < 3; ++c)
      ci[c] = std::min(static_cast<int>((pos_[a][static_cast<size_t>(c)] - lo_[static_cast<size_t>(c)]) / h_), n_[static_cast<size_t>(c)] - 1);
    cell[a] = ci[0] + n_[0] * (ci[1] + n_[1] * ci[2]);
    // Counts go one place up, so that the running sum below leaves start_[c] at the first atom of
    // cell c.
    ++start_[static_cast<size_t>(cell[a]) + 1];
  }
  for (size_t c = 0; c < ncell; ++c) start_[c + 1] += start_[c];
  atoms_.assign(pos_.size(), 0);
  // A copy serves as the write cursors, because start_ itself must keep the cell limits.
  std::vector<int> fill(start_.begin(), start_.end() - 1);
  // Atoms stay in list order within a cell.
  for (size_t a = 0; a < pos_.size(); ++a) atoms_[static_cast<size_t>(fill[static_cast<size_t>(cell[a])]++)] = static_cast<int>(a);
}

// At 3 A from an atom of radius 1.5 A, mode D gives 1.5, modes R, S and Z give 1.0, and other
// modes 3.
double VdwNeighbours::value_of(int atom, const Vec3& p) const {
  const Vec3& q = pos_[static_cast<size_t>(atom)];
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double r = r_[static_cast<size_t>(atom)];
  if (mode_ == 'D') return d - r;
  if (mode_ == 'R' || mode_ == 'S' || mode_ == 'Z') return d / r - 1.0;
  return d;
}

// Smallest value an atom at least `distance` away can have.
double VdwNeighbours::bound(double distance) const {
  // The largest radius gives the smallest value at a given distance, so the bound holds for atoms
  // of any radius.
  if (mode_ == 'D') return distance - rmax_;
  if (mode_ == 'R' || mode_ == 'S' || mode_ == 'Z') return distance / rmax_ - 1.0;
  return distance;
}

// Fills value and index, which need room for k items with k at least 1, and returns how many were
// found; that is fewer than k when the list is shorter. Indices count from 0.
int VdwNeighbours::nearest(const Vec3& p, int k, double* value, int* index) const {
  if (pos_.empty()) return 0;
  int found = 0;
  auto offer = [&](double v, int a) {
    // Sorted by value, then by list position.
    if (found == k && !(v < value[k - 1] || (v == value[k - 1] && a < index[k - 1]))) return;
    // A full list gives up its last item; the loop then shifts larger ones up.
    int at = found < k ? found++ : k - 1;
    while (at > 0 && (v < value[at - 1] || (v == value[at - 1] && a < index[at - 1]))) {
      value[at] = value[at - 1];
      index[at] = index[at - 1];
      --at;
    }
    value[at] = v;
    index[at] = a;
  };
  int c0[3];
  int s0 = 0, smax = 0;
  for (int c = 0; c < 3; ++c) {
    c0[c] = static_cast<int>(std::floor((p[static_cast<size_t>(c)] - lo_[static_cast<size_t>(c)]) / h_));
    const int n = n_[static_cast<size_t>(c)];
    // For a point outside the box, the first shell that touches it: cell 7 on an axis of 5 cells
    // starts at shell 3, which reaches cell 4.
    s0 = std::max(s0, c0[c] < 0 ? -c0[c] : c0[c] >= n ? c0[c] - n + 1 : 0);
    smax = std::max({smax, std::abs(c0[c]), std::abs(c0[c] - (n - 1))});
  }
  for (int s = s0; s <= smax; ++s) {
    const int zlo = std::max(c0[2] - s, 0), zhi = std::min(c0[2] + s, n_[2] - 1);
    const int ylo = std::max(c0[1] - s, 0), yhi = std::min(c0[1] + s, n_[1] - 1);
    const int xlo = std::max(c0[0] - s, 0), xhi = std::min(c0[0] + s, n_[0] - 1);
    for (int z = zlo; z <= zhi; ++z)
      for (int y = ylo; y <= yhi; ++y) {
        const bool face = std::abs(z - c0[2]) == s || std::abs(y - c0[1]) == s;
        for (int x = xlo; x <= xhi; ++x) {
          // Only the shell itself: inner cells were searched before.
          if (!face && std::abs(x - c0[0]) != s) {
            // Jumps to just before the far side of the shell; the loop's increment then lands on
            // it.
            x = std::max(x, c0[0] + s - 1);
            continue;
          }
          const size_t cell = static_cast<size_t>(x + n_[0] * (y + n_[1] * z));
          for (int q = start_[cell]; q < start_[cell + 1]; ++q) {
            const int a = atoms_[static_cast<size_t>(q)];
            offer(value_of(a, p), a);
          }
        }
      }
    // The next shell is at least s * h_ away wherever the point lies in its cell. The strict
    // comparison keeps searching on equality, so a tie with a lower list position is still found.
    if (found == k && bound(s * h_) > value[k - 1]) break;
  }
  return found;
}

}  // namespace vzerna
