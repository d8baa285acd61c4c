// Least forms of other subsystems' services that reading a parameter file
// needs. Each owning subsystem replaces its routine here when it lands
// (same name, same namespace), and moves its record out of NeighbourRecords.
#include "model/neighbour_services.h"

#include <cstddef>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "model/kappa.h"
#include "model/line_tools.h"
#include "solvers/overall_reset.h"
#include "state/zerna_state.h"

namespace zerna {

// extin_prlim: scattering/extinction_prlim.cpp.

// ---- overall displacement: the refinement side owns it.

void boverallreset(ZernaState& st) { overall_displacement_reset(st); }

// ---- constraints: constraints/cons_occupancy.cpp, cons_equiv.cpp, cons_kappa.cpp.

}  // namespace zerna
