// Integration type N7: the average of the grid-point and cell-midpoint sums,
// corrected only in cells whose corner values vary, by a 64-point lattice
// rule (order 5) and, where that lattice still varies, a further 27 points
// (order 7). Grid points are evaluated once and shared through a buffer of
// two planes.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "Lib/fortran_io.h"
#include "properties/core/outputs.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grids.h"
#include "properties/integration/grid_team.h"
#include "properties/integration/integration.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

using V3 = std::array<double, 3>;

// Applies the matrix alone, with no shift: the origin of the grid must already be contained in u,
// v and w.
inline V3 to_xyz(const Mat3& M, double u, double v, double w) {
  return {M[0][0] * u + M[0][1] * v + M[0][2] * w, M[1][0] * u + M[1][1] * v + M[1][2] * w,
          M[2][0] * u + M[2][1] * v + M[2][2] * w};
}

}  // namespace

// Weights for means over one cell. The order-5 set (wgh5 with w000 for the centre) adds up to 1,
// and the order-7 set (wgh7a with wgh7b) to about 1, so a constant field yields practically no
// correction. Changing one weight alone breaks this.
void weight_calcul_or7(OrderSevenWeights& w, int nnx, int nny, int nnz) {
  w.nxyz = static_cast<long long>(nnx - 1) * (nny - 1) * (nnz - 1);
  w.nnxyz = static_cast<long long>(nnx) * nny * nnz;
  w.w000 = -8.0 / 15.0;
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y)
      for (int z = 0; z < 4; ++z) {
        // |2x - 3| is 3 on the outer layers of the lattice and 1 on the inner ones, so the sum
        // sorts the 64 points by symmetry: 9 for the 8 corners, 7 for 24 edge points, 5 for 24
        // face points and 3 for the 8 inside. For (0, 1, 3) it is 3 + 1 + 3 = 7.
        const int c = std::abs(2 * x - 3) + std::abs(2 * y - 3) + std::abs(2 * z - 3);
        double w5 = 0.0, w7 = 0.0;
        if (c == 9) {
          w5 = 0.0881791483113069 / 8.0;
          w7 = 0.001975;
        } else if (c == 7) {
          w5 = 0.09515418502202644 / 24.0;
          w7 = 0.0015220833333333334;
        } else if (c == 5) {
          w5 = 0.09515418502202644 / 24.0;
          w7 = 0.007183541666666667;
        } else {
          w5 = 1.2548458149779735 / 8.0;
          w7 = -0.0078525;
        }
        w.wgh5[x][y][z] = w5;
        w.wgh7a[x][y][z] = w7;
      }
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y)
      for (int z = 0; z < 3; ++z) {
        // Counts the axes on which the point is off centre: 3 at a corner, 2 on an edge, 1 on a
        // face and 0 at the centre, which this lattice includes.
        const int b = (x != 1) + (y != 1) + (z != 1);
        w.wgh7b[x][y][z] = b == 3 ? 0.021550625 : b == 2 ? 0.042613333333333336 : b == 1 ? 0.00048666666666666666 : 0.15141;
      }
}

// The midpoint pass comes first because its spread sigma sets the thresholds for refining cells.
// The second pass sums the grid points and collects corrections, and the result is the average of
// both sums plus those corrections.
void int3or7(VZernaState& st, const std::string& kind, int full, const GridFrame& g, bool save, double& result) {
  GridModule& gm = st.gridmodule;
  const CalculOption& co = st.calcul_option;
  const bool interactive = !st.filemodule.inpexist;
  auto unit_b = [&](const std::string& l) {
    if (interactive)
      con(st, l);
    else
      chk(st, l);
  };
  chk(st, fio::fmt("(/A)", {" start integration 4x4x4 order 5&7.f  "}));
  chk(st, fio::fmt("(A,F9.4)", {" Integration volume is : ", g.dV}));
  chk(st, fio::fmt("(A,6F9.3,3I5)", {"grid info : duxyz, nnxyz, uvw : ", g.du, g.dv, g.dw, g.u0, g.v0, g.w0, g.nnx, g.nny, g.nnz}));
  for (int r = 0; r < 3; ++r) chk(st, fio::fmt("(3F9.3)", {g.M[r][0], g.M[r][1], g.M[r][2]}));
  chk(st, fio::fmt("(3(A,2X))", {kind, vt::pad(co.denstype, 4), co.pottype}));
  result = 0.0;
  if (vt::trim(co.denstype) == "NUC") return;
  // Planes are stored one by one later, and all but the first only when full is 1, so the array is
  // cleared to keep values of an earlier run from staying in it.
  if (save) std::fill(gm.gridvalue.begin(), gm.gridvalue.end(), 0.0);
  const std::string e = vt::trim(co.enertyp);
  const std::string label = vt::pad(e == "DEN" ? "e" : e == "POT" ? "V*A^3" : "kJ/mol", 20);
  const Integrand f = make_integrand(st, kind);
  GridIntegrand gi = grid_integrand(st, f);
  // fn and team refer to what gi holds, so gi has to live until the last task has finished.
  const std::function<double(const V3&)>& fn = gi.fn;
  zlib::ThreadTeam* team = gi.team.get();
  OrderSevenWeights W;
  weight_calcul_or7(W, g.nnx, g.nny, g.nnz);
  const V3 h{g.du / 2, g.dv / 2, g.dw / 2};
  auto at = [&](double u, double v, double w) { return fn(to_xyz(g.M, u, v, w)); };
  // Clamped at 0 so that an axis without points gives no cells instead of a negative count that
  // would become a huge size_t.
  const int cx = std::max(0, g.nnx - 1), cy = std::max(0, g.nny - 1), cz = std::max(0, g.nnz - 1);
  const size_t ncell = static_cast<size_t>(cx) * static_cast<size_t>(cy);
  // Every pass takes a few planes a job, its tasks writing their own
  // values; the sums are then taken in the order of one thread.

  // Midpoints, a row of a plane a task.
  unit_b(fio::fmt("(/A)", {" first calculation : integration order 1"}));
  double s1 = 0.0, s2 = 0.0;
  cell_centre_sums(g, gi, false, at, [&](int k) { if (interactive) loopnnz(st, k); }, s1, s2);
  refuse_nonfinite(st, {s1 * g.factor * g.dV, s2}, "INTEGRAL OF ORDER 1");
  unit_b(fio::fmt("(A,E15.6,4X,A)", {" integration order 1: middles ", s1 * g.factor * g.dV, label}));
  // A grid without cells has no spread: no cell is corrected.
  const double nc = static_cast<double>(W.nxyz);
  const double mean = W.nxyz > 0 ? s1 / nc : 0.0;
  // Spread of the midpoint values over the whole grid. Rounding can leave the difference slightly
  // below zero for a nearly constant field; fabs keeps the root defined.
  const double sigma = W.nxyz > 0 ? std::sqrt(std::fabs(s2 / nc - mean * mean)) : 0.0;
  lst(st, fio::fmt("(/A,2E15.6)", {"Mean & Rms value = ", mean, sigma}));

  // Grid points (a row of a plane a task), then the cells between two
  // planes (a cell a task). Planes 1 to nk of the buffer are those of the
  // job, plane 0 the last of the job before.
  const int group = gi.planes_per_job(static_cast<int>(ncell), cz);
  PlaneBuffer planes(g, group);
  auto plane = [&](int p) { return planes.plane(p); };
  double corners = 0.0;
  auto fill = [&](int p0, int k0, int nk) {
    planes.fill(gi, p0, k0, nk, at);
    // Runs straight through nk planes, which relies on the buffer holding them one after another.
    // Only freshly filled planes are added, so each grid point enters the corner sum once although
    // two layers of cells use it.
    for (const double* x = plane(p0); x != plane(p0 + nk); ++x) corners += *x;
  };
  auto store = [&](int k, int p) {
    if (save) planes.store(gm.gridvalue, k, p);
  };
  fill(0, 0, 1);
  store(0, 0);
  unit_b(fio::fmt("(/A)", {" second calculation : focusing on grid where necessary "}));
  // What a cell adds to the order-5 and order-7 corrections, and whether it
  // was corrected at each order.
  struct CellOut {
    // Each task writes only its own entry, so the threads need no lock; the entries are added up
    // after the job.
    double c5 = 0.0, c7 = 0.0;
    bool at5 = false, at7 = false;
  };
  std::vector<CellOut> cells(ncell * static_cast<size_t>(group));
  double corr5 = 0.0, corr7 = 0.0;
  long long n5 = 0, n7 = 0;
  // k0 is the upper grid plane of the first cell layer of the job, with planes counted from 0.
  // With cz = 10 and group = 4 the jobs cover layers 1 to 4, 5 to 8 and 9 to 10.
  for (int k0 = 1; k0 <= cz; k0 += group) {
    const int nk = std::min(group, cz - k0 + 1);
    if (interactive)
      for (int k = k0; k < k0 + nk; ++k) loopnnz(st, k + 1);
    fill(1, k0, nk);
    zlib::run_tasks(team, static_cast<int>(ncell) * nk, [&](int task, int) {
      // With 12 cells a layer, task 27 is cell 3 of layer p = 2, which lies between buffer planes
      // 2 and 3.
      const int p = task / static_cast<int>(ncell), cell = task % static_cast<int>(ncell);
      const int j = cell / cx, i = cell % cx, k = k0 + p;
      CellOut& out = cells[static_cast<size_t>(task)];
      // The entries are reused by every job, and a cell that returns early below must not keep the
      // correction of an earlier layer.
      out = CellOut{};
      const double* lower = plane(p);
      const double* upper = plane(p + 1);
      double L4[4][4][4];
      double s = 0.0, q = 0.0;
      for (int dz = 0; dz < 2; ++dz)
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            const double x = (dz ? upper : lower)[static_cast<size_t>(i + dx) + static_cast<size_t>(g.nnx) * (j + dy)];
            // Corner values go to indices 0 and 3 of the 4 x 4 x 4 lattice, so they are not
            // evaluated again when the cell is refined.
            L4[3 * dx][3 * dy][3 * dz] = x;
            s += x;
            q += x * x;
          }
      const double m8 = s / 8.0;
      const double sd8 = std::sqrt(std::max(0.0, q / 8.0 - m8 * m8));
      // Written as a negated comparison so that a cell whose corners are all equal is left out
      // even when sigma is 0, and so is one whose spread is not a number.
      if (!(sd8 > 0.05 * sigma)) return;
      out.at5 = true;
      // k is the upper plane of the cell, hence k - 1 for its lower face; the half steps then lead
      // to the centre.
      const V3 c{g.u0 + i * g.du + h[0], g.v0 + j * g.dv + h[1], g.w0 + (k - 1) * g.dw + h[2]};
      double e5 = 0.0, s64 = 0.0, q64 = 0.0;
      for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
          for (int z = 0; z < 4; ++z) {
            const bool corner = (x == 0 || x == 3) && (y == 0 || y == 3) && (z == 0 || z == 3);
            // The factor (2x - 3) / 3 runs through -1, -1/3, 1/3 and 1 half steps. Only the 56
            // points that are not corners are evaluated.
            if (!corner)
              L4[x][y][z] = at(c[0] + (2 * x - 3) / 3.0 * h[0], c[1] + (2 * y - 3) / 3.0 * h[1], c[2] + (2 * z - 3) / 3.0 * h[2]);
            const double v = L4[x][y][z];
            e5 += W.wgh5[x][y][z] * v;
            s64 += v;
            q64 += v * v;
          }
      // The centre is not a point of the 4 x 4 x 4 lattice and the first pass hands back only
      // sums, so it is evaluated here.
      const double fc = at(c[0], c[1], c[2]);
      e5 += W.w000 * fc;
      // Only the difference from the average of centre and corner mean is kept, since the two
      // global sums already account for that average. A cell with e5 = 2.1, fc = 2 and m8 = 3
      // contributes -0.4.
      out.c5 = e5 - (fc + m8) / 2.0;
      const double m64 = s64 / 64.0;
      const double sd64 = std::sqrt(std::max(0.0, q64 / 64.0 - m64 * m64));
      if (!(sd64 > 0.1 * sigma)) return;
      out.at7 = true;
      double e7 = 0.0;
      // The order-7 estimate reuses the 64 lattice values with other weights, then adds 27 points
      // at -2/3, 0 and 2/3 of a half step.
      for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
          for (int z = 0; z < 4; ++z) e7 += W.wgh7a[x][y][z] * L4[x][y][z];
      for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y)
          for (int z = 0; z < 3; ++z)
            e7 += W.wgh7b[x][y][z] * at(c[0] + 2.0 / 3.0 * (x - 1) * h[0], c[1] + 2.0 / 3.0 * (y - 1) * h[1],
                                        c[2] + 2.0 / 3.0 * (z - 1) * h[2]);
      // Measured from e5 and not from the simple average, because c5 of the same cell is added as
      // well; the two together lead to e7.
      out.c7 = e7 - e5;
    });
    for (int p = 1; p <= nk; ++p) {
      for (size_t c = 0; c < ncell; ++c) {
        const CellOut& out = cells[ncell * static_cast<size_t>(p - 1) + c];
        if (out.at5) {
          ++n5;
          corr5 += out.c5;
        }
        if (out.at7) {
          ++n7;
          corr7 += out.c7;
        }
      }
      // Has to precede the roll, which changes what the buffer planes hold.
      if (full == 1) store(k0 + p - 1, p);
    }
    // The last plane of this job becomes plane 0, the lower side of the next job's first layer, so
    // it is neither evaluated nor summed twice.
    planes.roll(nk);
  }

  const double FV = g.factor * g.dV;
  const double M1 = s1 * FV, C1 = corners * FV, c5 = corr5 * FV, c7 = corr7 * FV;
  // The total is tested along with its parts, because finite parts can still overflow when added.
  refuse_nonfinite(st, {M1, C1, c5, c7, (C1 + M1) / 2.0 + c5 + c7}, "INTEGRAL OF ORDERS 5 AND 7");
  unit_b(fio::fmt("(A,E17.8,3X,A)", {" integration order 1: middles ", M1, label}));
  lst(st, fio::fmt("(A,2E17.8,A)", {" 1st order integration", C1, M1, "  corners & middles "}));
  lst(st, fio::fmt("(A,E17.8)", {" (corner+middle)/2 ", (C1 + M1) / 2.0}));
  lst(st, fio::fmt("(A,F12.5,A)", {"contrib by 3x3x3 cube focus order5 ", c5, ""}));
  result = (C1 + M1) / 2.0 + c5;
  lst(st, fio::fmt("(A,E17.8)", {" 5th order integration ", result}));
  result += c7;
  lst(st, fio::fmt("(A,F12.5,A)", {"contrib of 7th order ", c7, ""}));
  lst(st, fio::fmt("(A,E17.8)", {" 7th order integration 4x4x4 cubes", result}));
  unit_b(fio::fmt("(A,E17.8,3X,A)", {" 7th order integration 4x4x4 cubes", result, label}));
  // Both n5 and W.nxyz count cells: n5 those whose corner spread passed the 0.05 sigma threshold.
  lst(st, fio::fmt("(2A,F6.3,I8,A,I5)", {"5th order: no. grid points", " with rms-local > rms*", 0.05, n5, " /", W.nxyz}));
  lst(st, fio::fmt("(2A,F6.3,I8)", {"7th order: no. grid points", " with rms-local > rms*", 0.1, n7}));
  // The guard avoids dividing by zero on a grid without cells. With 5 of 200 cells corrected the
  // share is 2.5 percent.
  const float p5 = W.nxyz > 0 ? 100.0f * static_cast<float>(n5) / static_cast<float>(W.nxyz) : 0.0f;
  const float p7 = W.nxyz > 0 ? 100.0f * static_cast<float>(n7) / (27.0f * static_cast<float>(W.nxyz)) : 0.0f;
  lst(st, fio::fmt("(A,2F8.3/)", {"5 & 7th order integration volume (%)", static_cast<double>(p5), static_cast<double>(p7)}));
  chk(st, fio::fmt("(/A)", {" done integration 4x4x4 order 5&7.f  "}));
}

}  // namespace vzerna
