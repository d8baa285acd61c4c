// The grid service of the map commands: output-kind questions, grid-file
// naming and progress lines, the set-ups of every grid kind (planes, box
// along the cell axes, cube box, the cube around the selected atoms), the
// plane frame and the entries drawn on a plane, grid statistics, and the
// writers of the XPLOR, Gaussian cube, plane grid and Integrity files.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "properties/grids/grid_records.h"
#include "properties/model/contrib.h"

namespace vzerna {

struct VZernaState;

// ---- menus, file naming, progress ----------------------------------------------

// Plane stack written as planes ("PL") or one Gaussian cube ("CU").
void menu_output_format(VZernaState& st);
// Grid kind of a map command (kind: its word, "STAT" offers IN).
void menu_dimap(VZernaState& st, const std::string& kind);
// Asks the grid file name (default: gridfile) and opens an empty file on
// gridmodule.unit31.
void chooseoutputfile(VZernaState& st);
// Ends the grid file of unit31 once written whole: it takes its name there,
// before the command's next question, and an error later in the command
// leaves it.
void close_grid_file(VZernaState& st);
// Progress line of plane k on standard output.
void loopnnz(VZernaState& st, int k);

// ---- set-ups -----------------------------------------------------------------

// The grid of the current grdmode with its frames and, for planes, the
// atoms and dummies drawn.
void prepargrid(VZernaState& st);
void atomoriggr(VZernaState& st, double& size);
void limitxp_bx(VZernaState& st);
void symopdummy(VZernaState& st, int nsym, std::vector<Vec3>& coords, std::vector<int>& numbers, int& count,
                const std::string& kwd, int nmax);
// Fractional extent of the atoms a 3D box covers.
void atomorigxp(VZernaState& st, Vec3& xyzmax, Vec3& xyzmin, int nsym, const std::string& kwdsym,
                const std::vector<Mat3>& rot, const std::vector<Vec3>& trans);
void limitgridxp(VZernaState& st, const Vec3& xyzmin, const Vec3& xyzmax);
void limitgridcube(VZernaState& st, const Vec3& xyzmin, const Vec3& xyzmax);
// Plane: three points with their symmetry codes, then the limits.
void atomorig2d(VZernaState& st);
void limitgrid2d(VZernaState& st);
Vec3 lattice_tran(const std::string& code);

// ---- plane frame -------------------------------------------------------------

void planvec(VZernaState& st);
void planrot(VZernaState& st);
// Asks an atom or point (role 0 origin, 1 and 2 the directions).
void atomdirection(VZernaState& st, Vec3& point, int role);

// ---- entries drawn on a plane ------------------------------------------------

void atominplane(VZernaState& st, const ContribList& list, int count, const std::vector<char>& mask);
void atominplane_simpl(VZernaState& st, const ContribList& list, int count, const std::vector<char>& mask);
void atom_show(VZernaState& st, char kind, int n, const ContribList& list, std::vector<Vec3>& work);

// ---- statistics --------------------------------------------------------------

struct GridStats {
  double mean = 0.0, meanord5 = 0.0, rms = 0.0, rmsd = 0.0, summ = 0.0, vmin = 0.0, vmax = 0.0;
};
// Trapezoidal sum over a box of ni x nj x nk values (first index fastest);
// `periodic` (the grid of the whole cell, GridModule::whole_cell): a plain
// sum, every point weighing the same.
GridStats statistic_3(VZernaState& st, const std::vector<double>& values, int ni, int nj, int nk, long long nbval,
                      std::ostream& out, bool periodic = false);
GridStats statistic_2(VZernaState& st, const std::vector<double>& values, int ni, int nj, long long nbval,
                      std::ostream& out);
GridStats statistic_1(VZernaState& st, const std::vector<double>& values, long long nbval, std::ostream& out);
// Extremes of plane k (values of nx x ny, first index fastest).
// `nuclear`: the values are of a Fourier synthesis of neutron data (fm);
// a Fourier map (calctyp F) of such data is taken as one in any case.
void findmaxmin(VZernaState& st, int nx, int ny, const double* plane, int k, double dx, double dy,
                bool nuclear = false);

// ---- writers -------------------------------------------------------------------

// The map-kind part of a 3D grid file's title, by the property code (and,
// for gradient and Fourier maps, the kind of data); `tail` says what the
// writer follows it with.
struct GridKindTitle {
  enum Tail { Model, DataOfModel, Other };
  std::string text;
  Tail tail;
};
GridKindTitle grid_kind_title(const std::string& kind, bool nuclear, const std::string& denstype, bool potential);

void gridxp(VZernaState& st);
void writgridxp_header(VZernaState& st, std::ostream& out, const std::string& kind, const std::string& paramfile,
                       const std::string& datafile, const std::array<int, 3>& nbgrid,
                       const std::array<int, 3>& first, const std::array<int, 3>& last,
                       const std::array<double, 6>& cell);
void writgridxp_values(VZernaState& st, std::ostream& out, int n1, int n2, int n3, const std::vector<double>& values,
                       bool flush_sections = true);
void writgridxp(VZernaState& st, std::ostream& out, const std::string& kind, const std::string& paramfile,
                const std::string& datafile, const std::array<int, 3>& nbgrid, const std::array<int, 3>& first,
                const std::array<int, 3>& last, int n1, int n2, int n3, const std::vector<double>& values,
                const std::array<double, 6>& cell);

// The orthogonal frame of the cube files (a along x, b in the xy plane):
// step matrix (row k = steps(k) times the unit vector of axis k) and cell
// matrix (fractional to orthogonal, A).
void get_matrix_header(VZernaState& st, const std::array<double, 6>& cell, const Vec3& steps, Mat3& stepmat,
                       Mat3& cellmat);
void get_mol_mat(VZernaState& st, const std::array<double, 6>& cell, Mat3& inverse, Mat3& cellvec);
double cellvolume(VZernaState& st, const std::array<double, 6>& cell);
// What a cube of a map kind (calctyp; variant: the density type, "ELE" or
// "FOU" for the gradients) holds: its first title line, the power of the
// bohr that turns the computed per-A values into the file's, and the
// statement "[values: <quantity>, <unit>]" its second line carries.
// `nuclear`: the Fourier maps are of neutron data (fm instead of e).
struct CubeValues {
  std::string title;
  int power = 0;
  std::string stated;
};
// `potential`: a Fourier map (F) of potential coefficients, in e/A.
CubeValues cube_values(const std::string& kind, const std::string& variant, bool nuclear = false,
                       bool potential = false);
void writgridcube(VZernaState& st, std::ostream& out, const std::string& kind, const std::string& variant,
                  const std::string& title, const std::string& title2, const Vec3& steps, const Vec3& origin, int n1,
                  int n2, int n3, const std::vector<double>& values, const std::array<double, 6>& cell,
                  const std::vector<CubAtom>& atoms);
void gridcube(VZernaState& st);
void writegrid_integrity(VZernaState& st, std::ostream& out, const std::string& calctyp, const std::string& denstype,
                         const std::string& paramfile, const std::string& datafile, const Vec3& steps,
                         const Vec3& origin, int nx, int ny, int nz, const std::vector<double>& values,
                         const std::array<double, 6>& cell, const std::vector<CubAtom>& atoms);
// The bare name of the binary grid of the atom list: the parameter file's
// name up to its first "." and the density type ("mol-tot.data").
std::string integrity_grid_name(const std::string& paramfile, const std::string& denstype);
void fill_underscore(std::string& text, size_t length);
std::string transform_character(int number);
void writegrid2d(VZernaState& st);
// The planes just computed, with the atoms of the density list (or of
// `list`) drawn: a plane grid file and its plot, or (several planes,
// answer CU) one cube.
void plane_map_output(VZernaState& st);
void plane_map_output(VZernaState& st, const ContribList& list, int count);

}  // namespace vzerna
