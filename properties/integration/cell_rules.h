// Cubature rules of one grid cell (a parallelepiped of half steps h in grid
// coordinates about its centre c): the 9-point degree-3 and 27-point
// degree-5 rules of the zoomed order-5 integration, and the corner, centre,
// axis, face and edge-direction combinations of the focused order-5 and
// order-7 estimates. Each returns the mean of f over the cell.
#pragma once

#include <array>

namespace vzerna {

using CellPoint = std::array<double, 3>;

// Equal-weight rules: offsets from the centre, grid coordinates.
struct Rule27 {
  std::array<CellPoint, 8> vert;
  std::array<CellPoint, 12> edge;
  std::array<CellPoint, 6> face;
};
Rule27 rule27(const CellPoint& h, double scale = 1.0);
std::array<CellPoint, 8> rule9_vertices(const CellPoint& h);

template <class F>
double rule27_mean(F&& f, const CellPoint& c, const Rule27& r) {
  auto at = [&](const CellPoint& o) { return f(CellPoint{c[0] + o[0], c[1] + o[1], c[2] + o[2]}); };
  double s = f(c);
  for (const CellPoint& o : r.face) s += at(o);
  for (const CellPoint& o : r.vert) s += at(o);
  for (const CellPoint& o : r.edge) s += at(o);
  return s / 27.0;
}

// Mean of f over the six points c +- a h_k along each axis.
template <class F>
double axis_mean(F&& f, const CellPoint& c, const CellPoint& h, double a) {
  double t = 0.0;
  for (int ax = 0; ax < 3; ++ax)
    for (int sg = -1; sg <= 1; sg += 2) {
      CellPoint p = c;
      p[ax] += sg * a * h[ax];
      t += f(p);
    }
  return t / 6.0;
}
// Mean over the twelve points with two of the three offsets +- a h_k.
template <class F>
double edge_mean(F&& f, const CellPoint& c, const CellPoint& h, double a) {
  double t = 0.0;
  for (int ax = 0; ax < 3; ++ax)
    for (int sa = -1; sa <= 1; sa += 2)
      for (int sb = -1; sb <= 1; sb += 2) {
        CellPoint p = c;
        const int bx = (ax + 1) % 3;
        p[ax] += sa * a * h[ax];
        p[bx] += sb * a * h[bx];
        t += f(p);
      }
  return t / 12.0;
}

// Distances of the axis points in half steps: sqrt(2/5) makes the order-5
// estimate exact to degree 5; sqrt(5/14) the order-7 one to degree 7.
constexpr double kOrder5Axis = 0.6324555320336759;
constexpr double kOrder7Axis = 0.5976143046671968;

// fc the centre value, m8 the corner mean.
template <class F>
double order5_cell(F&& f, const CellPoint& c, const CellPoint& h, double fc, double m8) {
  return (15.0 * axis_mean(f, c, h, kOrder5Axis) + m8 - 7.0 * fc) / 9.0;
}
template <class F>
double order7_cell(F&& f, const CellPoint& c, const CellPoint& h, double fc, double m8) {
  const double aF = axis_mean(f, c, h, 1.0);
  const double a12 = edge_mean(f, c, h, kOrder5Axis);
  const double a6 = axis_mean(f, c, h, kOrder7Axis);
  return 0.542962962962963 * fc + 0.037037037037037035 * m8 - 1.1614814814814816 * a6 + 0.1925925925925926 * aF +
         1.3888888888888888 * a12;
}

}  // namespace vzerna
