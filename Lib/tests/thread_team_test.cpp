// Thread count of a run from zerna.ini and the environment, and the worker
// team: every task runs once whatever the team, and a task's failure
// reaches the caller.
#include "Lib/thread_team.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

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

// While held, the helpers watch for jobs instead of sleeping; a pause
// longer than their watch sends them to sleep, and the next job still
// wakes them. Nested holds, a hold without a team, and a failing task
// under a hold change nothing of what runs.
TEST(ThreadTeam, HeldTeamRunsEveryTaskOnceAndSleepsAgain) {
  zlib::TeamHold no_team(nullptr);
  for (int n : {1, 3, 6}) {
    zlib::ThreadTeam team(n);
    std::vector<std::atomic<int>> hits(64);
    {
      zlib::TeamHold outer(&team);
      for (int job = 0; job < 200; ++job) {
        zlib::TeamHold inner(job % 2 ? &team : nullptr);
        team.run(64, [&](int t, int) { hits[static_cast<size_t>(t)]++; });
        if (job % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_THROW(team.run(8,
                            [&](int t, int) {
                              if (t == 3) throw std::runtime_error("task 3");
                            }),
                   std::runtime_error);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    team.run(64, [&](int t, int) { hits[static_cast<size_t>(t)]++; });
    for (const auto& h : hits) ASSERT_EQ(h.load(), 201) << n;
  }
}

}  // namespace
