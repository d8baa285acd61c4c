// Occupancy constraints: CONOCC (CONNOC), SUMOCC (SUMMOC) and OPPOCC lines
// tie, complement or oppose the occupancies of the atoms of a line to a
// reference atom; the links last for the run and the shift step keeps them.
#pragma once

#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

// Reading pass; mode "AUTO" (FILE PARA, FILE CONS) or the first four
// characters of the CONS command.
void conoccup(ZernaState& st, const std::string& mode);

// Atoms (1-based, in order) of the CONOCC and SUMOCC lines of the
// constraints file that no occupancy pass has applied yet: the lines were
// written (PREP CONS OCC) and neither CONS OCC nor FILE CONS came since.
std::vector<int> occupancy_ties_unapplied(ZernaState& st);

}  // namespace zerna
