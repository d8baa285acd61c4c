// Integration of the values of a whole grid (nx x ny x nz, first index
// fastest) by composite block rules: Simpson, Boole, Lagrange, trimmed
// order-3/order-5 weights and a Taylor stencil, with the stand-alone
// Lagrange, Weddle and Taylor array rules. No cell volume is applied: the
// results are in grid cells, or means per block where the rule says so.
// A grid that holds no whole block gives 0.
#pragma once

#include <vector>

namespace vzerna {

double sum_simpson_3d_order3(int nx, int ny, int nz, const std::vector<double>& f);
double sum_simpson2_3d_order3(int nx, int ny, int nz, const std::vector<double>& f);
double sum_grid3d_order3(int nx, int ny, int nz, const std::vector<double>& f);
double lagrange_3d_center(int nx, int ny, int nz, const std::vector<double>& f);
double sum_boole_3d_order5(int nx, int ny, int nz, const std::vector<double>& f);
double sum_lagrange_3d_order5(int nx, int ny, int nz, const std::vector<double>& f);
double sum_grid3d_order5(int nx, int ny, int nz, const std::vector<double>& f);
double taylor_3d_ordre7(int nx, int ny, int nz, const std::vector<double>& f);

double lagrange_3d_order3(int nx, int ny, int nz, const std::vector<double>& f);
double weddle_3d_order7(int nx, int ny, int nz, const std::vector<double>& f);
double taylor2_3d_ordre5(int nx, int ny, int nz, const std::vector<double>& f);

}  // namespace vzerna
