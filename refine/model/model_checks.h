// Checks of a freshly read or shifted model: local axes against the
// multipoles in use, constraint words rebuilt from the links, and the
// consistency of kappa sets, links, names and occupancies.
#pragma once

#include "model/model_services.h"

namespace zerna {

struct ZernaState;

// Occupancy part of checkparam: zero, low (< 0.03) and high (> 1) occupancies.
void check_occup(ZernaState& st);

}  // namespace zerna
