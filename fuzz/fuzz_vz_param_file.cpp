// Fuzz target: the properties program's parameter-file reader (header, cell,
// symmetry cards, kappa and dummy blocks, atom records), then the library
// set-up of the model's species from the suite's tables.
#include "properties/model/library.h"
#include "vz_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vzfuzz::put("zerna.tab", vzfuzz::source("data/zerna.tab"));
  vzfuzz::put("WAVEF", vzfuzz::example_blocks(vzfuzz::source("data/WAVEF"), "ATOM"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vzfuzz::put("fuzz.par", data, size);
  auto st = vzfuzz::bare_state();
  vzfuzz::guarded(*st, [&] {
    vzfuzz::load_model(*st, "fuzz.par");
    vzerna::set_library(*st);
  });
  return 0;
}
