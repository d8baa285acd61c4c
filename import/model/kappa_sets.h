// Kappa sets of the imported atoms: one per atom, or one per chemical type
// for large structures, or the pairs a databank transfer gave the atoms.
#pragma once

#include <utility>
#include <vector>

namespace zimport {

struct ImportState;

struct KappaSets {
  std::vector<int> set;                           // per atom, 1-based
  std::vector<std::pair<double, double>> values;  // kappa, kappa' per set
};

// The sets of the option record's policy ("I" per atom, "C" per chemical
// type; "I" turns to "C" past 400 atoms, with a message).
KappaSets setkappa(ImportState& st);

}  // namespace zimport
