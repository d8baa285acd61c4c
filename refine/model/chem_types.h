// The list of chemical types of the model and the atoms of each type.
#pragma once

namespace zerna {

struct ZernaState;

// Builds CHEMTYP, CHEMNO and CHEMCELL from the atom table.
void setchemlist(ZernaState& st);
// Builds NATOCHEM, NCHEM_AT and IATOCHEM.
void make_atochem(ZernaState& st);

}  // namespace zerna
