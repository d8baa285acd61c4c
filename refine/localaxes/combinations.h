// Orderings of a short list of partners for the site-symmetry search: every
// choice of k of them with the chosen ones first (combine), and every
// permutation (permute). The order of the rows is part of the contract: the
// searches take the first best row.
#pragma once

#include <cstddef>
#include <vector>

namespace zerna {

class AxesSink;

// A row matrix owned by the caller: one ordering per row, 1-based rows and
// columns. It also carries the run state of permute.
struct Rows {
  int nrows = 0, ncols = 0;
  std::vector<int> data;  // row by row
  bool allocated = false;
  // permute: list length and n! of the current run, next row to fill.
  int run_len = 0, run_fact = 0, next = 1;

  int& at(int r, int c) { return data[static_cast<std::size_t>(r - 1) * ncols + (c - 1)]; }
  int at(int r, int c) const { return data[static_cast<std::size_t>(r - 1) * ncols + (c - 1)]; }
  const int* row(int r) const { return data.data() + static_cast<std::size_t>(r - 1) * ncols; }
  void allocate(int r, int c) {
    nrows = r;
    ncols = c;
    data.assign(static_cast<std::size_t>(r) * c, 0);
    allocated = true;
  }
  void release() {
    data.clear();
    nrows = ncols = 0;
    allocated = false;
  }
};

// C(n, k) rows of the n values of `set`: each choice of k positions in
// lexicographic order, the chosen values first (in set order), then the
// others (in set order). Only k = 2 to 5 are enumerated; other k leave the
// rows zero. k < 0 or k > n is a fatal error on `sink`.
void combine(AxesSink& sink, const std::vector<int>& set, int k, Rows& rows);

// Recursive permutations of items(first..last) (1-based), one row per
// complete arrangement; a run starts with first = 1, last = n and fills n!
// rows in the order abc, acb, bac, bca, cba, cab. `items` is back in its
// order after a run; a later run with the same rows starts afresh.
void permute(std::vector<int>& items, int first, int last, Rows& rows);

// Writes into the zero positions of `row` every value of `set` that the
// row does not hold yet, in set order.
void fill_miss(const std::vector<int>& set, int* row, int n);

// Position (1-based) of the first element equal to value; -1 when absent.
int findi(int value, const int* vec, int n);

}  // namespace zerna
