// The refinement-flag file: one 0/1 digit per parameter of the vector,
// grouped by kind and by atom; read back by the selection of refined
// variables (FILE SELE).
#pragma once

#include "model/model_services.h"

namespace zerna {

struct ZernaState;

// Text of the flag file for the current flags (what writeref writes).
std::string refinement_flag_text(const ZernaState& st);

}  // namespace zerna
