// The current grid of the properties program and the frames around it: the
// grid values and limits, the box along the cell axes, the plane frame, the
// per-operator matrices that place symmetry copies in the grid frame, and the
// routines that build those matrices (orthogmat, transformatrix,
// matricedimopt). Every map command fills the one grid held here.
#pragma once

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "properties/model/molecule.h"

namespace vzerna {

struct VZernaState;

// `gridmodule`: the current grid, its limits and the entries drawn on a plane.
struct GridModule {
  std::string gridtitle;          // 80: title of a plane grid
  double dux = 0.0, duy = 0.0, duz = 0.0;  // steps along the grid axes, A
  // Limits, A. 3D kinds: (0..2) lower and (3..5) upper limits along the grid
  // axes. Planes: [1], [4] lower and upper X; [0] = -Ymax, [3] = -Ymin;
  // [2], [5] lower and upper elevation.
  std::array<double, 6> uuvvww{};
  double dpuv = 0.0;              // step of a plane grid and of the GR cube, A
  double grmin = 0.0, grmax = 0.0;
  double xdmin = 0.0, ydmin = 0.0, xdmax = 0.0, ydmax = 0.0;
  // The plane grid file plotted next is the one this run wrote last, so
  // that uuvvww holds its limits (a file named to PLOT carries no origin).
  bool plane_written = false;
  // gridvalue(i, j, k) at i + nnx (j + nny k), 0-based; i along grid axis 1.
  std::vector<double> gridvalue;
  int nnx = 0, nny = 0, nnz = 0;
  // The 3D box is the periodic grid of the whole cell: n points per edge,
  // the last one step short of the far face.
  bool whole_cell = false;
  // Entries drawn on a plane: positions (grid frame, A) and labels.
  std::vector<Vec3> atomgrid;
  std::vector<std::string> atoms;  // names of contour plots
  std::vector<std::string> lab1, lab2, lab3, latchem;
  std::vector<int> crit_sgn;
  Vec3 bx1{}, bx2{};              // box of contributing images, grid frame
  int nbatomgrid = 0;
  std::string txnbplan;           // "1" one plane, "S" several
  double margin = 0.5;            // A around a plane for drawn entries
  double marg = 0.0;              // extra Z distance of the last list shown
  std::fstream unit31;            // the grid file being written

  double& at(int i, int j, int k) {
    return gridvalue[static_cast<size_t>(i) + static_cast<size_t>(nnx) * (static_cast<size_t>(j) + static_cast<size_t>(nny) * static_cast<size_t>(k))];
  }
  double at(int i, int j, int k) const {
    return gridvalue[static_cast<size_t>(i) + static_cast<size_t>(nnx) * (static_cast<size_t>(j) + static_cast<size_t>(nny) * static_cast<size_t>(k))];
  }
  size_t points() const { return static_cast<size_t>(nnx) * static_cast<size_t>(nny) * static_cast<size_t>(nnz); }
  // Frees the values and allocates nx * ny * nz zeros (fatal on failure).
  void allocate(VZernaState& st, int nx, int ny, int nz, const char* routine);
};

// `xpmodule`: a box along the cell axes.
struct XpModule {
  std::array<int, 3> nbgridabc{};  // grid intervals per cell edge (XPLOR NA, NB, NC)
  std::array<int, 3> origrid{};    // first grid index along a, b, c
  std::array<int, 3> iendgrid{};   // last grid index
  Vec3 duxyz{};                    // steps along a, b, c, A
  Mat3 matxp{};                    // cell matrix with unit axes (columns)
  Vec3 begrid{};                   // origin along the cell axes, bohr
};

// `planmodule`: the grid frame. A fractional position p lies at vecpl p -
// vecpl tvx in the grid frame; vx is the inverse of vecpl. The orthogonal
// matrices mxo, mox are those of the cell module.
struct PlanModule {
  Vec3 tvx{};                      // origin, fractional
  std::array<Vec3, 2> ux1{};       // the two direction points, fractional
  Vec3 vox{}, voy{}, voz{};        // frame axes, fractional
  Mat3 vec3d{}, vec3d_inv{};       // crystal-fixed orthonormal frame (critical points)
  Mat3 vecpl{};                    // fractional to grid frame
  Mat3 vecplrot{};                 // frame axes as rows, orthogonal coordinates
  Mat3 vx{};                       // grid frame to fractional
  // The three points as the dialogue named them (empty: given as coordinates).
  std::array<std::string, 3> point_names{};
};

// `atoplan`: per kept operator s, svmat = vecpl R_s, tvmat = vecpl t_s, and
// vsmat = mxo R_s^-1 vx (a grid-frame direction in the orthogonal frame of
// the unique atom); matrpass takes grid coordinates to the grid frame.
struct Atoplan {
  std::vector<Mat3> svmat, vsmat, vsmat_den, vsmat_pot;
  std::vector<Vec3> tvmat;
  Mat3 matrpass{};
};


// Bohr in A as the grid files use it, and its stored inverse.
// Most points a grid may hold along one axis, and in all.
constexpr int kMostAxisPoints = 100000;
constexpr double kMostGridPoints = 1.0e9;

// The point count of one axis from the number the set-up computes of the
// answers: a fatal error naming the axis when it is not finite or beyond
// kMostAxisPoints (never an overflowing conversion).
int grid_point_count(VZernaState& st, double n, const std::string& axis);

constexpr double kGridBohr = 0.52917706;
constexpr double kGridBohrInv = 1.8897266635103194;

// ---- frame routines --------------------------------------------------------

// matxp: columns the unit vectors along a, b, c (x along a, y in the ab plane).
void orthogmat(VZernaState& st);
// svmat, tvmat, vsmat of every kept operator.
void transformatrix(VZernaState& st, const std::vector<Mat3>& rot, const std::vector<Vec3>& trans, int nsym);
// matrpass and the steps of the current grid kind; x0, y0 the first grid
// coordinates along axes 1 and 2.
void matricedimopt(VZernaState& st, double& x0, double& y0);

// Small matrix helpers of the grid code.
Vec3 mat_vec(const Mat3& a, const Vec3& x);
Mat3 mat_mul(const Mat3& a, const Mat3& b);
// The nine elements in storage order (first index fastest), for listings.
std::vector<double> storage_order(const Mat3& a);

}  // namespace vzerna
