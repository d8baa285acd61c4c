// Fuzz target: the properties program's atomic-table reader (Slater
// functions of the multipole levels, orbital populations) for the species
// of the example model.
#include "properties/core/run_io.h"
#include "properties/model/library.h"
#include "vz_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vzfuzz::put("model.par", vzfuzz::source("examples/first-run/alanine_01.par"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vzfuzz::put("fuzz.tab", data, size);
  auto st = vzfuzz::bare_state("fuzz.tab");
  vzfuzz::guarded(*st, [&] {
    // The table's part of the library set-up: Slater functions of the
    // levels and the orbital populations (the wave functions then read
    // only the shells those name, within their bounds).
    vzfuzz::adopt_model(*st, "model.par");
    auto& chem = st->atomtypemodule.chemicallist;
    vzerna::readatomtype(*st);
    vzerna::set_slater_coef_2(*st, chem);
    vzerna::set_zernatab_parameter_2(*st, chem, vzerna::stream_of(*st, vzerna::Stream::check));
  });
  return 0;
}
