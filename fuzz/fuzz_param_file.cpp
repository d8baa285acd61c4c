// Fuzz target: the parameter-file reader, then the writer of the next
// version (FILE PARA, WRIT PARA).
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zfuzz::put("fuzz.par", data, size);
  zfuzz::run_zerna("FILE PARA fuzz.par\nWRIT PARA\nEXIT\n");
  return 0;
}
