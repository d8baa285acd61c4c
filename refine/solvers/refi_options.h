// Options of the REFI command line: method, cycles, storage, damping,
// convergence criterion, final pass.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

// Reads the first 80 columns of one REFI line (keywords found anywhere in
// the upper-cased text) into the run options.
void decoderefi(ZernaState& st, const std::string& line);

}  // namespace zerna
