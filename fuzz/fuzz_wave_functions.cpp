// Fuzz target: the wave-function reader (FILE WAVE), with the suite's
// atomic table and the example model; NEUT reads both.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zfuzz::copy_in("examples/first-run/alanine_01.par", "model.par");
  zfuzz::copy_in("data/zerna.tab", "zerna.tab");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zfuzz::put("fuzz.wave", data, size);
  zfuzz::run_zerna("FILE TABL zerna.tab\nFILE WAVE fuzz.wave\nFILE PARA model.par\nNEUT\nEXIT\n");
  return 0;
}
