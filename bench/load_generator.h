// A load for the benchmarks that time work beside other programs.
#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "Lib/thread_team.h"

namespace zbench {

// Threads that keep every other core this process may run on busy (the
// cores of its affinity, which taskset narrows), at least one.
inline int usable_cores() { return zlib::hardware_threads(); }
inline int other_cores() { return std::max(1, usable_cores() - 1); }

// Threads that keep busy every core a job of `threads` threads leaves free,
// at least one: the job has its cores, the rest of the machine is taken.
inline int cores_left_by(int threads) { return std::max(1, usable_cores() - threads); }

// Busy threads on the other cores of the machine, each doing arithmetic
// until it is told to stop, as the programs of a shared machine keep them.
class LoadGenerator {
 public:
  explicit LoadGenerator(int n) {
    for (int i = 0; i < n; ++i)
      threads_.emplace_back([this, i] {
        float x = 1.0f + static_cast<float>(i);
        while (!stop_.load(std::memory_order_relaxed))
          for (int k = 0; k < 4096; ++k) x = x * 0.9999f + 1.0e-4f;
        sink_.fetch_add(static_cast<int>(x), std::memory_order_relaxed);
      });
  }
  ~LoadGenerator() {
    stop_.store(true);
    for (std::thread& t : threads_) t.join();
  }
  LoadGenerator(const LoadGenerator&) = delete;
  LoadGenerator& operator=(const LoadGenerator&) = delete;

 private:
  std::vector<std::thread> threads_;
  std::atomic<bool> stop_{false};
  std::atomic<int> sink_{0};
};

}  // namespace zbench
