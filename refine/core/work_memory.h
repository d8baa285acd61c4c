// Work arrays of the dense solvers and the reflection passes in memory of
// their own.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace zerna {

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
  // Elements the mapping holds (whole huge pages).
  std::size_t capacity() const { return bytes_ / sizeof(T); }
  T& operator[](std::size_t i) { return p_[i]; }
  const T& operator[](std::size_t i) const { return p_[i]; }

 private:
  std::size_t n_, bytes_ = 0;
  T* p_ = nullptr;
};

// Work memory that outlives one call: a cycle asks for the same sizes as
// the one before, and fresh pages (zeroed by the kernel, huge ones at that)
// would cost more than the work done on them. Grows to the largest size
// asked for and keeps it; the contents of get() are whatever the last user
// left. A copy starts empty.
template <class T>
class ScratchArray {
 public:
  ScratchArray() = default;
  ScratchArray(const ScratchArray&) {}
  ScratchArray& operator=(const ScratchArray&) {
    return *this;
  }
  ScratchArray(ScratchArray&&) noexcept = default;
  ScratchArray& operator=(ScratchArray&&) noexcept = default;

  // At least n elements. A smaller array asked for first (a refinement's
  // first steps have fewer variables) keeps its mapping while the larger
  // one fits in it: a new one is zeroed by the kernel again.
  T* get(std::size_t n) {
    if (!a_ || a_->capacity() < n) {
      a_.reset();
      a_ = std::make_unique<MappedArray<T>>(n);
    }
    return a_->data();
  }
  void release() { a_.reset(); }

 private:
  std::unique_ptr<MappedArray<T>> a_;
};

}  // namespace zerna
