// A team of worker threads for the parallel passes of the programs. A job
// is a number of tasks, each taken by whichever thread is free; a task
// must write only its own output, so that the result never depends on
// which thread ran it or on how many there are. The calling thread works
// as member 0. Between jobs a helper watches for the next one, then
// sleeps: a job that follows at once then costs no wake-up. Once 16
// wake-ups in a row have come promptly, and while the team has a core for
// each thread, it watches for 60 us after the job has ended (a cycle's
// jobs mostly follow each other that closely); otherwise for a few
// microseconds, as longer watching takes a busy machine's cores from the
// threads that have work.
// The caller waits for the last helper by watching, then by
// giving its core away for up to 200 us, and only then sleeps: it is the
// one that carries the run on.
// When no core is free, a woken helper waits for one for a scheduler tick
// (milliseconds), often on the caller's own core, which it then takes: a
// short job would wait longer for its helpers than it lasts. So once two
// wake-ups in a row have cost the caller its core, or the first helper to
// answer one came more than a millisecond late, the caller starts each job
// alone and wakes the helpers only when the job is still running a
// millisecond later; a wake-up answered promptly, the caller keeping its
// core, ends that.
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
// when neither gives a count of at least 1, every core this returns: the
// cores the process may run on (its affinity, which taskset or a batch
// queue's cpuset narrows), at least 1.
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
  // (the other tasks still run). A helper that wakes too late for a job
  // misses it: the job ends with its last task, not with its last helper.
  void run(int ntasks, const std::function<void(int, int)>& fn);

 private:
  void work(int member);
  // Runs one task; false when none is left.
  bool take_task(int member);
  // Wakes the sleeping helpers (under mu_), noting when.
  void wake_sleepers();

  std::vector<std::thread> helpers_;
  std::mutex mu_;
  std::condition_variable start_, done_;
  // The job: written by the caller while no helper is inside a job, then
  // opened.
  const std::function<void(int, int)>* fn_ = nullptr;
  int ntasks_ = 0;
  std::atomic<int> next_{0};        // next task to hand out
  std::atomic<int> finished_{0};    // tasks done
  std::atomic<uint64_t> job_{0};    // job number, to wake the helpers once per job
  std::atomic<bool> open_{false};   // tasks may be taken
  std::atomic<int> inside_{0};      // helpers between entering and leaving a job
  std::atomic<bool> stop_{false};
  int sleepers_ = 0;                // helpers asleep on start_ (under mu_)
  bool caller_asleep_ = false;      // the caller asleep on done_ (under mu_)
  std::exception_ptr error_;
  // Wake-ups of this job: when the sleepers were woken (steady clock, ns;
  // 0 when they were not), and how long the first helper to enter after
  // that took (ns; -1 while none has).
  std::atomic<int64_t> woken_at_{0};
  std::atomic<int64_t> answer_{-1};
  // The caller's: the last wake-up was answered late, and how many wake-ups
  // in a row cost it its core.
  bool late_ = false;
  int displaced_ = 0;
  int prompt_ = 0;  // wake-ups in a row answered promptly
  // The team has a core for each thread (of those the process may run on
  // when it was made).
  bool fits_cores_ = false;
  // Helpers watch longer after a job (the caller's, from its last job).
  std::atomic<bool> linger_{false};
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
