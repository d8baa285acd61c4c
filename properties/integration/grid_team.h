// The integrand of the box-grid rules (Z5, O7, N7) and the team that may
// evaluate it. Only a potential alone goes to threads: its shared
// evaluator reads the model and nothing else, where a density notes its
// negative values in the state. The rules cut their passes into tasks that
// do not depend on the thread count and add what the tasks give in grid
// order, so that the numbers are those of one thread.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "Lib/thread_team.h"
#include "properties/integration/integration.h"

namespace vzerna {

struct GridIntegrand {
  std::function<double(const std::array<double, 3>&)> fn;
  std::unique_ptr<zlib::ThreadTeam> team;  // null: this thread alone
  int threads = 1;
  // Planes one job takes, of `planes`, so that a job has about 16 tasks a
  // thread (a small plane leaves threads idle); 1 without a team.
  int planes_per_job(int tasks_per_plane, int planes) const;
};

// The evaluator of `f` and, for a potential alone within a thread limit
// above 1 (the integration's own count, else the run's), its team.
GridIntegrand grid_integrand(VZernaState& st, const Integrand& f);

}  // namespace vzerna
