/*
 * Walks a neighbour table from a start atom, breadth first or depth first, and builds such a table
 * by finding the bonds in a set of atoms. The public walks wrap their table in one of two row
 * adapters and hand it to a shared template, so both table forms follow the same rules. The bond
 * search sorts atoms into boxes, compares each atom with those in nearby boxes, first collects the
 * bonds and then writes them out as rows. Atom numbers are 1-based in the tables and walks, with 0
 * meaning no neighbour, but 0-based inside the bond search.
 */
#include "Lib/graph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/text.h"

namespace zlib {

namespace {

// Neighbours of one atom: the first c entries of its row, c being the
// number of non-zero entries; entries that are no atom number are skipped.
struct ViewRows {
  // A reference, not a copy: the adapter must not outlive the call that builds it.
  const ConnView& t;
  // A table without data counts as having no atoms, so start_ok refuses every start and for_each
  // never touches the null pointer.
  int size() const { return t.data ? t.n : 0; }
  template <class F>
  void for_each(int v, F&& f) const {
    // Rows have to be filled from the left. With the row {2, 0, 3} the count is 2, so columns 0
    // and 1 are looked at and atom 3 is not reached.
    const int* row = t.data + static_cast<std::size_t>(v - 1) * t.m;
    const int c = static_cast<int>(std::count_if(row, row + t.m, [](int x) { return x != 0; }));
    for (int j = 0; j < c; ++j)
      if (row[j] >= 1 && row[j] <= t.n) f(row[j]);
  }
};

// The same row rules for a table whose rows may differ in length; the number of rows is the number
// of atoms.
struct VectorRows {
  const std::vector<std::vector<int>>& t;
  int size() const { return static_cast<int>(t.size()); }
  template <class F>
  void for_each(int v, F&& f) const {
    const std::vector<int>& row = t[static_cast<std::size_t>(v - 1)];
    const auto c = std::count_if(row.begin(), row.end(), [](int x) { return x != 0; });
    const int n = size();
    for (std::ptrdiff_t j = 0; j < c; ++j)
      if (row[j] >= 1 && row[j] <= n) f(row[j]);
  }
};

// Stack entry of the cyclic depth-first walk. The parent is kept so that its visited mark can be
// cleared when this entry turns out to lie too deep.
struct Item {
  int atom;
  int depth;
  int parent;  // 0: none
};

// Clears both lists before testing the start, so a start outside 1..size gives empty results
// rather than those of an earlier call.
template <class Rows>
bool start_ok(const Rows& rows, int node_start, std::vector<int>& order,
              std::vector<int>& depths) {
  order.clear();
  depths.clear();
  return node_start >= 1 && node_start <= rows.size();
}

// Breadth-first walk. mark_on_queue: an atom is marked when it enters the
// queue (every atom listed once); otherwise only when it is taken, so that
// an atom reached along several paths is listed once per path.
template <class Rows>
void bfs(const Rows& rows, int node_start, int max_depth, bool mark_on_queue,
         std::vector<int>& order, std::vector<int>& depths) {
  if (!start_ok(rows, node_start, order, depths)) return;
  // One element more than there are atoms, because it is indexed by the 1-based atom number.
  std::vector<char> visited(static_cast<std::size_t>(rows.size()) + 1, 0);
  std::vector<std::pair<int, int>> queue;
  queue.emplace_back(node_start, 0);
  std::size_t front = 0;
  int current = 0;
  // Depths in the queue never decrease, so the walk can stop at the first waiting entry deeper
  // than max_depth. A negative max_depth lists nothing, not even the start.
  while (current <= max_depth && front < queue.size()) {
    // Plain variables: the lambda below captures d.
    const int v = queue[front].first;
    const int d = queue[front].second;
    ++front;
    visited[v] = 1;
    order.push_back(v);
    depths.push_back(d);
    // In the ring 1-2-3-4, starting at 1, both 2 and 4 lead to 3. Marking on entry gives 1, 2, 4,
    // 3; without it 3 is queued twice before it is taken, giving 1, 2, 4, 3, 3 with depths 0, 1,
    // 1, 2, 2.
    rows.for_each(v, [&](int w) {
      if (!visited[w]) {
        queue.emplace_back(w, d + 1);
        if (mark_on_queue) visited[w] = 1;
      }
    });
    if (front < queue.size()) current = queue[front].second;
  }
}

// Uses its own stack instead of recursion. The depth recorded is the length of the path followed,
// not the shortest: in a triangle 1-2-3 from atom 1, atom 3 is taken through 2 and gets depth 2.
template <class Rows>
void dfs_std_impl(const Rows& rows, int node_start, int max_depth, std::vector<int>& order,
                  std::vector<int>& depths) {
  if (!start_ok(rows, node_start, order, depths)) return;
  std::vector<char> visited(static_cast<std::size_t>(rows.size()) + 1, 0);
  std::vector<std::pair<int, int>> stack;
  std::vector<int> nb;
  stack.emplace_back(node_start, 0);
  while (!stack.empty()) {
    const int v = stack.back().first;
    const int d = stack.back().second;
    stack.pop_back();
    // An atom can wait on the stack several times, since it is marked only when taken; later
    // copies are dropped here. An entry that is too deep is dropped unmarked, so a shallower copy
    // below it can still be listed.
    if (visited[v] || d > max_depth) continue;
    visited[v] = 1;
    order.push_back(v);
    depths.push_back(d);
    nb.clear();
    rows.for_each(v, [&](int w) { nb.push_back(w); });
    // Reverse column order: the first column's atom is taken next.
    for (auto it = nb.rbegin(); it != nb.rend(); ++it)
      if (!visited[*it]) stack.emplace_back(*it, d + 1);
  }
}

// Lists an atom again for further stack entries that reach it, as there is no visited test when an
// entry is taken. The triangle 1-2-3 from atom 1 with max_depth 2 gives 1, 2, 3, 3 with depths 0,
// 1, 2, 1. Children are one deeper than their parent and entries beyond max_depth are not
// expanded, so the walk ends even though marks are cleared.
template <class Rows>
void dfs_cyclic_impl(const Rows& rows, int node_start, int max_depth, std::vector<int>& order,
                     std::vector<int>& depths) {
  if (!start_ok(rows, node_start, order, depths)) return;
  std::vector<char> visited(static_cast<std::size_t>(rows.size()) + 1, 0);
  std::vector<Item> stack;
  std::vector<int> nb;
  stack.push_back({node_start, 0, 0});
  while (!stack.empty()) {
    const Item it = stack.back();
    stack.pop_back();
    if (it.depth > max_depth) {
      // The parent may be reached again along another path.
      if (it.parent > 0) visited[it.parent] = 0;
      continue;
    }
    visited[it.atom] = 1;
    order.push_back(it.atom);
    depths.push_back(it.depth);
    nb.clear();
    rows.for_each(it.atom, [&](int w) { nb.push_back(w); });
    for (auto w = nb.rbegin(); w != nb.rend(); ++w)
      if (!visited[*w]) stack.push_back({*w, it.depth + 1, it.atom});
  }
}

}  // namespace

// Lists each reachable atom once, with its shortest distance in bonds from the start, up to and
// including max_depth.
void bfs_std(int node_start, int max_depth, const ConnView& conn_array,
             std::vector<int>& bfs_array, std::vector<int>& depth_array) {
  bfs(ViewRows{conn_array}, node_start, max_depth, true, bfs_array, depth_array);
}
void bfs_cyclic(int node_start, int max_depth, const ConnView& conn_array,
                std::vector<int>& bfs_array, std::vector<int>& depth_array) {
  bfs(ViewRows{conn_array}, node_start, max_depth, false, bfs_array, depth_array);
}
void dfs_std(int node_start, int max_depth, const ConnView& conn_array,
             std::vector<int>& dfs_array, std::vector<int>& depth_array) {
  dfs_std_impl(ViewRows{conn_array}, node_start, max_depth, dfs_array, depth_array);
}
void dfs_cyclic(int node_start, int max_depth, const ConnView& conn_array,
                std::vector<int>& dfs_array, std::vector<int>& depth_array) {
  dfs_cyclic_impl(ViewRows{conn_array}, node_start, max_depth, dfs_array, depth_array);
}

void bfs_std(int node_start, int max_depth, const std::vector<std::vector<int>>& conn,
             std::vector<int>& bfs_array, std::vector<int>& depth_array) {
  bfs(VectorRows{conn}, node_start, max_depth, true, bfs_array, depth_array);
}
void bfs_cyclic(int node_start, int max_depth, const std::vector<std::vector<int>>& conn,
                std::vector<int>& bfs_array, std::vector<int>& depth_array) {
  bfs(VectorRows{conn}, node_start, max_depth, false, bfs_array, depth_array);
}
void dfs_std(int node_start, int max_depth, const std::vector<std::vector<int>>& conn,
             std::vector<int>& dfs_array, std::vector<int>& depth_array) {
  dfs_std_impl(VectorRows{conn}, node_start, max_depth, dfs_array, depth_array);
}
void dfs_cyclic(int node_start, int max_depth, const std::vector<std::vector<int>>& conn,
                std::vector<int>& dfs_array, std::vector<int>& depth_array) {
  dfs_cyclic_impl(VectorRows{conn}, node_start, max_depth, dfs_array, depth_array);
}

// ---- bond search -------------------------------------------------------------

namespace {

constexpr double kBoxWidthAngstrom = 1.4;
constexpr double kMinDist2 = 0.4;  // Å², closer pairs are no bond
constexpr double kMaxDist2 = 7.0;  // Å², farther pairs are no bond
// Three axes of 2^20 boxes give keys below 2^60.
constexpr int kMaxBoxesPerAxis = 1 << 20;  // keeps box keys within 64 bits
constexpr int kListedBoxes = 1 << 20;      // boxes listed by their start up to this count (or 8 per atom)

// Number of boxes along one axis: about 1.4 Å wide, at least 2.
int box_count(double extent, double length) {
  const double t = extent * length / kBoxWidthAngstrom;
  if (!(t >= 2.0)) return 2;  // also NaN
  if (t >= kMaxBoxesPerAxis) return kMaxBoxesPerAxis;
  return static_cast<int>(t);
}

// An atom with the number of its box; sorting by key puts the atoms of a box next to each other.
struct BoxedAtom {
  std::int64_t key;
  int atom;  // 0-based
};

}  // namespace

// Coordinates are fractional and G turns their differences into Å²; differences are taken as they
// stand, without wrapping into a neighbouring cell. The output arrays are sized and zeroed before
// the input checks, so an early return leaves a consistent result without bonds, but no closing
// message. pair_counter is added to, not reset.
void bonds_cluster(int n, float a, float b, float c, const Metric3& G,
                   const std::vector<std::string>& types, const std::vector<float>& x,
                   const std::vector<float>& y, const std::vector<float>& z,
                   BondClusters& out, std::ostream& unit, std::int64_t& pair_counter,
                   int max_bonds) {
  unit << fio::free_line({"starting subroutine bond_cluster  "}) << '\n';
  unit << fio::free_line({"cluster analysis of bonds connectivity "}) << '\n';
  if (n < 0) n = 0;
  if (max_bonds < 0) max_bonds = kAllBonds;
  const auto nn = static_cast<std::size_t>(n);
  // Without a limit this is only a starting width; it grows after the search if some atom has more
  // bonds.
  out.width = max_bonds == kAllBonds ? kMaxBondsPerAtom : max_bonds;
  out.nbonds.assign(nn, 0);
  out.bond_list.assign(nn * static_cast<std::size_t>(out.width), 0);
  out.nbonds_h.assign(nn, 0);
  out.nbonds_c.assign(nn, 0);
  out.nbonds_n.assign(nn, 0);
  out.nbonds_o.assign(nn, 0);
  if (types.size() < nn || x.size() < nn || y.size() < nn || z.size() < nn) return;

  // The metric must be positive definite; its inverse gives the reach of a
  // bond in fractional units along each axis.
  const double m11 = G[1][1] * G[2][2] - G[1][2] * G[2][1];
  const double m22 = G[0][0] * G[2][2] - G[0][2] * G[2][0];
  const double m33 = G[0][0] * G[1][1] - G[0][1] * G[1][0];
  const double det = G[0][0] * m11 - G[0][1] * (G[1][0] * G[2][2] - G[1][2] * G[2][0]) +
                     G[0][2] * (G[1][0] * G[2][1] - G[1][1] * G[2][0]);
  // The three leading minors must be positive for a positive definite metric. The test is negated
  // so that NaN also returns here, before the divisions by det.
  if (!(G[0][0] > 0.0 && m33 > 0.0 && det > 0.0 && std::isfinite(det))) return;

  std::vector<int> zat(nn);
  std::vector<char> usable(nn);
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool any = false;
  for (std::size_t i = 0; i < nn; ++i) {
    zat[i] = zatomic(fit_width(types[i], 2));
    const double p[3] = {x[i], y[i], z[i]};
    // An atom with a coordinate that is not finite is kept out of the extents and boxes; it keeps
    // its place in the output with zero bonds.
    usable[i] = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
    if (!usable[i]) continue;
    for (int k = 0; k < 3; ++k) {
      if (!any || p[k] < lo[k]) lo[k] = p[k];
      if (!any || p[k] > hi[k]) hi[k] = p[k];
    }
    any = true;
  }

  const double len[3] = {a, b, c};
  int nbox[3];
  double width[3];
  for (int k = 0; k < 3; ++k) {
    // The added 0.01 is in fractional units and also keeps the width above zero when all atoms
    // share a coordinate or none is usable, so the divisions by width are defined.
    nbox[k] = box_count(hi[k] - lo[k], len[k]);
    // The extra 0.01 keeps the largest coordinate inside the last box.
    width[k] = (hi[k] - lo[k]) / nbox[k] + 0.01;
  }
  unit << fio::free_line({"molecules is cut in pieces. #NX NY NZ=", nbox[0], nbox[1], nbox[2]})
       << '\n';

  // Boxes about 1.4 Å wide hold bonds up to 2.65 Å only when neighbouring
  // boxes further away are searched too: the window along each axis covers
  // the longest bond's reach in fractional units.
  const double reach[3] = {std::sqrt(kMaxDist2 * m11 / det), std::sqrt(kMaxDist2 * m22 / det),
                           std::sqrt(kMaxDist2 * m33 / det)};
  int win[3];
  for (int k = 0; k < 3; ++k) {
    const double w = std::ceil(reach[k] / width[k]);
    // Compared as a double before the cast. nbox - 1 already spans the whole axis, so a wider
    // window would add nothing.
    win[k] = !(w >= 1.0) ? 1 : (w >= nbox[k] ? nbox[k] - 1 : static_cast<int>(w));
    if (win[k] < 1) win[k] = 1;
  }

  auto box_of = [&](double v, int k) {
    const double t = (v - lo[k]) / width[k];
    if (!(t > 0.0)) return 0;
    return t >= nbox[k] - 1 ? nbox[k] - 1 : static_cast<int>(t);
  };
  // z runs fastest, so boxes that differ only in z have consecutive keys and a whole z window is
  // one run of the sorted atoms. With 3 x 4 x 5 boxes, box (1, 2, 3) has key (1 * 4 + 2) * 5 + 3 =
  // 33.
  auto key_of = [&](int ix, int iy, int iz) {
    return (static_cast<std::int64_t>(ix) * nbox[1] + iy) * nbox[2] + iz;
  };

  // Atoms by box, x outermost, then y, then z; increasing atom numbers
  // within a box.
  std::vector<BoxedAtom> boxed;
  std::vector<std::array<int, 3>> cell_of(nn);
  boxed.reserve(nn);
  for (std::size_t i = 0; i < nn; ++i) {
    if (!usable[i]) continue;
    cell_of[i] = {box_of(x[i], 0), box_of(y[i], 1), box_of(z[i], 2)};
    boxed.push_back({key_of(cell_of[i][0], cell_of[i][1], cell_of[i][2]), static_cast<int>(i)});
  }
  // The sort must be stable to keep atom numbers increasing within a box. This order decides the
  // column order of the bond table and, with a limit, which bonds are left out.
  std::stable_sort(boxed.begin(), boxed.end(),
                   [](const BoxedAtom& u, const BoxedAtom& v) { return u.key < v.key; });
  // Where each box's atoms start in that order, when the boxes are few
  // enough to list: a crystal's cluster of thousands of atoms would
  // otherwise spend most of the search in binary searches.
  const double boxes = static_cast<double>(nbox[0]) * nbox[1] * nbox[2];
  std::vector<int> box_start;
  if (boxes <= std::max(static_cast<double>(kListedBoxes), 8.0 * n)) {
    box_start.assign(static_cast<std::size_t>(boxes) + 1, 0);
    // Counts go one place up so that the running sum turns them into starts: boxes holding 2, 0
    // and 1 atoms give {0, 2, 2, 3}, and box k covers box_start[k] up to box_start[k + 1].
    for (const BoxedAtom& bp : boxed) ++box_start[static_cast<std::size_t>(bp.key) + 1];
    for (std::size_t k = 1; k < box_start.size(); ++k) box_start[k] += box_start[k - 1];
  }
  // The atoms of the boxes klo..khi (consecutive keys).
  auto run_of = [&](std::int64_t klo, std::int64_t khi) {
    // An empty box_start means the boxes were too many to list; the same range is then found by
    // binary search in the sorted keys.
    if (!box_start.empty())
      return std::make_pair(boxed.begin() + box_start[static_cast<std::size_t>(klo)],
                            boxed.begin() + box_start[static_cast<std::size_t>(khi) + 1]);
    auto from = std::lower_bound(boxed.begin(), boxed.end(), klo,
                                 [](const BoxedAtom& u, std::int64_t k) { return u.key < k; });
    auto to = std::upper_bound(from, boxed.end(), khi,
                               [](std::int64_t k, const BoxedAtom& u) { return k < u.key; });
    return std::make_pair(from, to);
  };

  // The bonds in the order found; the table is filled once its width is
  // known.
  std::vector<std::array<int, 2>> found;
  const auto& radii = mendelmodule.coval_radii;
  for (const BoxedAtom& bp : boxed) {
    const int p = bp.atom;
    const int zp = zat[static_cast<std::size_t>(p)];
    // An atomic number below 1 is no index into the radii, so such an atom takes part in no bond.
    if (zp < 1) continue;
    const auto& cp = cell_of[static_cast<std::size_t>(p)];
    const double fp[3] = {x[p], y[p], z[p]};
    const int x0 = std::max(0, cp[0] - win[0]), x1 = std::min(nbox[0] - 1, cp[0] + win[0]);
    const int y0 = std::max(0, cp[1] - win[1]), y1 = std::min(nbox[1] - 1, cp[1] + win[1]);
    const int z0 = std::max(0, cp[2] - win[2]), z1 = std::min(nbox[2] - 1, cp[2] + win[2]);
    for (int ix = x0; ix <= x1; ++ix) {
      for (int iy = y0; iy <= y1; ++iy) {
        const auto [from, to] = run_of(key_of(ix, iy, z0), key_of(ix, iy, z1));
        for (auto it = from; it != to; ++it) {
          const int q = it->atom;
          // Windows are symmetric, so a pair turns up from both of its atoms; it is handled only
          // from the lower number, which also leaves out the atom itself.
          if (q <= p) continue;
          // Counts pairs compared, before the distance and element tests, not bonds.
          ++pair_counter;
          const double d[3] = {fp[0] - x[q], fp[1] - y[q], fp[2] - z[q]};
          double d2 = 0.0;
          for (int r = 0; r < 3; ++r)
            for (int s = 0; s < 3; ++s) d2 += d[r] * G[r][s] * d[s];
          if (d2 < kMinDist2 || d2 > kMaxDist2) continue;
          const int zq = zat[static_cast<std::size_t>(q)];
          if (zq < 1) continue;
          const double excess = std::sqrt(d2) - (static_cast<double>(radii[zp]) + radii[zq]);
          // Distance minus the sum of the radii: with radii adding up to 1.5 Å, a distance of 1.75
          // Å (excess 0.25) passes the upper limit and 1.85 Å (0.35) does not. The lower limit
          // depends on the two elements.
          if (excess > 0.3 || excess < bond_excess_min(zp, zq)) continue;
          auto& np = out.nbonds[static_cast<std::size_t>(p)];
          auto& nq = out.nbonds[static_cast<std::size_t>(q)];
          // If either atom is full the bond is dropped for both, which keeps the table symmetric
          // and the counts equal to the filled columns.
          if (max_bonds != kAllBonds && (np >= max_bonds || nq >= max_bonds)) {
            unit << fio::free_line({"more than " + std::to_string(max_bonds) + " bonds: bond between atoms",
                                    p + 1, "and", q + 1, "left out"})
                 << '\n';
            continue;
          }
          ++np;
          ++nq;
          found.push_back({p, q});
          // Counts a neighbour by its own element, so the atom at one end is given the atomic
          // number of the other end.
          auto count_element = [&](std::size_t atom, int zother) {
            if (zother == 1) ++out.nbonds_h[atom];
            else if (zother == 6) ++out.nbonds_c[atom];
            else if (zother == 7) ++out.nbonds_n[atom];
            else if (zother == 8) ++out.nbonds_o[atom];
          };
          count_element(static_cast<std::size_t>(p), zq);
          count_element(static_cast<std::size_t>(q), zp);
        }
      }
    }
  }
  if (max_bonds == kAllBonds) {
    // Only the unlimited case can exceed the starting width. The table is sized again here because
    // the row length fixes where each row begins.
    for (int k : out.nbonds) out.width = std::max(out.width, k);
    out.bond_list.assign(nn * static_cast<std::size_t>(out.width), 0);
  }
  std::vector<int> filled(nn, 0);
  const auto w = static_cast<std::size_t>(out.width);
  // Each bond is entered in both rows, from the left and with 1-based numbers, leaving zeros
  // behind: the row form the walks above read.
  for (const auto& [p, q] : found) {
    const auto up = static_cast<std::size_t>(p), uq = static_cast<std::size_t>(q);
    out.bond_list[up * w + static_cast<std::size_t>(filled[up]++)] = q + 1;
    out.bond_list[uq * w + static_cast<std::size_t>(filled[uq]++)] = p + 1;
  }
  unit << fio::free_line({"done subroutine bond_cluster ", pair_counter, n}) << '\n';
}

// For callers that do not need the pair count; it starts at zero here and appears only in the
// closing message.
void bonds_cluster(int n, float a, float b, float c, const Metric3& G,
                   const std::vector<std::string>& types, const std::vector<float>& x,
                   const std::vector<float>& y, const std::vector<float>& z,
                   BondClusters& out, std::ostream& unit, int max_bonds) {
  std::int64_t pairs = 0;
  bonds_cluster(n, a, b, c, G, types, x, y, z, out, unit, pairs, max_bonds);
}

}  // namespace zlib
