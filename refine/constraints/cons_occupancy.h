// Occupancy constraints: CONOCC (CONNOC), SUMOCC (SUMMOC) and OPPOCC lines
// tie, complement or oppose the occupancies of the atoms of a line to a
// reference atom; the links last for the run and the shift step keeps them.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

// Reading pass; mode "AUTO" (FILE PARA, FILE CONS) or the first four
// characters of the CONS command.
void conoccup(ZernaState& st, const std::string& mode);

}  // namespace zerna
