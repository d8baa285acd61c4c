// Worker team of the parallel passes, and the thread count of a run.
#include "Lib/thread_team.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sched.h>
#include <sys/resource.h>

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

// A wake-up answered later than this found no free core: on an idle
// machine helpers answer in tens of microseconds, on a full one after a
// scheduler tick (4 ms at 250 Hz). Also how long a job runs on the caller
// alone before it wakes the helpers while answers come late.
constexpr int64_t kLateNs = 1000000;

// Times the calling thread lost its core to another thread.
long preempted() {
  rusage u{};
  return getrusage(RUSAGE_THREAD, &u) == 0 ? u.ru_nivcsw : 0;
}

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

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

constexpr auto kWatch = std::chrono::microseconds(4);
// How long a helper watches after a job has ended while wake-ups come
// promptly: most jobs of a refinement cycle follow the one before within
// tens of microseconds, and waking seven helpers costs the caller about
// 60 us on a virtual machine. The watch starts when the job ends, not when
// the helper's last task does, but lasts no longer than kLingerOpen while
// the job goes on.
constexpr auto kLinger = std::chrono::microseconds(60);
constexpr auto kLingerOpen = std::chrono::microseconds(400);
// Wake-ups in a row answered promptly, the caller keeping its core, before
// the helpers linger: a busy machine answers some promptly too.
constexpr int kPromptStreak = 16;

// Watches `ready` for at most `limit`, the time counted from when `open`
// is last seen true (and for at most `open_limit` in all); true when
// `ready` came true.
template <class F, class G>
bool watch(const F& ready, std::chrono::microseconds limit, const G& open,
           std::chrono::microseconds open_limit = std::chrono::microseconds(0)) {
  const auto start = std::chrono::steady_clock::now();
  auto t0 = start;
  for (;;) {
    for (int k = 0; k < 16; ++k) {
      if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    const auto t = std::chrono::steady_clock::now();
    if (open() && t - start < open_limit) t0 = t;
    if (t - t0 > limit) return ready();
  }
}

template <class F>
bool watch(const F& ready) {
  return watch(ready, kWatch, [] { return false; });
}

}  // namespace

int hardware_threads() {
  // The cores this process may run on: a batch queue's cpuset or taskset
  // narrows them, and a team of every core of the machine on a few of them
  // would only wait for its own threads.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) >= 1) return CPU_COUNT(&set);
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

ThreadTeam::ThreadTeam(int n) : fits_cores_(n <= hardware_threads()) {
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

bool ThreadTeam::take_task(int member) {
  const int task = next_.fetch_add(1, std::memory_order_relaxed);
  if (task >= ntasks_) return false;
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
  return true;
}

void ThreadTeam::wake_sleepers() {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A helper that goes to sleep after this sees the job first.
    wake = sleepers_ > 0;
    if (wake) woken_at_.store(now_ns(), std::memory_order_release);
  }
  if (wake) start_.notify_all();
}

void ThreadTeam::work(int member) {
  uint64_t seen = 0;
  auto ready = [&] { return stop_.load(std::memory_order_acquire) || job_.load(std::memory_order_acquire) != seen; };
  for (;;) {
    const bool linger = linger_.load(std::memory_order_relaxed);
    if (!watch(ready, linger ? kLinger : kWatch, [this] { return open_.load(std::memory_order_relaxed); },
               linger ? kLingerOpen : std::chrono::microseconds(0))) {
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
    if (open_.load(std::memory_order_seq_cst)) {
      const int64_t woken = woken_at_.load(std::memory_order_acquire);
      int64_t none = -1;
      if (woken != 0) answer_.compare_exchange_strong(none, now_ns() - woken, std::memory_order_relaxed);
      while (take_task(member)) {
      }
    }
    inside_.fetch_sub(1, std::memory_order_release);
  }
}

void ThreadTeam::run(int ntasks, const std::function<void(int, int)>& fn) {
  if (ntasks <= 0) return;
  // Helpers still inside the last job (past its last task) leave first.
  while (inside_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  const int64_t opened = now_ns();
  {
    std::lock_guard<std::mutex> lock(mu_);
    fn_ = &fn;
    ntasks_ = ntasks;
    next_.store(0, std::memory_order_relaxed);
    finished_.store(0, std::memory_order_relaxed);
    error_ = nullptr;
    woken_at_.store(0, std::memory_order_relaxed);
    answer_.store(-1, std::memory_order_relaxed);
    open_.store(true, std::memory_order_seq_cst);
    job_.fetch_add(1, std::memory_order_release);
  }
  // Helpers still watching join either way.
  bool woke = !late_;
  long displaced = 0;
  if (woke) {
    displaced = preempted();
    wake_sleepers();
  }
  while (take_task(0)) {
    if (!woke && next_.load(std::memory_order_relaxed) < ntasks && now_ns() - opened > kLateNs) {
      displaced = preempted();
      wake_sleepers();
      woke = true;
    }
  }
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
  // An answer, or none for longer than a prompt one takes, says whether
  // the next jobs should wake the helpers at their start.
  const int64_t woken = woken_at_.load(std::memory_order_acquire);
  if (woken != 0) {
    const int64_t answer = answer_.load(std::memory_order_relaxed);
    // One lost core may be the system's own business; two in a row are not.
    if (preempted() != displaced) {
      if (++displaced_ >= 2) late_ = true;
      prompt_ = 0;
    } else {
      displaced_ = 0;
      if (answer >= 0)
        late_ = answer > kLateNs;
      else if (now_ns() - woken > kLateNs)
        late_ = true;
      prompt_ = late_ || answer < 0 ? 0 : prompt_ + 1;
    }
  }
  // On a busy machine, or with more threads than cores, a watching helper
  // takes a core another thread needs.
  linger_.store(prompt_ >= kPromptStreak && fits_cores_, std::memory_order_relaxed);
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
