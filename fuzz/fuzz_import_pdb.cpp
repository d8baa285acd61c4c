// Fuzz target: the import program's PDB reader: CRYST1, SCALE and REMARK 290
// symmetry, ATOM, HETATM and ANISOU records, then the chemical types, bonds,
// names and adjustments of the model it read.
#include "fuzz_import_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto st = zfuzz::fresh_import('P', "fuzz.pdb", zfuzz::text_of(data, size));
  zfuzz::prepare(*st);
  return 0;
}
