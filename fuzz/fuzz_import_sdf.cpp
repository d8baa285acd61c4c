// Fuzz target: the import program's SDF reader: the counts line, the atom
// block and the bond block, then the chemical types, bonds, names and
// adjustments of the model it read.
#include "fuzz_import_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto st = zfuzz::fresh_import('F', "fuzz.sdf", zfuzz::text_of(data, size));
  zfuzz::prepare(*st);
  return 0;
}
