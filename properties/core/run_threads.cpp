// The thread count of a properties run.
#include "properties/core/run_threads.h"

#include "properties/core/vtext.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

int run_threads(const VZernaState& st) {
  const int n = zlib::configured_threads(vt::trim(st.filemodule.zerna_fil_ini));
  return n > 0 ? n : zlib::hardware_threads();
}

}  // namespace vzerna
