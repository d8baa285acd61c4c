// Statistics of a computed grid (the sum that times one grid cell's volume
// integrates the property over the box: trapezoidal over a box, plain over
// the periodic grid of the whole cell) and the extremes of one plane with
// their positions, kept for the plots.
#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "Lib/fortran_io.h"
#include "properties/core/outputs.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grids.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// Minimum, maximum, rms and rmsd (every point of weight 1) of the values.
void moments(const std::vector<double>& v, long long nbval, GridStats& s) {
  // Opposite extremes as seeds let the first value replace both, so maps that are wholly negative
  // or wholly positive come out right.
  double mn = std::numeric_limits<double>::max(), mx = -std::numeric_limits<double>::max();
  double sq = 0.0, dev = 0.0;
  for (double x : v) {
    mn = std::min(mn, x);
    mx = std::max(mx, x);
    sq += x * x;
  }
  // A second pass is needed because deviations are taken from s.mean, which the caller must have
  // set before the call. The divisor is nbval, not nbval - 1: values 1 and 3 with mean 2 give rms
  // 2.236 and rmsd 1.
  for (double x : v) dev += (x - s.mean) * (x - s.mean);
  s.vmin = mn;
  s.vmax = mx;
  s.rms = std::sqrt(sq / static_cast<double>(nbval));
  s.rmsd = std::sqrt(dev / static_cast<double>(nbval));
}

void report_head(std::ostream& out, const GridStats& s) {
  out << " statistic on the values : " << '\n';
  out << fio::fmt("(2(4X,A,1PE14.6))", {"min =", s.vmin, "max =", s.vmax}) << '\n';
}

// A computed map is refused at its first report, before a statistic of it
// is printed: the values, then the sums that could still overflow.
const char* const kComputedMap = "THE MAP BEING COMPUTED";

void refuse_nonfinite_stats(VZernaState& st, const GridStats& s) {
  // Finite values can still give infinite sums: 1e200 is representable but its square is not, so
  // rms would overflow.
  refuse_nonfinite(st, {s.summ, s.mean, s.rms, s.rmsd}, "STATISTICS OF THE MAP");
}

GridStats plain(VZernaState& st, const std::vector<double>& values, int ni, int nj, long long nbval, std::ostream& out) {
  GridStats s;
  // An empty grid returns all zeros and prints nothing, which also keeps nbval from being a zero
  // divisor.
  if (nbval < 1) return s;
  refuse_nonfinite_grid(st, values, ni, nj, 1, kComputedMap);
  for (double x : values) s.summ += x;
  s.mean = s.meanord5 = s.summ / static_cast<double>(nbval);
  // Needs the mean from the line above; moments reads it for rmsd.
  moments(values, nbval, s);
  refuse_nonfinite_stats(st, s);
  report_head(out, s);
  out << fio::fmt("(2(A,F15.5))", {" mean=", s.mean, "    summ=", s.summ}) << '\n';
  out << fio::fmt("(2(A,F15.5))", {" rms =", s.rms, "    rmsd=", s.rmsd}) << '\n';
  return s;
}

// Mean, moments and the report of a 3D grid whose sum is in `s`.
void report_3(VZernaState& st, const std::vector<double>& v, long long nbval, GridStats& s, std::ostream& out) {
  // For a box, summ and hence the mean carry the trapezoidal weights, whereas moments takes each
  // point once for the minimum, maximum, rms and rmsd.
  s.mean = s.meanord5 = s.summ / static_cast<double>(nbval);
  moments(v, nbval, s);
  refuse_nonfinite_stats(st, s);
  report_head(out, s);
  out << fio::fmt("(2(4X,A,1PE14.6))", {"mean=", s.mean, "summ=", s.summ}) << '\n';
  out << fio::fmt("(2(4X,A,1PE14.6))", {"rms =", s.rms, "rmsd=", s.rmsd}) << '\n';
}

}  // namespace

GridStats statistic_3(VZernaState& st, const std::vector<double>& v, int ni, int nj, int nk, long long nbval,
                      std::ostream& out, bool periodic) {
  GridStats s;
  if (nbval < 1) return s;
  refuse_nonfinite_grid(st, v, ni, nj, nk, kComputedMap);
  if (periodic) {
    // The far faces are not on the grid (they repeat the first planes):
    // every point stands for one cell of the period.
    for (double x : v) s.summ += x;
    report_3(st, v, nbval, s, out);
    return s;
  }
  // Indices are 1-based here, unlike GridModule::at, and the first runs fastest: with ni = nj =
  // 10, at(3, 2, 1) is v[12].
  auto at = [&](int i, int j, int k) {
    return v[static_cast<size_t>(i - 1) + static_cast<size_t>(ni) * (static_cast<size_t>(j - 1) + static_cast<size_t>(nj) * static_cast<size_t>(k - 1))];
  };
  double I = 0.0, F = 0.0, E = 0.0, C = 0.0;
  for (int k = 2; k <= nk - 1; ++k)
    for (int j = 2; j <= nj - 1; ++j)
      for (int i = 2; i <= ni - 1; ++i) I += at(i, j, k);
  for (int k = 2; k <= nk - 1; ++k)
    for (int j = 2; j <= nj - 1; ++j) F += at(1, j, k) + at(ni, j, k);
  for (int k = 2; k <= nk - 1; ++k)
    for (int i = 2; i <= ni - 1; ++i) F += at(i, 1, k) + at(i, nj, k);
  for (int j = 2; j <= nj - 1; ++j)
    for (int i = 2; i <= ni - 1; ++i) F += at(i, j, 1) + at(i, j, nk);
  for (int k = 2; k <= nk - 1; ++k) E += at(1, 1, k) + at(ni, 1, k) + at(1, nj, k) + at(ni, nj, k);
  for (int j = 2; j <= nj - 1; ++j) E += at(1, j, 1) + at(1, j, nk) + at(ni, j, 1) + at(ni, j, nk);
  for (int i = 2; i <= ni - 1; ++i) E += at(i, 1, 1) + at(i, nj, 1) + at(i, 1, nk) + at(i, nj, nk);
  C = at(1, 1, 1) + at(ni, 1, 1) + at(1, nj, 1) + at(ni, nj, 1) + at(1, 1, nk) + at(ni, 1, nk) + at(1, nj, nk) +
      at(ni, nj, nk);
  // A face point is shared by 2 cells' worth of volume, an edge point by 4 and a corner by 8,
  // hence the weights. A 3 x 3 x 3 grid of ones gives 1 + 0.5*6 + 0.25*12 + 0.125*8 = 8, its
  // number of cells. If nk is 1, both ends are the same layer and count twice, which leaves the
  // plane trapezoidal weights 1, 0.5 and 0.25.
  s.summ = I + 0.5 * F + 0.25 * E + 0.125 * C;
  report_3(st, v, nbval, s, out);
  return s;
}

GridStats statistic_2(VZernaState& st, const std::vector<double>& values, int ni, int nj, long long nbval,
                      std::ostream& out) {
  return plain(st, values, ni, nj, nbval, out);
}

GridStats statistic_1(VZernaState& st, const std::vector<double>& values, long long nbval, std::ostream& out) {
  // The row length handed to the finiteness check is capped at the number of values present, so a
  // larger nbval does not widen the checked range. The sum still runs over all values and is
  // divided by nbval.
  return plain(st, values, static_cast<int>(std::min<long long>(nbval, static_cast<long long>(values.size()))), 1, nbval,
               out);
}

// Leaves the extremes and their positions in gridmodule, where each call overwrites those of the
// plane before; a caller handling several planes must use them before the next call.
void findmaxmin(VZernaState& st, int nx, int ny, const double* plane, int k, double dx, double dy, bool nuclear_in) {
  GridModule& g = st.gridmodule;
  chk(st, " start findmaxmin");
  g.grmax = -std::numeric_limits<double>::max();
  g.grmin = std::numeric_limits<double>::max();
  // Grid indices are 1-based and stay at 1, 1 if the plane has no points.
  int imax = 1, jmax = 1, imin = 1, jmin = 1;
  for (int j = 1; j <= ny; ++j)
    for (int i = 1; i <= nx; ++i) {
      const double x = plane[static_cast<size_t>(i - 1) + static_cast<size_t>(nx) * static_cast<size_t>(j - 1)];
      // Tested before the comparisons because a NaN compares false both ways and would drop out of
      // the range unnoticed.
      if (!std::isfinite(x))
        refuse_nonfinite(st, {x}, std::string(kComputedMap) + " AT PLANE " + std::to_string(k) + ", POINT i j = " +
                                      std::to_string(i) + " " + std::to_string(j));
      // Strict comparison keeps the first of equal values, in the order i fastest, then j.
      if (x > g.grmax) {
        g.grmax = x;
        imax = i;
        jmax = j;
      }
      if (x < g.grmin) {
        g.grmin = x;
        imin = i;
        jmin = j;
      }
    }
  lst(st, "");
  const bool nuclear = nuclear_in || (st.datamodule.nuclear && vt::trim(st.calcul_option.calctyp) == "F");
  lst(st, "Plane #" + fio::fmt_i(k, 3) + "   " + fio::fmt_e(g.grmin, 12, 4) + "   TO" + fio::fmt_e(g.grmax, 12, 4) +
              (nuclear ? " VALUE RANGE in fm/A^n " : " VALUE RANGE in e/A^n "));
  if (vt::pad(st.calcul_option.grdmode, 2) == "PL") {
    // Index 1 lies on the lower limit, hence the - 1. For planes uuvvww[3] holds -Ymin, so its
    // sign is turned back: with uuvvww[3] = 2, dy = 0.1 and jmin = 6, the minimum lies at Y = -2 +
    // 0.5 = -1.5 A.
    g.xdmin = g.uuvvww[1] + (imin - 1) * dx;
    g.ydmin = -g.uuvvww[3] + (jmin - 1) * dy;
    g.xdmax = g.uuvvww[1] + (imax - 1) * dx;
    g.ydmax = -g.uuvvww[3] + (jmax - 1) * dy;
  } else {
    g.xdmin = imin * dx;
    g.ydmin = jmin * dy;
    g.xdmax = imax * dx;
    g.ydmax = jmax * dy;
  }
  lst(st, "MIN at " + fio::fmt_i(imin, 5) + "/" + fio::fmt_i(nx, 4) + "     " + fio::fmt_i(jmin, 5) + "/" +
              fio::fmt_i(ny, 4) + "     " + "MAX at " + fio::fmt_i(imax, 5) + "/" + fio::fmt_i(nx, 4) + "     " +
              fio::fmt_i(jmax, 5) + "/" + fio::fmt_i(ny, 4) + "     ");
  lst(st, "MIN at " + fio::fmt_f(g.xdmin, 10, 5) + fio::fmt_f(g.ydmin, 10, 5) + "   MAX at " +
              fio::fmt_f(g.xdmax, 10, 5) + fio::fmt_f(g.ydmax, 10, 5) + " Angstrom");
}

}  // namespace vzerna
