// Multipole tables of the density and potential code: every atom's
// populations turned from its local frame into one common Cartesian frame
// (x along a, y along b*, c in the xz plane) in the program order of the
// real spherical harmonics, then normalised for the density or the
// potential.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

#include "properties/model/molecule.h"

namespace vzerna {

struct VZernaState;

using PlmTable = std::vector<std::array<double, 50>>;

// The check-file trace of the gathering of every atom's populations: the
// axis table, then each atom's name, residue, species, occupancy and position.
void rotmultipole_trace(VZernaState& st, const Molecule& mol);

void create_multipoles(VZernaState& st, PlmTable& table, int n);
void destroy_multipoles(PlmTable& table);
// Rows: P00 / (4 pi), then the populations of orders 1 to 6 in the common
// frame (row 26, the cubic harmonic, stays 0). Builds the local frames.
void plm_rotation(VZernaState& st, PlmTable& table, const Molecule& mol);
// "STAT" or "FOUR": each row times kappa'^3 N(j); "ELEC": 4 pi kappa' N(j);
// any other keyword: unchanged.
void plm_normalised(PlmTable& table, const Molecule& mol, const std::string& keyword);
void write_multipol(const PlmTable& table, const Molecule& mol, std::ostream& out);

}  // namespace vzerna
