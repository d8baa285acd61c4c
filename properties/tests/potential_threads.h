// Which threads evaluate the shared potential of a run: the tests of the
// threaded potential passes ask that one thread does with THREADS 1 and
// several do with more. On a busy machine the caller alone may finish a
// pass before a helper gets a core, so when several are expected the first
// evaluation waits (up to seconds) for another thread to come: a pass on
// the team has its other tasks taken meanwhile, a pass on one thread never
// sees one.
#pragma once

#include <chrono>
#include <condition_variable>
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
  PotentialThreads(PotentialServices& ps, bool several) : wait_(several) {
    const auto real = ps.shared_potential;
    ps.shared_potential = [real, this](VZernaState& st) -> std::function<double(const Vec3&)> {
      const std::function<double(const Vec3&)> f = real(st);
      return [f, this](const Vec3& r) {
        {
          std::unique_lock<std::mutex> lock(mu_);
          ids_.insert(std::this_thread::get_id());
          if (ids_.size() > 1) {
            came_.notify_all();
          } else if (wait_) {
            wait_ = false;
            came_.wait_for(lock, std::chrono::seconds(5), [this] { return ids_.size() > 1; });
          }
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
  std::condition_variable came_;
  bool wait_;
  std::set<std::thread::id> ids_;
};

}  // namespace vzerna::vztest
