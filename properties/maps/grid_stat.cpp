// GRID STAT: summaries, positions of the extremes, integrals, roughness,
// sign classes and histograms of a 3D map, and the comparison of two maps,
// over the whole grid or within a 0/1 mask.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Lib/fortran_io.h"
#include "properties/core/outputs.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grid_records.h"
#include "properties/maps/grid_ops.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// Fraction of the cell along each axis: stored origin plus 0-based index, over the points per
// cell. An origin of -5, index 10 and 50 points per cell give 0.1. The result is not wrapped into
// 0..1, and a missing point count is taken as 1 to avoid dividing by zero.
Vec3 xplor_fraction(const Map3d& map, int i, int j, int k) {
  const int p[3] = {i, j, k};
  Vec3 f{};
  for (size_t d = 0; d < 3; ++d) f[d] = (map.originbox[d] + p[d]) / std::max(map.ncell[d], 1);
  return f;
}

}  // namespace

// For a cube the result depends on orth2fract of the crystal being filled; grid_manip_stat checks
// for a model cell before it prints these numbers.
Vec3 grid_point_fraction(const Map3d& map, const std::string& format, int i, int j, int k, const Molecule& crystal) {
  // A cube holds no cell: its point is placed in the model's.
  if (format == "CU") return mat_vec(crystal.orth2fract, grid_point_position(map, format, i, j, k));
  return xplor_fraction(map, i, j, k);
}

// Both branches return A, but from different data: a cube uses its origin and step vectors, an
// XPLOR map its cell edges, angles and fractions.
Vec3 grid_point_position(const Map3d& map, const std::string& format, int i, int j, int k) {
  if (format == "CU") {
    const Mat3& o = map.orient;  // rows: the step vectors, A
    Vec3 x{};
    // The cube origin is held in bohr and converted here, while the step vectors are already in A;
    // scaling both would shrink the grid.
    for (size_t c = 0; c < 3; ++c) x[c] = map.originbox[c] * kGridBohr + i * o[0][c] + j * o[1][c] + k * o[2][c];
    return x;
  }
  const Vec3 f = xplor_fraction(map, i, j, k);
  const double deg = std::acos(-1.0) / 180.0;
  const double ca = std::cos(map.mcell[3] * deg), cb = std::cos(map.mcell[4] * deg), cg = std::cos(map.mcell[5] * deg),
               sg = std::sin(map.mcell[5] * deg);
  // z2 and z3 are the y and z components of a unit vector along c, whose x component is cos(beta).
  // With three right angles they are 0 and 1, and the position reduces to (fa, fb, fc). The guards
  // keep a zero sin(gamma) or a slightly negative rounding residue from producing infinities or
  // NaN.
  const double z2 = sg != 0.0 ? (ca - cb * cg) / sg : 0.0;
  const double z3 = std::sqrt(std::max(1.0 - cb * cb - z2 * z2, 0.0));
  const double fa = f[0] * map.mcell[0], fb = f[1] * map.mcell[1], fc = f[2] * map.mcell[2];
  return {fa + fb * cg + fc * cb, fb * sg + fc * z2, fc * z3};
}

// One pass collects sum, sum of squares and extremes of the points whose mask is not zero; the
// mask value selects and does not weight. Both vectors must hold at least nx*ny*nz values, in the
// same point order. grid_manip_stat also uses it with the 0/1 array that its sign classes fill.
MaskSummary statistic_mask(int nx, int ny, int nz, const std::vector<double>& values, const std::vector<double>& mask) {
  double s1 = 0.0, s2 = 0.0;
  MaskSummary r;
  r.vmin = 99999.0;
  r.vmax = -99999.0;
  const size_t n = static_cast<size_t>(nx) * static_cast<size_t>(ny) * static_cast<size_t>(nz);
  for (size_t p = 0; p < n; ++p) {
    if (mask[p] == 0.0) continue;
    const double v = values[p];
    s1 += v;
    s2 += v * v;
    r.vmax = std::max(v, r.vmax);
    r.vmin = std::min(v, r.vmin);
    ++r.count;
  }
  // An empty selection is given a count of 1, so mean, rms and rmsd come out as 0 instead of NaN,
  // while the extremes keep their starting values.
  r.count = std::max(r.count, 1);
  r.mean = s1 / r.count;
  r.rms = std::sqrt(s2 / r.count);
  // A flat selection leaves a rounding residue of either sign.
  r.rmsd = std::sqrt(std::max((s2 - r.count * r.mean * r.mean) / r.count, 0.0));
  return r;
}

namespace {

// Linear place of a 0-based point, first axis running fastest: with nx = 10 and ny = 20, point (1,
// 2, 3) is at 1 + 10*(2 + 20*3) = 621. The casts come before the products so that large grids do
// not overflow int.
size_t idx(int i, int j, int k, int nx, int ny) {
  return static_cast<size_t>(i) + static_cast<size_t>(nx) * (static_cast<size_t>(j) + static_cast<size_t>(ny) * static_cast<size_t>(k));
}

double sum_squares(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return s;
}

}  // namespace

std::string summary_f(double v, int w, int d) {
  std::string t = fio::fmt_f(v, w, d);
  // Asterisks are the formatter's sign that the number did not fit its field.
  if (t.find('*') != std::string::npos) t = fio::fmt_f_apart(v, w, d);
  return t;
}

// Sums the squared forward differences along the three axes and divides by three times the sum of
// squares. The grid is not treated as periodic: the last point of an axis has no forward neighbour
// and adds nothing there. Values 1, 2, 3 on a single row give sqrt(2/(3*14)) = 0.218. The small
// floor in the denominator makes an all-zero grid return 0.
double variation_f1(const std::vector<double>& values, int nx, int ny, int nz) {
  double d = 0.0;
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const double f = values[idx(i, j, k, nx, ny)];
        if (i + 1 < nx) d += (values[idx(i + 1, j, k, nx, ny)] - f) * (values[idx(i + 1, j, k, nx, ny)] - f);
        if (j + 1 < ny) d += (values[idx(i, j + 1, k, nx, ny)] - f) * (values[idx(i, j + 1, k, nx, ny)] - f);
        if (k + 1 < nz) d += (values[idx(i, j, k + 1, nx, ny)] - f) * (values[idx(i, j, k + 1, nx, ny)] - f);
      }
  return std::sqrt(d / (3.0 * std::max(sum_squares(values), static_cast<double>(1e-10f))));
}

// Same ratio for the curvature F(i+1) + F(i-1) - 2F(i), which vanishes on a linear ramp. Points
// need a neighbour on both sides, so an axis of fewer than three points contributes nothing. A row
// 1, 2, 4 has the single term 1 and gives sqrt(1/(3*21)) = 0.126.
double variation_f2(const std::vector<double>& values, int nx, int ny, int nz) {
  double t = 0.0;
  auto sq = [](double x) { return x * x; };
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const double f2 = 2.0 * values[idx(i, j, k, nx, ny)];
        if (i > 0 && i + 1 < nx) t += sq(values[idx(i + 1, j, k, nx, ny)] + values[idx(i - 1, j, k, nx, ny)] - f2);
        if (j > 0 && j + 1 < ny) t += sq(values[idx(i, j + 1, k, nx, ny)] + values[idx(i, j - 1, k, nx, ny)] - f2);
        if (k > 0 && k + 1 < nz) t += sq(values[idx(i, j, k + 1, nx, ny)] + values[idx(i, j, k - 1, nx, ny)] - f2);
      }
  return std::sqrt(t / (3.0 * std::max(sum_squares(values), static_cast<double>(1e-10f))));
}

void histogram(VZernaState& st, int nx, int ny, int nz, const std::vector<double>& values) {
  const size_t n = static_cast<size_t>(nx) * static_cast<size_t>(ny) * static_cast<size_t>(nz);
  double vmax = -std::numeric_limits<double>::max(), vmin = std::numeric_limits<double>::max();
  for (size_t p = 0; p < n; ++p) {
    if (values[p] > vmax) vmax = values[p];
    if (values[p] < vmin) vmin = values[p];
  }
  // A tenth of the range is the default width; a flat grid makes it 0, the answer that skips the
  // histogram. If no value passes the comparisons above, the difference of the starting values
  // overflows to minus infinity and goes to the check below.
  const double w0 = (vmax - vmin) * 0.1;
  refuse_nonfinite(st, {w0}, "RANGE OF VALUES OF GRID #1");
  con(st, fio::fmt("(/8X,A)", {"GRID#1 --> HISTOGRAM of VALUES ---"}));
  con(st, fio::fmt("(A,F13.6)", {" maximal value =", vmax}));
  con(st, fio::fmt("(A,F13.6)", {" minimal value =", vmin}));
  con(st, fio::fmt("(A,F13.6)", {" default interval step =", w0}));
  con(st, " enter 0   for  NO  histogram analysis");
  std::vector<double> ans;
  const Bounds<double> positive{{{0.0, 0.0}}, "MIN"};
  askanswer_real(st, 1, ans, "(F8.3)", {w0}, " enter histogram interval ", " interval = ", &positive);
  const double w = ans[0];
  if (w == 0.0) return;
  // Intervals of width w centred on multiples of w, the first holding the
  // minimum, enough of them to hold the maximum.
  const double first = std::floor(vmin / w + 0.5) - 0.5;
  const double spread = (vmax - vmin) / w;
  // want counts edges, one more than the intervals between them. Continuing the example, a maximum
  // of 0.31 gives a spread of 5.4, 7 edges and a last edge of 0.35; a maximum of 0.36 would lie
  // beyond that edge, so the next line adds one. The limit is tested as a double, since a tiny w
  // could make the spread too large for an integer. At 1000 edges the table ends, and values above
  // it are not counted.
  long long want = spread < 998.0 ? static_cast<long long>(spread) + 2 : 1000;
  if (want < 1000 && (first + static_cast<double>(want - 1)) * w <= vmax) ++want;
  const int nint = static_cast<int>(std::min<long long>(want, 1000));
  con_free(st, {" NUMBER OF INTERVALS = ", nint});
  lst_free(st, {" NUMBER OF INTERVALS = ", nint});
  std::vector<double> edge(static_cast<size_t>(nint));
  for (int k = 0; k < nint; ++k) edge[static_cast<size_t>(k)] = (first + k) * w;
  std::vector<int> count(static_cast<size_t>(nint), 0);
  for (size_t p = 0; p < n; ++p) {
    const double v = values[p];
    double f = std::floor((v - edge[0]) / w);
    // Tested before the conversion to int, which is undefined for NaN or for values out of range.
    if (!(f >= -1.0 && f <= nint)) continue;  // NaN and far outside
    int k = static_cast<int>(f);
    // The computed index may miss by one at an edge: the edges decide.
    if (k >= 0 && k < nint && v < edge[static_cast<size_t>(k)]) --k;
    if (k + 1 >= 0 && k + 1 < nint && v >= edge[static_cast<size_t>(k + 1)]) ++k;
    // The last edge only closes the last interval, so nint - 1 is not a valid interval; the
    // printing loops stop at the same place.
    if (k < 0 || k >= nint - 1) continue;
    ++count[static_cast<size_t>(k)];
  }
  int maxc = 0;
  for (int c : count) maxc = std::max(maxc, c);
  // With no counted point there would be a division by zero in the bar lengths of both tables.
  if (maxc == 0) return;
  // A count of a million points or more (a fine cube) widens its column
  // rather than turning into stars.
  const std::string form = "(1X,A,2F10.5,A,I" + std::to_string(std::max<size_t>(6, std::to_string(maxc).size() + 1)) + ",3X,A)";
  auto line = [&](const char* lead, int k, int number, const std::string& bar) {
    return fio::fmt(form, {lead, edge[static_cast<size_t>(k)], edge[static_cast<size_t>(k + 1)], " [", number, bar});
  };
  con_free(st, {"        Intervals      Number    HISTOGRAM "});
  lst_free(st, {"        Intervals      Number    HISTOGRAM "});
  for (int k = 0; k + 1 < nint; ++k) {
    const int c = count[static_cast<size_t>(k)];
    // The fullest interval gets 40 stars and the others a proportional number, rounded down: 10
    // points against a maximum of 80 give 5. Working in double keeps count times 40 from
    // overflowing.
    const std::string bar(static_cast<size_t>(static_cast<double>(c) * 40.0 / maxc), '*');
    const std::string l = line("[", k, c, bar);
    con(st, l);
    lst(st, l);
  }
  con(st, "");
  lst(st, fio::fmt("(//2A)", {" Histogram with Logarithmic scale "}));
  con(st, fio::fmt("(//2A)", {" Histogram with Logarithmic scale ", "  40*ln(freq+1] / ln(freq_max+1) "}));
  con(st, fio::fmt("(/8X,A)", {"Intervals     Log_Freq    HISTOGRAM "}));
  lst(st, fio::fmt("(/8X,A)", {"Intervals     Log_Freq    HISTOGRAM "}));
  const double lmax = std::log(static_cast<double>(static_cast<float>(maxc) + 1.0f));
  for (int k = 0; k + 1 < nint; ++k) {
    const int c = count[static_cast<size_t>(k)];
    // Adding 1 before the logarithm lets empty intervals stay at 0 and single points remain
    // visible: 1 point against a maximum of 1000 gives 40*ln 2/ln 1001, so 4 stars, where the
    // linear table shows none. The number printed in this table is the bar length, not the count.
    const float lk = c == 0 ? 0.0f : std::log(static_cast<float>(c) + 1.0f);
    const int m = static_cast<int>(40.0 * static_cast<double>(lk) / lmax);
    const std::string bar(static_cast<size_t>(std::max(m, 0)), '*');
    con(st, line("[", k, m, bar));
    lst(st, line(" [", k, m, bar));
  }
  con(st, "");
}

// Summarises map 1, then map 2 and their agreement if the names differ, then sign classes and
// histograms. map2 and the mask, where used, must have the box of map 1: loops run over map 1's
// points and index the other grids without checking.
void grid_manip_stat(VZernaState& st, const Map3d& map1, const Map3d& map2, const Map3d& mask, bool use_mask,
                     const std::string& name1, const std::string& name2, const std::string& format) {
  chk(st, " grid_manip_stat  ");
  lst(st, " 3D GRID STATISTICS ");
  Molecule& mol = st.params.dens_molecul;
  // A cube's points have crystal fractions only in the model's cell.
  const bool fractions = format != "CU" || mol.fract2orth[0][0] > 0.0;
  // A model without a cell takes over that of map 1. This changes the shared state and outlasts
  // the call: gridmanip_fft and one_cell_period read the same cell.
  if (mol.cell_abc[0] < static_cast<double>(1e-6f)) {
    mol.cell_abc = {map1.mcell[0], map1.mcell[1], map1.mcell[2]};
    mol.cell_abg = {map1.mcell[3], map1.mcell[4], map1.mcell[5]};
  }
  const int nx = map1.nbox[0], ny = map1.nbox[1], nz = map1.nbox[2];
  const size_t np = map1.points();
  const double N = std::max(static_cast<double>(np), 1.0);
  const bool two = vt::trim(name1) != vt::trim(name2);
  const std::vector<double>& g1 = map1.grid;
  // Scratch selection for the sign classes. Each call of sign_class overwrites it, so the matching
  // statistic_mask must run before the next one.
  std::vector<double> work(np, 0.0);
  const std::string dash = "---------------------------------------------";

  // Summary of map 1.
  MaskSummary s1;
  // Filled only when no mask is used, which is also the only case in which the positions are
  // printed.
  std::array<int, 3> at_max{}, at_min{};
  if (use_mask) {
    con(st, fio::fmt("(/A)", {" statistics for grid #1, within mask"}));
    s1 = statistic_mask(nx, ny, nz, g1, mask.grid);
    con(st, fio::fmt("(A,I9,A,I9)", {" mask: number of points=", s1.count, " /", static_cast<long long>(np)}));
  } else {
    con(st, fio::fmt("(/A)", {" statistics for grid #1 "}));
    double a = 0.0, b = 0.0;
    s1.vmax = -std::numeric_limits<double>::max();
    s1.vmin = std::numeric_limits<double>::max();
    for (double v : g1) {
      a += v;
      b += v * v;
    }
    // The first point in the order i, j, k (k innermost) holding an extreme.
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j)
        for (int k = 0; k < nz; ++k) {
          const double v = g1[idx(i, j, k, nx, ny)];
          if (v > s1.vmax) {
            s1.vmax = v;
            at_max = {i, j, k};
          }
          if (v < s1.vmin) {
            s1.vmin = v;
            at_min = {i, j, k};
          }
        }
    s1.mean = a / N;
    s1.rms = std::sqrt(b / N);
    s1.rmsd = std::sqrt(std::max(b / N - s1.mean * s1.mean, 0.0));
    s1.count = static_cast<int>(N);
  }
  // Values that pass the readers can still overflow in their squares.
  const double unit = format == "CU" ? kBohr3PerA3 : 1.0;
  const double integral1 = s1.count * s1.mean * map1.evol * unit;
  // Roughness is measured over the whole grid even when a mask is in use, unlike the mean and the
  // integral beside it.
  const double var1 = variation_f1(g1, nx, ny, nz), var2 = variation_f2(g1, nx, ny, nz);
  refuse_nonfinite(st, {s1.mean, s1.rms, s1.rmsd, integral1, var1, var2}, "STATISTICS OF GRID #1", vt::trim(name1));
  // Fixed notation would overflow for large values and lose digits for nearly flat maps:
  // 0.00001234 would print as 0.0000123. The choice made for map 1 also serves map 2 and the sign
  // classes, so that their lines can be compared.
  const std::string nf = (s1.rms > 99999.0 || s1.rmsd < 0.0001) ? "(A,3(1PE15.7))" : "(A,3F15.7)";
  auto summary = [&](const std::string& head, const MaskSummary& s) {
    con(st, fio::fmt(nf, {head, s.mean, s.rms, s.rmsd}));
  };
  summary(" map #1: mean rms rmsd=", s1);
  con(st, fio::fmt(nf, {" map #1: min & max    =", s1.vmin, s1.vmax}));

  if (!use_mask) {
    // Positions in A of the map's own geometry (the grid steps of the
    // current map are not touched: a later command sets its own).
    auto place = [&](const std::array<int, 3>& p, const char* what) {
      const Vec3 f = grid_point_fraction(map1, format, p[0], p[1], p[2], mol);
      const Vec3 o = grid_point_position(map1, format, p[0], p[1], p[2]);
      const std::string l1 = fractions ? fio::fmt("(A,3F9.4,A)", {what, f[0], f[1], f[2], " (fractional coordinates)"})
                                       : std::string(what) + " no crystal cell (no parameter file): no fractional coordinates";
      const std::string l2 = fio::fmt("(A,3F9.4,A)", {what, o[0], o[1], o[2], " (orthogonal coor.)"});
      con(st, l1);
      con(st, l2);
      lst(st, l1);
      lst(st, l2);
    };
    place(at_max, " max at:");
    place(at_min, " min at:");
  }
  // Cube values are per cubic bohr, XPLOR values per cubic angstrom.
  con_free(st, {"grid format : ", format, "    units are in: ", format == "CU" ? "e/Bohr**N " : "e/A**N    "});
  lst(st, std::string(" simple integration of map1 (order 1)   :") + summary_f(integral1, 12, 6));
  lst(st, fio::fmt("(/A)", {" Analysis of function variations "}));
  lst(st, std::string(" rms [F(i+1)-F(i)] / rms[F(i)]        :") + summary_f(var1, 12, 6));
  lst(st, std::string(" rms [F(i+1)+F(i-1)-2F(i)] / rms[F(i)]:") + summary_f(var2, 12, 6));

  if (two) {
    lst(st, fio::fmt("(/A)", {" map2"}));
    con_free(st, {dash});
    MaskSummary s2;
    const std::vector<double>& g2 = map2.grid;
    if (use_mask) {
      con(st, fio::fmt("(/A)", {" statistics for grid #2, within mask"}));
      s2 = statistic_mask(nx, ny, nz, g2, mask.grid);
    } else {
      con(st, fio::fmt("(/A)", {" statistics for grid #2 "}));
      double a = 0.0, b = 0.0;
      s2.vmax = -std::numeric_limits<double>::max();
      s2.vmin = std::numeric_limits<double>::max();
      for (size_t p = 0; p < np; ++p) {
        const double v = g2[p];
        a += v;
        b += v * v;
        if (v > s2.vmax) s2.vmax = v;
        if (v < s2.vmin) s2.vmin = v;
      }
      s2.mean = a / N;
      s2.rms = std::sqrt(b / N);
      s2.rmsd = std::sqrt(std::max(b / N - s2.mean * s2.mean, 0.0));
      s2.count = static_cast<int>(N);
    }
    refuse_nonfinite(st, {s2.mean, s2.rms, s2.rmsd, s2.count * s2.mean * map2.evol * unit}, "STATISTICS OF GRID #2",
                     vt::trim(name2));
    summary(" map #2: mean rms rmsd=", s2);
    con(st, fio::fmt(nf, {" map #2: min & max    =", s2.vmin, s2.vmax}));
    lst(st, fio::fmt("(A,F12.6)", {" integration of map2 (order 1):", s2.count * s2.mean * map2.evol * unit}));
    con_free(st, {dash});
    // M is the number of pairs in sxy and must match the selection behind both means: all points,
    // or those under the mask.
    double sxy = 0.0, M = N;
    if (use_mask) {
      con_free(st, {"computing correlation coeff directly within mask"});
      for (size_t p = 0; p < np; ++p)
        if (mask.grid[p] != 0.0) sxy += g1[p] * g2[p];
      M = s2.count;
    } else {
      for (size_t p = 0; p < np; ++p) sxy += g1[p] * g2[p];
    }
    // Covariance as the mean product minus the product of means, then divided by both rmsd. For
    // maps (1, 3) and (2, 6) the product sum is 20, so c = 10 - 2*4 = 2 and r = 2/(1*2) = 1. The
    // floors keep a flat map from dividing by zero.
    const double c = sxy / M - s1.mean * s2.mean;
    const double r = c / (std::max(s2.rmsd, 1e-15) * std::max(s1.rmsd, 1e-15));
    refuse_nonfinite(st, {sxy, c, r}, "CORRELATION OF GRIDS #1 AND #2");
    lst(st, fio::fmt("(/A,F11.7)", {" correlation coef=", r}));
    con(st, fio::fmt("(/A,F11.7)", {" correlation coef (grid1,grid2)=", r}));
    // The rms difference follows from sums already at hand, without another pass: for the same two
    // maps, 5 + 20 - 2*10 = 5 and d = 2.236, as the differences 1 and 3 give directly. Nearly
    // equal maps can leave a small negative residue, cut to 0.
    const double d = std::sqrt(std::max(s2.rms * s2.rms + s1.rms * s1.rms - 2.0 * sxy / M, 0.0));
    // A mean close to zero, of either sign, is replaced by a tiny positive number, so the ratio
    // becomes very large but has no zero divisor.
    const double m1 = std::fabs(s1.mean) < 1e-15 ? 1e-15 : s1.mean;
    const double m2 = std::fabs(s2.mean) < 1e-15 ? 1e-15 : s2.mean;
    refuse_nonfinite(st, {d, s2.mean / m1, s1.mean / m2, s2.rms / std::max(s1.rms, 1e-15), s2.rmsd / std::max(s1.rmsd, 1e-15),
                          d / std::max(std::sqrt(s1.rms * s2.rms), 1e-8)},
                     "COMPARISON OF GRIDS #1 AND #2");
    lst(st, fio::fmt("(A,2(1PE14.5))", {" mean2/mean1  & mean1/mean2=", s2.mean / m1, s1.mean / m2}));
    con(st, fio::fmt("(A,1PE14.5,1PE14.5)", {" rms1 & rms2 =", s1.rms, s2.rms}));
    const std::string ratios = fio::fmt("(A,1PE14.5,6X,A,1PE14.5)", {" rms2 /rms1 =", s2.rms / std::max(s1.rms, 1e-15),
                                                                    " rmsd2/rmsd1=", s2.rmsd / std::max(s1.rmsd, 1e-15)});
    con(st, ratios);
    lst(st, ratios);
    con(st, fio::fmt("(A,1PE14.5)", {" rms(grid1-grid2) =", d}));
    con(st, fio::fmt("(A,1PE14.5)", {" rms(grid1-grid2)/(rms1*rms2)**(1/2) =", d / std::max(std::sqrt(s1.rms * s2.rms), 1e-8)}));
    con_free(st, {dash});
  }

  // Sign classes of map 1; `weight` multiplies the indicator (the mask).
  auto sign_class = [&](int sign, const std::vector<double>* weight) {
    double total = 0.0;
    for (size_t p = 0; p < np; ++p) {
      const double v = g1[p];
      const bool in = sign > 0 ? v > 0.0 : sign < 0 ? v < 0.0 : v == 0.0;
      work[p] = in ? 1.0 : 0.0;
      if (weight) work[p] *= (*weight)[p];
      total += work[p];
    }
    return static_cast<long long>(total);
  };
  const long long ntot = static_cast<long long>(np);
  if (!use_mask) {
    con_free(st, {dash});
    con(st, fio::fmt("(/A)", {" statistics for only positive values in grid #1"}));
    long long cnt = sign_class(1, nullptr);
    con_free(st, {"number of >0 positive values", cnt, " /", ntot});
    summary(" map#1(>0): mean rms rmsd=", statistic_mask(nx, ny, nz, g1, work));
    con(st, fio::fmt("(/A)", {" statistics for only negative values in grid#1"}));
    cnt = sign_class(-1, nullptr);
    con_free(st, {"number of <0 negative values", cnt, " /", ntot});
    summary(" map#1(<0): mean rms rmsd=", statistic_mask(nx, ny, nz, g1, work));
    cnt = sign_class(0, nullptr);
    con(st, fio::fmt("(/A,I9/)", {" number of zero values", cnt}));
  }
  if (use_mask) con(st, fio::fmt("(/1X,A)", {two ? "Histogram, NOT taking into account the mask" : "Histogram, with mask NOT taken into account"}));
  histogram(st, nx, ny, nz, g1);
  if (use_mask) {
    con(st, fio::fmt("(/1X,A)", {two ? "Histogram, taking into account the mask" : "Histogram, with mask  taken into account"}));
    std::vector<double> prod(np);
    // Points outside the mask are not left out but become 0, so they gather in the interval around
    // zero and the plotted range includes zero.
    for (size_t p = 0; p < np; ++p) prod[p] = g1[p] * mask.grid[p];
    histogram(st, nx, ny, nz, prod);
  }
  // The sign classes within the mask are reported only when two maps are compared; with a single
  // map the masked run ends with its histograms.
  if (use_mask && two) {
    con(st, fio::fmt("(/A)", {" statistics for only negative values in grid #1, within mask"}));
    long long cnt = sign_class(-1, &mask.grid);
    con_free(st, {"number of <0 negative values, within mask", cnt});
    summary(" map#1(<0): mean rms rmsd=", statistic_mask(nx, ny, nz, g1, work));
    con(st, fio::fmt("(/A)", {" statistics for only positive values in grid, within mask"}));
    cnt = sign_class(1, &mask.grid);
    con_free(st, {"number of >0 positive values, within mask", cnt});
    summary(" map#1(>0): mean rms rmsd=", statistic_mask(nx, ny, nz, g1, work));
    cnt = sign_class(0, &mask.grid);
    con(st, fio::fmt("(/A,I9/)", {" number of zero values, within mask", cnt}));
  }
  // Waits only when a pause function has been set; the output is flushed first so that the results
  // can be read during the wait.
  if (st.filemodule.inpexist && st.run.pause) {
    flush_all(st);
    st.run.pause(10);
  }
}

}  // namespace vzerna
