#include "commands/run_paths.h"

#include "state/zerna_state.h"

namespace zerna {

std::string working_directory(const ZernaState& st) { return st.filenames.DIR; }

}  // namespace zerna
