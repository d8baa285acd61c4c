// Fuzz target: the properties program's wave-function reader (plain and
// relativistic kinds) and the radial tables built from it, for the example
// model with the suite's atomic table.
#include "properties/core/run_io.h"
#include "properties/model/library.h"
#include "vz_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vzfuzz::put("model.par", vzfuzz::source("examples/first-run/alanine_01.par"));
  vzfuzz::put("zerna.tab", vzfuzz::example_blocks(vzfuzz::source("data/zerna.tab"), "CHEM"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte chooses the kind, as the file's name does for the
  // program.
  if (size < 1) return 0;
  const std::string name = (data[0] & 1) ? "fuzz_Su_Coppens.wave" : "fuzz.wave";
  vzfuzz::put(name, data + 1, size - 1);
  auto st = vzfuzz::bare_state("zerna.tab", name);
  vzfuzz::guarded(*st, [&] {
    // The species from the suite's table; the wave functions from the input.
    vzfuzz::adopt_model(*st, "model.par", true);
    vzerna::set_wavef_parameter_2(*st, st->atomtypemodule.chemicallist,
                                  vzerna::stream_of(*st, vzerna::Stream::check));
    vzerna::chempops(*st);
  });
  return 0;
}
