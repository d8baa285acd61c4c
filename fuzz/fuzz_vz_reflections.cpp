// Fuzz target: the reflection-file readers of FOUR (the refinement
// program's FOUR, FCAL, FCF3, FCF6 and FDEF files and the outside program's
// FCF), for the example model's cell. The first byte chooses the reader.
#include "properties/grids/reflections.h"
#include "vz_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vzfuzz::put("model.par", vzfuzz::source("examples/first-run/alanine_01.par"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string name = vzfuzz::work_dir() + "fuzz.hkl";
  vzfuzz::put("fuzz.hkl", data + 1, size - 1);
  auto st = vzfuzz::bare_state();
  vzfuzz::guarded(*st, [&] {
    vzfuzz::adopt_model(*st, "model.par");
    st->filemodule.datafile = name;
    std::fstream f(name, std::ios::in);
    std::string coef;
    switch (data[0] % 5) {
      case 0: vzerna::readdata(*st, f); break;
      case 1: vzerna::readdatafcal(*st, f); break;
      case 2: vzerna::readdata_fcf3(*st, f); break;
      case 3: vzerna::readdata_fcf6(*st, f); break;
      default: vzerna::readdata_fdef(*st, f, data[0] & 8 ? "POT" : "DEN", coef); break;
    }
  });
  return 0;
}
