// Fuzz target: the import program's XYZ reader: the atom count, the comment
// line and the atoms in a cubic box, then the chemical types, bonds, names
// and adjustments of the model it read.
#include "fuzz_import_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto st = zfuzz::fresh_import('X', "fuzz.xyz", zfuzz::text_of(data, size));
  zfuzz::prepare(*st);
  return 0;
}
