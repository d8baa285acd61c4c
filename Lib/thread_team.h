// A team of worker threads for the parallel passes of the programs. A job
// is a number of tasks, each taken by whichever thread is free; a task
// must write only its own output, so that the result never depends on
// which thread ran it or on how many there are. The calling thread works
// as member 0. Helpers sleep between jobs: watching for every next job by
// spinning or yielding slowed a busy machine more than the wake-ups cost.
// Only while a `TeamHold` lives, for a quick run of jobs with little in
// between (the steps of a factorisation, the chunks of a pass), do they
// watch for the next one, for at most 2 ms: there a wake-up per step (tens
// of microseconds on a virtual machine) would cost more.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zlib {

// Threads a run may use: the `THREADS n` line of an initialisation file
// (`ini_threads`) and the environment variable ZERNA_THREADS, which wins;
// every core when neither gives a count of at least 1.
int hardware_threads();
// The count of the last "THREADS n" line of the text (words in any case)
// whose count is a whole number of at least 1; 0 when there is none.
int ini_threads(const std::string& ini_text);
// The count the environment variable asks for, 0 when unset or invalid.
int env_threads(const char* name = "ZERNA_THREADS");
// The count ZERNA_THREADS asks for, else the "THREADS n" line of the
// initialisation file at `ini_path`; 0 when neither gives one. `from`, if
// given, gets "ZERNA_THREADS" or "zerna.ini".
int configured_threads(const std::string& ini_path, std::string* from = nullptr);

class ThreadTeam {
 public:
  // A team of n threads in all (at least 1); the n - 1 helpers start here.
  explicit ThreadTeam(int n);
  ~ThreadTeam();
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;

  int size() const { return static_cast<int>(helpers_.size()) + 1; }

  // Runs fn(task, member) for every task of [0, ntasks) and returns when
  // all are done. The first exception a task throws is thrown again here
  // (the other tasks still run).
  void run(int ntasks, const std::function<void(int, int)>& fn);

 private:
  friend class TeamHold;
  bool held() const { return holds_.load(std::memory_order_relaxed) > 0; }
  void work(int member);
  void take_tasks(int member);

  std::vector<std::thread> helpers_;
  std::mutex mu_;
  std::condition_variable start_, done_;
  const std::function<void(int, int)>* fn_ = nullptr;
  int ntasks_ = 0;
  std::atomic<int> next_{0};        // next task to hand out
  std::atomic<int> running_{0};     // helpers still inside the current job
  std::atomic<uint64_t> job_{0};    // job number, to wake the helpers once per job
  std::atomic<bool> stop_{false};
  std::atomic<int> holds_{0};       // TeamHold objects alive
  std::exception_ptr error_;
};

// Keeps the helpers of `team` (may be null) watching for the next job
// while it lives.
class TeamHold {
 public:
  explicit TeamHold(ThreadTeam* team) : team_(team && team->size() > 1 ? team : nullptr) {
    if (team_) team_->holds_.fetch_add(1, std::memory_order_relaxed);
  }
  ~TeamHold() {
    if (team_) team_->holds_.fetch_sub(1, std::memory_order_relaxed);
  }
  TeamHold(const TeamHold&) = delete;
  TeamHold& operator=(const TeamHold&) = delete;

 private:
  ThreadTeam* team_;
};

// Runs f(task, member) for every task of [0, ntasks) on the team, or one
// after the other on the calling thread (member 0) without one.
template <class F>
void run_tasks(ThreadTeam* team, int ntasks, const F& f) {
  if (team && team->size() > 1 && ntasks > 1) {
    team->run(ntasks, [&f](int task, int member) { f(task, member); });
  } else {
    for (int t = 0; t < ntasks; ++t) f(t, 0);
  }
}

}  // namespace zlib
