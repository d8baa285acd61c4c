// Dense linear algebra on several cores with results that do not depend on
// the number of cores: the work is cut into blocks fixed by the matrix size
// alone, each block is one single-threaded BLAS/LAPACK call sequence, and
// the run's worker team (core/run_threads.h) only decides who computes
// which block.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#include <cblas.h>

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

// Zero-filled work array in memory of its own, aligned to 2 MiB and marked
// for huge pages: faulting in the fresh 4 KiB pages of a large matrix one by
// one costs, on some virtual machines, more than the arithmetic done on it.
template <class T>
class MappedArray {
 public:
  explicit MappedArray(std::size_t n) : n_(n) {
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    bytes_ = (std::max<std::size_t>(n, 1) * sizeof(T) + kHuge - 1) / kHuge * kHuge;
    void* p = mmap(nullptr, bytes_ + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // Keep the aligned stretch, give back the ends.
    char* base = static_cast<char*>(p);
    const std::size_t head = (kHuge - reinterpret_cast<std::uintptr_t>(base) % kHuge) % kHuge;
    if (head > 0) munmap(base, head);
    if (kHuge - head > 0) munmap(base + head + bytes_, kHuge - head);
    p_ = reinterpret_cast<T*>(base + head);
    madvise(p_, bytes_, MADV_HUGEPAGE);
  }
  ~MappedArray() { munmap(p_, bytes_); }
  MappedArray(const MappedArray&) = delete;
  MappedArray& operator=(const MappedArray&) = delete;
  T* data() { return p_; }
  const T* data() const { return p_; }
  std::size_t size() const { return n_; }
  T& operator[](std::size_t i) { return p_[i]; }
  const T& operator[](std::size_t i) const { return p_[i]; }

 private:
  std::size_t n_, bytes_ = 0;
  T* p_ = nullptr;
};

}  // namespace zerna
