// The INTE command and the integration set-up shared with ENER: the
// property menu, the set-up of symmetry, contributing atoms, populations
// and grid, the driver that dispatches on the integration type, and the
// grid rules of order 1, 5 (with zooming) and 7.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "properties/integration/basins.h"
#include "properties/model/contrib.h"
#include "properties/model/symmetry.h"

namespace vzerna {

struct VZernaState;

// INTE.
void pro_integr(VZernaState& st);
void menu_integr(VZernaState& st);

// Integration or energy set-up for a density keyword and a potential
// keyword ("UNI" for the constant 1).
void prepar_integration(VZernaState& st, const std::string& denstype, const std::string& pottype);

// The potential of the crystal keywords (AUTO, XTAL): the kept set of the
// potential becomes the whole copies of its atoms within kCopyRadius of the
// density's copies (an energy) or of the molecule of the identity copy (a
// potential alone), the sphere's centre is kept for its surface terms, and
// both are listed. False, the kept set unchanged, when there is no centre.
bool potential_copies_of_crystal(VZernaState& st, bool energy);

// Every selected atom under every operator of `set`, in atom order; the
// atoms of `mask` when given, else the density selection. Unlisted, the
// list is written to neither the listing nor the check file.
void symopatome_red(VZernaState& st, int n, ContribList& list, int& count, int capacity, const KeptSet& set,
                    const std::vector<char>* mask = nullptr, bool listed = true);

// The integration of the prepared grid with the rule of type_integr;
// result and the total-electron sum (order 1 only) come back.
void integration(VZernaState& st, const std::string& denstype, const std::string& pottype, double& result,
                 double& netot, std::vector<char>& flags, int count, const ContribList& list);

// The integrand s rho(r) V(r) of the current keywords at a Cartesian point.
struct Integrand {
  VZernaState* st = nullptr;
  bool dens_unit = true, pot_unit = true, dens_zero = false;
  double sign = 1.0;
  double operator()(const std::array<double, 3>& r) const;
};
Integrand make_integrand(VZernaState& st, const std::string& calc_kind);

// Grid rules. Origin (u0, v0, w0) and steps of the grid frame, M the frame
// matrix, dV the cell volume, factor the unit factor.
struct GridFrame {
  int nnx = 0, nny = 0, nnz = 0;
  double u0 = 0.0, v0 = 0.0, w0 = 0.0;
  double du = 0.0, dv = 0.0, dw = 0.0;
  double dV = 0.0, factor = 1.0;
  Mat3 M{};
};
// Order 1: sum over every grid point times the cell volume (O1).
void integration_xp(VZernaState& st, const std::string& calc_kind, int full, const GridFrame& g, bool save,
                    double& result, double& netot);
// Focused order 7 (O7).
void integration7(VZernaState& st, const std::string& calc_kind, int full, const GridFrame& g, bool save,
                  double& result);
// Order 5 with two zoom levels (Z5).
void integor5zoom4x3(VZernaState& st, const std::string& calc_kind, const GridFrame& g, bool save, double& result);

// Weights of the N7 cell corrections: the centre, the 4 x 4 x 4 lattice at
// -1, -1/3, 1/3, 1 half steps (order 5 and the order-7 share) and the
// 3 x 3 x 3 lattice at -2/3, 0, 2/3 half steps; nxyz counts the cells.
struct OrderSevenWeights {
  double w000 = 0.0;
  double wgh5[4][4][4] = {}, wgh7a[4][4][4] = {}, wgh7b[3][3][3] = {};
  long long nxyz = 0, nnxyz = 0;
};
void weight_calcul_or7(OrderSevenWeights& w, int nnx, int nny, int nnz);
// Grid-point and midpoint sums with order-5/order-7 cell corrections (N7).
void int3or7(VZernaState& st, const std::string& calc_kind, int full, const GridFrame& g, bool save, double& result);

// Composite rules around every grid point of the frame (order 3: the point
// and corner sums M and C; order 5; order 7), and the adaptive order-5 rule
// of the integrand with the unit constant of the current keywords. They
// report their sums and return them times the cell volume.
std::array<double, 2> intorder3(VZernaState& st, const GridFrame& g, const PointFn& rho);
double intorder5(VZernaState& st, const GridFrame& g, const PointFn& rho);
double intorder7(VZernaState& st, const GridFrame& g, const PointFn& rho);
double intorder5adap(VZernaState& st, const GridFrame& g, const PointFn& f);

// Frequency analysis of the order-1 values (bins of 4 log10 |f|, negative
// and positive counts) on the check file; returns the rms magnitude of the
// high-value bins, at least `floor`. n1 values were binned of ngrid points.
double frequency_threshold(VZernaState& st, const int neg[41], const int pos[41], double n1, double ngrid,
                           double floor);

// A line on the menu unit: the console in an interactive run, the check
// file in a batch run.
void menu_line(VZernaState& st, const std::string& line);

// The progress line of plane k of n: for k <= 2, squares and the last.
void print_plan(VZernaState& st, int k, int n);

}  // namespace vzerna
