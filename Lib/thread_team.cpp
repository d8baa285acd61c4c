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

// While `held` says so, and for at most kWatch, watches `ready`; true
// when it came true.
template <class H, class F>
bool watch(const H& held, const F& ready) {
  constexpr auto kWatch = std::chrono::milliseconds(2);
  if (!held()) return ready();
  const auto t0 = std::chrono::steady_clock::now();
  for (;;) {
    for (int k = 0; k < 64; ++k) {
      if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (!held() || std::chrono::steady_clock::now() - t0 > kWatch) return ready();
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
  }
}

void ThreadTeam::work(int member) {
  uint64_t seen = 0;
  for (;;) {
    if (!watch([this] { return held(); }, [&] { return stop_.load(std::memory_order_acquire) || job_.load(std::memory_order_acquire) != seen; })) {
      std::unique_lock<std::mutex> lock(mu_);
      start_.wait(lock, [&] { return stop_.load() || job_.load() != seen; });
    }
    if (stop_.load(std::memory_order_acquire)) return;
    seen = job_.load(std::memory_order_acquire);
    take_tasks(member);
    if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      // The caller may be asleep: wake it under the lock it tests under.
      std::lock_guard<std::mutex> lock(mu_);
      done_.notify_one();
    }
  }
}

void ThreadTeam::run(int ntasks, const std::function<void(int, int)>& fn) {
  if (ntasks <= 0) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    fn_ = &fn;
    ntasks_ = ntasks;
    next_.store(0, std::memory_order_relaxed);
    error_ = nullptr;
    running_.store(static_cast<int>(helpers_.size()), std::memory_order_relaxed);
    job_.fetch_add(1, std::memory_order_release);
  }
  start_.notify_all();
  take_tasks(0);
  std::exception_ptr e;
  if (!watch([this] { return held(); }, [this] { return running_.load(std::memory_order_acquire) == 0; })) {
    std::unique_lock<std::mutex> lock(mu_);
    done_.wait(lock, [&] { return running_.load() == 0; });
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    fn_ = nullptr;
    e = error_;
  }
  if (e) std::rethrow_exception(e);
}

}  // namespace zlib
