// Fuzz target: the import program's MOLLY reader: the multipole model of a
// MOLLY parameter file, then the chemical types, bonds, names and adjustments
// of the model it read.
#include "fuzz_import_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto st = zfuzz::fresh_import('L', "molly.par", zfuzz::text_of(data, size));
  zfuzz::prepare(*st);
  return 0;
}
