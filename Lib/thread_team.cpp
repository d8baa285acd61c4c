// Worker team of the parallel passes, and the thread count of a run.
#include "Lib/thread_team.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zlib {

namespace {

// A whole number of at least 1, else 0.
int count_of(const std::string& word) {
  if (word.empty() || word.size() > 6) return 0;
  for (char c : word)
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
  return std::atoi(word.c_str());
}

// How long the caller gives its core away before it sleeps at the end of
// a job: longer than most waits for the last helper's task.
constexpr auto kCallerYield = std::chrono::microseconds(200);

// Gives the core away while `ready` is false, for at most `limit` (to any
// thread that has work for it); true when it came true.
template <class F>
bool yield_until(const F& ready, std::chrono::microseconds limit) {
  const auto t0 = std::chrono::steady_clock::now();
  for (;;) {
    if (ready()) return true;
    std::this_thread::yield();
    if (std::chrono::steady_clock::now() - t0 > limit) return ready();
  }
}

// Watches `ready` for at most kWatch; true when it came true.
template <class F>
bool watch(const F& ready) {
  constexpr auto kWatch = std::chrono::microseconds(4);
  const auto t0 = std::chrono::steady_clock::now();
  for (;;) {
    for (int k = 0; k < 16; ++k) {
      if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (std::chrono::steady_clock::now() - t0 > kWatch) return ready();
  }
}

}  // namespace

int hardware_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n >= 1 ? static_cast<int>(n) : 1;
}

int ini_threads(const std::string& ini_text) {
  std::istringstream in(ini_text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, value;
    if (!(words >> key)) continue;
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (key != "THREADS") continue;
    words >> value;
    if (count_of(value) >= 1) n = count_of(value);
  }
  return n;
}

int env_threads(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return 0;
  std::string w(v);
  while (!w.empty() && std::isspace(static_cast<unsigned char>(w.back()))) w.pop_back();
  while (!w.empty() && std::isspace(static_cast<unsigned char>(w.front()))) w.erase(w.begin());
  return count_of(w);
}

int configured_threads(const std::string& ini_path, std::string* from) {
  int n = env_threads();
  if (from) *from = "ZERNA_THREADS";
  if (n > 0) return n;
  std::ifstream ini(ini_path);
  std::ostringstream text;
  if (ini) text << ini.rdbuf();
  if (from) *from = "zerna.ini";
  return ini_threads(text.str());
}

ThreadTeam::ThreadTeam(int n) {
  for (int m = 1; m < n; ++m) helpers_.emplace_back([this, m] { work(m); });
}

ThreadTeam::~ThreadTeam() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_.store(true);
  }
  start_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

void ThreadTeam::take_tasks(int member) {
  for (;;) {
    const int task = next_.fetch_add(1, std::memory_order_relaxed);
    if (task >= ntasks_) return;
    try {
      (*fn_)(task, member);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mu_);
      if (!error_) error_ = std::current_exception();
    }
    if (finished_.fetch_add(1, std::memory_order_acq_rel) + 1 == ntasks_ && member != 0) {
      // The caller may be asleep: wake it under the lock it tests under.
      std::lock_guard<std::mutex> lock(mu_);
      if (caller_asleep_) done_.notify_one();
    }
  }
}

void ThreadTeam::work(int member) {
  uint64_t seen = 0;
  auto ready = [&] { return stop_.load(std::memory_order_acquire) || job_.load(std::memory_order_acquire) != seen; };
  for (;;) {
    if (!watch(ready)) {
      std::unique_lock<std::mutex> lock(mu_);
      ++sleepers_;
      start_.wait(lock, ready);
      --sleepers_;
    }
    if (stop_.load(std::memory_order_acquire)) return;
    seen = job_.load(std::memory_order_acquire);
    // Enter, then look: either the caller sees this helper inside before it
    // writes the next job, or the helper sees the job closed.
    inside_.fetch_add(1, std::memory_order_seq_cst);
    if (open_.load(std::memory_order_seq_cst)) take_tasks(member);
    inside_.fetch_sub(1, std::memory_order_release);
  }
}

void ThreadTeam::run(int ntasks, const std::function<void(int, int)>& fn) {
  if (ntasks <= 0) return;
  // Helpers still inside the last job (past its last task) leave first.
  while (inside_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    fn_ = &fn;
    ntasks_ = ntasks;
    next_.store(0, std::memory_order_relaxed);
    finished_.store(0, std::memory_order_relaxed);
    error_ = nullptr;
    open_.store(true, std::memory_order_seq_cst);
    job_.fetch_add(1, std::memory_order_release);
    // A helper that goes to sleep after this sees the new job first.
    wake = sleepers_ > 0;
  }
  if (wake) start_.notify_all();
  take_tasks(0);
  auto done = [this, ntasks] { return finished_.load(std::memory_order_acquire) == ntasks; };
  // The caller goes on with the run as soon as the job ends: asleep, it
  // would first wait for its wake-up, about 20 us on a virtual machine.
  if (!watch(done) && !yield_until(done, kCallerYield)) {
    std::unique_lock<std::mutex> lock(mu_);
    caller_asleep_ = true;
    done_.wait(lock, done);
    caller_asleep_ = false;
  }
  open_.store(false, std::memory_order_seq_cst);
  std::exception_ptr e;
  {
    std::lock_guard<std::mutex> lock(mu_);
    fn_ = nullptr;
    e = error_;
  }
  // Before `fn` goes, no helper may still be about to call it: one that
  // took a task has finished it, and one inside past the last task reads
  // only the counters. The next job waits for them to leave.
  if (e) std::rethrow_exception(e);
}

}  // namespace zlib
