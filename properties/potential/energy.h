// Interaction energies between two atom selections of the model (the ENER
// command): the energy-kind menu, the density and potential selections
// with their kept operators, and the point-charge energy.
#pragma once

#include <string>

#include "properties/model/molecule.h"

namespace vzerna {

struct VZernaState;

// Sums of a pairwise energy between the two selections.
struct PairEnergy {
  int n1 = 0, n2 = 0;  // atoms in the density and potential selections
  long long skipped = 0;  // pairs that are one atom under one operator
  double e2a = 0.0;    // e^2/A
};

void proenergy(VZernaState& st);
void menu_energy(VZernaState& st);
// kind "ENE" both selections, "DEN" or "POT" one of them.
void sele_energy(VZernaState& st, const std::string& kind);
PairEnergy point_energy(VZernaState& st, const Molecule& mol);

}  // namespace vzerna
