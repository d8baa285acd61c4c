// Lebedev-Laikov angular grids on the unit sphere: the octahedral class
// generator and the 32 published grids (6 to 5810 points), weights summing
// to 1 so that a grid gives the mean of a function over the sphere.
#pragma once

namespace vzerna {

// One symmetry class of a published grid.
struct LebedevClass {
  int npoints;  // the grid it belongs to
  int code;     // 1 .. 6
  double a, b, v;
};
extern const LebedevClass kLebedevClasses[];
extern const int kLebedevClassCount;

// Point counts of the 32 grids, in increasing order, and their algebraic
// orders.
constexpr int kLebedevGrids = 32;
extern const int kLebedevPoints[kLebedevGrids];
extern const int kLebedevOrder[kLebedevGrids];

// Writes the points of class `code` with weight v from x[0], y[0], z[0],
// w[0] on and adds the class size to num. a is set for codes 1 to 3 and read
// for 4 to 6, b read for code 6.
void gen_oh(int code, int& num, double* x, double* y, double* z, double* w, double& a, double b, double v);

// The published grid of `npoints` points into x, y, z, w (each with room for
// npoints values); returns the number of points written (0 for a count that
// is not one of the 32).
int lebedev_laikov(int npoints, double* x, double* y, double* z, double* w);
// The 1202-point grid (order 59) of the pair integration; n = 1202.
void ld1202(double* x, double* y, double* z, double* w, int& n);

}  // namespace vzerna
