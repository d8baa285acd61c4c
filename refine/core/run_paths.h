// Access to the run's working directory and file names from the run-control
// code, kept in one place.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

// The working directory: blank (the current directory) or ending with the
// path separator.
std::string working_directory(const ZernaState& st);

}  // namespace zerna
