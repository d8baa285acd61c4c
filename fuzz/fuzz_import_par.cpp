// Fuzz target: the import program on a parameter file of the suite (format
// M): the file read as the refinement program reads it, its EQUIV codes,
// the automatic local axes and the written model, in the private working
// folder.
#include "fuzz_import_support.h"
#include "model/zerna_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto st = zfuzz::fresh_import('M', "fuzz.par", zfuzz::text_of(data, size));
  try {
    zimport::run_stages(*st);
  } catch (const zlib::FatalStop&) {
  }
  return 0;
}
