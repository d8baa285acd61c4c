// Fuzz target: the import program's CIF reader: data blocks, loops, cell, the
// operators (listed, or from the space-group symbol or number) and the atom
// sites, then the chemical types, bonds, names and adjustments of the model
// it read.
#include "fuzz_import_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto st = zfuzz::fresh_import('C', "fuzz.cif", zfuzz::text_of(data, size));
  zfuzz::prepare(*st);
  return 0;
}
