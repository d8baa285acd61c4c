// Fuzz target: the wave-function reader (FILE WAVE), with the suite's
// atomic table and the example model; NEUT reads both.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto st = zfuzz::fresh_state();
  zfuzz::give(*st, "model.par", zfuzz::example_model());
  zfuzz::give(*st, "zerna.tab", zfuzz::atomic_table());
  zfuzz::give(*st, "fuzz.wave", zfuzz::text_of(data, size));
  zfuzz::run(*st, {"FILE TABL zerna.tab", "FILE WAVE fuzz.wave", "FILE PARA model.par", "NEUT"});
  return 0;
}
