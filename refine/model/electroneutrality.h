// Electroneutrality of the multipole model: valence populations against the
// valence electrons of the chemical types and the charges their names carry.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

// Ionic charge written in a chemical type ("O2-" -2, "Na+" +1, "Fe3+" +3).
int ionic_charge(const std::string& chem);

// Sums the valence populations and the electrons the types require; warns
// when the model is off by a fraction of an electron.
void checkvalence(ZernaState& st);

}  // namespace zerna
