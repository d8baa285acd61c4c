// The fixed 8-character labels of the parameter slots: the 47 slots of an
// atom block, then the 74 Gram-Charlier coefficients of an anharmonic atom.
#pragma once

#include <string>

namespace zerna {

// Label j (1..121); eight blanks outside that range.
const std::string& param_label(int j);

}  // namespace zerna
