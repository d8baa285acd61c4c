// Storage of the normal matrix as a list of elements (full, distance,
// diagonal or block storage) and the restraint store of sparse mode.
#pragma once

#include <cstdint>
#include <vector>

namespace zerna {

struct ZernaState;
struct NormalMatrix;

// True when the main storage is the full triangle of nvar variables, lower
// triangle column by column (as sparse_all lists it): element (i, j), i >= j,
// 1-based, then is at CGAM[(j-1) n - (j-1)(j-2)/2 + i - j], and the passes
// over the matrix can go by columns instead of through the lists.
bool full_column_order(const NormalMatrix& nm, int nvar);

// Builders, run once per REFI command. Each replaces LIN, COL and NSPA and
// rebuilds the pair look-up; CGAM, VDFOC and DIAG are sized by the caller.
// Full storage: every pair, lower triangle column by column.
void sparse_all(ZernaState& st);
// Distance storage (pairs of atoms within sparse_cutoff under the space
// group, pairs with a variable of no atom, all diagonal pairs), or the
// diagonal alone when diag_mode is set. A variable whose folded derivative
// acts at other atoms too (links, electroneutrality) is paired as a
// variable of each of them.
void sparse(ZernaState& st);
// Pairs of variables of one parameter class.
void block_diagonal(ZernaState& st);

// Element (1-based) of the main storage that holds the pair (i, j) in
// either order; 0 when i or j is 0 or the pair is not stored. O(1).
int64_t ngetpos(const ZernaState& st, int i, int j);

// Smallest k in 1..n with first[k-1] = i and second[k-1] = j; 0 when
// there is none or when i or j is 0.
int64_t ngetpossp(int i, int j, const int32_t* first, const int32_t* second, int64_t n);

// Restraint store of sparse mode: prepared at the start of every cycle's
// restraint pass (capacity 5 x atoms + 100, empty).
void restraint_store_reset(ZernaState& st);
// Adds v to the restraint-store element of the pair (i, j); the pair is
// held once, as (line = larger, column = smaller), whatever the order of
// the call. Nothing happens when i or j is 0.
void spmat(ZernaState& st, int i, int j, float v);

// Brings the three fractional differences of column n (1-based) of the
// 3 x N array d (column-major) to the nearest lattice image, each
// component in [-0.5, 0.5].
void reduce2(float* d, int n);

// Squared length (A^2) of the shortest lattice image of the fractional
// difference d under the direct metric g (row-major 3 x 3).
float min_image_distance2(const float d[3], const float g[9]);

}  // namespace zerna
