// Fuzz target: the atomic-table reader (FILE TABL), with the suite's wave
// functions and the example model; NEUT reads the table and writes the model.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto st = zfuzz::fresh_state();
  zfuzz::give(*st, "model.par", zfuzz::example_model());
  zfuzz::give(*st, "WAVEF", zfuzz::wave_functions());
  zfuzz::give(*st, "fuzz.tab", zfuzz::text_of(data, size));
  zfuzz::run(*st, {"FILE TABL fuzz.tab", "FILE WAVE WAVEF", "FILE PARA model.par", "NEUT"});
  return 0;
}
