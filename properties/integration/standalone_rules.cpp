// Composite grid rules of order 3, 5 and 7 around every grid point (each
// point stands for the dual cell around it), and the adaptive order-5 rule
// that corrects only cells whose corner values vary. They report what they
// compute; the integrand is passed in.
#include <cmath>

#include "Lib/fortran_io.h"
#include "properties/core/outputs.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grids.h"
#include "properties/integration/cell_rules.h"
#include "properties/integration/integration.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

using V3 = std::array<double, 3>;

// Sums over every grid point g of f at g + o for each offset o (grid units
// of the half steps), one sum per offset set, each divided by its size.
template <class F>
void point_sums(const GridFrame& g, F&& f, const std::vector<std::vector<V3>>& sets, std::vector<double>& out) {
  out.assign(sets.size(), 0.0);
  const V3 h{g.du / 2, g.dv / 2, g.dw / 2};
  for (int k = 0; k < g.nnz; ++k)
    for (int j = 0; j < g.nny; ++j)
      for (int i = 0; i < g.nnx; ++i) {
        const V3 p{g.u0 + i * g.du, g.v0 + j * g.dv, g.w0 + k * g.dw};
        for (size_t s = 0; s < sets.size(); ++s) {
          double t = 0.0;
          for (const V3& o : sets[s]) t += f(mat_vec(g.M, V3{p[0] + o[0] * h[0], p[1] + o[1] * h[1], p[2] + o[2] * h[2]}));
          out[s] += t / static_cast<double>(sets[s].size());
        }
      }
  for (double& x : out) x *= g.dV;
}

std::vector<V3> axis_points(double a) {
  return {{a, 0, 0}, {-a, 0, 0}, {0, a, 0}, {0, -a, 0}, {0, 0, a}, {0, 0, -a}};
}

void report(VZernaState& st, const std::string& l) {
  if (st.filemodule.inpexist)
    lst(st, l);
  else
    con(st, l);
}

}  // namespace

std::array<double, 2> intorder3(VZernaState& st, const GridFrame& g, const PointFn& rho) {
  chk(st, fio::fmt("(/A)", {" start intorder3"}));
  chk(st, fio::fmt("(A,F9.4)", {" Integration volume is : ", g.dV}));
  std::vector<double> s;
  point_sums(g, rho, {{{0, 0, 0}}, {{1, 1, 1}}}, s);
  refuse_nonfinite(st, {s[0], s[1]}, "INTEGRAL OF ORDER 3");
  report(st, fio::fmt("(/A)", {st.filemodule.inpexist ? " 3rd order integration  M   C   " : " 3rd order integration M  C "}));
  report(st, fio::fmt("(6F10.5)", {s[0], s[1]}));
  chk(st, " done intorder3");
  return {s[0], s[1]};
}

double intorder5(VZernaState& st, const GridFrame& g, const PointFn& rho) {
  chk(st, fio::fmt("(/A)", {" start intorder5"}));
  chk(st, fio::fmt("(A,F9.4)", {" Integration volume is : ", g.dV}));
  std::vector<double> s;
  point_sums(g, rho, {{{0, 0, 0}}, {{1, 1, 1}}, axis_points(kOrder5Axis)}, s);
  const double I = (15.0 * s[2] - 7.0 * s[0] + s[1]) / 9.0;
  refuse_nonfinite(st, {s[0], s[1], s[2], I}, "INTEGRAL OF ORDER 5");
  report(st, fio::fmt("(/A)", {st.filemodule.inpexist ? "5rd order integration  M   A   C   <I>  " : "  5rd order integration  M   A   C   <I>  "}));
  report(st, fio::fmt("(4F12.5)", {s[0], s[2], s[1], I}));
  chk(st, " done intorder5");
  return I;
}

double intorder7(VZernaState& st, const GridFrame& g, const PointFn& rho) {
  chk(st, fio::fmt("(/A)", {" start intorder7"}));
  chk(st, fio::fmt("(A,F9.4)", {" Integration volume is : ", g.dV}));
  const double e = static_cast<double>(0.6324555f);
  const std::vector<V3> D{{e, e, 0}, {e, -e, 0}, {-e, e, 0}, {-e, -e, 0}, {e, 0, e}, {e, 0, -e},
                          {-e, 0, e}, {-e, 0, -e}, {0, e, e}, {0, e, -e}, {0, -e, e}, {0, -e, -e}};
  std::vector<double> s;
  point_sums(g, rho, {{{0, 0, 0}}, {{1, 1, 1}}, axis_points(kOrder7Axis), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, D}, s);
  const double M = s[0], C = s[1], A = s[2], F = s[3], Dm = s[4];
  const double sum7 = (static_cast<double>(733.0f) * M - static_cast<double>(1568.0f) * A + static_cast<double>(50.0f) * C +
                       static_cast<double>(260.0f) * F + static_cast<double>(1875.0f) * Dm) /
                      1350.0;
  const double sum5 = (15.0 * A - 7.0 * M + C) / 9.0;
  refuse_nonfinite(st, {M, C, A, F, Dm, sum5, sum7}, "INTEGRAL OF ORDER 7");
  const std::string h1 = " 7rd order integration  M  A  C  F  D  <I> ";
  const std::string l2 = fio::fmt("(6F10.5)", {M, A, C, F, Dm});
  const std::string l3 = fio::fmt("(A,6F10.5)", {" sum5 sum7 ", sum5, sum7});
  if (!st.filemodule.inpexist) {
    con(st, fio::fmt("(/A)", {" 7rd order integration M A  C F D <I>"}));
    con(st, l2);
    con(st, l3);
  }
  lst(st, fio::fmt("(/A)", {h1}));
  lst(st, l2);
  lst(st, l3);
  chk(st, " done intorder7");
  return sum7;
}

double intorder5adap(VZernaState& st, const GridFrame& g, const PointFn& f) {
  const CalculOption& co = st.calcul_option;
  chk(st, fio::fmt("(/A)", {" start intorder5adap"}));
  chk(st, fio::fmt("(A,F9.4)", {" Integration volume is : ", g.dV}));
  const bool du = vt::trim(co.denstype) == "UNI", pu = vt::trim(co.pottype) == "UNI";
  // Both factors constant: the integral is a volume.
  double c = g.dV;
  if (!du && !pu) {
    c = 1389.33 * g.dV;
    chk(st, fio::fmt("(A,F9.3)", {" constante for energy : ", c}));
  } else if (!du) {
    chk(st, fio::fmt("(A,F9.3)", {" Volume step : ", c}));
  } else if (!pu) {
    c = 14.3994 * g.dV;
    chk(st, fio::fmt("(A,F9.3)", {" constante for potential : ", c}));
  }
  const V3 h{g.du / 2, g.dv / 2, g.dw / 2};
  auto at = [&](const V3& p) { return f(mat_vec(g.M, p)); };
  double Sc = 0.0, Sc2 = 0.0;
  const long long ncell = static_cast<long long>(g.nnx - 1) * (g.nny - 1) * (g.nnz - 1);
  for (int k = 0; k + 1 < g.nnz; ++k)
    for (int j = 0; j + 1 < g.nny; ++j)
      for (int i = 0; i + 1 < g.nnx; ++i) {
        const double x = at({g.u0 + i * g.du + h[0], g.v0 + j * g.dv + h[1], g.w0 + k * g.dw + h[2]});
        Sc += x;
        Sc2 += x * x;
      }
  const double mu = ncell > 0 ? Sc / static_cast<double>(ncell) : 0.0;
  const double sigma = ncell > 0 ? std::sqrt(std::max(0.0, Sc2 / static_cast<double>(ncell) - mu * mu)) : 0.0;
  const size_t np = static_cast<size_t>(g.nnx) * g.nny;
  std::vector<double> lower(np), upper(np);
  double Sg = 0.0, corr = 0.0;
  long long count = 0;
  auto plane = [&](int k, std::vector<double>& pl) {
    for (int j = 0; j < g.nny; ++j)
      for (int i = 0; i < g.nnx; ++i) {
        const double x = at({g.u0 + i * g.du, g.v0 + j * g.dv, g.w0 + k * g.dw});
        pl[static_cast<size_t>(i) + static_cast<size_t>(g.nnx) * j] = x;
        Sg += x;
      }
  };
  plane(0, lower);
  for (int k = 1; k < g.nnz; ++k) {
    plane(k, upper);
    for (int j = 0; j + 1 < g.nny; ++j)
      for (int i = 0; i + 1 < g.nnx; ++i) {
        double s = 0.0, q = 0.0;
        for (const std::vector<double>* pl : {&lower, &upper})
          for (int dj = 0; dj < 2; ++dj)
            for (int di = 0; di < 2; ++di) {
              const double x = (*pl)[static_cast<size_t>(i + di) + static_cast<size_t>(g.nnx) * (j + dj)];
              s += x;
              q += x * x;
            }
        const double m8 = s / 8.0, s8 = std::sqrt(std::max(0.0, q / 8.0 - m8 * m8));
        if (!(s8 > sigma / 6.0)) continue;
        ++count;
        const V3 cc{g.u0 + i * g.du + h[0], g.v0 + j * g.dv + h[1], g.w0 + (k - 1) * g.dw + h[2]};
        const double fc = at(cc);
        corr += order5_cell(at, cc, h, fc, m8) - (fc + m8) / 2.0;
      }
    std::swap(lower, upper);
  }
  Sg *= c;
  Sc *= c;
  corr *= c;
  const double I3 = (Sg + Sc) / 2.0, I5 = I3 + corr;
  refuse_nonfinite(st, {mu, sigma, Sg, Sc, I3, I5}, "INTEGRAL OF ORDER 5");
  if (!st.filemodule.inpexist) {
    con(st, fio::fmt("(A,2E15.4)", {" average & rms value = ", mu, sigma}));
    con(st, fio::fmt("(A,2F12.5,A)", {" 1rd order integration", Sg, Sc, "  corners & middles"}));
    con(st, fio::fmt("(A,F12.5,A)", {" 3rd order integration", I3, " (corner+middle)/2 "}));
    con(st, fio::fmt("(A,2F12.5)", {" 5rd order integration adap CMA", I5}));
  }
  lst(st, fio::fmt("(A,2F15.4)", {"mean & rms value = ", mu, sigma}));
  lst(st, fio::fmt("(A,2F12.5)", {" 1rd order integration", Sg, Sc}));
  lst(st, fio::fmt("(A,F12.5)", {" 3rd order integration", I3}));
  lst(st, fio::fmt("(A,2F12.5)", {" 5rd order integration adap", I5, corr}));
  lst(st, fio::fmt("(A,I9,A,I11)", {" no grid points with rms-local>2*rms", count, " /", ncell}));
  chk(st, " done intorder5adap");
  return I5;
}

}  // namespace vzerna
