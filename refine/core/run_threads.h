// The threads of a run: how many, and the one worker team that the
// reflection passes, the normal-matrix accumulation and the dense solvers
// share. Work is always cut into tasks fixed by the problem alone, so the
// results are the same for any count.
#pragma once

#include "Lib/thread_team.h"

namespace zerna {

struct ZernaState;

// Threads the run uses: its setting, every core when it has none.
int run_threads(const ZernaState& st);

// The team of run_threads(st) threads (made on first use and whenever the
// count changed since).
zlib::ThreadTeam& run_team(ZernaState& st);

// Below this order a pass over a matrix takes less time than waking the
// team: it runs on the calling thread. From a few hundred variables on,
// a pass that reads the packed matrix column by column waits on memory
// longer than the team takes to meet.
constexpr int kTeamMatrixOrder = 256;

// The run's team for a job over a matrix of `order` variables, or none
// (the calling thread alone) below kTeamMatrixOrder.
zlib::ThreadTeam* matrix_team(ZernaState& st, int order);

// Sets the run's count (0: every core); OpenBLAS computes each call on
// the thread that makes it, the team sharing the calls out.
void set_run_threads(ZernaState& st, int n);

}  // namespace zerna
