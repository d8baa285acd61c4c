// The model's numbers checked for finite values: after each global line of a
// parameter file is read, and before any parameter file is written, so that
// a NaN or an infinity never reaches the loops or a file on disk.
#pragma once

#include <string>
#include <vector>

#include "model/records.h"

namespace zerna {

struct ZernaState;

// The first model value that is not finite or whose magnitude exceeds
// `largest`, named for a message ("SCALE FACTOR #2 = NaN"); empty when there
// is none. Atoms and anharmonic terms are scanned only when `with_atoms`.
std::string model_value_fault(const ZernaState& st, bool with_atoms, double largest);

// The same for the atom records atoms[0 .. natom-1] (a writer's own copy).
std::string atom_values_fault(const ZernaState& st, const std::vector<AtomRec>& atoms, int natom,
                              double largest);

}  // namespace zerna
