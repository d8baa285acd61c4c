// Fuzz target: the XPLOR map reader of the GRID command (grid and cell lines,
// Z sections of fixed fields), from memory.
#include "vz_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vzfuzz::read_map(data, size, "xplo", "fuzz.xplor");
  return 0;
}
