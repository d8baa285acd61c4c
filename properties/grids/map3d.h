// The 3D map record of the grid operations: a grid of values read from an
// XPLOR or Gaussian cube file with the geometry that places it in the
// crystal; its life cycle and printout, the matrix printers, the readers and
// writers of both file kinds, the frame conversions and the interpolation.
//
// Two readings of one record: a map read from an XPLOR file holds in
// `originbox` its first grid indices along a, b, c, in `ncell` the grid
// intervals per cell edge and in `mcell` the crystal cell; a map read from a
// cube file holds its origin in bohr, `ncell` = `nbox` and the cell its grid
// spans (n - 1 steps per axis) in `mcell`, with the step vectors in `orient`.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

#include "properties/model/molecule.h"

namespace vzerna {

struct VZernaState;

struct Map3d {
  std::string title;                 // 128
  std::array<int, 3> nbox{};         // points along the grid axes
  Vec3 originbox{};                  // first point (see above)
  std::vector<double> grid;          // values, first index fastest
  bool has_grid = false;             // the record holds values
  std::array<int, 3> ncell{};
  std::array<double, 6> mcell{};     // a, b, c (A), alpha, beta, gamma (degrees)
  Mat3 orient{};                     // row k: step vector of axis k, A
  double ave = 0.0, sig = 0.0;
  double conv = 1.0;
  double evol = 0.0;                 // volume of one grid cell, A^3

  // Value at 1-based indices.
  double& at(int i, int j, int k) {
    return grid[static_cast<size_t>(i - 1) +
                static_cast<size_t>(nbox[0]) * (static_cast<size_t>(j - 1) + static_cast<size_t>(nbox[1]) * static_cast<size_t>(k - 1))];
  }
  double at(int i, int j, int k) const { return const_cast<Map3d*>(this)->at(i, j, k); }
  size_t points() const { return static_cast<size_t>(nbox[0]) * static_cast<size_t>(nbox[1]) * static_cast<size_t>(nbox[2]); }
};

// ---- record life cycle and printout -----------------------------------------

void initialize_map(VZernaState& st, Map3d& map, const std::array<int, 3>& iv);
void create_map(VZernaState& st, Map3d& map, const std::array<int, 3>& iv, const std::string& gnam);
void destroy_map(VZernaState& st, Map3d& map, const std::string& gnam);
void dump_map(VZernaState& st, std::ostream& un, const Map3d& map, const std::string& gnam);

// A matrix of `rows` x `cols` elements stored column by column, printed one
// column per line with the edit descriptor `frmt` ("F9.6", "I5").
void write_mat_real8(VZernaState& st, std::ostream& un, int rows, int cols, const double* mat, const std::string& frmt,
                     const std::string& matname = "");
void write_mat_real(VZernaState& st, std::ostream& un, int rows, int cols, const float* mat, const std::string& frmt,
                    const std::string& matname = "");
void write_mat_integer(VZernaState& st, std::ostream& un, int rows, int cols, const int* mat, const std::string& frmt,
                       const std::string& matname = "");

// ---- readers ------------------------------------------------------------------

// maptype "xplo"/"XPLO" or "cube"/"CUBE"; anything else reads nothing. The
// cube reader fills `molec` with the file's atoms.
void read_3dmap(VZernaState& st, std::istream& un, Map3d& map, Molecule& molec, bool prtflag, std::ostream& uout,
                const std::string& maptype, const std::string& gridfnamei);
void get_cube_info(VZernaState& st, std::istream& un, Map3d& map, Molecule& mol, bool prtflag, std::ostream& uout,
                   const std::string& gridfname);
void read_cube_grid(VZernaState& st, std::istream& un, Map3d& map, bool prtflag, std::ostream& uout,
                    const std::string& gridfname);
void get_xplor_info(VZernaState& st, std::istream& un, Map3d& map, bool prtflag, std::ostream& uout,
                    const std::string& name = "");
void read_xplor_grid(VZernaState& st, std::istream& un, Map3d& map, bool prtflag, std::ostream& uout,
                     const std::string& name = "");
// nb(3) sections of nb(1) x nb(2) values, nrx per line in fields of the
// edit descriptor `forma`; grid[s] is section s. zfl: each section starts
// with its number on a line of its own.
void read_slices(VZernaState& st, std::istream& un, std::vector<std::vector<double>>& grid, const std::array<int, 3>& nb,
                 int nrx, const std::string& forma, bool zfl, bool prtflag, std::ostream& u2);

// ---- geometry ------------------------------------------------------------------

void do_cell_from_mat(Map3d& map);
void do_mat_from_cell(VZernaState& st, Map3d& map, Mat3& f2ocube);
void orth2grid(const Vec3& p, const Map3d& map, const Mat3& orth2fract, Vec3& pg);
void grid2orth(const Vec3& pg, const Map3d& map, const Mat3& fract2orth, Vec3& p);
// Tricubic Lagrange interpolation at p (grid-index units, 1 at the first
// point) of a grid of extents n.
double density(const Vec3& p, const std::vector<double>& grid, const std::array<int, 3>& n);

// ---- writers -------------------------------------------------------------------

void write_3dmap(VZernaState& st, std::ostream& un, Map3d& map, const Molecule& molec, bool prtflag, std::ostream& uout,
                 const std::string& maptype);
void write_cube_grid(VZernaState& st, std::ostream& un, Map3d& map, const Molecule& mol, bool prtflag,
                     std::ostream& uout);
void write_xplor_grid(VZernaState& st, std::ostream& un, const Map3d& map);

// The XD grid file (no command writes it).
void writgrid_xd(VZernaState& st, std::ostream& un, const std::string& kind, const std::string& label,
                 const std::string& fourier_label, const std::array<int, 3>& origin, const std::array<int, 3>& extent,
                 int nx, int ny, int nz, const std::vector<double>& values);

}  // namespace vzerna
