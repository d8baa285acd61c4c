// Printable labels of the atoms of a model.
#pragma once

#include <string>

#include "model/records.h"

namespace zerna {

// 14-character label of atom i: residue number (four places, five from
// 9999 on), residue name in 6-8, atom name in 10-14; a dummy atom (above
// NATOM) reads "   0 DUM  " and its name; blanks outside 1..NATOM+NDUM.
std::string fullatom(const Params& p, int i);

// Chemical type of atom i blank-padded to 4 characters ("C   ", "Cl  ");
// blanks outside the atom table.
std::string chem_type(const Params& p, int i);

// The same as chemistry compares it: deuterium reads "H   ", so that the
// environments, classes and site symmetries of H and D atoms agree.
std::string chemistry_type(const Params& p, int i);

}  // namespace zerna
