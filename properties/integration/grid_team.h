// The integrand of the box-grid rules (Z5, O7, N7) and the team that may
// evaluate it. Only a potential alone goes to threads: its shared
// evaluator reads the model and nothing else, where a density notes its
// negative values in the state. The rules cut their passes into tasks that
// do not depend on the thread count and add what the tasks give in grid
// order, so that the numbers are those of one thread.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <vector>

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

// Sum and sum of squares of at(u, v, w) over the cell centres of the grid,
// a few planes a job (`each_plane(k)` before the job of plane k, k from 0),
// a row of cells a task: rows along y, the planes' cells in x-major order,
// when `x_major`, else rows along x in y-major order, the order in which one
// thread adds them.
template <class At, class EachPlane>
void cell_centre_sums(const GridFrame& g, const GridIntegrand& gi, bool x_major, const At& at,
                      const EachPlane& each_plane, double& sum, double& squares) {
  const int cx = std::max(0, g.nnx - 1), cy = std::max(0, g.nny - 1), cz = std::max(0, g.nnz - 1);
  const int rows = x_major ? cx : cy, along = x_major ? cy : cx;
  const double hu = g.du / 2, hv = g.dv / 2, hw = g.dw / 2;
  const int group = gi.planes_per_job(rows, cz);
  std::vector<double> mid(static_cast<size_t>(rows) * static_cast<size_t>(along) * static_cast<size_t>(group));
  for (int k0 = 0; k0 < cz; k0 += group) {
    const int nk = std::min(group, cz - k0);
    for (int k = k0; k < k0 + nk; ++k) each_plane(k);
    zlib::run_tasks(gi.team.get(), rows * nk, [&](int task, int) {
      const int r = task % rows, k = k0 + task / rows;
      double* row = mid.data() + static_cast<size_t>(task) * static_cast<size_t>(along);
      for (int a = 0; a < along; ++a) {
        const int i = x_major ? r : a, j = x_major ? a : r;
        row[a] = at(g.u0 + i * g.du + hu, g.v0 + j * g.dv + hv, g.w0 + k * g.dw + hw);
      }
    });
    for (size_t c = 0; c < static_cast<size_t>(rows) * static_cast<size_t>(along) * static_cast<size_t>(nk); ++c) {
      sum += mid[c];
      squares += mid[c] * mid[c];
    }
  }
}

// The grid points of a few planes at a time: planes 1 to nk of the buffer
// are those of a job, plane 0 the last of the job before.
class PlaneBuffer {
 public:
  PlaneBuffer(const GridFrame& g, int group)
      : g_(g), np_(static_cast<size_t>(g.nnx) * static_cast<size_t>(std::max(g.nny, 0))),
        values_(np_ * static_cast<size_t>(group + 1)) {}
  size_t points() const { return np_; }
  const double* plane(int p) const { return values_.data() + np_ * static_cast<size_t>(p); }
  // Buffer planes p0 .. p0 + nk - 1 get grid planes k0 .. k0 + nk - 1, a row
  // along x a task.
  template <class At>
  void fill(const GridIntegrand& gi, int p0, int k0, int nk, const At& at) {
    zlib::run_tasks(gi.team.get(), g_.nny * nk, [&](int task, int) {
      const int j = task % g_.nny, k = k0 + task / g_.nny;
      double* row = values_.data() + np_ * static_cast<size_t>(p0 + task / g_.nny) + static_cast<size_t>(g_.nnx) * j;
      for (int i = 0; i < g_.nnx; ++i) row[i] = at(g_.u0 + i * g_.du, g_.v0 + j * g_.dv, g_.w0 + k * g_.dw);
    });
  }
  // The last plane of a job of nk planes becomes plane 0 of the next.
  void roll(int nk) { std::copy(plane(nk), plane(nk) + np_, values_.begin()); }
  // Buffer plane p into grid plane k of `grid` (when it has room).
  void store(std::vector<double>& grid, int k, int p) const {
    if (np_ * static_cast<size_t>(k + 1) <= grid.size())
      std::copy(plane(p), plane(p) + np_, grid.begin() + static_cast<std::ptrdiff_t>(np_ * static_cast<size_t>(k)));
  }

 private:
  const GridFrame& g_;
  size_t np_;
  std::vector<double> values_;
};

}  // namespace vzerna
