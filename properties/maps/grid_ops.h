// Operations on finished grid files: statistics, histograms and roughness of
// 3D maps, their structure factors (fast and direct transforms), the points
// under a mask, and the arithmetic and statistics of plane grids.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "properties/grids/map3d.h"
#include "properties/model/molecule.h"

namespace vzerna {

struct VZernaState;

// ---- positions of grid points -----------------------------------------------

// Point (i, j, k) (0-based) of a map read in `format` ("XP" or "CU"): its
// fractional coordinates in the crystal cell (the XPLOR map's own; for a
// cube, which holds none, the cell of `crystal`, its position taken in that
// cell's frame) and its position in A (XPLOR: a along x, b in the xy plane;
// cube: the file's own frame, origin included).
Vec3 grid_point_fraction(const Map3d& map, const std::string& format, int i, int j, int k, const Molecule& crystal);
Vec3 grid_point_position(const Map3d& map, const std::string& format, int i, int j, int k);

// ---- statistics of 3D maps ---------------------------------------------------

// Fw.d for a summary line: a value too wide for the field is written whole
// with one blank ahead instead of asterisks; one that fits is unchanged.
std::string summary_f(double v, int w, int d);

// Number of cubic bohr in one cubic angstrom (1/0.52917706^3).
constexpr double kBohr3PerA3 = 6.748340267776996;

// Summary of the points whose mask value is not 0.0.
struct MaskSummary {
  int count = 0;
  double mean = 0.0, rms = 0.0, rmsd = 0.0, vmin = 0.0, vmax = 0.0;
};
MaskSummary statistic_mask(int nx, int ny, int nz, const std::vector<double>& values, const std::vector<double>& mask);
// Root-mean-square first and second differences along the grid axes over
// the rms value.
double variation_f1(const std::vector<double>& values, int nx, int ny, int nz);
double variation_f2(const std::vector<double>& values, int nx, int ny, int nz);
// Linear and logarithmic frequency tables; asks the interval width.
void histogram(VZernaState& st, int nx, int ny, int nz, const std::vector<double>& values);
// GRID STAT. `cube`: the values are per cubic bohr (integrals converted).
void grid_manip_stat(VZernaState& st, const Map3d& map1, const Map3d& map2, const Map3d& mask, bool use_mask,
                     const std::string& name1, const std::string& name2, const std::string& format);

// ---- structure factors of a unit-cell grid -----------------------------------

int nposneg(int i, int n);
// `out` is closed by the caller. `cube`: values per cubic bohr.
void gridmanip_fft(VZernaState& st, const Map3d& map, std::ostream& out, bool cube);
void gridmanip_four(VZernaState& st, const Map3d& map, std::ostream& out, bool cube);

// ---- points under a mask -------------------------------------------------------

// `name1` is the value grid's file, whose title tells the kind of its
// values (and so their unit) in `format`.
void grid_manip_mask(VZernaState& st, const std::vector<CubAtom>& atoms, const Map3d& grid, const Map3d& mask,
                     const std::string& name1, const std::string& outname, const std::string& format);

}  // namespace vzerna
