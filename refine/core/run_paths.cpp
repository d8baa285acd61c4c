// The working directory of a run, the one place the error and stop routines and
// the interpreter take it from.
#include "core/run_paths.h"

#include "state/zerna_state.h"

namespace zerna {

std::string working_directory(const ZernaState& st) { return st.filenames.DIR; }

}  // namespace zerna
