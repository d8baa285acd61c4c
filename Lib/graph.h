// The bond graph of a structure: the bond search from fractional
// coordinates (bonds_cluster) and the traversals of a connectivity table,
// breadth-first and depth-first, each in a standard form that lists every
// atom once and a cyclic form that lets an atom be reached again along
// another path (ring closures show up as repeated atoms).
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace zlib {

// Read-only view of a connectivity table of n atoms and m columns, stored
// row by row: entry (i, j) is data[(i-1)*m + (j-1)] for atom i = 1..n and
// column j = 1..m. Row i lists the atoms bonded to atom i (1-based atom
// numbers) in its first columns, 0 in the rest. The neighbours of atom i
// are the first c columns, c being the number of non-zero entries of its
// row; an entry that is not an atom number 1..n is skipped.
struct ConnView {
  const int* data = nullptr;
  int n = 0;
  int m = 0;
  ConnView() = default;
  ConnView(const int* d, int rows, int cols) : data(d), n(rows), m(cols) {
    if (rows < 0 || cols < 0) n = m = 0;
  }
  // A vector too small for rows x cols gives an empty view.
  ConnView(const std::vector<int>& d, int rows, int cols)
      : data(d.data()), n(rows), m(cols) {
    if (rows < 0 || cols < 0 ||
        static_cast<long long>(rows) * cols > static_cast<long long>(d.size()))
      n = m = 0;
  }
  int at(int i, int j) const { return data[static_cast<std::size_t>(i - 1) * m + (j - 1)]; }
};

// Traversals from atom node_start up to max_depth bonds away. The visited
// atoms land in order (bfs_array / dfs_array) with the number of bonds from
// the start atom in depth_array (0 for the start atom). A start atom outside
// 1..n or a negative max_depth gives empty results.
//   bfs_std: every atom at most once, in breadth-first order.
//   bfs_cyclic: an atom reached along several equally long paths before it
//     is taken is listed once per path.
//   dfs_std: every atom at most once, first neighbours first.
//   dfs_cyclic: an atom whose deeper neighbours were cut at max_depth can be
//     reached again along another path.
void bfs_std(int node_start, int max_depth, const ConnView& conn_array,
             std::vector<int>& bfs_array, std::vector<int>& depth_array);
void bfs_cyclic(int node_start, int max_depth, const ConnView& conn_array,
                std::vector<int>& bfs_array, std::vector<int>& depth_array);
void dfs_std(int node_start, int max_depth, const ConnView& conn_array,
             std::vector<int>& dfs_array, std::vector<int>& depth_array);
void dfs_cyclic(int node_start, int max_depth, const ConnView& conn_array,
                std::vector<int>& dfs_array, std::vector<int>& depth_array);

// The same over a table held as one vector of neighbours per atom
// (conn[i-1] for atom i, zeros allowed at the end of a row).
void bfs_std(int node_start, int max_depth, const std::vector<std::vector<int>>& conn,
             std::vector<int>& bfs_array, std::vector<int>& depth_array);
void bfs_cyclic(int node_start, int max_depth, const std::vector<std::vector<int>>& conn,
                std::vector<int>& bfs_array, std::vector<int>& depth_array);
void dfs_std(int node_start, int max_depth, const std::vector<std::vector<int>>& conn,
             std::vector<int>& dfs_array, std::vector<int>& depth_array);
void dfs_cyclic(int node_start, int max_depth, const std::vector<std::vector<int>>& conn,
                std::vector<int>& dfs_array, std::vector<int>& depth_array);

// ---- bond search -------------------------------------------------------------

inline constexpr int kMaxBondsPerAtom = 8;
// A limit of the bond search that keeps every bond found.
inline constexpr int kAllBonds = 0;

// Result of the bond search for n atoms (index i-1 for atom i).
struct BondClusters {
  int width = kMaxBondsPerAtom;  // columns of bond_list
  std::vector<int> nbonds;     // bonds per atom (at most the search's limit)
  std::vector<int> bond_list;  // n x width, row by row: bonded atoms (1-based), 0 after the last
  std::vector<int> nbonds_h;   // bonded hydrogen atoms
  std::vector<int> nbonds_c;   // bonded carbon atoms
  std::vector<int> nbonds_n;   // bonded nitrogen atoms
  std::vector<int> nbonds_o;   // bonded oxygen atoms
  // The k-th bonded atom (k = 1..width) of atom i, 0 when none.
  int bonded(int i, int k) const {
    return k < 1 || k > width ? 0 : bond_list[static_cast<std::size_t>(i - 1) * width + (k - 1)];
  }
  // The bond list as a connectivity table for the traversals.
  ConnView conn() const {
    return ConnView(bond_list, static_cast<int>(nbonds.size()), width);
  }
};

using Metric3 = std::array<std::array<double, 3>, 3>;

// Finds all bonds among n atoms with fractional coordinates x, y, z, chemical
// types (first two characters the element symbol), cell lengths a, b, c (Å)
// and the cell's metric tensor G (Å²). A pair is bonded when its squared
// distance lies within 0.4..7.0 Å² and the distance is within
// bond_excess_min (-0.5, -0.75 for a d-block metal with C, N, O, S)..+0.3 Å
// of the sum of the covalent radii; atoms of unknown element and atoms with
// non-finite coordinates take no part. Progress lines go to unit.
// pair_counter counts the pairs examined and is never reset here: the caller
// keeps it for the whole run. An atom keeps at most max_bonds bonds (8 by
// default); a further bond of it is reported on unit and left out for both
// atoms. With kAllBonds every bond is kept (a metal between two rings has
// up to 16), the table as wide as the most bonds of an atom, at least 8.
// Input arrays shorter than n, or a metric that is not positive definite,
// give no bonds.
void bonds_cluster(int n, float a, float b, float c, const Metric3& G,
                   const std::vector<std::string>& types, const std::vector<float>& x,
                   const std::vector<float>& y, const std::vector<float>& z,
                   BondClusters& out, std::ostream& unit, std::int64_t& pair_counter,
                   int max_bonds = kMaxBondsPerAtom);
// The same with a counter of this call only.
void bonds_cluster(int n, float a, float b, float c, const Metric3& G,
                   const std::vector<std::string>& types, const std::vector<float>& x,
                   const std::vector<float>& y, const std::vector<float>& z,
                   BondClusters& out, std::ostream& unit, int max_bonds = kMaxBondsPerAtom);

}  // namespace zlib
