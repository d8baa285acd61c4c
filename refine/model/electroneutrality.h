// Electroneutrality of the multipole model: valence populations against the
// valence electrons of the chemical types and the charges their names carry.
#pragma once

#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

// Ionic charge written in a chemical type ("O2-" -2, "Na+" +1, "Fe3+" +3).
int ionic_charge(const std::string& chem);

// Sums the valence populations and the electrons the types require; warns
// when the model is off by a fraction of an electron.
void checkvalence(ZernaState& st);

// Factor by which the populations of atom i in the parameter vector follow
// those of its reference atom ref (0-based) when they ride on it: the ratio
// of their occupancies over multiplicities, the reference's taken at the
// occupancy its populations are held at. The shifts copy the populations
// with it and the derivatives fold with it, so both see one parametrisation.
float riding_population_factor(const ZernaState& st, int i, int ref);

// Electrons that one unit of each atom's Pval or P00 in the parameter vector
// adds to the asymmetric unit. The reader already weights the populations
// by occupancy over multiplicity, so a free atom counts 1; a reference atom
// also counts the atoms whose valence rides on it, with the factor
// parshpvconstr gives them; a riding atom counts 0.
std::vector<double> monopole_electron_weights(const ZernaState& st);

}  // namespace zerna
