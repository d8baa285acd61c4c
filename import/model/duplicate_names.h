// Distinct names for consecutive PDB atoms listed twice or three times under
// one name, residue and alternate location: the parameter file needs them apart.
#pragma once

#include <string>

#include "state/import_state.h"

namespace zimport {

// The 14-character label of atom i (0-based): residue number, residue name, name.
std::string fullatom(const ImportState& st, size_t i);

// Renames such neighbours with A, B, C (PDB input only), reporting in the log.
void renamdupl(ImportState& st);

}  // namespace zimport
