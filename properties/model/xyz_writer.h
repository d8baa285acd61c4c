// Small services around the model record: the XYZ file of the AXYZ command,
// the next numbered parameter-file name, and the kappa sets used by a
// selection (both for SELE SAVE).
#pragma once

#include <string>
#include <vector>

#include "properties/model/molecule.h"

namespace vzerna {

struct VZernaState;

// AXYZ: asks the file name (default "mol.xyz") and writes one line per atom
// with its chemical type and Cartesian coordinates (A).
void writexyzfile(VZernaState& st);
// The next numbered name of a parameter file (mol9 -> mol10).
std::string file_increment(VZernaState& st, std::string& current);
// The distinct kappa sets of the selected atoms, numbered in order of first use.
void findkappa(VZernaState& st, std::vector<KapType>& sets, int& n, const Molecule& mol);

}  // namespace vzerna
