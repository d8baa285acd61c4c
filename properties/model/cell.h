// The unit cell of the properties program: the CELL line reader, the cell
// set-up with the reciprocal cell, the resolution-function coefficients and
// the orthogonalisation matrices of the map code, and four small functions
// (volume, direct and reciprocal metric tensors, reciprocal cell) that any
// routine may call with any cell. Angles are in degrees throughout; cosines
// come from the exact-degree functions so that right angles give 0 exactly.
#pragma once

#include "Lib/input_checks.h"

#include <string>

#include "properties/model/molecule.h"

namespace vzerna {

struct VZernaState;

// Run-wide cell quantities (`cellmodule`), valid from crystal() until the
// next parameter file is read.
struct CellModule {
  std::string cellline;   // 199: the CELL line as read (copied by SELE SAVE)
  Vec3 abc{};             // a, b, c
  Vec3 rcpabc{};          // a*, b*, c*
  Vec3 cosabg{};          // cos alpha, beta, gamma
  Vec3 rcpabg{};          // alpha*, beta*, gamma* (degrees)
  Vec3 rcpcosabg{};       // their cosines
  std::array<double, 6> prcp{};  // a*^2, b*^2, c*^2, a*b*cos(gamma*), a*c*cos(beta*), b*c*cos(alpha*), each / 4
  // Orthogonalisation of the map and plane code: x along a, y along b*
  // (c in the xz plane); mxo takes fractional to orthogonal, mox back.
  Mat3 mxo{};
  Mat3 mox{};
};

double get_cell_volume(VZernaState& st, const Vec3& abc, const Vec3& abg);
Mat3 get_direct_tensor(const Vec3& abc, const Vec3& abg);
Mat3 get_recip_tensor(VZernaState& st, const Vec3& abc, const Vec3& abg);
void get_reciprocal_cell(VZernaState& st, const Vec3& abc, const Vec3& abg, Vec3& rcp_abc, Vec3& rcp_abg);

// Reads the CELL line into the model (edges, angles or cosines, direct or
// reciprocal cell, wavelength). Fatal on an unreadable line (11), a cosine
// beyond 1 (7), and on values no cell has (the suite's checks: edges and
// wavelength finite and positive, angles strictly between 0 and 180 degrees
// whose metric is positive definite), naming `where`.
void readcell(VZernaState& st, const std::string& line, Molecule& mol, const zlib::NumberSource& where);
// Derives the cell module quantities from the program's model.
void crystal(VZernaState& st);

}  // namespace vzerna
