// Basin grid geometry, gradient-path tracing and the labelling of every
// cell of the integration grid by the atomic basin it belongs to: basins
// grow shell by shell from seeds around the nuclei, each new cell traced
// until its path reaches trusted territory, then cells on basin borders are
// traced again until no label changes.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Lib/fortran_io.h"
#include "Lib/thread_team.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/grids/grids.h"
#include "properties/integration/basins.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {
constexpr int kMaxPathSteps = 20000;
}  // namespace

void BasinGrid::resize(int cx, int cy, int cz) {
  nx = cx;
  ny = cy;
  nz = cz;
  const size_t n = static_cast<size_t>(std::max(0, cx)) * static_cast<size_t>(std::max(0, cy)) * static_cast<size_t>(std::max(0, cz));
  label.assign(n, 0);
  border.assign(n, 0);
}

void topo_atomrigxpint(VZernaState& st, Vec3& xmax, Vec3& xmin, const std::vector<char>& mask, int n,
                       const ContribList& list) {
  const Molecule& m = st.params.dens_molecul;
  PlanModule& pm = st.planmodule;
  chk(st, "start atomrigxpint");
  pm.ux1[0] = {1.0, 0.0, 0.0};
  pm.ux1[1] = {0.0, 1.0, 0.0};
  st.calcul_option.xipm = "XY ";
  xmax = xmin = pm.tvx = Vec3{};
  int count = 0;
  for (int e = 0; e < n; ++e) count += mask[static_cast<size_t>(e)] ? 1 : 0;
  // No basin chosen gives no box to build.
  if (count == 0) errorw(st, 0, "NO ATOMIC BASIN SELECTED FOR INTEGRATION", "",
                         " select at least one atom whose basin is integrated");
  const double big = std::numeric_limits<double>::max();
  xmax = {-big, -big, -big};
  xmin = {big, big, big};
  for (int e = 0; e < n; ++e) {
    if (!mask[static_cast<size_t>(e)]) continue;
    const AtomContrib& c = list[static_cast<size_t>(e)];
    const Vec3& x = m.atom[static_cast<size_t>(c.id_nato - 1)].xyz;
    for (int K = 0; K < 3; ++K) {
      double p = c.id_trans[K];
      for (int q = 0; q < 3; ++q) p += c.id_rot[K][q] * x[q];
      xmax[K] = std::max(xmax[K], p);
      xmin[K] = std::min(xmin[K], p);
    }
  }
  Vec3 dim{}, centre{};
  for (int f = 0; f < 3; ++f) {
    dim[f] = (xmax[f] - xmin[f]) * m.cell_abc[f];
    centre[f] = (xmin[f] + xmax[f]) * m.cell_abc[f] * 0.5;
  }
  auto line = [&](const std::string& label, const Vec3& v, const std::string& unit) {
    return label + fio::fmt("(3F8.2)", {v[0], v[1], v[2]}) + unit;
  };
  if (!st.filemodule.inpexist) {
    if (st.calcul_option.grdmode == "XP") con(st, fio::fmt("(/A)", {"  XPlor/CNS axes system along a, b, c, normalized "}));
    const bool all = count == n;
    con(st, line(all ? "  Molecule center at  : " : "  Selection center at : ", centre, " (A) "));
    con(st, line(all ? "  Molecule dimension  : " : "  Selection dimension : ", dim, " (A) "));
  }
  lst(st, " XPlor axes system along a, b, c, normalized ");
  lst(st, line(" center of molecule at : ", centre, " (A)"));
  lst(st, line(" molecule dimension    : ", dim, " (A)"));
  pm.tvx = Vec3{};
  chk(st, "done atomrigxpint");
}

void topo_gridgeom(VZernaState& st, int n, ContribList& list) {
  const Molecule& m = st.params.dens_molecul;
  const PlanModule& pm = st.planmodule;
  const Atoplan& ap = st.atoplan;
  const Vec3 o = mat_vec(pm.vecpl, pm.tvx);
  for (int e = 0; e < n; ++e) {
    AtomContrib& c = list[static_cast<size_t>(e)];
    const Vec3& x = m.atom[static_cast<size_t>(c.id_nato - 1)].xyz;
    const size_t s = static_cast<size_t>(c.id_nsym - 1);
    const Vec3 p = mat_vec(ap.svmat[s], x);
    for (int k = 0; k < 3; ++k) c.atomuv[k] = p[k] + ap.tvmat[s][k] - o[k];
  }
  write_atomcontrib3(st, list, m, stream_of(st, Stream::listing), "CONTRIB");
}

Vec3 topo_getrxyz(const BasinGrid& g, int i, int j, int k) {
  const Vec3 u{(i - 0.5f) * g.du + g.umin, (j - 0.5f) * g.dv + g.vmin, (k - 0.5f) * g.dw + g.wmin};
  return mat_vec(g.M, u);
}

std::array<int, 3> topo_getgco(const BasinGrid& g, const Vec3& xyz) {
  const Vec3 u = mat_vec(g.B, xyz);
  const double t[3] = {(u[0] - g.umin) / g.du + 0.5, (u[1] - g.vmin) / g.dv + 0.5, (u[2] - g.wmin) / g.dw + 0.5};
  std::array<int, 3> c{};
  for (int a = 0; a < 3; ++a) {
    // Far outside (or not a number) reads as just outside the grid.
    const double x = std::isfinite(t[a]) ? std::max(-1e6, std::min(1e6, t[a])) : -1.0;
    c[static_cast<size_t>(a)] = static_cast<int>(std::lround(x));
  }
  return c;
}

Vec3 central_differences(const PointFn& f, const Vec3& x, double h) {
  Vec3 d{};
  for (int a = 0; a < 3; ++a) {
    Vec3 p = x, m = x;
    p[a] += h;
    m[a] -= h;
    d[a] = f(p) - f(m);
  }
  return d;
}

namespace {

// Direction of the gradient, the field's own or by central differences
// 0.01 A each side; false when it vanishes.
bool unit_gradient(const PathField& f, const Vec3& x, Vec3& u) {
  const double h = 0.01;
  Vec3 gr{};
  if (f.gradient) {
    f.gradient(x, gr);
  } else {
    gr = central_differences(f.value, x, h);
    for (double& g : gr) g *= 50.0;
  }
  const double n = std::sqrt(gr[0] * gr[0] + gr[1] * gr[1] + gr[2] * gr[2]);
  if (n == 0.0 || !std::isfinite(n)) return false;
  for (int a = 0; a < 3; ++a) u[a] = gr[a] / n;
  return true;
}

}  // namespace

// The step takes its direction at its own midpoint: a plain step along the
// gradient where it starts cuts across the bends of the paths, which at
// 0.05 A gave heavy atoms up to 0.02 e of their hydrogens' basins on any
// grid.
bool topo_grstep(const PathField& f, const Vec3& x, Vec3& xnew) {
  constexpr double step = 0.05;
  Vec3 u{}, v{};
  if (!unit_gradient(f, x, u)) {
    xnew = x;
    return false;
  }
  const Vec3 mid{x[0] + 0.5 * step * u[0], x[1] + 0.5 * step * u[1], x[2] + 0.5 * step * u[2]};
  // Past a maximum the midpoint's gradient may vanish: keep the first one.
  if (!unit_gradient(f, mid, v)) v = u;
  for (int a = 0; a < 3; ++a) xnew[a] = x[a] + step * v[a];
  return true;
}

int topo_tracegrad(const PathField& f, const Vec3& start, const BasinGrid& g, PathKicks& kicks) {
  auto kick = [&](const Vec3& X) {
    const double r1 = kicks.uniform(), r2 = kicks.uniform(), r3 = kicks.uniform();
    return Vec3{X[0] + r1 * g.du / 2, X[1] + r2 * g.dv / 2, X[2] + r3 * g.dw / 2};
  };
  int L = 0, same = 0, total = 0;
  Vec3 X = start, P = start, Y{};
  std::array<int, 3> C = topo_getgco(g, start), N = C;
  // A path that keeps crossing cells near a maximum no seed covers would
  // never stop: all steps are bounded too.
  for (int steps = 0; steps < kMaxPathSteps; ++steps) {
    if (L != 0 && !g.border[g.at(N[0], N[1], N[2])]) return L;
    const bool ok = topo_grstep(f, X, Y);
    N = topo_getgco(g, Y);
    if (!ok || (std::fabs(Y[0] - P[0]) < 1e-12 && std::fabs(Y[1] - P[1]) < 1e-12 && std::fabs(Y[2] - P[2]) < 1e-12)) {
      if (!(f(X) > static_cast<double>(1.0e-4f))) return -1;
      Y = kick(X);
    } else if (g.valid(C[0], C[1], C[2]) && steps > 2) {
      // The step turned back over a maximum of the field: a maximum inside
      // trusted territory belongs to that basin. Without this a path that
      // reaches a nucleus whose seed block a close neighbour's seeds cut
      // into would circle it between two cells until the step limit.
      const double d2 = (Y[0] - P[0]) * (Y[0] - P[0]) + (Y[1] - P[1]) * (Y[1] - P[1]) + (Y[2] - P[2]) * (Y[2] - P[2]);
      const size_t c = g.at(C[0], C[1], C[2]);
      if (d2 < 0.025 * 0.025 && g.label[c] > 0 && !g.border[c]) return g.label[c];
    }
    if (N == C) {
      ++same;
      ++total;
      if (same >= 100) {
        Y = kick(X);
        same = 0;
      }
      if (total >= 10000) return -1;
    } else {
      same = 0;
      if (!g.valid(N[0], N[1], N[2])) return -1;
      L = g.label[g.at(N[0], N[1], N[2])];
      C = N;
      if (L != 0 && !g.border[g.at(N[0], N[1], N[2])]) {
        for (const Vec3& pr : g.probes) {
          const auto q = topo_getgco(g, Vec3{Y[0] + pr[0], Y[1] + pr[1], Y[2] + pr[2]});
          if (g.valid(q[0], q[1], q[2]) && g.label[g.at(q[0], q[1], q[2])] != L) {
            L = 0;
            break;
          }
        }
      }
    }
    P = X;
    X = Y;
  }
  return -1;
}

void topo_bapar(VZernaState& st, const Vec3& xyz, const BasinGrid& g, int& label1, int& label2) {
  const PathField fast = fast_density_field(st);
  const auto c = topo_getgco(g, xyz);
  PathKicks kicks(g.valid(c[0], c[1], c[2]) ? g.at(c[0], c[1], c[2]) : g.label.size());
  label1 = topo_tracegrad(fast, xyz, g, kicks);
  label2 = label1;
}

int tgrel(const PathField& f, int i, int j, int k, const BasinGrid& g) {
  PathKicks kicks(g.at(i, j, k));
  return topo_tracegrad(f, topo_getrxyz(g, i, j, k), g, kicks);
}

namespace {

// Labels of the listed cells from their paths, all traced against the
// labels as they stand; blocks of cells go to the team's threads.
void trace_cells(const PathField& f, const BasinGrid& g, const std::vector<std::array<int, 3>>& cells,
                 std::vector<int>& out, zlib::ThreadTeam* team) {
  constexpr int kBlock = 16;
  out.resize(cells.size());
  const int nblocks = static_cast<int>((cells.size() + kBlock - 1) / kBlock);
  zlib::run_tasks(team, nblocks, [&](int b, int) {
    const size_t lo = static_cast<size_t>(b) * kBlock, hi = std::min(cells.size(), lo + kBlock);
    for (size_t n = lo; n < hi; ++n) out[n] = tgrel(f, cells[n][0], cells[n][1], cells[n][2], g);
  });
}

}  // namespace

void topo_gridbasin(VZernaState& st, const PathField& f, BasinGrid& g, int natoms, const ContribList& atoms,
                    zlib::ThreadTeam* team) {
  con_free(st, {"GRIDBASIN start on grid of size", g.nx + 1, g.ny + 1, g.nz + 1});
  std::fill(g.label.begin(), g.label.end(), 0);
  std::fill(g.border.begin(), g.border.end(), 0);
  std::vector<std::array<int, 3>> home(static_cast<size_t>(natoms));
  std::vector<char> active(static_cast<size_t>(natoms), 1), shared_nucleus(static_cast<size_t>(natoms), 0);
  for (int n = 1; n <= natoms; ++n) {
    const Vec3& x = atoms[static_cast<size_t>(n - 1)].atomuv;
    const auto c = topo_getgco(g, x);
    home[static_cast<size_t>(n - 1)] = c;
    // Copies of an atom on a special position share its nucleus: the first
    // owns the basin. A later copy seeding over it would own a seed block
    // that no shell of its own grows from.
    bool shared = false;
    for (int m = 1; m < n && !shared; ++m) {
      const Vec3& y = atoms[static_cast<size_t>(m - 1)].atomuv;
      const double d2 = (x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]);
      shared = d2 < 1.0e-6;
    }
    if (shared) {
      active[static_cast<size_t>(n - 1)] = 0;
      shared_nucleus[static_cast<size_t>(n - 1)] = 1;
      continue;
    }
    for (int r = -1; r <= 1; ++r)
      for (int q = -1; q <= 1; ++q)
        for (int p = -1; p <= 1; ++p)
          if (g.valid(c[0] + p, c[1] + q, c[2] + r)) g.label[g.at(c[0] + p, c[1] + q, c[2] + r)] = n;
  }
  con_free(st, {"GRIDBASIN Assigning volume elements to atomic basins"});
  std::string shells;
  bool any = natoms > 0;
  // The cells of a shell are traced together against the labels of the
  // shells before it; a cell on the shells of several atoms is traced once,
  // for the first of them, and only that atom grows by it.
  std::vector<std::array<int, 3>> cells;
  std::vector<int> visitor, traced, seen(g.label.size(), 0);
  for (int s = 2; any; ++s) {
    shells += s == 2 ? " GRIDBASIN shell " + fio::fmt("(I4)", {s}) : fio::fmt("(I4)", {s});
    if (s == 15) {
      con(st, shells + " ");
      shells.clear();
    }
    chk_free(st, {"GRIDBASIN shell ", s});
    any = false;
    cells.clear();
    visitor.clear();
    for (int n = 1; n <= natoms; ++n) {
      chk_free(st, {"assigning volume of atom #", n, " /", natoms, "  ord=", s});
      if (!active[static_cast<size_t>(n - 1)]) continue;
      active[static_cast<size_t>(n - 1)] = 0;
      const auto& c = home[static_cast<size_t>(n - 1)];
      auto visit = [&](int i, int j, int k) {
        if (!g.valid(i, j, k)) return;
        const size_t x = g.at(i, j, k);
        if (g.label[x] != 0 || seen[x] == s) return;
        seen[x] = s;
        cells.push_back({i, j, k});
        visitor.push_back(n);
      };
      for (int p = -s; p <= s; ++p)
        for (int q = -s; q <= s; ++q) {
          visit(c[0] + p, c[1] + q, c[2] - s);
          visit(c[0] + p, c[1] + q, c[2] + s);
          visit(c[0] - s, c[1] + p, c[2] + q);
          visit(c[0] + s, c[1] + p, c[2] + q);
          visit(c[0] + q, c[1] - s, c[2] + p);
          visit(c[0] + q, c[1] + s, c[2] + p);
        }
    }
    trace_cells(f, g, cells, traced, team);
    for (size_t t = 0; t < cells.size(); ++t) {
      g.label[g.at(cells[t][0], cells[t][1], cells[t][2])] = traced[t];
      if (traced[t] == visitor[t]) {
        active[static_cast<size_t>(visitor[t] - 1)] = 1;
        any = true;
      }
    }
  }
  con(st, shells + " ");
  con_free(st, {"GRIDBASIN basic search ended"});

  // Border refinement. Labels that keep oscillating would loop for ever:
  // the number of cycles is bounded.
  static const int off[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  constexpr int kMaxCycles = 100;
  const size_t ncell = g.label.size();
  std::vector<char> todo(ncell, 1), next(ncell, 0);
  int displaced = 1;
  for (int cycle = 1; displaced > 0; ++cycle) {
    if (cycle > kMaxCycles) {
      const std::string w = fio::fmt("(A,I4,A)", {" WARNING: basin borders still move after", kMaxCycles,
                                                  " refinement cycles; the last labels are kept"});
      con(st, w);
      lst(st, w);
      break;
    }
    displaced = 0;
    std::fill(g.border.begin(), g.border.end(), 0);
    std::fill(next.begin(), next.end(), 0);
    for (int i = 1; i <= g.nx; ++i)
      for (int j = 1; j <= g.ny; ++j)
        for (int k = 1; k <= g.nz; ++k) {
          const int lx = g.label[g.at(i, j, k)];
          for (const auto& o : off) {
            if (!g.valid(i + o[0], j + o[1], k + o[2])) continue;
            const int ly = g.label[g.at(i + o[0], j + o[1], k + o[2])];
            // A failed neighbour counts as another basin: its cells (paths
            // to a nucleus outside the box) may hold part of this basin,
            // and whole cells on either side would move it by 1e-3 e.
            if ((lx > 0 && ly != 0 && ly != lx) || lx == -1) {
              g.border[g.at(i, j, k)] = 1;
              break;
            }
          }
        }
    for (int n = 1; n <= natoms; ++n) {
      const auto& c = home[static_cast<size_t>(n - 1)];
      if (!g.valid(c[0], c[1], c[2]) || shared_nucleus[static_cast<size_t>(n - 1)]) continue;
      g.label[g.at(c[0], c[1], c[2])] = n;
      g.border[g.at(c[0], c[1], c[2])] = 0;
    }
    const std::string head = fio::fmt("(A,I3)", {" GRIDBASIN Border refining, cycle", cycle});
    // Paths end only in cells off the border, whose labels the cycle does
    // not change: the border cells are traced together, then relabelled.
    cells.clear();
    for (int i = 1; i <= g.nx; ++i)
      for (int j = 1; j <= g.ny; ++j)
        for (int k = 1; k <= g.nz; ++k) {
          const size_t x = g.at(i, j, k);
          if (g.border[x] && todo[x]) cells.push_back({i, j, k});
        }
    trace_cells(f, g, cells, traced, team);
    for (size_t t = 0; t < cells.size(); ++t) {
      const int i = cells[t][0], j = cells[t][1], k = cells[t][2];
      const size_t x = g.at(i, j, k);
      if (traced[t] == g.label[x]) continue;
      g.label[x] = traced[t];
      ++displaced;
      next[x] = 1;
      for (const auto& o : off)
        if (g.valid(i + o[0], j + o[1], k + o[2])) next[g.at(i + o[0], j + o[1], k + o[2])] = 1;
    }
    todo.swap(next);
    con(st, head + fio::fmt("(A,I7)", {"     # Elements displaced ", displaced}));
  }
  con_free(st, {"GRIDBASIN END"});
}

}  // namespace vzerna
