// The threads of the properties program's parallel passes (maps, potential
// planes, Fourier sums, basin integration): the suite's one limit
// (Lib/thread_team.h) -- ZERNA_THREADS, else the "THREADS n" line of
// zerna.ini -- and every core without one.
#pragma once

#include <algorithm>

#include "Lib/thread_team.h"

namespace vzerna {

struct VZernaState;

int run_threads(const VZernaState& st);

// Runs f(task, member) for every task of [0, ntasks) on at most
// run_threads(st) threads (on the calling thread alone when only one is
// allowed or useful). Tasks write only their own output, so the numbers do
// not depend on the thread count.
template <class F>
void run_parallel(const VZernaState& st, int ntasks, const F& f) {
  const int n = std::min(run_threads(st), ntasks);
  if (n <= 1) {
    for (int t = 0; t < ntasks; ++t) f(t, 0);
    return;
  }
  zlib::ThreadTeam team(n);
  zlib::run_tasks(&team, ntasks, f);
}

}  // namespace vzerna
