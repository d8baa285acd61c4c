// Accumulation of the weighted derivative vectors of the accepted
// reflections into the stored elements of the normal matrix.
//
// The element k of the storage receives sum over reflections of
// b(LIN(k)) * b(COL(k)), b the reflection's derivatives over the refined
// variables divided by its weighting sigma. The vectors come in blocks of
// vectors, and each block is added as one rank-k update, so that the
// matrix is read and written once per block. In the full storage (the lower
// triangle column by column, which is the upper triangle row by row) the
// update is a set of matrix products on fixed tiles of the triangle
// (OpenBLAS sgemm and ssyrk, one thread each); any other storage goes
// element by element through its lists, in fixed ranges. Tiles and ranges
// depend on the number of variables only, and each is one task of a thread
// team, so the sums are the same for any number of threads. A pass may
// instead add its rows to fixed parts, whole matrices of their own summed
// in order at the end (part_count and what follows it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/work_memory.h"

namespace zlib {
class ThreadTeam;
}

namespace zerna {

// Position (0-based) of the pair (i, j), i <= j, 0-based variables, in the
// full storage of n variables: row i of the upper triangle starts at
// i*n - i*(i-1)/2.
inline int64_t packed_index(int64_t n, int64_t i, int64_t j) { return i * n - i * (i - 1) / 2 + (j - i); }

// True when LIN/COL (1-based variables, element k at [k-1]) list the full
// storage of n variables in its column order.
bool is_full_storage(int n, int64_t nspa, const int32_t* lin, const int32_t* col);

class NormalAccumulator {
 public:
  // Full storage: lin and col may be null. Otherwise the element lists of
  // nspa elements. cgam receives the sums (not cleared here). `block`: the
  // vectors next()/add() collect before they are added.
  void start(int nvar, bool full, int64_t nspa, const int32_t* lin, const int32_t* col, float* cgam,
             int block = 256);
  // Buffer for the next vector (nvar values); commit() takes it.
  float* next() { return buf_.data() + static_cast<size_t>(count_) * std::max(n_, 1); }
  void commit() {
    if (++count_ == block_) flush();
  }
  void add(const float* b);
  // Adds the collected vectors; call at the end of a pass.
  void flush();
  // Adds nrow vectors at once: variable v of vector r at B[r*ld + v]
  // (ld >= nvar); the tasks shared by the team when one is given.
  void add_rows(const float* B, int nrow, int ld, zlib::ThreadTeam* team);
  int nvar() const { return n_; }

  // The same update of the full storage as separate tasks, for a caller
  // that runs them among tasks of its own (each task still on one BLAS
  // thread): tile_tasks() of them, 0 for any other storage; members
  // below `members` may run them.
  int tile_tasks(int members);
  void tile_task(int t, const float* B, int nrow, int ld, int member);

  // Parts, for a pass that adds each reflection's row where it was formed:
  // every part is a copy of the storage of its own (a whole matrix, or the
  // listed elements) that one fixed range of reflections adds to, in
  // order, and parts_finish() adds the parts, in their order, to the
  // stored elements. part_count(): the parts for a pass over nrefl
  // reflections (it depends on the reflections and the storage only), 0
  // when too few copies would fit beside each other.
  int part_count(int nrefl) const;
  void parts_begin(int nparts);
  // Adds ncol vectors given by variable (variable v of vector r at
  // A[v*ld + r], ld >= ncol) to part `part`: one task at a time per part,
  // on one BLAS thread.
  void part_add(int part, const float* A, int ncol, int ld);
  // The same, and rhs[v] += sum over the vectors of variable v times r
  // (ncol values). In the diagonal storage both in one read of the
  // vectors, by the lanes of the element lists.
  void part_add(int part, const float* A, int ncol, int ld, const float* r, float* rhs);
  // `extra` (tasks 0 .. nextra-1, the longest first) runs in the same job
  // as the sums, beside them; it must not touch the storage.
  void parts_finish(zlib::ThreadTeam* team, int nextra = 0,
                    const std::function<void(int, int)>& extra = nullptr);

 private:
  int tile() const;
  size_t part_size() const;
  void full_tile(const float* B, int nrow, int ld, int I, int J, std::vector<float>& C);
  int n_ = 0;
  int block_ = 256;
  int count_ = 0;
  bool full_ = true;
  bool diagonal_ = false;  // listed storage of the diagonal alone, in order
  int64_t nspa_ = 0;
  const int32_t* lin_ = nullptr;
  const int32_t* col_ = nullptr;
  float* m_ = nullptr;
  std::vector<float> buf_;                // block_ vectors of nvar values
  std::vector<float> trans_;              // the vectors by variable, for the element lists
  std::vector<std::vector<float>> work_;  // one product tile per team member
  struct Tile {
    int I, J, cost;
  };
  std::vector<Tile> tiles_;  // tasks of the full storage, for tiles_n_ variables
  int tiles_n_ = -1;
  // nparts_ copies of part_size(): n_ x n_ matrices (upper triangles by
  // row), or the listed elements. Each part is written before it is read,
  // so fresh memory is not cleared here: its pages are first touched by
  // the thread that fills the part, not one after another by this one.
  ScratchArray<float> parts_;
  float* part_data(int part) {
    return parts_.get(static_cast<size_t>(nparts_) * part_size()) + static_cast<size_t>(part) * part_size();
  }
  std::vector<unsigned char> used_;  // parts that received rows
  int nparts_ = 0;
};

// One vector at a time into the full storage, rows whose coefficient is 0
// passed over: the plain update the blocked one replaces.
void normal_update_one(float* cgam, int nvar, const float* b);

}  // namespace zerna
