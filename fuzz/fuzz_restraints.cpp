// Fuzz target: the restraints file (FILE REST) read by one restraint run on
// the example model, with every class of parameters refined so that each
// keyword reaches its kind.
#include "cycle/cycle.h"
#include "fuzz_support.h"
#include "restraints/restraints.h"
#include "solvers/matrix_storage.h"
#include "solvers/sele_command.h"
#include "solvers/variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto st = zfuzz::fresh_state();
  zerna::ZernaState& s = *st;
  zfuzz::give(s, "model.par", zfuzz::example_model());
  zfuzz::give(s, "fuzz.rest", zfuzz::text_of(data, size));
  try {
    zerna::command(s, "FILE PARA model.par");
    zerna::command(s, "FILE REST fuzz.rest");
    zerna::selevar_command(s, "SELE SCA XYZ UIJ VAL PLM KP1 KP2");
    zerna::kidefinit(s);
    zerna::sparse_all(s);
    zerna::alloc_normal_matrix(s);
    zerna::restrain(s, 1);
  } catch (const zlib::FatalStop&) {
  }
  return 0;
}
