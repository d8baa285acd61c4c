// The run's thread count and its worker team.
#include "core/run_threads.h"

#include <cblas.h>

#include <memory>

#include "state/zerna_state.h"

// OpenBLAS (its threaded build) starts a pool of threads as it loads; they
// watch for work, yielding the processor in a loop, for a while after the
// start and after every call they share. The program never gives OpenBLAS
// a call to share, so the pool only takes cores: it is stopped where the
// library offers the call (its own fork handler uses it). A later call on
// more threads would start the pool again.
extern "C" int blas_thread_shutdown_(void) __attribute__((weak));

namespace zerna {

int run_threads(const ZernaState& st) {
  return st.options.THREADS >= 1 ? st.options.THREADS : zlib::hardware_threads();
}

zlib::ThreadTeam& run_team(ZernaState& st) {
  auto& team = st.options.team;
  const int n = run_threads(st);
  if (!team || team->size() != n) team = std::make_shared<zlib::ThreadTeam>(n);
  return *team;
}

zlib::ThreadTeam* matrix_team(ZernaState& st, int order) { return order < kTeamMatrixOrder ? nullptr : &run_team(st); }

void set_run_threads(ZernaState& st, int n) {
  st.options.THREADS = n > 0 ? n : 0;
  // Every BLAS and LAPACK call of the program is one block of work of the
  // team: OpenBLAS's own threads would only compete with the team's (and
  // split a call by their number, which changes its rounding).
  // Setting the count starts a stopped pool again: once it is 1 (the pool
  // stopped, or never more than the caller), a later state leaves it.
  if (openblas_get_num_threads() == 1) return;
  openblas_set_num_threads(1);
  if (blas_thread_shutdown_) blas_thread_shutdown_();
}

}  // namespace zerna
