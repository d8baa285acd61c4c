// The warning both console programs give when one kappa set serves atoms of
// two chemical types: the structure factors and the density take the set's
// radial functions from one type, so the others are computed with the wrong
// valence and deformation shells.
#pragma once

#include <string>
#include <vector>

namespace zlib {

struct KappaSetUser {
  int set = 0;           // kappa-set number, 1-based; below 1: none
  std::string type;      // chemical type, no leading blanks
  std::string label;     // atom name and residue number, as printed
  bool valence = true;   // false for a core-only atom (no valence terms)
};

// One text per kappa set whose atoms with valence terms are of more than
// one chemical type. `users` in the program's order: the first user of a
// set is the atom whose type gives the set its radial functions.
std::vector<std::string> shared_kappa_set_warnings(const std::vector<KappaSetUser>& users);

}  // namespace zlib
