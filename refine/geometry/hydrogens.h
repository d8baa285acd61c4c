// ADAT HYD: hydrogen atoms for a model that lacks them, placed from the
// bonding of each heavy atom, written with one extra kappa set into the
// next parameter file; the run then ends.
#pragma once

#include <string>
#include <vector>

#include "geometry/geom_model.h"

namespace zerna {

struct ZernaState;

// One proposed hydrogen.
struct NewHydrogen {
  std::string name;
  int carrier = 0;     // atom it is bonded to
  int axis_atom = 0;   // asymmetric-unit atom of the carrier's first neighbour
  zgeom::Vec3 xyz{};
};

// The hydrogens the bonding calls for, in carrier order (at most 3N + 5).
std::vector<NewHydrogen> propose_hydrogens(ZernaState& st);
// ADAT HYD; ends the run through the orderly stop.
void adat_hydrogen(ZernaState& st);

// Element of an atom for these tests: the first two characters of its
// chemical type, everything from a "_" on blanked.
std::string element2(const ZernaState& st, int atom);

}  // namespace zerna
