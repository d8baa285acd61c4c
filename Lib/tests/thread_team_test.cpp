// Thread count of a run from zerna.ini and the environment, and the worker
// team: every task runs once whatever the team, and a task's failure
// reaches the caller.
#include "Lib/thread_team.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Keeps the thread's core busy for `d`, as a task's arithmetic does.
void busy(std::chrono::microseconds d) {
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - t0 < d) {
  }
}

TEST(ThreadSetting, IniLineAndEnvironmentVariable) {
  struct Case {
    const char* text;
    int n;
  };
  for (const Case& c : {Case{"", 0}, Case{"THREADS 4\n", 4}, Case{"! comment\n  threads   2  ! two\n", 2},
                        Case{"FILE DIR /tmp\nThreads 6", 6}, Case{"THREADS 0\n", 0}, Case{"THREADS -3\n", 0},
                        Case{"THREADS 2.5\n", 0}, Case{"THREADS\n", 0}, Case{"THREADS 3\nTHREADS x\n", 3},
                        Case{"THREADS 3\nTHREADS 5\n", 5}, Case{"NTHREADS 3\n", 0}})
    EXPECT_EQ(zlib::ini_threads(c.text), c.n) << c.text;
  const char* name = "ZERNA_THREADS_TEST_ONLY";
  unsetenv(name);
  EXPECT_EQ(zlib::env_threads(name), 0);
  setenv(name, " 3 ", 1);
  EXPECT_EQ(zlib::env_threads(name), 3);
  setenv(name, "all", 1);
  EXPECT_EQ(zlib::env_threads(name), 0);
  unsetenv(name);
  EXPECT_GE(zlib::hardware_threads(), 1);
}

TEST(ThreadTeam, EveryTaskOnceOnAnyTeamAndFailuresReachTheCaller) {
  for (int n : {1, 2, 5}) {
    zlib::ThreadTeam team(n);
    EXPECT_EQ(team.size(), n);
    for (int job = 0; job < 3; ++job) {
      std::vector<std::atomic<int>> hits(1000);
      std::atomic<int> bad_member{0};
      team.run(1000, [&](int t, int member) {
        hits[static_cast<size_t>(t)]++;
        if (member < 0 || member >= n) bad_member++;
      });
      for (const auto& h : hits) ASSERT_EQ(h.load(), 1);
      EXPECT_EQ(bad_member.load(), 0);
    }
    std::atomic<int> done{0};
    EXPECT_THROW(team.run(50,
                          [&](int t, int) {
                            done++;
                            if (t == 7) throw std::runtime_error("task 7");
                          }),
                 std::runtime_error);
    EXPECT_EQ(done.load(), 50);  // the others still ran
    team.run(0, [](int, int) { FAIL(); });
  }
}

// Jobs in quick succession, and after pauses long enough for the helpers
// to fall asleep: every task runs once, a failing task reaches the caller,
// and the team goes on.
TEST(ThreadTeam, JobsInSuccessionAndAfterPausesRunEveryTaskOnce) {
  for (int n : {1, 3, 6}) {
    zlib::ThreadTeam team(n);
    std::vector<std::atomic<int>> hits(64);
    for (int job = 0; job < 400; ++job) {
      team.run(job % 3 ? 64 : 1, [&](int t, int) { hits[static_cast<size_t>(t)]++; });
      if (job % 3 == 0) team.run(63, [&](int t, int) { hits[static_cast<size_t>(t + 1)]++; });
      if (job % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_THROW(team.run(8,
                          [&](int t, int) {
                            if (t == 3) throw std::runtime_error("task 3");
                          }),
                 std::runtime_error);
    team.run(64, [&](int t, int) { hits[static_cast<size_t>(t)]++; });
    for (const auto& h : hits) ASSERT_EQ(h.load(), 401) << n;
  }
}

// A team on one core: every helper it wakes takes the caller's core, so
// the caller soon starts jobs alone and wakes the helpers only a
// millisecond into a long job. Short and long jobs, one after the other
// and after pauses, still run every task once and pass a failure on.
TEST(ThreadTeam, OnOneCoreEveryTaskRunsOnceWhetherTheHelpersAreWokenOrNot) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  {
    zlib::ThreadTeam team(4);  // the helpers start on the one core too
    std::vector<std::atomic<int>> hits(48);
    for (int job = 0; job < 60; ++job) {
      const bool long_job = job % 4 == 1;
      team.run(48, [&](int t, int) {
        if (long_job) busy(std::chrono::microseconds(100));
        hits[static_cast<size_t>(t)]++;
      });
      if (job % 20 == 19) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_THROW(team.run(48,
                          [&](int t, int) {
                            busy(std::chrono::microseconds(50));
                            if (t == 40) throw std::runtime_error("task 40");
                          }),
                 std::runtime_error);
    for (const auto& h : hits) EXPECT_EQ(h.load(), 60);
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
}

// Helpers watch for the next job only for a while: a team whose job
// waits on one long task, and a team between jobs, keep no core busy.
// A watch that never ended would burn a core per helper here.
TEST(ThreadTeam, WaitingAndIdleHelpersTakeNoCores) {
  auto cpu_ms = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return 1e3 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
  };
  const int n = std::max(2, std::min(4, zlib::hardware_threads()));
  zlib::ThreadTeam team(n);
  std::atomic<int> hits{0};
  // Short jobs a little apart, as a cycle runs them: the helpers fall
  // asleep between them, are woken promptly, and then watch longer.
  for (int job = 0; job < 200; ++job) {
    team.run(4 * n, [&](int, int) {
      busy(std::chrono::microseconds(job < 40 ? 30 : 0));
      hits++;
    });
    if (job < 40) std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  const double c0 = cpu_ms();
  team.run(n, [&](int t, int) {
    if (t == 0) std::this_thread::sleep_for(std::chrono::milliseconds(60));
    hits++;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  const double used = cpu_ms() - c0;
  EXPECT_EQ(hits.load(), 200 * 4 * n + n);
  // Each helper watches for well under a millisecond; spinning through
  // the two pauses would take about 120 ms a helper.
  EXPECT_LT(used, 30.0) << n << " threads";
}

}  // namespace
