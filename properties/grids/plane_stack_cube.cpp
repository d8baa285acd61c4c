// A stack of computed planes written as a Gaussian cube in the plane frame:
// the cube's axes are the plane grid's, its origin the grid's first point,
// the values converted to per-bohr units by the kind of map.
#include <cmath>

#include "Lib/fortran_io.h"
#include "properties/core/outputs.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/fourier_maps.h"
#include "properties/grids/grids.h"
#include "properties/model/species.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

// Writes the current grid as a cube file for a caller that has already computed it. The output
// name is set and the values are checked first; the two titles, the grid size and steps, the atoms
// and the values then follow in that order. Lengths are multiplied by bohr_inv and values by a
// power of bohr taken from cube_values. The atoms are shifted by the first grid point, so the
// origin can be written as zero.
void writegridpl2cu(VZernaState& st) {
  chk(st, " start writegridpl2cu");
  FileModule& fm = st.filemodule;
  GridModule& g = st.gridmodule;
  const CalculOption& co = st.calcul_option;
  fm.gridfile = vt::trim(fm.dirfile) + "gridmap.cube";
  chooseoutputfile(st);
  refuse_nonfinite_grid(st, g.gridvalue, g.nnx, g.nny, g.nnz, fm.gridfile);
  std::ostream& out = g.unit31;
  const double bohr = constantes::bohr, ab = constantes::bohr_inv;
  std::string title2 = fio::fmt("(2A,F9.6,A)", {vt::trim(fm.paramfilsav), "      coordinates in Bohr=", bohr, " A"});
  const std::string kind = vt::trim(co.calctyp), dens = vt::trim(co.denstype);
  // The statement of the values and their power are those of the box
  // cubes; the first title keeps the plane stack's own wording.
  const bool nuclear = st.datamodule.nuclear;
  const bool potential = st.datamodule.potential;
  // A W map is described by its vdwtype; for other kinds denstype decides the unit statement and
  // the power.
  const CubeValues cv = cube_values(kind, kind == "W" ? co.vdwtype : dens, nuclear, potential);
  const int power = cv.power;
  std::string title1;
  if (kind == "W") {
    title1 = "-- shortest distance to atoms / van der Waals radii: ";
  } else if (kind == "G") {
    if (dens == "ELE")
      title1 = "-- Gradient of Electrostatic potential (10e/B^2) :";
    else if (dens == "FOU")
      title1 = nuclear ? "-- Gradient of Fourier Nuclear Density, 10fm/B^4) :" : "-- Gradient of Fourier Density, 10e/B^4) :";
    else
      title1 = "-- Gradient of Electron Density  (10e/B^4) :";
  } else if (kind == "L") {
    title1 = "-- Laplacian of Electron Density  (e/B^5) :";
  } else if (kind == "V") {
    title1 = "-- Electrostatic Potential (e/B)";
  } else if (kind == "F" && potential && !nuclear) {
    // The nuclear flag wins over the potential flag: with both set, an F map takes the nuclear
    // title of the next branch.
    title1 = "-- Electrostatic Potential (e/B)";
  } else if (kind == "F") {
    title1 = nuclear ? "-- Fourier Nuclear Density (fm/B^3) " : "-- Fourier Density (e/B^3) ";
  } else if (kind == "D") {
    title1 = "-- Static Density  " + vt::pad(co.denstype, 4) + "   (e/Bohr^3)";
  } else if (kind == "M") {
    title1 = "-- Mask around van der Waals surface --";
  } else if (power != 0 || cv.stated.find("no unit") != std::string::npos) {
    // Kinds without a wording above borrow the box cube's title, provided that their values are
    // converted or are stated to have no unit.
    title1 = cv.title;
  } else {
    title1 = "  PLan to CUbe Map written by VZerna ---- ";
  }
  title2 = vt::trim(title2) + "  " + cv.stated;
  if ((kind == "G" && dens == "FOU") || kind == "F") title2 = vt::trim(title2) + "  &  " + vt::trim(fm.datafilesave);
  // With a power of 3 and bohr near 0.529 the factor is about 0.148, so 1 e/A^3 is written as
  // 0.148 e/bohr^3.
  const double factor = std::pow(bohr, power);
  out << vt::trim(title1) << "\n" << vt::trim(title2) << "\n";
  out << fio::fmt("(I5,3F12.6)", {g.nbatomgrid, 0.0, 0.0, 0.0}) << "\n";
  out << fio::fmt("(I5,3F12.6)", {g.nnx, g.dux * ab, 0.0, 0.0}) << "\n";
  out << fio::fmt("(I5,3F12.6)", {g.nny, 0.0, g.duy * ab, 0.0}) << "\n";
  out << fio::fmt("(I5,3F12.6)", {g.nnz, 0.0, 0.0, g.duz * ab}) << "\n";
  // The first grid point in the order of the cube's axes: the third component comes second with
  // its sign reversed, and the second comes third.
  const Vec3 P{g.uuvvww[1], 0.0 - g.uuvvww[3], g.uuvvww[2]};
  for (int i = 0; i < g.nbatomgrid; ++i) {
    const int z = get_z_atomic_1(st, g.latchem[static_cast<size_t>(i)]);
    const Vec3& a = g.atomgrid[static_cast<size_t>(i)];
    // The atomic number is written twice, as the integer label and as the real charge column.
    out << fio::fmt("(I5,4F12.6)", {z, double(z), (a[0] - P[0]) * ab, (a[1] - P[1]) * ab, (a[2] - P[2]) * ab}) << "\n";
  }
  std::string line;
  for (int i = 0; i < g.nnx; ++i)
    for (int j = 0; j < g.nny; ++j) {
      line.clear();
      for (int k = 0; k < g.nnz; ++k) {
        fio::append_e(line, g.at(i, j, k) * factor, 13, 5);
        // A line ends after six values and also at the end of a k column: nnz = 8 gives lines of 6
        // and 2 values.
        if ((k + 1) % 6 == 0 || k + 1 == g.nnz) {
          out << line << '\n';
          line.clear();
        }
      }
    }
  out << "\n";
  close_grid_file(st);
  prt(st, "  Grid plan to cube is written  ");
  chk(st, " end writegridpl2cu");
}

}  // namespace vzerna
