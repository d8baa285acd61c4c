// Fuzz target: the Gaussian cube reader of the GRID command (header, atoms,
// values), from memory.
#include "vz_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vzfuzz::read_map(data, size, "cube", "fuzz.cube");
  return 0;
}
