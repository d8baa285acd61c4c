// Local axis frames of the multipolar atoms and the small geometry with
// symmetry codes they use. The frames are built exactly as the refinement
// program builds them (same axis kinds, prefixes and substitutes), so that
// both programs place every multipole alike.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

#include "properties/model/molecule.h"

namespace vzerna {

struct VZernaState;

// Frame of one atom: the unit axes X, Y, Z as fractional components (unit
// Cartesian length in the cell metric). All zero for atoms below the
// dipole level.
using AtomFrame = std::array<Vec3, 3>;

// Builds the frame of every atom into densitymodule.dloc and writes the
// axes table to the check file. Fatal for a missing axis atom or an axes
// type whose letters name no two different axes.
void coordsys(VZernaState& st);
// Fractional vector from atom i to axis atom |na| (its copy by symcode),
// reversed for na < 0; k (1..3) names the axis in messages and the trace.
Vec3 xtrvct_vz(VZernaState& st, int i, int k, int na, const std::string& symcode);
int decodax(char c);
void write_axes_info(VZernaState& st, const Molecule& mol, std::ostream& out);
// vec3d, vec3d_inv of the plane record: a crystal-fixed orthonormal frame
// built on a and b.
void orth_3d_vec(VZernaState& st);

// Distances (A) and angles (degrees) between atoms or dummies (1-based,
// dummies numbered after the atoms); symcode applies to the last atom.
double dist(VZernaState& st, int i, int j);
double dist_sym(VZernaState& st, int i, int j, const std::string& symcode);
double angle_sym(VZernaState& st, int i, int j, int k, const std::string& symcode);
double ang_vec(VZernaState& st, const Vec3& u, const Vec3& v);

}  // namespace vzerna
