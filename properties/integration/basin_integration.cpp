// Integration over atomic basins (ZC, ZV): every cell of interest by a
// 9-point rule, a 27-point rule where the nine values vary, and a 4 x 4 x 4
// zoom (each part split 3 x 3 x 3 once more where still rough) where even
// those vary; border cells are shared between basins by tracing points
// inside them. Also the choice of the basins integrated completely.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "Lib/fortran_io.h"
#include "Lib/thread_team.h"
#include "properties/core/outputs.h"
#include "properties/core/run_threads.h"
#include "properties/core/angles.h"
#include "properties/core/run_io.h"
#include "properties/core/selection.h"
#include "properties/core/vtext.h"
#include "properties/density/density.h"
#include "properties/grids/grids.h"
#include "properties/integration/basins.h"
#include "properties/integration/cell_rules.h"
#include "properties/integration/integration.h"
#include "properties/model/molecule.h"
#include "properties/model/species.h"
#include "properties/model/symmetry.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

thread_local std::vector<std::pair<Vec3, double>>* negative_density_sink = nullptr;

namespace {

// Threads of a basin integration: the integration's own setting, else the
// run's (ZERNA_THREADS, then THREADS in zerna.ini), else every core.
int basin_threads(const VZernaState& st) {
  return st.integration.threads > 0 ? st.integration.threads : run_threads(st);
}

inline double sgn(double x) { return x > 0.0 ? 1.0 : x < 0.0 ? -1.0 : 0.0; }

// The 27 points of the order-5 rule in the order centre, faces, vertices,
// edges (offsets `q`), and the same directions at two thirds of the half
// step (`t`): the centres of the 3 x 3 x 3 parts.
struct SamplePoints {
  std::array<Vec3, 27> q, t;
};
SamplePoints sample_points(const Vec3& h) {
  const Rule27 r = rule27(h);
  SamplePoints s;
  s.q[0] = s.t[0] = Vec3{};
  int n = 1;
  auto put = [&](const CellPoint& o) {
    s.q[static_cast<size_t>(n)] = o;
    for (int a = 0; a < 3; ++a) s.t[static_cast<size_t>(n)][a] = sgn(o[a]) * 2.0 / 3.0 * h[a];
    ++n;
  };
  for (const CellPoint& o : r.face) put(o);
  for (const CellPoint& o : r.vert) put(o);
  for (const CellPoint& o : r.edge) put(o);
  return s;
}

// Sub-cell edge of a zoomed cell at the default grid steps (0.2 A / 4);
// steps up to 0.25 A keep their sub-cells whole.
constexpr double kDefaultSubcell = 0.05;
// Distance from a nucleus within which a cell is zoomed (A): the 1s core
// of carbon falls there to 1e-3 of its peak.
constexpr double kNucleusReach = 0.25;

inline Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

// Mean of f over the (m2 - 1)^3 parts of a sub-cell, given whole to basin b.
void topo_zoom2c(const PointFn& f, int m2, const Vec3& corner, const Vec3& e, const Mat3& M, int b, ZoomShares& out,
                 double of = 1.0) {
  const Vec3 h{e[0] / 2, e[1] / 2, e[2] / 2};
  const SamplePoints sp = sample_points(h);
  const double parts = static_cast<double>((m2 - 1) * (m2 - 1) * (m2 - 1)) / of;
  for (int c = 0; c < m2 - 1; ++c)
    for (int bb = 0; bb < m2 - 1; ++bb)
      for (int a = 0; a < m2 - 1; ++a) {
        const Vec3 s{corner[0] + a * e[0] + h[0], corner[1] + bb * e[1] + h[1], corner[2] + c * e[2] + h[2]};
        double sum = 0.0;
        for (const Vec3& o : sp.q) sum += f(mat_vec(M, add(s, o)));
        const double w = sum / 27.0 / parts;
        if (b >= 1) {
          out.P[static_cast<size_t>(b - 1)] += w;
          out.V[static_cast<size_t>(b - 1)] += 1.0 / parts;
        } else {
          out.U += w;
        }
      }
}

// In a crystal whose every density atom has its basin chosen, the basins
// hold the model's electrons: core, Pval and P00 of each atom, weighted by
// occupancy; an atom on a special position holds its site's copies, so
// both sides take it by its share of the site. A coarse grid that loses
// some is told, with the number.
void electrons_check(VZernaState& st, const std::vector<double>& P, const std::vector<char>& flags, int natoms,
                     const ContribList& atoms) {
  const Molecule& m = st.params.dens_molecul;
  const auto& chem = st.atomtypemodule.chemicallist;
  std::vector<char> chosen(static_cast<size_t>(m.natm), 0);
  double held = 0.0, model = 0.0, whole = 0.0, held_whole = 0.0;
  for (int a = 0; a < natoms; ++a) {
    if (!flags[static_cast<size_t>(a)]) continue;
    const int n = atoms[static_cast<size_t>(a)].id_nato;
    if (n < 1 || n > m.natm || chosen[static_cast<size_t>(n - 1)]) return;
    chosen[static_cast<size_t>(n - 1)] = 1;
    const AtomType& at = m.atom[static_cast<size_t>(n - 1)];
    if (at.nsf < 1 || static_cast<size_t>(at.nsf) > chem.size()) return;
    const double share = 1.0 / site_multiplicity(at);
    const double electrons = at.occ * (get_pop_cor_1(chem, at.nsf, stream_of(st, Stream::listing)) + at.pa[0] + at.pa[1]);
    held += share * P[static_cast<size_t>(a)];
    model += share * electrons;
    whole += electrons;
    held_whole += P[static_cast<size_t>(a)];
  }
  for (int i = 0; i < m.natm; ++i)
    if (m.maskatom[static_cast<size_t>(i)] && !chosen[static_cast<size_t>(i)]) return;
  const double missing = model - held;
  // The default 0.2 A steps hold a cell's electrons to 1e-3 e (a molecular
  // crystal) or 0.01 e (KNiF3); a coarse grid could lose 2 e per cell.
  // The 0.02 e are of whole atoms: taken by their site shares, as the sums.
  const double floor = whole > 0.0 ? 0.02 * model / whole : 0.02;
  if (!(std::fabs(missing) > std::max(floor, 1e-3 * model))) return;
  const std::string l1 = fio::fmt("(A,F12.4,A,F12.4,A)", {" WARNING: the chosen basins hold", held, " e, their atoms",
                                                         model, " e in the model"});
  const std::string l2 = fio::fmt("(A,F10.4,A)", {" WARNING:", std::fabs(missing),
                                                  missing > 0 ? " e are missing from the basins" : " e too many in the basins"});
  const std::string l3 = " WARNING: integrate again with smaller grid steps (more Number of XP grid points)";
  std::vector<std::string> lines{l1, l2};
  // The shares of special positions make the sums small: the same atoms
  // taken whole, as the table lists them, show what is at stake.
  if (std::fabs(whole - model) > 1e-9 * whole)
    lines.push_back(fio::fmt("(A,F12.4,A,F12.4,A)", {" WARNING: atoms taken whole, as listed: the basins hold", held_whole,
                                                      " e, the atoms", whole, " e in the model"}));
  lines.push_back(l3);
  for (const std::string& l : lines) {
    con(st, l);
    lst(st, l);
  }
}

// Whether the field falls from x0 in every direction: the 26 directions of
// the cube around it and the gradient's own, 0.02 A out. So close to a
// nucleus the cusp decides; further out a hydrogen's curvature could mask
// a dipole that outweighs it.
bool falls_all_around(const PathField& f, const Vec3& x0) {
  const double r = 0.02, f0 = f(x0);
  Vec3 grad = central_differences(f.value, x0, 0.01);
  if (f.gradient) f.gradient(x0, grad);
  auto higher = [&](const Vec3& u) {
    const double n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    if (!(n > 0.0)) return false;
    return f(Vec3{x0[0] + r * u[0] / n, x0[1] + r * u[1] / n, x0[2] + r * u[2] / n}) > f0;
  };
  if (higher(grad)) return false;
  for (int p = -1; p <= 1; ++p)
    for (int q = -1; q <= 1; ++q)
      for (int s = -1; s <= 1; ++s)
        if ((p || q || s) && higher(Vec3{double(p), double(q), double(s)})) return false;
  return true;
}

// Spread of the 27 samples of a sub-cell: rough where it stands out from
// the grid's noise level sigma or from the samples' own size.
struct SampleSpread {
  double mean, sd, rms;
};
SampleSpread spread27(const double* v) {
  double sum = 0.0, sq = 0.0;
  for (int p = 0; p < 27; ++p) {
    sum += v[p];
    sq += v[p] * v[p];
  }
  const double mean = sum / 27.0;
  double var = 0.0;
  for (int p = 0; p < 27; ++p) var += (v[p] - mean) * (v[p] - mean);
  return {mean, std::sqrt(var / 27.0), std::sqrt(sq / 27.0)};
}
bool rough_spread(const SampleSpread& s, double sigma) {
  return s.sd > 0.25 * sigma || s.sd > 0.25 * s.rms || (s.sd > 0.2 * sigma && s.sd > 0.2 * s.rms);
}

}  // namespace

void topo_zoom1c(const PointFn& f, const PathField& g, const BasinGrid& grid, int i, int j, int k, double sigma,
                 double R, int natoms, PathKicks& kicks, ZoomShares& out, bool core) {
  constexpr int m = 5;
  out.P.assign(static_cast<size_t>(natoms), 0.0);
  out.V.assign(static_cast<size_t>(natoms), 0.0);
  out.U = 0.0;
  out.zoom2 = 0;
  out.border_zoom2 = 0;
  const Vec3 d{grid.du / 4, grid.dv / 4, grid.dw / 4};
  const Vec3 h{d[0] / 2, d[1] / 2, d[2] / 2};
  const Vec3 corner{grid.umin + (i - 1) * grid.du, grid.vmin + (j - 1) * grid.dv, grid.wmin + (k - 1) * grid.dw};
  const size_t self = grid.at(i, j, k);
  const int own = grid.label[self];
  const bool border = grid.border[self] != 0;
  // Label sub-grid with its outer layer from the neighbouring cells; beyond
  // the grid there is no basin (0).
  int L[m + 1][m + 1][m + 1];
  for (int z = 0; z <= m; ++z)
    for (int y = 0; y <= m; ++y)
      for (int x = 0; x <= m; ++x) {
        const int ox = x == 0 ? -1 : x == m ? 1 : 0, oy = y == 0 ? -1 : y == m ? 1 : 0, oz = z == 0 ? -1 : z == m ? 1 : 0;
        if (ox == 0 && oy == 0 && oz == 0)
          L[x][y][z] = own;
        else
          L[x][y][z] = grid.valid(i + ox, j + oy, k + oz) ? grid.label[grid.at(i + ox, j + oy, k + oz)] : 0;
      }
  auto centre = [&](int a, int b, int c) {
    return Vec3{corner[0] + a * d[0] + h[0], corner[1] + b * d[1] + h[1], corner[2] + c * d[2] + h[2]};
  };
  if (border)
    for (int c = 0; c < m - 1; ++c)
      for (int b = 0; b < m - 1; ++b)
        for (int a = 0; a < m - 1; ++a) L[a + 1][b + 1][c + 1] = topo_tracegrad(g, mat_vec(grid.M, centre(a, b, c)), grid, kicks);
  bool mark[m - 1][m - 1][m - 1] = {};
  if (border)
    for (int c = 0; c < m - 1; ++c)
      for (int b = 0; b < m - 1; ++b)
        for (int a = 0; a < m - 1; ++a) {
          const int l = L[a + 1][b + 1][c + 1];
          bool mk = l == -1;
          static const int off[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
          if (l >= 1)
            for (const auto& o : off) {
              const int n = L[a + 1 + o[0]][b + 1 + o[1]][c + 1 + o[2]];
              if (n >= 1 && n != l) {
                mk = true;
                break;
              }
            }
          mark[a][b][c] = mk;
        }
  const SamplePoints sp = sample_points(h);
  // Round a nucleus, pieces of at most the sub-cell edge of the default
  // steps (0.2 A).
  std::array<int, 3> ks{1, 1, 1};
  for (int a = 0; a < 3; ++a)
    if (core && std::fabs(d[a]) > 1.25 * kDefaultSubcell) ks[static_cast<size_t>(a)] = static_cast<int>(std::ceil(std::fabs(d[a]) / kDefaultSubcell));
  const int split = ks[0] * ks[1] * ks[2];
  const Vec3 pe{d[0] / ks[0], d[1] / ks[1], d[2] / ks[2]};
  const SamplePoints spp = sample_points({pe[0] / 2, pe[1] / 2, pe[2] / 2});
  double v[27];
  Vec3 pts[27];
  for (int c = 0; c < m - 1; ++c)
    for (int b = 0; b < m - 1; ++b)
      for (int a = 0; a < m - 1; ++a) {
        const Vec3 s = centre(a, b, c);
        const bool mk = mark[a][b][c];
        const int l = L[a + 1][b + 1][c + 1];
        for (int p = 0; p < 27; ++p) {
          const size_t P = static_cast<size_t>(p);
          pts[p] = mat_vec(grid.M, add(s, mk ? sp.t[P] : sp.q[P]));
          v[p] = f(pts[p]);
        }
        const SampleSpread cell = spread27(v);
        const double mean = cell.mean, rms = cell.rms;
        const bool rough = rough_spread(cell, sigma);
        if (rough && !mk && split > 1) {
          // A sub-cell wider than those of the default steps, where the
          // density is rough (a core): its pieces are integrated as the
          // sub-cells of the default steps would be.
          const Vec3 q{corner[0] + a * d[0], corner[1] + b * d[1], corner[2] + c * d[2]};
          const double of = 1.0 / split;
          for (int pz = 0; pz < ks[2]; ++pz)
            for (int py = 0; py < ks[1]; ++py)
              for (int px = 0; px < ks[0]; ++px) {
                const Vec3 pc{q[0] + px * pe[0], q[1] + py * pe[1], q[2] + pz * pe[2]};
                const Vec3 ps{pc[0] + pe[0] / 2, pc[1] + pe[1] / 2, pc[2] + pe[2] / 2};
                double w[27];
                for (int p = 0; p < 27; ++p) w[p] = f(mat_vec(grid.M, add(ps, spp.q[static_cast<size_t>(p)])));
                const SampleSpread piece = spread27(w);
                const double pm = piece.mean, prms = piece.rms;
                const bool prough = rough_spread(piece, sigma);
                if (prough && !(prms < 0.125 * R)) {
                  topo_zoom2c(f, 4, pc, {pe[0] / 3, pe[1] / 3, pe[2] / 3}, grid.M, l, out, of);
                } else if (l >= 1) {
                  out.P[static_cast<size_t>(l - 1)] += pm * of;
                  out.V[static_cast<size_t>(l - 1)] += of;
                } else {
                  out.U += pm * of;
                }
              }
          ++out.zoom2;
        } else if (rough && !(rms < 0.125 * R)) {
          if (mk) ++out.border_zoom2;
          const Vec3 q{corner[0] + a * d[0], corner[1] + b * d[1], corner[2] + c * d[2]};
          topo_zoom2c(f, 4, q, {d[0] / 3, d[1] / 3, d[2] / 3}, grid.M, l, out);
          ++out.zoom2;
        } else if (mk) {
          for (int p = 0; p < 27; ++p) {
            const int kk = topo_tracegrad(g, pts[p], grid, kicks);
            if (kk >= 1) {
              out.P[static_cast<size_t>(kk - 1)] += v[p] / 27.0;
              out.V[static_cast<size_t>(kk - 1)] += 1.0 / 27.0;
            } else {
              out.U += v[p] / 27.0;
            }
          }
        } else if (l >= 1) {
          out.P[static_cast<size_t>(l - 1)] += mean;
          out.V[static_cast<size_t>(l - 1)] += 1.0;
        } else {
          out.U += mean;
        }
      }
  for (double& x : out.P) x /= 64.0;
  for (double& x : out.V) x /= 64.0;
  out.U /= 64.0;
}

void topo_selecbas(VZernaState& st, std::vector<char>& flags, int natoms, const ContribList& atoms,
                   const std::vector<std::string>* codes) {
  const Molecule& m = st.params.dens_molecul;
  con(st, fio::fmt("(/A)", {" you can integrate around a selection of atomic basins"}));
  con_free(st, {"Select atoms to integrate"});
  std::vector<int> mask(static_cast<size_t>(m.natm), 0), maskdum(static_cast<size_t>(m.ndum), 0);
  int nsel = 0, ndsel = 0;
  selection(st, nsel, ndsel, mask, maskdum);
  prepar_sym(st, "INTE");
  const std::vector<std::string>& kept = codes ? *codes : st.symmmodule.keep.ortep;
  flags.assign(static_cast<size_t>(natoms), 0);
  int count = 0;
  for (int a = 0; a < natoms; ++a) {
    const AtomContrib& e = atoms[static_cast<size_t>(a)];
    if (e.id_nato < 1 || e.id_nato > m.natm || mask[static_cast<size_t>(e.id_nato - 1)] != 1) continue;
    for (const std::string& code : kept)
      if (vt::pad(code, 24) == vt::pad(e.id_ortep, 24)) {
        flags[static_cast<size_t>(a)] = 1;
        ++count;
        break;
      }
  }
  con(st, fio::fmt("(A,I4)", {" number of atoms selected:", count}));
}

void topo_integor5zoom4x3basc(VZernaState& st, const PointFn& integrand, const PointFn& fast, const PathField& field,
                              double wmin, double umin, double vmin, double dV, double factor, double& result,
                              bool save, const std::vector<char>& flags, int natoms, const ContribList& atoms,
                              bool parallel) {
  GridModule& gm = st.gridmodule;
  const CalculOption& co = st.calcul_option;
  const Mat3& Mp = st.atoplan.matrpass;
  const bool batch = st.filemodule.inpexist;
  auto unit_b = [&](const std::string& l) { batch ? chk(st, l) : con(st, l); };
  auto unit_a = [&](const std::string& l) { batch ? lst(st, l) : con(st, l); };
  auto both = [&](const std::string& l) {
    con(st, l);
    lst(st, l);
  };
  chk_free(st, {"start subroutine INTEGOR5ZOOM4X3BASC"});
  const std::string open = fio::fmt("(/A)", {" start integration at order 5 zoom x4x3"});
  lst(st, open);
  con(st, open);
  chk(st, fio::fmt("(A,F9.4)", {" Integration volume is : ", dV}));
  chk(st, fio::fmt("(A,6F9.3,3I5)", {"grid info : duxyz, nnxyz, uvw : ", gm.dux, gm.duy, gm.duz, umin, vmin, wmin, gm.nnx, gm.nny, gm.nnz}));
  for (int r = 0; r < 3; ++r) chk(st, fio::fmt("(3F9.3)", {Mp[r][0], Mp[r][1], Mp[r][2]}));
  chk(st, fio::fmt("(3(A,2X))", {vt::pad(co.denstype, 4), vt::pad(co.pottype, 3)}));
  if (save) std::fill(gm.gridvalue.begin(), gm.gridvalue.end(), 0.0);
  if (vt::trim(co.denstype) == "NUC") return;

  BasinGrid g;
  g.resize(gm.nnx - 1, gm.nny - 1, gm.nnz - 1);
  g.umin = umin;
  g.vmin = vmin;
  g.wmin = wmin;
  g.du = gm.dux;
  g.dv = gm.duy;
  g.dw = gm.duz;
  g.M = Mp;
  inverse_matrice3_3(st, Mp, g.B);
  g.probes = {Vec3{g.du / 2, 0, 0}, Vec3{-g.du / 2, 0, 0}, Vec3{0, g.dv / 2, 0},
              Vec3{0, -g.dv / 2, 0}, Vec3{0, 0, g.dw / 2}, Vec3{0, 0, -g.dw / 2}};
  // One team for the labels and the cells; its threads read the model only.
  const int threads = parallel ? basin_threads(st) : 1;
  std::unique_ptr<zlib::ThreadTeam> team;
  if (threads > 1) team = std::make_unique<zlib::ThreadTeam>(threads);
  topo_gridbasin(st, field, g, natoms, atoms, team.get());

  // Cells of flagged basins, and border cells next to one.
  auto flagged = [&](int l) { return l > 0 && l <= natoms && flags[static_cast<size_t>(l - 1)]; };
  std::vector<char> todo(g.label.size(), 0);
  static const int off[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int k = 1; k <= g.nz; ++k)
    for (int j = 1; j <= g.ny; ++j)
      for (int i = 1; i <= g.nx; ++i) {
        const size_t x = g.at(i, j, k);
        // Failed border cells next to a flagged basin are shared out too.
        if (g.label[x] == 0) continue;
        if (flagged(g.label[x])) todo[x] = 1;
        if (!g.border[x]) continue;
        for (const auto& o : off) {
          const int a = i + o[0], b = j + o[1], c = k + o[2];
          if (g.valid(a, b, c) && flagged(g.label[g.at(a, b, c)])) todo[x] = 1;
        }
      }

  // Order 1 over the lower corners of the assigned cells (the others are
  // not counted); rows go to the team, negative densities noted in row order.
  std::vector<double> v1(g.label.size());
  {
    const int rows = g.ny * g.nz;
    std::vector<std::vector<std::pair<Vec3, double>>> negs(threads > 1 ? static_cast<size_t>(rows) : 0);
    zlib::run_tasks(team.get(), rows, [&](int row, int) {
      if (threads > 1) negative_density_sink = &negs[static_cast<size_t>(row)];
      const int j = row % g.ny + 1, k = row / g.ny + 1;
      for (int i = 1; i <= g.nx; ++i)
        if (g.label[g.at(i, j, k)] > 0)
          v1[g.at(i, j, k)] = fast(mat_vec(Mp, Vec3{umin + (i - 1) * g.du, vmin + (j - 1) * g.dv, wmin + (k - 1) * g.dw}));
      negative_density_sink = nullptr;
    });
    for (const auto& row : negs)
      for (const auto& n : row) note_negative_density(st, n.first, n.second);
  }
  long long n1 = 0;
  double S1 = 0.0, Q1 = 0.0;
  int neg[41] = {0}, pos[41] = {0};
  for (int k = 1; k <= g.nz; ++k)
    for (int j = 1; j <= g.ny; ++j)
      for (int i = 1; i <= g.nx; ++i) {
        const double v = v1[g.at(i, j, k)];
        if (g.label[g.at(i, j, k)] <= 0) continue;
        ++n1;
        const size_t at = static_cast<size_t>(i - 1) + static_cast<size_t>(gm.nnx) * (static_cast<size_t>(j - 1) + static_cast<size_t>(gm.nny) * static_cast<size_t>(k - 1));
        if (save && at < gm.gridvalue.size()) gm.gridvalue[at] = v;
        S1 += v;
        Q1 += v * v;
        int b = std::isfinite(v) ? static_cast<int>(4.0 * std::log10(std::fabs(v) + 9e-6)) : 20;
        b = std::max(-20, std::min(20, b));
        (v > 0 ? pos : neg)[b + 20]++;
      }
  result = 0.0;
  if (n1 == 0) {
    // A grid outside every basin has no statistics to take.
    both(" No grid point is assigned to an atomic basin: nothing is integrated");
    return;
  }
  const double npts = static_cast<double>(gm.nnx) * gm.nny * gm.nnz;
  const double T = frequency_threshold(st, neg, pos, static_cast<double>(n1), npts, 100.0);
  const double mean1 = S1 / static_cast<double>(n1);
  const double sigma = std::sqrt(std::max(0.0, Q1 / static_cast<double>(n1) - mean1 * mean1));
  const std::string d = vt::trim(co.denstype), pt = vt::trim(co.pottype);
  // The basins' own field is set up as "TOT" beside the integrand (a
  // potential over density basins, a density over potential basins): the
  // calculation type says what is integrated.
  const std::string ct = vt::trim(co.calctyp);
  const bool energy = ct == "E" || (ct != "D" && ct != "V" && d != "UNI" && pt != "UNI");
  const bool potential = !energy && (ct == "V" || (ct != "D" && pt != "UNI"));
  const std::string label = energy ? " e^2/A/mol  " : potential ? " V*A^3      " : " electrons  ";
  refuse_nonfinite(st, {S1 * dV, mean1, sigma}, "INTEGRAL OF ORDER 1 OVER THE BASINS");
  unit_b(fio::fmt("(2A)", {" At first : ", " simple integration on regular grid "}));
  both(fio::fmt("(A,F17.6,A)", {" Integration at order 1 :", S1 * dV, label}));
  both(fio::fmt("(A,F17.6,A)", {" Volume of Integration  :", static_cast<double>(n1) * dV, " Angstrom**3"}));
  both(" Integrating now at order 5 ... ");
  lst(st, fio::fmt("(/A,F14.6,A)", {" Calculation at order 1 : ", S1 * dV, vt::rtrim(label)}));
  lst(st, fio::fmt("(/A)", {" integrating at order 5  with  double-zoom x4 & x3"}));

  // Cell loop.
  std::vector<double> P(static_cast<size_t>(natoms), 0.0), V(static_cast<size_t>(natoms), 0.0);
  double U = 0.0;
  const Vec3 h{g.du / 2, g.dv / 2, g.dw / 2};
  const std::array<CellPoint, 8> v3 = rule9_vertices(h);
  const Rule27 r5 = rule27(h);
  std::array<Vec3, 27> q5{}, sub{};
  {
    int n = 1;
    auto put = [&](const CellPoint& o) {
      q5[static_cast<size_t>(n)] = o;
      for (int a = 0; a < 3; ++a) sub[static_cast<size_t>(n)][a] = sgn(o[a]) * 2.0 / 3.0 * h[a];
      ++n;
    };
    for (const CellPoint& o : r5.vert) put(o);
    for (const CellPoint& o : r5.edge) put(o);
    for (const CellPoint& o : r5.face) put(o);
  }
  long long n5 = 0, z1 = 0, z2 = 0;
  // What one cell adds: shares (atom 0: the unassigned part) in the order
  // the cell makes them, its counts and its messages.
  struct Share {
    int atom;
    double p, v;
  };
  struct CellResult {
    std::vector<Share> shares;
    int n5 = 0, zoom2 = 0, border3 = 0, border_zoom2 = 0;
    bool zoom1 = false;
    std::vector<std::pair<Vec3, double>> negative;
  };
  // Cells within reach of a nucleus are zoomed whatever their samples
  // show: on a coarse grid the samples of a cell can all miss the cusp of
  // a core (0.6 A steps lost 0.7 e of each of four carbon atoms of
  // diamond). Only for a density: a potential's nuclei are not its cusps.
  // Cells off the integration are never looked at.
  std::vector<char> near_nucleus;
  if (!energy && !potential) {
    near_nucleus.assign(g.label.size(), 0);
    const double du[3] = {g.du, g.dv, g.dw}, lo[3] = {umin, vmin, wmin};
    const int last[3] = {g.nx, g.ny, g.nz};
    const auto& chem = st.atomtypemodule.chemicallist;
    for (int a = 0; a < natoms; ++a) {
      // A hydrogen has no core: its cusp is as wide as its basin.
      const int sp = atoms[static_cast<size_t>(a)].id_nchem;
      if (sp >= 1 && static_cast<size_t>(sp) <= chem.size() && vt::pad(chem[static_cast<size_t>(sp - 1)].name, 4) == "H   ") continue;
      const Vec3 u = mat_vec(g.B, atoms[static_cast<size_t>(a)].atomuv);
      int c0[3], c1[3];
      bool inside = true;
      for (int q = 0; q < 3; ++q) {
        const double t = (u[q] - lo[q]) / du[q];
        // Twice the reach along each axis: in an oblique frame a point
        // within it can lie farther along an axis; the distance decides.
        const double reach = 2.0 * kNucleusReach / du[q];
        c0[q] = std::max(1, static_cast<int>(std::floor(t - reach)) + 1);
        c1[q] = std::min(last[q], static_cast<int>(std::floor(t + reach)) + 1);
        inside = inside && std::isfinite(t) && c0[q] <= c1[q];
      }
      if (!inside) continue;
      for (int kk = c0[2]; kk <= c1[2]; ++kk)
        for (int jj = c0[1]; jj <= c1[1]; ++jj)
          for (int ii = c0[0]; ii <= c1[0]; ++ii) {
            // Nearest point of the cell to the nucleus (clamped in the grid
            // frame), in A.
            const int id[3] = {ii, jj, kk};
            Vec3 cl{};
            for (int q = 0; q < 3; ++q)
              cl[q] = std::min(std::max(u[q], lo[q] + (id[q] - 1) * du[q]), lo[q] + id[q] * du[q]);
            const Vec3 pc = mat_vec(Mp, cl), pn = atoms[static_cast<size_t>(a)].atomuv;
            const double d2 = (pc[0] - pn[0]) * (pc[0] - pn[0]) + (pc[1] - pn[1]) * (pc[1] - pn[1]) + (pc[2] - pn[2]) * (pc[2] - pn[2]);
            if (d2 < kNucleusReach * kNucleusReach) near_nucleus[g.at(ii, jj, kk)] = 1;
          }
    }
  }
  auto integrate_cell = [&](int i, int j, int k, CellResult& out) {
    const size_t x = g.at(i, j, k);
    const bool border = g.border[x] != 0;
    const int own = g.label[x];
    // Kicks of the paths traced from this cell: the same whatever the
    // thread or the order of the cells (a stream apart from the labels').
    PathKicks rng(x + (uint64_t{1} << 40));
    auto share = [&](int l, double value, double part) { out.shares.push_back({l > 0 ? l : 0, value * part, part}); };
    const Vec3 c{umin + (i - 0.5) * g.du, vmin + (j - 0.5) * g.dv, wmin + (k - 0.5) * g.dw};
    double f[27];
    f[0] = fast(mat_vec(Mp, c));
    for (int p = 0; p < 8; ++p) f[p + 1] = fast(mat_vec(Mp, add(c, v3[static_cast<size_t>(p)])));
    auto stats = [&](int n, double& m, double& am, double& sd) {
      double s = 0.0, a = 0.0;
      for (int p = 0; p < n; ++p) {
        s += f[p];
        a += std::fabs(f[p]);
      }
      m = s / n;
      am = a / n;
      double var = 0.0;
      for (int p = 0; p < n; ++p) var += (f[p] - m) * (f[p] - m);
      sd = std::sqrt(var / n);
    };
    double m3, a3, s3;
    stats(9, m3, a3, s3);
    const bool core = !near_nucleus.empty() && near_nucleus[x];
    if (!core && !(s3 > 0.02 * sigma || s3 > 0.01 * a3 || std::fabs(m3) > 0.02 * T)) {
      if (border) {
        ++out.border3;
        for (int p = 0; p < 8; ++p) {
          Vec3 oc{};
          for (int a = 0; a < 3; ++a) oc[a] = sgn(v3[static_cast<size_t>(p)][a]) * 0.5 * h[a];
          share(topo_tracegrad(field, mat_vec(Mp, add(c, oc)), g, rng), f[p + 1], 1.0 / 8.0);
        }
      } else {
        share(own, m3, 1.0);
      }
      return;
    }
    out.n5 = 26;
    for (int p = 1; p < 27; ++p) f[p] = fast(mat_vec(Mp, add(c, q5[static_cast<size_t>(p)])));
    double m5, a5, s5;
    stats(27, m5, a5, s5);
    const double r = border ? 1.2 : 1.0;
    // A spread above the mean magnitude is a nucleus in the cell: its cusp
    // is zoomed even when heavier atoms' cores put the magnitude threshold
    // above this cell's mean (a fluorine's core next to nickel).
    if (core || (s5 > 0.01 * sigma / r && s5 > 0.05 * a5 / r && (std::fabs(m5) > T / (100.0 * r) || s5 > a5))) {
      ZoomShares zs;
      topo_zoom1c(integrand, field, g, i, j, k, sigma, T, natoms, rng, zs, core);
      for (int a = 0; a < natoms; ++a)
        if (zs.P[static_cast<size_t>(a)] != 0.0 || zs.V[static_cast<size_t>(a)] != 0.0)
          out.shares.push_back({a + 1, zs.P[static_cast<size_t>(a)], zs.V[static_cast<size_t>(a)]});
      out.shares.push_back({0, zs.U, 0.0});
      out.zoom2 = zs.zoom2;
      out.border_zoom2 = zs.border_zoom2;
      out.zoom1 = true;
    } else if (border) {
      for (int p = 0; p < 27; ++p)
        share(topo_tracegrad(field, mat_vec(Mp, add(c, sub[static_cast<size_t>(p)])), g, rng), f[p], 1.0 / 27.0);
    } else {
      share(own, m5, 1.0);
    }
  };
  // Every cell to integrate at once, in blocks taken by the team's threads
  // (zoomed cells cost a thousand times more than the rest); what the cells
  // add is then summed plane by plane in cell order.
  std::vector<std::array<int, 3>> cells;
  std::vector<size_t> plane_end;
  for (int k = 1; k <= g.nz; ++k) {
    for (int j = 1; j <= g.ny; ++j)
      for (int i = 1; i <= g.nx; ++i)
        if (todo[g.at(i, j, k)]) cells.push_back({i, j, k});
    plane_end.push_back(cells.size());
  }
  std::vector<CellResult> res(cells.size());
  constexpr int kBlock = 8;
  zlib::run_tasks(team.get(), static_cast<int>((cells.size() + kBlock - 1) / kBlock), [&](int b, int) {
    const size_t lo = static_cast<size_t>(b) * kBlock, hi = std::min(cells.size(), lo + kBlock);
    for (size_t n = lo; n < hi; ++n) {
      CellResult& out = res[n];
      if (threads > 1) negative_density_sink = &out.negative;
      integrate_cell(cells[n][0], cells[n][1], cells[n][2], out);
      negative_density_sink = nullptr;
    }
  });
  // Cells of the grid's outer layer that gave part of a chosen basin: the
  // basin may go on beyond the box. In a crystal (copies in other cells
  // among the atoms) the neighbours close every basin; a molecule's outer
  // basins are open but end where the atoms' density does (their reach),
  // and paths from beyond it stall. Either way a box that cuts a basin is
  // too small, and its volume is only what lies inside.
  const bool lattice = std::any_of(atoms.begin(), atoms.begin() + natoms, [](const AtomContrib& e) {
    const std::string c = vt::trim(e.id_ortep);
    return c.size() >= 5 && c.compare(0, 3, "555") != 0;
  });
  std::vector<size_t> edge;
  auto outer = [&](const std::array<int, 3>& c) {
    return c[0] == 1 || c[0] == g.nx || c[1] == 1 || c[1] == g.ny || c[2] == 1 || c[2] == g.nz;
  };
  size_t n = 0;
  for (int k = 1; k <= g.nz; ++k) {
    print_plan(st, k - 1, gm.nnz);
    for (; n < plane_end[static_cast<size_t>(k - 1)]; ++n) {
      const CellResult& out = res[n];
      if (outer(cells[n]) && std::any_of(out.shares.begin(), out.shares.end(), [&](const Share& sh) {
            return sh.atom > 0 && sh.v > 0.0 && flagged(sh.atom);
          }))
        edge.push_back(n);
      for (const auto& neg : out.negative) note_negative_density(st, neg.first, neg.second);
      for (int b = 0; b < out.border3; ++b) con_free(st, {"Border element al order3"});
      for (int b = 0; b < out.border_zoom2; ++b) con_free(st, {"Border element at zoom 2"});
      for (const Share& sh : out.shares) {
        if (sh.atom > 0) {
          P[static_cast<size_t>(sh.atom - 1)] += sh.p;
          V[static_cast<size_t>(sh.atom - 1)] += sh.v;
        } else {
          U += sh.p;
        }
      }
      n5 += out.n5;
      z2 += out.zoom2;
      z1 += out.zoom1 ? 1 : 0;
    }
  }

  // A chosen basin is cut by the box when the paths from just beyond an
  // outer face of such a cell climb back into it. A basin whose zero-flux
  // surface runs along the face is complete: the paths from beyond go to
  // the neighbour's nucleus, outside, or leave the grid.
  std::vector<char> cut(static_cast<size_t>(natoms), 0);
  {
    const double du[3] = {g.du, g.dv, g.dw};
    const int last[3] = {g.nx, g.ny, g.nz};
    const int steps_in = static_cast<int>(std::ceil(2.0 * std::max({g.du, g.dv, g.dw}) / 0.05));
    for (size_t e : edge) {
      const auto& c = cells[e];
      PathKicks rng(g.at(c[0], c[1], c[2]) + (uint64_t{3} << 40));
      const Vec3 mid{umin + (c[0] - 0.5) * g.du, vmin + (c[1] - 0.5) * g.dv, wmin + (c[2] - 0.5) * g.dw};
      for (int a = 0; a < 3; ++a)
        for (int side : {-1, 1}) {
          if (c[static_cast<size_t>(a)] != (side < 0 ? 1 : last[a])) continue;
          // The face's centre and its four quarters, a quarter step out.
          for (int p = 0; p < 5; ++p) {
            Vec3 u = mid;
            u[a] += side * 0.75 * du[a];
            const int b = (a + 1) % 3, d = (a + 2) % 3;
            if (p > 0) {
              u[b] += (p & 1 ? 0.25 : -0.25) * du[b];
              u[d] += (p & 2 ? 0.25 : -0.25) * du[d];
            }
            Vec3 X = mat_vec(Mp, u), Y{};
            bool inside = false;
            for (int t = 0; t < steps_in && !inside; ++t) {
              if (!topo_grstep(field, X, Y)) break;
              X = Y;
              const auto q = topo_getgco(g, X);
              inside = g.valid(q[0], q[1], q[2]);
            }
            if (!inside) continue;
            const int l = topo_tracegrad(field, X, g, rng);
            if (flagged(l)) cut[static_cast<size_t>(l - 1)] = 1;
          }
        }
    }
  }

  for (int a = 0; a < natoms; ++a) {
    P[static_cast<size_t>(a)] *= dV;
    V[static_cast<size_t>(a)] *= dV;
  }
  U *= dV;
  const Molecule& m = st.params.dens_molecul;
  // A name that several atoms share (the same names in several residues)
  // is followed by its residue number, CA_2, as the parameter file's axis
  // words tell such atoms apart; unique names stay as they are.
  std::map<std::string, int> uses;
  for (int i = 0; i < m.natm; ++i) ++uses[vt::rtrim(m.atom[static_cast<size_t>(i)].atom)];
  auto atom_of = [&](const AtomContrib& e) {
    if (e.id_nato < 1 || e.id_nato > m.natm) return std::string();
    const auto& a = m.atom[static_cast<size_t>(e.id_nato - 1)];
    return uses[vt::rtrim(a.atom)] > 1 ? vt::rtrim(a.atom) + "_" + std::to_string(a.nres) : a.atom;
  };
  for (int a = 0; a < natoms; ++a)
    refuse_nonfinite(st, {P[static_cast<size_t>(a)], V[static_cast<size_t>(a)], P[static_cast<size_t>(a)] * factor},
                     "INTEGRAL OVER THE BASIN OF " + vt::trim(atom_of(atoms[static_cast<size_t>(a)])) + " " +
                         vt::trim(atoms[static_cast<size_t>(a)].id_ortep));
  refuse_nonfinite(st, {U, U * factor}, "UNASSIGNED INTEGRAL OF THE BASINS");
  std::string unit;
  if (energy) {
    double s = U;
    for (double p : P) s += p;
    unit_a(fio::fmt("(A,F17.8,A)", {" Integration at order 5 : ", s, " e^2/A/mol  "}));
    unit = " kJ/mol     ";
  } else {
    unit = potential ? " V*A^3      " : " e          ";
  }
  for (double& p : P) p *= factor;
  U *= factor;
  result = U;
  for (double p : P) result += p;
  both(fio::fmt("(A,F17.8,A)", {" Integration at order 5  : ", result, unit}));
  // The basins below hold the electrons' part of an energy alone.
  if (energy) both(" (the electrons' part: the basins leave out the nuclei, whose sum Z*V the energy adds)");

  con(st, fio::fmt("(/A)", {"################ Atomic basins ######################"}));
  con_free(st, {"Integration is only complete in atomic ", "basins marked with *."});
  con(st, fio::fmt("(/A,12X,3A)", {" Atom  Symmetry", "integrated_property", "   volume A**3", ""}));
  lst(st, fio::fmt("(/A)", {"############## Atomic basins ####################"}));
  lst(st, fio::fmt("(2A)", {" Integration is only complete in atomic ", "basins marked with *."}));
  lst(st, fio::fmt("(/A,12X,3A)", {" Atom  Symmetry", "integrated_property", "  volume A**3", ""}));
  const auto& chem = st.atomtypemodule.chemicallist;
  // Copies that own no point of the grid have no basin here: they are
  // counted, not listed, so that a crystal's thousands of copies do not
  // bury the basins.
  int without = 0;
  auto listed = [&](int a) { return V[static_cast<size_t>(a)] != 0.0 || P[static_cast<size_t>(a)] != 0.0; };
  // Four columns hold the usual labels; a longer one (H14AA beside H14AB)
  // widens the column rather than losing what tells the atoms apart.
  size_t label_width = 4;
  for (int a = 0; a < natoms; ++a)
    if (listed(a)) label_width = std::max(label_width, vt::rtrim(atom_of(atoms[static_cast<size_t>(a)])).size());
  const std::string row_format = "(A4,A" + std::to_string(label_width) + ",1X,A,2F13.6,3X,A)";
  for (int a = 0; a < natoms; ++a) {
    const AtomContrib& e = atoms[static_cast<size_t>(a)];
    if (!listed(a)) {
      ++without;
      continue;
    }
    const std::string name = e.id_nchem >= 1 && static_cast<size_t>(e.id_nchem) <= chem.size() ? chem[static_cast<size_t>(e.id_nchem - 1)].name : "";
    const std::string atom = atom_of(e);
    const std::string l = fio::fmt(row_format, {vt::pad(vt::head(name, 4), 4), vt::pad(vt::rtrim(atom), label_width),
                                                               vt::pad(e.id_ortep, 24), P[static_cast<size_t>(a)],
                                                               V[static_cast<size_t>(a)], flags[static_cast<size_t>(a)] ? " * " : "   "});
    both(l);
  }
  if (without > 0) both(" " + std::to_string(without) + " atoms with no basin in the grid are not listed");
  both(fio::fmt("(A,F15.6)", {" Unassigned density :", U}));
  con(st, std::string(52, '#'));
  lst(st, std::string(53, '#'));
  unit_a("");
  // A cut basin lacks the part beyond the box: its line keeps its mark
  // (the basin was chosen), the warning after the table says it is not
  // complete.
  bool any_cut = false;
  for (int a = 0; a < natoms; ++a) {
    if (!cut[static_cast<size_t>(a)]) continue;
    any_cut = true;
    const AtomContrib& e = atoms[static_cast<size_t>(a)];
    both(" WARNING: the basin of " + vt::trim(atom_of(e)) + " " + vt::trim(e.id_ortep) +
         " reaches the edge of the grid box: its integration is not complete");
  }
  if (any_cut) both(" WARNING: integrate again with a larger margin around the selected atoms");
  // An atom whose nucleus is no maximum of the density keeps at most the
  // seed block around its nucleus: the paths climb past it to a neighbour,
  // and its row is no atomic charge. Both tests are needed: a coarse grid
  // leaves a normal hydrogen few cells, and a maximum a little off the
  // nucleus still gathers a basin of its own.
  if (vt::trim(co.type_integr) == "ZC") {
    std::vector<long long> owned(static_cast<size_t>(natoms), 0);
    for (int l : g.label)
      if (l > 0 && l <= natoms) ++owned[static_cast<size_t>(l - 1)];
    std::string names;
    int count = 0;
    for (int a = 0; a < natoms; ++a) {
      const AtomContrib& e = atoms[static_cast<size_t>(a)];
      const auto c = topo_getgco(g, e.atomuv);
      if (!flags[static_cast<size_t>(a)] || !g.valid(c[0], c[1], c[2]) || owned[static_cast<size_t>(a)] > 27) continue;
      if (falls_all_around(field, e.atomuv)) continue;
      names += (names.empty() ? "" : ", ") + vt::trim(atom_of(e)) + " " + vt::trim(e.id_ortep);
      ++count;
    }
    if (count > 0) {
      const bool one = count == 1;
      both(" WARNING: no basin of " + std::string(one ? "its" : "their") + " own for " + names + ": " +
           (one ? "the row holds only the cells around the nucleus and is no atomic charge"
                : "the rows hold only the cells around the nuclei and are no atomic charges"));
      both(std::string(" WARNING: the model's density has no maximum at ") + (one ? "the nucleus" : "these nuclei") +
           ": the paths of steepest ascent leave " + (one ? "it" : "them"));
      both(" WARNING: a hydrogen whose dipole outweighs its monopole's cusp; refine with the hydrogen's dipole"
           " restrained, or look at the density profile through the atom");
    }
  }
  if (lattice && !any_cut && !energy && !potential && d == "TOT") electrons_check(st, P, flags, natoms, atoms);

  const double N = static_cast<double>(g.nx) * g.ny * g.nz;
  chk(st, fio::fmt("(A,F7.3,A)", {" rmsd Threshold for zoom_1 ", 1.0, " %"}));
  chk(st, " Number of function calculations:");
  chk(st, fio::fmt("(A,I13)", {" - Order 1: ", static_cast<long long>(npts)}));
  chk(st, fio::fmt("(A,I13)", {" - Order 3: ", static_cast<long long>(9 * N)}));
  chk(st, fio::fmt("(A,I13)", {" - Order 5: ", n5}));
  chk(st, fio::fmt("(A,I9)", {" - Zoom 1 only: ", 729 * z1}));
  chk(st, fio::fmt("(A,I13)", {" - Zoom 2:  ", 216 * z2}));
  const float f2 = N > 0 ? static_cast<float>(static_cast<double>(z2) / (64.0 * N)) : 0.0f;
  const float f1 = N > 0 ? static_cast<float>(static_cast<double>(z1) / N) : 0.0f;
  chk(st, fio::fmt("(2(A,F9.3))", {" Contribution (%volume) of only first zooming :", 100.0 * (f1 - f2), " % "}));
  chk(st, fio::fmt("(2(A,F9.3))", {" Contribution (%volume) of   second   zooming :", 100.0 * f2, " % "}));
}

}  // namespace vzerna
