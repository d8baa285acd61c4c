// Fuzz target: the atomic-table reader (FILE TABL), with the suite's wave
// functions and the example model; NEUT reads the table and writes the model.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zfuzz::copy_in("examples/first-run/alanine_01.par", "model.par");
  zfuzz::copy_in("data/WAVEF", "WAVEF");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zfuzz::put("fuzz.tab", data, size);
  zfuzz::run_zerna("FILE TABL fuzz.tab\nFILE WAVE WAVEF\nFILE PARA model.par\nNEUT\nEXIT\n");
  return 0;
}
