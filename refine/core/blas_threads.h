// Dense linear algebra on several cores with results that do not depend on
// the number of cores: the work is cut into blocks fixed by the matrix size
// alone, each block is one single-threaded BLAS/LAPACK call sequence, and
// the run's worker team (core/run_threads.h) only decides who computes
// which block.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#include <cblas.h>

#include "core/work_memory.h"

namespace zerna {

// OpenBLAS computes one call alone for as long as this lives: its own
// threads would split a call in a way that changes the rounding with the
// thread count. The previous setting comes back afterwards.
class BlasSingleThread {
 public:
  BlasSingleThread() : previous_(openblas_get_num_threads()) {
    if (previous_ != 1) openblas_set_num_threads(1);
  }
  ~BlasSingleThread() {
    if (previous_ != 1) openblas_set_num_threads(previous_);
  }
  BlasSingleThread(const BlasSingleThread&) = delete;
  BlasSingleThread& operator=(const BlasSingleThread&) = delete;

 private:
  int previous_;
};

}  // namespace zerna
