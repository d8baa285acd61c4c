// Molecule assembly (ASSB): gathers the atoms of the asymmetric unit into
// one connected molecule, moving atoms that are bonded only to a symmetry
// copy of the gathered part to that symmetry position, and writes the model
// as the next parameter file.
#pragma once

namespace zerna {

struct ZernaState;

void assemble_mol(ZernaState& st);

}  // namespace zerna
