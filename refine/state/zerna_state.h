// The refinement program's process-wide records, grouped by topic in one
// object that every routine receives by reference, so that a test can run
// any routine on a fresh state.
#pragma once

#include "Lib/run_frame.h"

namespace zerna {

struct ZernaState {
  zlib::RunChannels io;  // listing, check file, console
};

}  // namespace zerna
