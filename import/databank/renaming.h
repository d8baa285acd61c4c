// Residue and atom names brought to the residue databank's conventions
// before a databank transfer: protonation states of cysteine and histidine,
// the terminal oxygen, residue-specific heavy-atom names and the hydrogens
// of each heavy atom. Part of the databank stage (its switch is off in
// every run of the program).
#pragma once

#include <string>

namespace zimport {

struct ImportState;

void renamresid(ImportState& st);
void renamat(ImportState& st);
void renamatres(ImportState& st);
void renamath_bank(ImportState& st);

// One problem of the transfer for atom i (0-based), counted in the warning
// count (the first one also writes a banner): `bonds` its bond count,
// `partner` the atom it is bound to, the two flags non-zero for yes.
void warntransf(ImportState& st, size_t i, int bonds, const std::string& partner, int partnerfound, int residuefound);

}  // namespace zimport
