// Integration of the integrand over the box grid: the plain order-1 sum
// (O1), the focused order-5/order-7 cell estimates (O7) and the order-5
// cell rule with two zoom levels (Z5). The integrand is the cost; each rule
// evaluates it only where its error test asks for more points.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Lib/fortran_io.h"
#include "Lib/thread_team.h"
#include "properties/core/outputs.h"
#include "properties/core/run_io.h"
#include "properties/core/run_threads.h"
#include "properties/core/vtext.h"
#include "properties/density/density.h"
#include "properties/grids/grids.h"
#include "properties/integration/cell_rules.h"
#include "properties/integration/grid_team.h"
#include "properties/integration/integration.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

using V3 = std::array<double, 3>;

// The columns of M are the grid axes in Cartesian space: each row gives one of x, y, z as a
// combination of u, v and w. Every rule here works in grid coordinates and converts just before
// evaluating.
inline V3 to_xyz(const Mat3& M, double u, double v, double w) {
  return {M[0][0] * u + M[0][1] * v + M[0][2] * w, M[1][0] * u + M[1][1] * v + M[1][2] * w,
          M[2][0] * u + M[2][1] * v + M[2][2] * w};
}

// Unit B of the order-5 report: the check file in a batch run, else the terminal.
void unit_b(VZernaState& st, const std::string& l) {
  if (st.filemodule.inpexist)
    chk(st, l);
  else
    con(st, l);
}
// Unit A: the listing in a batch run, else the terminal.
void unit_a(VZernaState& st, const std::string& l) {
  if (st.filemodule.inpexist)
    lst(st, l);
  else
    con(st, l);
}

void header(VZernaState& st, const GridFrame& g, const std::string& kind) {
  const CalculOption& co = st.calcul_option;
  chk(st, fio::fmt("(A,F9.4)", {" Integration volume is : ", g.dV}));
  chk(st, fio::fmt("(A,6F9.3,3I5)", {"grid info : duxyz, nnxyz, uvw : ", g.du, g.dv, g.dw, g.u0, g.v0, g.w0, g.nnx, g.nny, g.nnz}));
  for (int r = 0; r < 3; ++r) chk(st, fio::fmt("(3F9.3)", {g.M[r][0], g.M[r][1], g.M[r][2]}));
  chk(st, fio::fmt("(3(A,2X))", {kind, vt::pad(co.denstype, 4), co.pottype}));
}

// Sign triples for the corners, edge midpoints and face centres of a cell; a 0 keeps the point in
// the mid-plane of that axis. The order fixes the order in which samples are added, so reordering
// rows can change the last digits of a sum.
const int kVert[8][3] = {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {1, -1, -1}, {1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {1, 1, -1}};
const int kEdge[12][3] = {{1, 1, 0},  {-1, 1, 0},  {-1, -1, 0}, {1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                          {-1, 0, -1}, {1, 0, -1}, {0, 1, 1},   {0, -1, 1}, {0, -1, -1}, {0, 1, -1}};
const int kFace[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
// Single-precision factors of the rules (sqrt(3/8) for the order-3 vertices).
constexpr double kV3 = static_cast<double>(0.61237246f), kV5 = static_cast<double>(0.55358326f);
// The literals are rounded to float first and then widened. Writing them as plain doubles would
// move the sample points slightly and change the results in their late digits.
constexpr double kE5 = static_cast<double>(0.86589885f), kF5 = static_cast<double>(0.52446043f);

// Bundles what the zoom needs: the integrand, the axes matrix and the two whole-grid thresholds.
// The pointers are borrowed, so both targets must outlive the context. Since at() changes the
// counter, a context must not be shared between threads; the cell pass builds one per cell.
struct Z5Context {
  const std::function<double(const V3&)>* f;
  const Mat3* M;
  double sigma, R;
  long long evals = 0;
  double at(const V3& c, const V3& o) {
    ++evals;
    return (*f)(to_xyz(*M, c[0] + o[0], c[1] + o[1], c[2] + o[2]));
  }
};

// Mean of f over a region of (m-1)^3 parts of steps d from corner q, each
// part by the 27-point rule; zoom levels 1 (with a further split of rough
// parts) and 2 (none).
double zoom(Z5Context& z, int m, const V3& q, const V3& d, const Rule27& rule, bool first, int& nzoom2) {
  // The offsets in rule are absolute distances from a part's centre, not fractions of d, so the
  // caller must pass a rule already shrunk to the part size. With m = 5 the region is cut into 4 x
  // 4 x 4 = 64 parts, with m = 4 into 27.
  const V3 h{d[0] / 2, d[1] / 2, d[2] / 2};
  double sum = 0.0;
  for (int k = 0; k < m - 1; ++k)
    for (int j = 0; j < m - 1; ++j)
      for (int i = 0; i < m - 1; ++i) {
        const V3 qc{q[0] + i * d[0], q[1] + j * d[1], q[2] + k * d[2]};
        const V3 c{qc[0] + h[0], qc[1] + h[1], qc[2] + h[2]};
        double v[27];
        int n = 0;
        v[n++] = z.at(c, {0, 0, 0});
        for (const V3& o : rule.face) v[n++] = z.at(c, o);
        for (const V3& o : rule.vert) v[n++] = z.at(c, o);
        for (const V3& o : rule.edge) v[n++] = z.at(c, o);
        double s = 0.0, s2 = 0.0;
        for (double x : v) {
          s += x;
          s2 += x * x;
        }
        // All 27 points weigh the same, so the order in which v is filled matters for rounding
        // alone.
        double mean = s / 27.0;
        if (first) {
          double var = 0.0;
          for (double x : v) var += (x - mean) * (x - mean);
          const double sd = std::sqrt(var / 27.0), rms = std::sqrt(s2 / 27.0);
          // Spread is judged against the grid-wide sigma and the part's own rms. Either one
          // exceeded by 25% suffices, or both by 20%: with sigma = rms = 1, a spread of 0.22 fails
          // the first two tests but passes the third.
          const bool rough = sd > 0.25 * z.sigma || sd > 0.25 * rms || (sd > 0.2 * z.sigma && sd > 0.2 * rms);
          // Parts whose rms is under an eighth of R stay unsplit however uneven they are, since
          // they add too little to be worth 729 more evaluations.
          if (rough && !(rms < 0.125 * z.R)) {
            // The split works on a copy because rule still serves the remaining parts of this
            // loop; shrinking it in place would shrink it again at each rough part.
            Rule27 r3 = rule;
            for (V3& o : r3.vert) o = {o[0] / 3.0, o[1] / 3.0, o[2] / 3.0};
            for (V3& o : r3.edge) o = {o[0] / 3.0, o[1] / 3.0, o[2] / 3.0};
            for (V3& o : r3.face) o = {o[0] / 3.0, o[1] / 3.0, o[2] / 3.0};
            int dummy = 0;
            // Passing first = false ends the recursion at this depth and leaves the dummy counter
            // untouched. The mean over the 27 thirds replaces the first estimate of the part; the
            // two are not blended.
            mean = zoom(z, 4, qc, {d[0] / 3, d[1] / 3, d[2] / 3}, r3, false, dummy);
            ++nzoom2;
          }
        }
        sum += mean;
      }
  // The parts have equal volume, so the plain average of their means is the mean over the region.
  // The caller still has to multiply by the cell volume.
  return sum / ((m - 1) * (m - 1) * (m - 1));
}

}  // namespace

// Builds offsets from the cell centre, in grid units, from the half steps h. With the centre
// added, equal weights of 1/27 integrate polynomials up to degree 5 exactly, to the precision of
// the factors. Along an axis with half step 0.2 and scale 1, a corner point lies at 0.5536 * 0.2 =
// 0.1107 from the centre; scale 0.25 brings it to 0.0277.
Rule27 rule27(const CellPoint& h, double scale) {
  Rule27 r;
  for (int p = 0; p < 8; ++p)
    for (int c = 0; c < 3; ++c) r.vert[p][c] = scale * kV5 * kVert[p][c] * h[c];
  for (int p = 0; p < 12; ++p)
    for (int c = 0; c < 3; ++c) r.edge[p][c] = scale * kE5 * kEdge[p][c] * h[c];
  for (int p = 0; p < 6; ++p)
    for (int c = 0; c < 3; ++c) r.face[p][c] = scale * kF5 * kFace[p][c] * h[c];
  return r;
}

// Together with the centre these make nine equally weighted points. With a squared factor of 3/8,
// the mean of x*x over them is 8 * 0.375 / 9 = 1/3 in half-step units, which is the exact mean
// over the cell, so quadratics are integrated exactly.
std::array<CellPoint, 8> rule9_vertices(const CellPoint& h) {
  std::array<CellPoint, 8> v;
  for (int q = 0; q < 8; ++q)
    for (int c = 0; c < 3; ++c) v[q][c] = kV3 * kVert[q][c] * h[c];
  return v;
}

// Estimates the typical size R of the function where it matters, from counts in quarter-decade
// bins: index b + 20 stands for a magnitude near 10^(b/4). Bins are walked from small to large and
// enter the rms once the running share of points passes 90%. n1 is the number of points counted,
// and floor is the least value returned.
double frequency_threshold(VZernaState& st, const int neg[41], const int pos[41], double n1, double ngrid,
                           double floor) {
  chk(st, "Frequency analysis of the function values ");
  chk(st, "4log10    cutoff #negative #positive  cumul(%)  ");
  float cumul = 0.0f;
  // Starting from one point and a tiny square keeps the division defined when no bin qualifies; R
  // is then about 0.0032, or floor if that is larger.
  double cnt = 1.0, msq = 1e-5;
  for (int b = -20; b <= 20; ++b) {
    const int nb = neg[b + 20] + pos[b + 20];
    cumul += static_cast<float>(nb / n1);
    const float cut = std::pow(10.0f, 0.25f * b);
    // The bin that crosses 90% counts in full. With 900 points in bin -20, 60 in bin 0 and 40 in
    // bin 4, the last two enter: cnt = 101, msq is about 60 + 40 * 100 = 4060, and R is about
    // 6.34.
    if (cumul > 0.9f && b >= -18) {
      cnt += nb;
      msq += static_cast<double>(cut) * cut * nb;
    }
    if (cumul < 0.99999f || nb > 0)
      chk(st, fio::fmt("(I4,F13.5,2I9,F9.3)", {b, static_cast<double>(cut), neg[b + 20], pos[b + 20], 100.0 * cumul}));
  }
  const double R = std::max(std::sqrt(msq / cnt), floor);
  chk(st, fio::fmt("(2A,F12.6)", {" rms magnitude of function when ", " excluding regions of low value :  ~", R}));
  chk(st, fio::fmt("(A,F12.6)", {" % of total grid volume :", 100.0 * cnt / ngrid}));
  return R;
}

// Picks how the integrand is evaluated. A potential alone, when a shared evaluator is offered, may
// be called from several threads and gets a team if more than one thread is set. Everything else
// goes through f with no team, so callers must cope with a null team pointer.
GridIntegrand grid_integrand(VZernaState& st, const Integrand& f) {
  GridIntegrand gi;
  const PotentialServices& ps = st.integration.potential;
  if (f.dens_unit && !f.pot_unit && ps.shared_potential) {
    const std::function<double(const Vec3&)> pot = ps.shared_potential(st);
    // The evaluator and the sign are captured by value, so fn does not refer to the caller's f
    // after this function returns.
    gi.fn = [pot, sign = f.sign](const V3& r) { return sign * pot(r); };
    const int threads = st.integration.threads > 0 ? st.integration.threads : run_threads(st);
    if (threads > 1) {
      gi.team = std::make_unique<zlib::ThreadTeam>(threads);
      gi.threads = threads;
    }
  } else {
    gi.fn = [f](const V3& r) { return f(r); };
  }
  return gi;
}

// Groups enough planes to give about 16 tasks per thread, rounded up: 8 threads with 50 tasks a
// plane need 128 tasks, hence 3 planes. The result is at least 1 even when planes is 0, which
// matters because callers use it as a loop step.
int GridIntegrand::planes_per_job(int tasks_per_plane, int planes) const {
  if (!team || tasks_per_plane <= 0) return 1;
  return std::max(1, std::min(planes, (16 * threads + tasks_per_plane - 1) / tasks_per_plane));
}

// Progress lines thin out as k grows: apart from k up to 2 and k = n, a plane is printed when its
// number is a perfect square, such as 4, 9 or 16.
void print_plan(VZernaState& st, int k, int n) {
  const int r = static_cast<int>(std::lround(std::sqrt(static_cast<double>(k))));
  if (k <= 2 || r * r == k || k == n) unit_a(st, fio::fmt("(A,I6,\" /\",I5)", {" computing plane", k, n}));
}

// Sums the integrand over the grid points and multiplies by dV. On return, result also carries
// g.factor, while netot is the volume integral of the total density, or 0 without contributing
// atoms. A NUC density returns early with both at zero and, if save is set, a cleared grid.
void integration_xp(VZernaState& st, const std::string& kind, int full, const GridFrame& g, bool save, double& result,
                    double& netot) {
  GridModule& gm = st.gridmodule;
  CalculOption& co = st.calcul_option;
  chk(st, "start integration_xp ");
  const std::string d = vt::trim(co.denstype), p = vt::trim(co.pottype);
  std::string unit = d != "UNI" && p != "UNI" ? " e^2/A /mol " : p == "UNI" && d != "UNI" ? " e " : d == "UNI" && p != "UNI" ? " Volt*Angstrom^3 " : "";
  result = netot = 0.0;
  if (save) std::fill(gm.gridvalue.begin(), gm.gridvalue.end(), 0.0);
  if (d == "NUC") return;
  const Integrand f = make_integrand(st, kind);
  // The total density of the same atoms, for the electron count of the volume.
  DensityModel tot;
  const bool have_atoms = st.atom_contrib.natdens > 0;
  if (have_atoms) {
    // The density type is switched to TOT just for this build and must be put back, since co
    // refers to the shared state. The integrand f was made before the switch, and d is a separate
    // copy, so neither follows it.
    const std::string saved = co.denstype;
    co.denstype = "TOT ";
    build_density_model(st, st.atom_contrib.contrib_dens, st.planmodule.vecpl, tot);
    co.denstype = saved;
  }
  std::vector<double> plane(static_cast<size_t>(g.nnx) * g.nny);
  // A potential alone only reads its evaluator (and the count's density its
  // model): the rows of a plane are shared out to threads, then summed in
  // the order of one thread, so the numbers do not depend on their count.
  const PotentialServices& ps = st.integration.potential;
  const bool shared = f.dens_unit && !f.pot_unit && ps.shared_potential;
  const std::function<double(const Vec3&)> pot = shared ? ps.shared_potential(st) : std::function<double(const Vec3&)>();
  std::vector<double> count(have_atoms ? plane.size() : 0);
  const size_t nx = static_cast<size_t>(g.nnx);
  for (int k = 0; k < g.nnz; ++k) {
    const double w = g.w0 + k * g.dw;
    loopnnz(st, k + 1);
    // Each call fills the elements of a single i, so rows running at once do not write the same
    // element of plane or count. No sum is taken here; that waits for the serial loop below.
    const auto row = [&](int i, int) {
      const double u = g.u0 + i * g.du;
      for (int j = 0; j < g.nny; ++j) {
        const V3 r = to_xyz(g.M, u, g.v0 + j * g.dv, w);
        const size_t at = static_cast<size_t>(i) + nx * static_cast<size_t>(j);
        plane[at] = shared ? f.sign * pot(r) : f(r);
        if (have_atoms) count[at] = eval_density_value(tot, r);
      }
    };
    if (shared)
      run_parallel(st, g.nnx, row);
    else
      for (int i = 0; i < g.nnx; ++i) row(i, 0);
    // full works as a multiplier: with 1 each plane gets its own slot in gridvalue, with 0 all
    // planes land on the first slot and the last one remains.
    const size_t sp = static_cast<size_t>(k * full);
    for (int i = 0; i < g.nnx; ++i)
      for (int j = 0; j < g.nny; ++j) {
        const size_t at = static_cast<size_t>(i) + nx * static_cast<size_t>(j);
        const double val = plane[at];
        // Checked point by point before summing, so the message can name the grid point, counted
        // from 1. After the sum, the origin of a bad value would be lost.
        if (!std::isfinite(val))
          refuse_nonfinite(st, {val}, "THE INTEGRAND AT THE GRID POINT i j k = " + std::to_string(i + 1) + " " +
                                          std::to_string(j + 1) + " " + std::to_string(k + 1));
        if (have_atoms) netot += count[at];
        if (save) gm.gridvalue[at + nx * static_cast<size_t>(g.nny) * sp] = g.factor * val;
      }
    double psum = 0.0;
    for (double x : plane) psum += x;
    result += psum;
    statistic_2(st, plane, g.nnx, g.nny, static_cast<long long>(plane.size()), stream_of(st, Stream::check));
  }
  result *= g.dV;
  netot *= g.dV;
  refuse_nonfinite(st, {result, result * g.factor, netot}, "INTEGRAL OF ORDER 1 OVER THE GRID");
  std::string u = vt::trim(unit);
  if (!u.empty()) u = " " + u;
  // An interaction energy is reported twice: here before the factor, in e^2/A, and after it in
  // kJ/mol. The other kinds are printed once, already scaled.
  if (d != "UNI" && p != "UNI") {
    con(st, fio::fmt("(A,F15.6,A)", {" integration order1 over whole grid : ", result, u}));
    lst(st, fio::fmt("(A,F15.6,A)", {" integration order1 over whole grid :", result, u}));
    u = " kJ /mol";
  }
  result *= g.factor;
  con(st, fio::fmt("(A,F15.6,A)", {" integration order1 over whole grid : ", result, u}));
  lst(st, fio::fmt("(A,F15.6,A)", {" integration order1 over whole grid :", result, u}));
  chk_free(st, {"done integration_xp  netot= ", netot});
}

// Starts from the average of the grid-point sum and the cell-centre sum, then corrects the cells
// whose corner values vary strongly. An inner grid point is a corner of eight cells at weight 1/8,
// so the grid-point sum stands for the sum of corner means, except that points on the box border
// count in full.
void integration7(VZernaState& st, const std::string& kind, int full, const GridFrame& g, bool save, double& result) {
  GridModule& gm = st.gridmodule;
  const bool interactive = !st.filemodule.inpexist;
  chk(st, fio::fmt("(/A)", {" start integration7  "}));
  header(st, g, kind);
  result = 0.0;
  if (save) std::fill(gm.gridvalue.begin(), gm.gridvalue.end(), 0.0);
  if (vt::trim(st.calcul_option.denstype) == "NUC") return;
  const Integrand f = make_integrand(st, kind);
  GridIntegrand gi = grid_integrand(st, f);
  const std::function<double(const V3&)>& fn = gi.fn;
  zlib::ThreadTeam* team = gi.team.get();
  const long long n = static_cast<long long>(g.nnz - 1) * (g.nny - 1) * (g.nnx - 1);
  const V3 h{g.du / 2, g.dv / 2, g.dw / 2};
  auto at = [&](double u, double v, double w) { return fn(to_xyz(g.M, u, v, w)); };
  const int cx = std::max(0, g.nnx - 1), cy = std::max(0, g.nny - 1), cz = std::max(0, g.nnz - 1);
  const size_t ncell = static_cast<size_t>(cx) * static_cast<size_t>(cy);
  // Every pass takes a few planes a job, its tasks writing their own
  // values; the sums are then taken in the order of one thread.
  // First pass: cell centres, a row of a plane a task.
  if (interactive) con(st, fio::fmt("(/A)", {" first calculation : integration order 1"}));
  double smid = 0.0, smid2 = 0.0;
  cell_centre_sums(g, gi, true, at, [&](int k) { if (interactive) loopnnz(st, k + 1); }, smid, smid2);
  const double mean = n > 0 ? smid / n : 0.0;
  // Rounding can leave the variance slightly below zero for a nearly constant function; the clamp
  // keeps the square root defined. This sigma comes from cell centres and sets the scale for the
  // focusing tests of the second pass.
  const double sigma = n > 0 ? std::sqrt(std::max(0.0, smid2 / n - mean * mean)) : 0.0;
  refuse_nonfinite(st, {smid, mean, sigma}, "THE MEAN AND RMS VALUE OF THE INTEGRAND");
  chk(st, fio::fmt("(A,F15.3)", {" integration ordre 1 : ", smid}));
  lst(st, fio::fmt("(/A,2E16.4)", {"mean & rms value = ", mean, sigma}));
  // Second pass: grid points (a row of a plane a task), then the focused
  // cells between two planes (a cell a task). Planes 1 to nk of the buffer
  // are those of the job, plane 0 the last of the job before.
  const int group = gi.planes_per_job(static_cast<int>(ncell), cz);
  PlaneBuffer planes(g, group);
  auto plane = [&](int p) { return planes.plane(p); };
  auto plane_sum = [&](int p) {
    double s = 0.0;
    for (int i = 0; i < g.nnx; ++i)
      for (int j = 0; j < g.nny; ++j) s += plane(p)[static_cast<size_t>(i) + static_cast<size_t>(g.nnx) * j];
    return s;
  };
  auto store = [&](int k, int p) {
    if (save) planes.store(gm.gridvalue, k, p);
  };
  // Plane 0 has to be filled, summed and stored before the loop, which handles grid planes 1 to cz
  // only.
  planes.fill(gi, 0, 0, 1, at);
  double sgrid = plane_sum(0);
  store(0, 0);
  if (interactive) con(st, fio::fmt("(/A)", {" second calculation : focusing on grid point if necessary "}));
  // What a cell adds to the correction, and its rule (0: none).
  struct CellOut {
    double corr = 0.0;
    int order = 0;
  };
  std::vector<CellOut> cells(ncell * static_cast<size_t>(group));
  double corr = 0.0;
  long long count5 = 0, count7 = 0;
  for (int k0 = 1; k0 <= cz; k0 += group) {
    const int nk = std::min(group, cz - k0 + 1);
    if (interactive)
      for (int k = k0; k < k0 + nk; ++k) loopnnz(st, k + 1);
    planes.fill(gi, 1, k0, nk, at);
    // Buffer planes p and p + 1 bound the cells of task layer p, and k is the grid index of the
    // upper one. With k0 = 5 and p = 2, k is 7 and the cell lies between grid planes 6 and 7,
    // hence the k - 1 in its centre.
    zlib::run_tasks(team, static_cast<int>(ncell) * nk, [&](int task, int) {
      const int p = task / static_cast<int>(ncell), cell = task % static_cast<int>(ncell);
      const int i = cell / cy, j = cell % cy, k = k0 + p;
      CellOut& out = cells[static_cast<size_t>(task)];
      // The slots are reused by every job. Without this reset, a smooth cell that returns early
      // would keep the correction of an earlier job.
      out = CellOut{};
      double s = 0.0, s2 = 0.0;
      for (int q = p; q <= p + 1; ++q)
        for (int di = 0; di < 2; ++di)
          for (int dj = 0; dj < 2; ++dj) {
            const double x = plane(q)[static_cast<size_t>(i + di) + static_cast<size_t>(g.nnx) * (j + dj)];
            s += x;
            s2 += x * x;
          }
      const double m8 = s / 8.0;
      const double s8 = std::sqrt(std::max(0.0, s2 / 8.0 - m8 * m8));
      // With sigma = 2, a corner spread of 0.3 leaves the cell alone, 0.7 gives order 5, and 1.0
      // or more gives order 7.
      if (!(s8 > 0.2 * sigma)) return;
      const V3 c{g.u0 + i * g.du + h[0], g.v0 + j * g.dv + h[1], g.w0 + (k - 1) * g.dw + h[2]};
      auto fg = [&](const V3& x) { return at(x[0], x[1], x[2]); };
      // The first pass handed back just its sums, so the centre value is evaluated again for
      // focused cells.
      const double fc = fg(c);
      double Q;
      if (s8 >= 0.5 * sigma) {
        out.order = 7;
        Q = order7_cell(fg, c, h, fc, m8);
      } else {
        out.order = 5;
        Q = order5_cell(fg, c, h, fc, m8);
      }
      // Takes out the share the cell already has in the base average and puts Q in its place, so
      // corr can simply be added at the end.
      out.corr = Q - (m8 + fc) / 2.0;
    });
    for (int p = 1; p <= nk; ++p) {
      sgrid += plane_sum(p);
      for (size_t c = 0; c < ncell; ++c) {
        const CellOut& out = cells[ncell * static_cast<size_t>(p - 1) + c];
        if (out.order == 0) continue;
        (out.order == 7 ? count7 : count5)++;
        corr += out.corr;
      }
      if (full == 1) store(k0 + p - 1, p);
    }
    // Carries the job's last plane over to buffer plane 0, where the next job finds its lower
    // boundary. It must follow the sums and stores above, which still read the buffer.
    planes.roll(nk);
  }
  const double FV = g.factor * g.dV;
  sgrid *= FV;
  smid *= FV;
  corr *= FV;
  result = corr + (sgrid + smid) / 2.0;
  refuse_nonfinite(st, {sgrid, smid, corr, result}, "INTEGRAL OF ORDER 7");
  lst(st, fio::fmt("(A,2F12.5,A)", {" 1st order integration", sgrid, smid, "  corners & middles "}));
  lst(st, fio::fmt("(A,F12.5,A)", {" (a,0,0) points  ", corr, ""}));
  lst(st, fio::fmt("(A,F12.5)", {" (corner+middle)/2 ", (sgrid + smid) / 2.0}));
  lst(st, fio::fmt("(A,F12.5)", {" 7rd order integration adap CMAFD", result}));
  lst(st, fio::fmt("(2A,F6.1,I8,A,I10)", {"5th order: no. grid points", " with rms-local > rms*", 0.2, count5, " ", n}));
  lst(st, fio::fmt("(2A,F6.1,I8,A,I10)", {"7th order: no. grid points", " with rms-local > rms*", 0.5, count7, " ", n}));
  chk(st, " done integration7 ");
}

// Runs in two passes. The first samples the grid points to get the order-1 value, sigma and R; the
// second takes each cell from 9 points to 27 and then to the zoom, using those thresholds. The
// second cannot start earlier, because sigma and R need the whole grid.
void integor5zoom4x3(VZernaState& st, const std::string& kind, const GridFrame& g, bool save, double& result) {
  GridModule& gm = st.gridmodule;
  const CalculOption& co = st.calcul_option;
  const std::string d = vt::trim(co.denstype), p = vt::trim(co.pottype);
  const std::string l1 = fio::fmt("(/A)", {" start integration at order 5 zoom x4x3"});
  lst(st, l1);
  con(st, l1);
  header(st, g, kind);
  result = 0.0;
  if (save) std::fill(gm.gridvalue.begin(), gm.gridvalue.end(), 0.0);
  if (d == "NUC") return;
  const Integrand f = make_integrand(st, kind);
  // A potential alone goes to the team: the points of a plane, and its cells.
  GridIntegrand gi = grid_integrand(st, f);
  const std::function<double(const V3&)>& fn = gi.fn;
  zlib::ThreadTeam* team = gi.team.get();
  // Order-1 pass with the frequency analysis of |f|: the points of a plane
  // are shared out, then summed in grid order whatever the thread count.
  std::vector<double> plane(static_cast<size_t>(g.nnx) * static_cast<size_t>(std::max(0, g.nny)));
  double s1 = 0.0, s2 = 0.0;
  int neg[41] = {0}, pos[41] = {0};
  for (int k = 0; k < g.nnz; ++k) {
    zlib::run_tasks(team, g.nny, [&](int j, int) {
      for (int i = 0; i < g.nnx; ++i)
        plane[static_cast<size_t>(i) + static_cast<size_t>(g.nnx) * j] =
            fn(to_xyz(g.M, g.u0 + i * g.du, g.v0 + j * g.dv, g.w0 + k * g.dw));
    });
    for (int j = 0; j < g.nny; ++j)
      for (int i = 0; i < g.nnx; ++i) {
        const double x = plane[static_cast<size_t>(i) + static_cast<size_t>(g.nnx) * j];
        if (save) {
          const size_t at = static_cast<size_t>(i) + static_cast<size_t>(g.nnx) * (static_cast<size_t>(j) + static_cast<size_t>(g.nny) * k);
          if (at < gm.gridvalue.size()) gm.gridvalue[at] = x;
        }
        s1 += x;
        s2 += x * x;
        // The offset keeps the logarithm finite at x = 0, which lands in bin -20. Non-finite
        // values are sent there too, as converting them to int is undefined. For x = -3, 4 *
        // log10(3) = 1.9 is cut to 1, so neg[21] is raised; zero counts as negative.
        int b = std::isfinite(x) ? static_cast<int>(4.0 * std::log10(std::fabs(x) + 9e-6)) : -20;
        b = std::max(-20, std::min(20, b));
        (x > 0 ? pos : neg)[b + 20]++;
      }
  }
  const double N = static_cast<double>(g.nnx) * g.nny * g.nnz;
  const double R = frequency_threshold(st, neg, pos, N, N, 0.0);
  const double sigma = std::sqrt(std::max(0.0, s2 / N - (s1 / N) * (s1 / N)));
  std::string label;
  double v1 = s1 * g.dV;
  if (d != "UNI" && p != "UNI") {
    unit_b(st, fio::fmt("(/A)", {" integration of  electron_density#1 * potential#2"}));
    unit_b(st, std::string(28, ' ') + "DEN_" + vt::pad(co.denstype, 4) + " * POT_" + co.pottype);
    unit_b(st, " (contribution of nucleus_charge*potential will be added later)");
    unit_b(st, "");
    label = " e^2/A/mol";
  } else if (p == "UNI") {
    unit_b(st, fio::fmt("(/A)", {" integration of  electron_density "}));
    label = " electrons";
  } else {
    unit_b(st, fio::fmt("(/A)", {" integration of electrostatic potential"}));
    label = " V*A^3";
    v1 *= g.factor;
  }
  refuse_nonfinite(st, {v1, sigma, R}, "INTEGRAL OF ORDER 1");
  unit_b(st, " At first :  simple integration on regular grid ");
  unit_b(st, fio::fmt("(A,F17.8,A)", {" Integration at order 1 : ", v1, vt::pad(label, 12)}));
  unit_b(st, " Integrating now at order 5 ... ");
  lst(st, fio::fmt("(/A,F14.8,A)", {" Calculation at order 1 : ", v1, vt::rtrim(label)}));
  lst(st, fio::fmt("(/A)", {" integrating at order 5  with  double-zoom x4 & x3"}));

  // Cell pass.
  const V3 h{g.du / 2, g.dv / 2, g.dw / 2};
  const Rule27 r5 = rule27(h);
  const std::array<V3, 8> v3 = rule9_vertices(h);
  // The scale 0.25 has to match the quarter steps passed to zoom in the cell pass.
  const Rule27 rz = rule27(h, 0.25);
  // The cells of a plane are shared out, each with its own value and
  // counts, then added in cell order whatever the thread count.
  struct CellOut {
    double mean = 0.0;
    int n5 = 0, nz1 = 0, nz2 = 0;
  };
  const int cx = std::max(0, g.nnx - 1), cy = std::max(0, g.nny - 1);
  const int cz = std::max(0, g.nnz - 1), per_plane = cx * cy;
  const int group = gi.planes_per_job(per_plane, cz);
  std::vector<CellOut> cells(static_cast<size_t>(per_plane) * static_cast<size_t>(group));
  long long n5 = 0, nz1 = 0;
  int nz2 = 0;
  for (int k0 = 0; k0 < cz; k0 += group) {
    const int nk = std::min(group, cz - k0);
    for (int k = k0; k < k0 + nk; ++k) print_plan(st, k, g.nnz);
    zlib::run_tasks(team, per_plane * nk, [&](int cell, int) {
      // Here i runs fastest. With cx = 10, cy = 5 and k0 = 4, task 73 is i = 3, j = 7 % 5 = 2 and
      // k = 4 + 73 / 50 = 5.
      const int i = cell % cx, j = (cell / cx) % cy, k = k0 + cell / per_plane;
      CellOut& out = cells[static_cast<size_t>(cell)];
      out = CellOut{};
      Z5Context z{&fn, &g.M, sigma, R};
      {
        const V3 q{g.u0 + i * g.du, g.v0 + j * g.dv, g.w0 + k * g.dw};
        const V3 c{q[0] + h[0], q[1] + h[1], q[2] + h[2]};
        double v[27];
        int n = 0;
        v[n++] = z.at(c, {0, 0, 0});
        for (const V3& o : v3) v[n++] = z.at(c, o);
        // Works on the first cnt_ entries of v, so the same code serves the 9-point and the
        // 27-point samples. absm averages magnitudes, which keeps it meaningful when positive and
        // negative values cancel in the mean.
        auto stats = [&](int cnt_, double& mean, double& absm, double& sd) {
          double s = 0.0, a = 0.0;
          for (int t = 0; t < cnt_; ++t) {
            s += v[t];
            a += std::fabs(v[t]);
          }
          mean = s / cnt_;
          absm = a / cnt_;
          double var = 0.0;
          for (int t = 0; t < cnt_; ++t) var += (v[t] - mean) * (v[t] - mean);
          sd = std::sqrt(var / cnt_);
        };
        double mean, absm, sd;
        stats(9, mean, absm, sd);
        // A cell keeps its 9-point mean only if it is smooth by both measures and its mean is
        // small against R; failing one test is enough to refine.
        if (sd > 0.02 * sigma || sd > 0.01 * absm || std::fabs(mean) > 0.02 * R) {
          out.n5 += 26;
          // The centre value in v[0] is kept and the nine-point corners are overwritten, hence 26
          // new evaluations rather than 27.
          n = 1;
          for (const V3& o : r5.vert) v[n++] = z.at(c, o);
          for (const V3& o : r5.edge) v[n++] = z.at(c, o);
          for (const V3& o : r5.face) v[n++] = z.at(c, o);
          stats(27, mean, absm, sd);
        }
        // Here all three tests must hold. A cell that skipped the 27-point step has a spread of at
        // most 0.01 * absm and so cannot pass the 0.05 * absm test: zooming always follows a
        // 27-point estimate.
        if (sd > 0.01 * sigma && sd > 0.05 * absm && std::fabs(mean) > 0.01 * R) {
          mean = zoom(z, 5, q, {g.du / 4, g.dv / 4, g.dw / 4}, rz, true, out.nz2);
          ++out.nz1;
        }
        out.mean = mean;
      }
    });
    // The last job may hold fewer planes than group, so the loop stops at nk planes; slots beyond
    // that still hold values from the job before.
    for (size_t c = 0; c < static_cast<size_t>(per_plane) * static_cast<size_t>(nk); ++c) {
      const CellOut& out = cells[c];
      result += out.mean;
      n5 += out.n5;
      nz1 += out.nz1;
      nz2 += out.nz2;
    }
  }
  // Until this point result is a sum of cell means; each branch below applies dV and the factor
  // exactly once.
  refuse_nonfinite(st, {result * g.dV, result * g.dV * g.factor}, "INTEGRAL OF ORDER 5");
  if (d != "UNI" && p != "UNI") {
    result *= g.dV;
    unit_a(st, fio::fmt("(A,F17.8,A)", {" Integration at order 5 : ", result, " e^2/A/mol"}));
    result *= g.factor;
    unit_a(st, fio::fmt("(A,F17.8,A)", {" Integration at order 5 : ", result, " kJ/mol"}));
  } else if (p == "UNI") {
    result = g.dV * result * g.factor;
    unit_a(st, fio::fmt("(A,F17.8,A)", {" Integration at order 5 cube: ", result, " e"}));
  } else {
    result = g.dV * result * g.factor;
    unit_a(st, fio::fmt("(A,F17.8,A)", {" Integration order 5 cube: ", result, " V*A^3"}));
  }
  unit_a(st, "");
  const double ncell = static_cast<double>(g.nnx - 1) * (g.nny - 1) * (g.nnz - 1);
  chk(st, fio::fmt("(A,F7.3,A)", {" rmsd Threshold for zoom_1 ", 1.0, " %"}));
  chk(st, " Number of function calculations:");
  chk(st, fio::fmt("(A,I13)", {" - Order 1: ", static_cast<long long>(N)}));
  chk(st, fio::fmt("(A,I13)", {" - Order 3: ", static_cast<long long>(9 * ncell)}));
  chk(st, fio::fmt("(A,I13)", {" - Order 5: ", n5}));
  chk(st, fio::fmt("(A,I9)", {" - Zoom 1 only: ", 729 * nz1}));
  chk(st, fio::fmt("(A,I13)", {" - Zoom 2:  ", 216LL * nz2}));
  // A first zoom cuts a cell into 64 parts and nz2 counts parts, hence the 64. With 1000 cells,
  // nz1 = 100 and nz2 = 640, f2 is 0.01 and f1 is 0.10 - 0.01 = 0.09, so the volume split twice is
  // not counted under the first zoom.
  const float f2 = ncell > 0 ? static_cast<float>(nz2 / (64.0 * ncell)) : 0.0f;
  const float f1 = ncell > 0 ? static_cast<float>(nz1 / ncell) - f2 : 0.0f;
  chk(st, fio::fmt("(2(A,F9.3))", {" Contribution (%volume) of only first zooming :", 100.0 * f1, " % "}));
  chk(st, fio::fmt("(2(A,F9.3))", {" Contribution (%volume) of   second   zooming :", 100.0 * f2, " % "}));
}

}  // namespace vzerna
