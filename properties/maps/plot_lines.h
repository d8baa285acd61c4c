// Lines drawn on a contour plot instead of contours: gradient lines from
// the atoms, basin borders across bonds, bond paths through the bond
// critical points of the plotted map.
#pragma once

#include <vector>

#include "properties/maps/contour.h"

namespace vzerna {

struct VZernaState;

// The plotted section: dimensions (A), node counts, page spacings (cm),
// scale (cm per A) and the values in file order (x fastest, file rows).
struct PlotSection {
  double xdim = 0.0, ydim = 0.0;
  int nx = 0, ny = 0;
  double dx = 0.0, dy = 0.0, scale = 16.0;
  const std::vector<double>* values = nullptr;
};

// Bicubic Lagrange value at fractional (u, v) of the section; false when
// the 4 x 4 block around the point leaves the grid.
bool lagrint2d(const PlotSection& s, double u, double v, double& value);

void gradient_lines(VZernaState& st, const PlotSection& s);
void basin_lines(VZernaState& st, const PlotSection& s);
void bond_paths(VZernaState& st, const PlotSection& s, const std::vector<PagePoint>& pos);

}  // namespace vzerna
