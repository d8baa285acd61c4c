// Which threads evaluate the shared potential of a run: the tests of the
// threaded potential passes ask that one thread does with THREADS 1 and
// several do with more.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "properties/integration/integ_records.h"
#include "properties/state/vzerna_state.h"

namespace vzerna::vztest {

// Wraps the shared evaluator of `ps` from now on; keep it alive while the
// run that uses it goes on.
class PotentialThreads {
 public:
  explicit PotentialThreads(PotentialServices& ps) {
    const auto real = ps.shared_potential;
    ps.shared_potential = [real, this](VZernaState& st) -> std::function<double(const Vec3&)> {
      const std::function<double(const Vec3&)> f = real(st);
      return [f, this](const Vec3& r) {
        {
          std::lock_guard<std::mutex> lock(mu_);
          ids_.insert(std::this_thread::get_id());
        }
        return f(r);
      };
    };
  }
  PotentialThreads(const PotentialThreads&) = delete;
  PotentialThreads& operator=(const PotentialThreads&) = delete;
  size_t count() {
    std::lock_guard<std::mutex> lock(mu_);
    return ids_.size();
  }

 private:
  std::mutex mu_;
  std::set<std::thread::id> ids_;
};

}  // namespace vzerna::vztest
