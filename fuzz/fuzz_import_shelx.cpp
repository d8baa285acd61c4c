// Fuzz target: the import program's SHELXL reader: cell, LATT, SYMM, SFAC,
// free variables, atoms and riding hydrogen displacements, then the chemical
// types, bonds, names and adjustments of the model it read.
#include "fuzz_import_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto st = zfuzz::fresh_import('S', "fuzz.res", zfuzz::text_of(data, size));
  zfuzz::prepare(*st);
  return 0;
}
