// Combinations and permutations of partner lists.
#include "localaxes/combinations.h"

#include <sstream>

#include "Lib/fortran_io.h"
#include "Lib/interpolation.h"
#include "modelview/model_view.h"

namespace zerna {

int findi(int value, const int* vec, int n) {
  for (int i = 0; i < n; ++i)
    if (vec[i] == value) return i + 1;
  return -1;
}

void fill_miss(const std::vector<int>& set, int* row, int n) {
  for (int v : set) {
    if (findi(v, row, n) > 0) continue;
    // Zero marks a free slot, so a zero in the set can't be told from a gap. Once the row is full,
    // further values are dropped.
    const int z = findi(0, row, n);
    if (z > 0) row[z - 1] = v;
  }
}

void combine(AxesSink& sink, const std::vector<int>& set, int k, Rows& rows) {
  const int n = static_cast<int>(set.size());
  if (n < 0 || k < 0 || n < k)
    axes_fatal(sink, 0, fio::fmt("(A,2I5,A)", {" ERROR IN BINOMIALCOEF(", n, k, ")"}));
  const int c = n == k ? 1 : [&] {
    std::ostringstream none;
    return zlib::binomialcoef(n, k, none);
  }();
  rows.release();
  rows.allocate(c, n);
  if (k < 2 || k > 5) return;
  int r = 0;
  int pos[5] = {0, 0, 0, 0, 0};
  // Positions i1 < i2 < ... < ik, the first slowest: an odometer over k digits.
  for (int i = 0; i < k; ++i) pos[i] = i;
  while (true) {
    ++r;
    int* row = rows.data.data() + static_cast<size_t>(r - 1) * n;
    for (int i = 0; i < k; ++i) row[i] = set[static_cast<size_t>(pos[i])];
    // allocate zeroed the row, so the slots after the k chosen values are free. Values are
    // matched, not positions: a duplicate in the set is not added again and leaves a trailing
    // zero.
    fill_miss(set, row, n);
    // Digit i peaks at n - k + i. With n = 4, k = 2, positions 0,3 have the last digit at its peak
    // 3, so the first steps to 1 and the last restarts at 2.
    int i = k - 1;
    while (i >= 0 && pos[i] == n - k + i) --i;
    if (i < 0) break;
    ++pos[i];
    for (int j = i + 1; j < k; ++j) pos[j] = pos[j - 1] + 1;
  }
}

void permute(std::vector<int>& items, int first, int last, Rows& rows) {
  const int n = static_cast<int>(items.size());
  if (rows.allocated) {
    if (n == rows.run_len && rows.nrows == rows.run_fact) {
      // Recursive calls also pass here: while next is within n! they keep filling the same rows.
      if (rows.next > rows.run_fact) rows.release();  // an earlier run is complete
    } else {
      rows.release();
    }
  }
  if (!rows.allocated) {
    rows.run_len = n;
    rows.run_fact = zlib::factorial_n(n);
    rows.allocate(rows.run_fact, n);
    rows.next = 1;
  }
  if (first == last) {
    if (rows.next <= rows.nrows)
      for (int c = 1; c <= n; ++c) rows.at(rows.next, c) = items[static_cast<size_t>(c - 1)];
    ++rows.next;
    return;
  }
  for (int i = first; i <= last; ++i) {
    std::swap(items[static_cast<size_t>(first - 1)], items[static_cast<size_t>(i - 1)]);
    permute(items, first + 1, last, rows);
    // Undoing the swap gives the next i the same starting order.
    std::swap(items[static_cast<size_t>(first - 1)], items[static_cast<size_t>(i - 1)]);
  }
}

}  // namespace zerna
